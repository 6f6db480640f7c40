#include "platform/backend/shared/program.h"

#include <SDL.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <chrono>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <limits>
#include <optional>

#include "platform/backend/null/null-backend.h"
#include "platform/backend/shared/ttf-text-measurer.h"
#include "platform/backend/sdl/frame-judge.h"
#include "platform/backend/sdl/fonts.h"
#include "platform/backend/sdl/input.h"
#include "platform/backend/sdl/mixer-sound.h"
#include "platform/backend/sdl/overlay.h"
#include "platform/backend/sdl/tree-renderer.h"
#include "platform/backend/sdl/video.h"
#include "platform/core/log.h"
#include "platform/core/loop.h"
#include "platform/core/reset.h"
#include "platform/display/display.h"
#include "platform/system/device.h"
#include "platform/system/dialogs.h"
#include "platform/system/files.h"
#include "platform/system/image-decoder.h"
#include "platform/system/keyboard.h"
#include "platform/system/photo-picker.h"
#include "platform/system/settings.h"
#include "platform/system/sound.h"

#ifndef TP_PLACEHOLDER_ASSETS
#define TP_PLACEHOLDER_ASSETS ""
#endif

namespace platform {

namespace {

// The run's flags: whether it is to end, whether the player is in a session.
struct RunFlags {
  bool quitRequested = false;
  bool inSession = false;
};
RunFlags& flags() {
  static RunFlags* f = [] {
    addReset("program", [] { renew(flags()); });
    return new RunFlags();
  }();
  return *f;
}
constexpr double kMaxFrameMs = 250;  // a longer stall is not replayed as game time

struct Screen {
  int viewWidth = 960, viewHeight = 640;
  int pixelWidth = 960, pixelHeight = 640;
};

Screen screenFromSettings() {
  Screen s;
  s.viewWidth = static_cast<int>(std::clamp<std::int64_t>(settings::getInt("viewWidth", 960), 16, 8192));
  s.viewHeight = static_cast<int>(std::clamp<std::int64_t>(settings::getInt("viewHeight", 640), 16, 8192));
  s.pixelWidth = std::clamp(device::facts().screenWidth, 16, 8192);
  s.pixelHeight = std::clamp(device::facts().screenHeight, 16, 8192);
  return s;
}

// The game's own asset folder (a setting) first, then the generated placeholder art.
std::vector<std::string> assetRoots() {
  std::vector<std::string> roots;
  if (std::string own = settings::getString("assets"); !own.empty()) roots.push_back(own);
  std::error_code ec;
  if (std::string built = TP_PLACEHOLDER_ASSETS; !built.empty() && std::filesystem::is_directory(built, ec))
    roots.push_back(built);
  if (roots.empty()) roots.push_back("assets");
  return roots;
}

// Input from the window, the script or a test goes through here: the overlay first while
// a dialog or the picker is open, else the display's touch routing.
void deliverTouch(sdl::Overlay& overlay, ScriptEvent::Phase phase, double x, double y) {
  if (overlay.touch(phase, x, y)) return;
  TouchPhase p = phase == ScriptEvent::Phase::Began   ? TouchPhase::Began
                 : phase == ScriptEvent::Phase::Moved ? TouchPhase::Moved
                                                      : TouchPhase::Ended;
  Display::instance().touch(p, x, y);
}

void deliverInput(sdl::Overlay& overlay, const sdl::InputEvent& e) {
  using K = sdl::InputEvent::Kind;
  switch (e.kind) {
    case K::Touch: deliverTouch(overlay, e.phase, e.x, e.y); break;
    case K::Text: keyboard::type(e.text); break;
    case K::Backspace: keyboard::backspace(); break;
    case K::Return: keyboard::pressReturn(); break;
    case K::Back:
      if (!overlay.back() && keyboard::visible()) keyboard::hide();
      break;
    case K::FocusGained:
      if (!flags().inSession) device::sessionStarted();
      flags().inSession = true;
      break;
    case K::FocusLost:
      if (flags().inSession) device::sessionEnded();
      flags().inSession = false;
      break;
    case K::Quit: flags().quitRequested = true; break;
  }
}

std::optional<TouchScript> readScript(const ProgramOptions& o) {
  if (!o.touchScriptFile) return TouchScript{};
  auto text = files::readPath(*o.touchScriptFile);
  if (!text) {
    std::cerr << "tinselpark: cannot read the touch script " << *o.touchScriptFile << "\n";
    return std::nullopt;
  }
  TouchScript s = parseTouchScript(*text);
  if (!s.ok()) {
    std::cerr << "tinselpark: " << s.error << "\n";
    return std::nullopt;
  }
  return s;
}

double gameMsLimit(const ProgramOptions& o) {
  return o.runForSeconds ? *o.runForSeconds * 1000.0 : std::numeric_limits<double>::infinity();
}

void runHeadless(const ProgramOptions& o) {
  const auto quit = [] { return flags().quitRequested; };
  const double noWallLimit = std::numeric_limits<double>::infinity();
  if (o.exitAfterFirstFrame) {
    loop().runFrame(1000.0 / 60);
    return;
  }
  if (o.runForSeconds) {
    loop().runUntil(quit, *o.runForSeconds * 1000.0, noWallLimit);
    return;
  }
  while (!flags().quitRequested) loop().runUntil(quit, 60000, noWallLimit);  // in slices, for ever
}

// Events after which the window's pixels must be drawn again.
bool windowShowsAnew(Uint8 event) {
  switch (event) {
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED: return true;
    default: return false;
  }
}

// Returns the last frame's pixels when a screenshot is asked for and a frame was drawn.
std::optional<ImageBuffer> runWindow(const ProgramOptions& o, sdl::Window& window, sdl::Overlay& overlay,
                                     const Screen& screen) {
  sdl::TreeRenderer renderer(window.renderer());
  sdl::FrameJudge judge(renderer, Display::instance());  // a change nobody sees presents nothing
  sdl::InputTranslator input(screen.viewWidth, screen.viewHeight, screen.pixelWidth, screen.pixelHeight);
  const Affine viewToPixels = Display::instance().screenViewport()->toPixels();
  const double limit = gameMsLimit(o);
  const double start = loop().nowMs();
  auto last = std::chrono::steady_clock::now();
  bool typing = false;
  // Input is read in the loop's input phase, so it comes before the frame's timers.
  ListenerId inputHandler = loop().addPhaseHandler(Phase::Input, [&](double) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (e.type == SDL_WINDOWEVENT && windowShowsAnew(e.window.event)) loop().markChanged();
      if (auto in = input.translate(e)) deliverInput(overlay, *in);
    }
    if (keyboard::visible() != typing) {
      typing = keyboard::visible();
      typing ? SDL_StartTextInput() : SDL_StopTextInput();
    }
  });
  const auto ending = [&] { return flags().quitRequested || limit - (loop().nowMs() - start) <= 1e-3; };
  std::optional<ImageBuffer> shown;
  while (!ending()) {
    auto now = std::chrono::steady_clock::now();
    double dt = std::chrono::duration<double, std::milli>(now - last).count();
    last = now;
    dt = std::min({dt, kMaxFrameMs, limit - (loop().nowMs() - start)});
    loop().runFrame(dt);
    // A still screen presents nothing; the screenshot's frame is always drawn.
    const bool last = o.exitAfterFirstFrame || ending();
    if (loop().drawThisFrame() || (o.screenshotFile && last)) {
      renderer.render(Display::instance());
      overlay.draw(renderer, viewToPixels);
      // The last frame is read back as drawn, before present leaves the back buffer undefined.
      if (o.screenshotFile && last) shown = sdl::readPixels(window.renderer());
      window.present();
    }
    if (o.exitAfterFirstFrame) break;
    // Without vsync, keep to about 60 frames a second; a reply that arrives meanwhile
    // starts the next frame at once.
    double spent = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - now).count();
    if (spent < 16) loop().idle(16 - spent);
  }
  loop().removePhaseHandler(inputHandler);
  return shown;
}

}  // namespace

void requestQuit() { flags().quitRequested = true; }

namespace {
bool writeFrame(ImageBuffer frame, const std::string& path) {
  for (std::size_t i = 3; i < frame.pixels.size(); i += 4) frame.pixels[i] = 255;  // a frame is opaque
  if (!writePng(frame, path)) {
    log("screenshot", "cannot write", path);
    return false;
  }
  return true;
}
}  // namespace

namespace {
// The off-screen canvas of a run's screenshots, kept from one shot to the next with its
// renderer, so that what a picture became (a texture) is not decoded and made again.
struct ShotCanvas {
  std::unique_ptr<sdl::Canvas> canvas;
  std::unique_ptr<sdl::TreeRenderer> renderer;
  int width = 0, height = 0;
};
void dropShotCanvas();
ShotCanvas& shotCanvas() {
  static ShotCanvas* shots = [] {
    addReset("screenshots", &dropShotCanvas);
    return new ShotCanvas();
  }();
  return *shots;
}
void dropShotCanvas() {
  shotCanvas().renderer.reset();
  shotCanvas().canvas.reset();
}
}  // namespace

bool writeScreenshot(const std::string& path) {
  Display& d = Display::instance();
  const auto& vp = *d.screenViewport();
  const int w = static_cast<int>(vp.pixelWidth), h = static_cast<int>(vp.pixelHeight);
  ShotCanvas& shots = shotCanvas();
  if (!shots.canvas || shots.width != w || shots.height != h) {
    dropShotCanvas();
    shots.canvas = sdl::Canvas::create(w, h);
    if (!shots.canvas) return false;
    shots.renderer = std::make_unique<sdl::TreeRenderer>(shots.canvas->renderer());
    shots.width = w, shots.height = h;
  }
  shots.renderer->render(d);
  sdl::Overlay overlay(d.viewWidth(), d.viewHeight());
  overlay.draw(*shots.renderer, vp.toPixels());
  return writeFrame(shots.canvas->pixels(), path);
}

int runProgram(const std::vector<std::string>& args, const StartFunction& start, const EndFunction& end) {
  CommandLine cl = parseCommandLine(args);
  if (!cl.ok()) {
    std::cerr << "tinselpark: " << cl.error << "\n" << usageText();
    return 2;
  }
  const ProgramOptions& o = cl.options;
  if (o.help) {
    std::cout << usageText();
    return 0;
  }
  if (!settings::startUp(o.settingsFile, o.documentsDir)) {
    std::cerr << "tinselpark: cannot read the settings file\n";
    return 2;
  }
  device::reload();
  if (std::string pictures = settings::getString("pictures"); !pictures.empty()) photos::setPicturesFolder(pictures);
  auto script = readScript(o);
  if (!script) return 2;
  flags().quitRequested = false;

  const Screen screen = screenFromSettings();
  Display& display = Display::instance();
  display.setScreen(screen.viewWidth, screen.viewHeight, screen.pixelWidth, screen.pixelHeight);
  display.setAssetRoots(assetRoots());

  std::unique_ptr<NullBackend> headless;
  std::unique_ptr<sdl::Window> window;
  if (o.headless) {
    headless = std::make_unique<NullBackend>(display);
    // A screenshot needs real pixels; the null backend only reads sizes.
    if (o.screenshotFile) display.setImageDecoder(std::make_shared<BufferImageDecoder>());
    setSoundSystem(nullptr);
  } else {
    window = sdl::Window::open({screen.viewWidth, screen.viewHeight, screen.pixelWidth, screen.pixelHeight});
    if (!window) {
      std::cerr << "tinselpark: no display to open a window on (--headless runs without one)\n";
      return 1;
    }
    display.setImageDecoder(std::make_shared<BufferImageDecoder>());
    display.setTextMeasurer(std::make_shared<TtfTextMeasurer>());
    setSoundSystem(sdl::openSound([](const std::string& path) { return Display::instance().assetFile(path); }));
  }

  sdl::Overlay overlay(screen.viewWidth, screen.viewHeight);
  TouchScriptPlayer player(script->events, [&overlay](const ScriptEvent& e) {
    if (e.kind == ScriptEvent::Kind::Dialog) {
      if (!dialogs::answer(e.dialogIndex)) log("touch script", "no dialog takes the answer", e.dialogIndex);
    } else {
      deliverTouch(overlay, e.phase, e.x, e.y);
    }
  });

  start(o);
  device::sessionStarted();
  flags().inSession = true;
  std::optional<ImageBuffer> shown;
  if (headless) runHeadless(o);
  else shown = runWindow(o, *window, overlay, screen);
  if (flags().inSession) device::sessionEnded();
  flags().inSession = false;

  int rc = 0;
  // A window run saves the frame it showed last; a headless run (or one that drew no
  // frame) draws the display off screen.
  if (o.screenshotFile &&
      !(shown ? writeFrame(std::move(*shown), *o.screenshotFile) : writeScreenshot(*o.screenshotFile))) {
    std::cerr << "tinselpark: cannot write the screenshot " << *o.screenshotFile << "\n";
    rc = 1;
  }
  dropShotCanvas();
  if (end) end();
  resetAll();
  window.reset();
  return rc;
}

int runProgram(int argc, char** argv, const StartFunction& start, const EndFunction& end) {
#ifdef __GLIBC__
  // Large buffers (decoded pictures and sounds, freed once uploaded or mixed) go back to
  // the system when freed. glibc would raise its threshold at the first such free and
  // keep the later ones in its heap, where the start's peak memory piles up.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return runProgram(args, start, end);
}

}  // namespace platform
