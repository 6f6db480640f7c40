// What the renderer draws, in the program's own window (Xvfb, with the renderer a player
// gets) against a development server of the same process:
//   pixels       pixels drawn per frame of the lobby and of a card at rest / the window's
//                area (counted by the renderer: exact, not timed); and / the same frames
//                with nothing skipped that an opaque picture covers
//   idle card    the process's CPU per idle card frame (the card at rest drawn in full) /
//                a plain SDL loop drawing one full-window picture in the same window, in
//                turns; each frame ends the same way (flush, one pixel read back, present).
//                The process's CPU counts the GL driver's threads; the X server's is not
//                counted
//   screenshot   an off-screen screenshot of the lobby and of the card (what the gallery
//                takes, on the canvas it keeps) / the same shot on a canvas and renderer
//                of its own, every picture decoded again
// Each run of the program reaches its screen, then is measured at its end, while the screen
// still shows.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "build-paths.h"
#include "game-run.h"
#include "process-state.h"
#include "xvfb.h"
#include "dev-server.h"
#include "window-frames.h"
#include "entry.h"
#include "game-engine/application-globals.h"
#include "game-engine/application.h"
#include "platform/backend/sdl/overlay.h"
#include "platform/backend/sdl/tree-renderer.h"
#include "platform/backend/sdl/video.h"
#include "platform/backend/shared/program.h"
#include "platform/core/log.h"
#include "platform/core/loop.h"
#include "platform/display/display.h"
#include "platform/display/particles.h"
#include "platform/display/tween.h"
#include "platform/scene/scene-manager.h"
#include "platform/system/files.h"
#include "platform/system/image-buffer.h"
#include "ratio-table.h"

namespace fs = std::filesystem;

namespace {

const fs::path kScratch = fs::temp_directory_path() / ("tp-render-bench-" + std::to_string(::getpid()));

double processMicros() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

double wallMicros() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

// The program's window (it has one while a run lasts).
SDL_Window* programWindow() {
  for (Uint32 id = 1; id < 64; ++id)
    if (SDL_Window* w = SDL_GetWindowFromID(id)) return w;
  return nullptr;
}

// A frame ends as a player's does: everything queued is drawn, then shown.
void endFrame(SDL_Renderer* r) {
  bench::drawQueued(r);
  SDL_RenderPresent(r);
}

// Runs the game in its window for `seconds` against `server`; `started` runs after the
// game's start, `atEnd` at the run's end while its last screen still shows.
void runGame(devserver::DevServer& server, const std::string& seconds, const std::function<void()>& started,
             const std::function<void()>& atEnd) {
  fs::create_directories(kScratch);
  gametest::writeDevelopmentSettings(kScratch, server.port(), server.socialPort());
  gametest::runGame({"--run-for", seconds, "--settings", (kScratch / "settings.json").string(), "--documents",
                     (kScratch / "documents").string()},
                    started, atEnd);
  testsupport::resetProcessState();
}

// A touch on the first painted picture whose path ends so, once `ready` holds.
void tapPictureWhen(std::function<bool()> ready, std::string pathEnd) {
  platform::loop().addTimer(0.1, [ready, pathEnd] {
    if (!ready()) return tapPictureWhen(ready, pathEnd);
    auto& d = platform::Display::instance();
    for (const auto& item : d.paintList()) {
      if (item.object->kind() != platform::ObjectKind::Image) continue;
      const std::string& p = static_cast<const platform::Image&>(*item.object).path();
      if (p.size() < pathEnd.size() || p.compare(p.size() - pathEnd.size(), pathEnd.size(), pathEnd) != 0) continue;
      if (auto box = d.screenBounds(*item.object)) {
        double x = box->x + box->w / 2, y = box->y + box->h / 2;
        d.touch(platform::TouchPhase::Began, x, y);
        platform::loop().addTimer(0.05, [x, y] { platform::Display::instance().touch(platform::TouchPhase::Ended, x, y); });
      }
      return;
    }
  });
}

bool inScene(const char* path) { return engine::sceneManager && engine::sceneManager->currentPath() == path; }

struct Figures {
  double pixels = 0, allPixels = 0, area = 0;   // per frame (skipping what is covered, not), the screen's
  double frameCpu = 0, plainCpu = 0;            // process CPU per frame, microseconds
  double shotKept = 0, shotFresh = 0;           // microseconds per screenshot
};

// Frames of the screen that shows, drawn in full by a renderer of its own on the window.
void measureScreen(Figures& f, int frames, bool timeCpu, int shots) {
  SDL_Window* window = programWindow();
  SDL_Renderer* r = window ? SDL_GetRenderer(window) : nullptr;
  if (!r) return;
  auto& display = platform::Display::instance();
  platform::sdl::TreeRenderer renderer(r);
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(r, &w, &h);
  f.area = static_cast<double>(w) * h;
  auto frame = [&] {
    platform::loop().runFrame(1000.0 / 60);
    renderer.render(display);
    endFrame(r);
  };
  for (int i = 0; i < 10; ++i) frame();
  double pixels = 0;
  for (int i = 0; i < frames; ++i) {
    frame();
    pixels += renderer.pixelsDrawnLastFrame();
  }
  f.pixels = pixels / frames;
  // The same frames with nothing skipped, for what the skipping saves.
  renderer.setSkipCovered(false);
  pixels = 0;
  for (int i = 0; i < 10; ++i) {
    frame();
    pixels += renderer.pixelsDrawnLastFrame();
  }
  f.allPixels = pixels / 10;
  renderer.setSkipCovered(true);
  if (timeCpu) {
    // One full-window picture, as a plain SDL program draws it: the screen's own frame.
    platform::ImageBuffer shown = platform::sdl::readPixels(r);
    SDL_Texture* picture = SDL_CreateTexture(r, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, w, h);
    SDL_UpdateTexture(picture, nullptr, shown.pixels.data(), w * 4);
    auto plain = [&] {
      SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
      SDL_RenderClear(r);
      SDL_RenderCopy(r, picture, nullptr, nullptr);
      endFrame(r);
    };
    double spent[2] = {0, 0};
    constexpr int kTurn = 20;
    const int turns = std::max(1, frames / kTurn);
    for (int t = 0; t < turns; ++t) {
      double t0 = processMicros();
      for (int i = 0; i < kTurn; ++i) frame();
      double t1 = processMicros();
      for (int i = 0; i < kTurn; ++i) plain();
      spent[0] += t1 - t0;
      spent[1] += processMicros() - t1;
    }
    SDL_DestroyTexture(picture);
    f.frameCpu = spent[0] / (turns * kTurn);
    f.plainCpu = spent[1] / (turns * kTurn);
  }
  // Screenshots as the gallery takes them, in turns with a shot as one was taken before
  // the canvas was kept: a canvas and a renderer of its own, every picture decoded anew.
  const std::string file = (kScratch / "shot.png").string();
  auto fresh = [&] {
    auto canvas = platform::sdl::Canvas::create(w, h);
    platform::sdl::TreeRenderer own(canvas->renderer());
    own.render(display);
    platform::sdl::Overlay overlay(display.viewWidth(), display.viewHeight());
    overlay.draw(own, display.screenViewport()->toPixels());
    platform::ImageBuffer frame = canvas->pixels();
    for (std::size_t i = 3; i < frame.pixels.size(); i += 4) frame.pixels[i] = 255;
    platform::writePng(frame, file);
  };
  platform::writeScreenshot(file);
  double spent[2] = {0, 0};
  for (int i = 0; i < shots; ++i) {
    double t0 = wallMicros();
    platform::writeScreenshot(file);
    double t1 = wallMicros();
    fresh();
    spent[0] += t1 - t0;
    spent[1] += wallMicros() - t1;
  }
  if (shots > 0) f.shotKept = spent[0] / shots, f.shotFresh = spent[1] / shots;
}

void BM_Screens(benchmark::State& state) {
  const bool brief = bench::brief();
  const int frames = brief ? 20 : 300, shots = brief ? 1 : 10;
  devserver::Options o;
  o.configPath = std::string(TP_SOURCE_DIR) + "/data/config.json";
  o.socialFixturePath = std::string(TP_SOURCE_DIR) + "/data/social-network.json";
  Figures lobby, card;
  for (auto _ : state) {
    devserver::DevServer server(o);
    if (!server.start()) return state.SkipWithError("the development server does not start");
    // The lobby, faded in.
    runGame(server, "5", {}, [&] {
      if (inScene("tinselpark/lobby-scene")) measureScreen(lobby, frames, false, shots);
    });
    // A card bought from the lobby, at rest.
    runGame(
        server, "9", [] { tapPictureWhen([] { return inScene("tinselpark/lobby-scene"); }, "lucky_fruit/lobby.png"); },
        [&] {
          if (!inScene("tinselpark/card-scene")) return;
          for (int i = 0; i < 600 && !bench::atRest(); ++i) platform::loop().runFrame(1000.0 / 60);
          measureScreen(card, frames, true, shots);
        });
  }
  state.counters["lobby_pixels"] = lobby.pixels;
  state.counters["card_pixels"] = card.pixels;
  state.counters["lobby_all_pixels"] = lobby.allPixels;
  state.counters["card_all_pixels"] = card.allPixels;
  state.counters["window_pixels"] = card.area > 0 ? card.area : lobby.area;
  state.counters["card_frame_cpu_us"] = card.frameCpu;
  state.counters["plain_frame_cpu_us"] = card.plainCpu;
  state.counters["lobby_shot_us"] = lobby.shotKept;
  state.counters["lobby_fresh_shot_us"] = lobby.shotFresh;
  state.counters["card_shot_us"] = card.shotKept;
  state.counters["card_fresh_shot_us"] = card.shotFresh;
}

BENCHMARK(BM_Screens)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  platform::setLogMuted(true);
  std::string error;
  pid_t server = xvfb::start(error);
  if (server <= 0) {
    std::fprintf(stderr, "render_bench: %s\n", error.c_str());
    return bench::brief() ? 0 : 1;
  }
  bench::RatioReporter r;
  benchmark::RunSpecifiedBenchmarks(&r);
  const std::string s = "BM_Screens/iterations:1:";
  bench::ratioRow(r, "pixels drawn per lobby frame / window area", s + "lobby_pixels", s + "window_pixels", 1.6, "px");
  bench::ratioRow(r, "pixels drawn per idle card frame / window area", s + "card_pixels", s + "window_pixels", 1.6,
                  "px");
  bench::ratioRow(r, "pixels per lobby frame, covered skipped / all drawn", s + "lobby_pixels",
                  s + "lobby_all_pixels", 0, "px");
  bench::ratioRow(r, "pixels per idle card frame, covered skipped / all drawn", s + "card_pixels",
                  s + "card_all_pixels", 0, "px");
  bench::ratioRow(r, "idle card frame / one full-window picture, process CPU", s + "card_frame_cpu_us",
                  s + "plain_frame_cpu_us", 0, "us");
  bench::ratioRow(r, "lobby screenshot, kept canvas / a canvas of its own", s + "lobby_shot_us",
                  s + "lobby_fresh_shot_us", 0, "us");
  bench::ratioRow(r, "card screenshot, kept canvas / a canvas of its own", s + "card_shot_us",
                  s + "card_fresh_shot_us", 0, "us");
  std::error_code ignored;
  fs::remove_all(kScratch, ignored);
  xvfb::stop(server);
  benchmark::Shutdown();
  return 0;
}
