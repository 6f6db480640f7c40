#pragma once
// Widgets on a fresh headless display of 1024 x 768 units, with a bundled-asset folder of
// their own: pictures there named "..._WxH.png" have that size (missing ones are 64 x 64
// placeholders), clicks are counted, touches go through the display as a finger's would.
#include <fstream>
#include <memory>
#include <regex>

#include "../fresh-start.h"
#include "game-engine/application-globals.h"
#include "game-engine/device-helpers.h"
#include "game-engine/sound-manager.h"
#include "game-engine/ui/ui.h"
#include "platform/display/display-api.h"
#include "platform/system/sound.h"

namespace enginetest {

class SizedDecoder : public platform::ImageDecoder {
 public:
  std::optional<platform::DecodedImage> decodeFile(const std::string& path) override {
    std::smatch m;
    static const std::regex size(R"(_(\d+)x(\d+)\.png$)");
    if (!std::regex_search(path, m, size)) return std::nullopt;
    return platform::DecodedImage{std::stoi(m[1]), std::stoi(m[2]), {}};
  }
  std::optional<platform::DecodedImage> decodeBytes(std::string_view) override { return std::nullopt; }
};

class CountingSound : public platform::SilentSoundSystem {
 public:
  explicit CountingSound(int* plays) : plays_(plays) {}
  void play(platform::SoundId id) override {
    ++*plays_;
    SilentSoundSystem::play(id);
  }

 private:
  int* plays_;
};

class WidgetTest : public FreshStart {
 protected:
  void SetUp() override {
    FreshStart::SetUp();
    engine::requireModule(engine::kUiModule);  // the widgets' load steps first: they reset globals
    engine::resetApplicationGlobals();
    engine::viewWidth = 1024;
    engine::viewHeight = 768;
    disp().setScreen(1024, 768, 1024, 768);
    disp().setImageDecoder(std::make_shared<SizedDecoder>());
    assets = dir / "bundle";
    disp().setAssetRoot(assets.string());
    for (const char* name : {"btn_200x100.png", "btn_down_200x100.png", "panel_600x400.png", "close_48x48.png"})
      addAsset(name, "");
    platform::setSoundSystem(std::make_unique<CountingSound>(&clicks));
    engine::soundManager = std::make_unique<engine::SoundManager>();
    engine::soundManager->init();
    engine::soundManager->loadSound(engine::DEFAULT_BUTTON_CLICK_SOUND);
    scene = platform::display::newGroup();
  }
  void TearDown() override {
    engine::soundManager.reset();  // made here, not by its module's load
    FreshStart::TearDown();
  }
  // A file of the bundled assets (pictures only need their name for their size).
  void addAsset(const std::string& path, const std::string& content) {
    std::filesystem::create_directories((assets / path).parent_path());
    std::ofstream(assets / path) << content;
  }
  static platform::Display& disp() { return platform::Display::instance(); }
  static platform::Loop& loop() { return platform::loop(); }
  void down(double x, double y) { disp().touch(platform::TouchPhase::Began, x, y); }
  void move(double x, double y) { disp().touch(platform::TouchPhase::Moved, x, y); }
  void up(double x, double y) { disp().touch(platform::TouchPhase::Ended, x, y); }
  void tap(double x, double y) {
    down(x, y);
    up(x, y);
  }
  template <class T>
  static bool shown(const platform::Handle<T>& h) {
    auto o = h.lock();
    return o && o->visible();
  }

  platform::Handle<platform::Group> scene;
  std::filesystem::path assets;
  int clicks = 0;
};

}  // namespace enginetest
