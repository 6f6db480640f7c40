#pragma once
// A popup drawn in a real hidden window of 1024 x 768 view units: a fresh display with
// the real picture decoder and fonts, the popup layer, a fresh player record and the
// engine's picture names; frame() renders the display and reads the pixels back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "game-engine/application-globals.h"
#include "game-engine/device-helpers.h"
#include "game-engine/layer-names.h"
#include "game-engine/modules.h"
#include "game-engine/player-saves.h"
#include "game-engine/ui/ui.h"
#include "game-engine/user.h"
#include "platform/backend/shared/ttf-text-measurer.h"
#include "platform/backend/sdl/tree-renderer.h"
#include "platform/backend/sdl/video.h"
#include "platform/core/log.h"
#include "platform/display/display-api.h"
#include "platform/system/files.h"
#include "platform/system/image-buffer.h"
#include "platform/system/image-decoder.h"
#include "process-state.h"
#include "temp-folder.h"

namespace visualtest {

class DrawnPopup : public ::testing::Test {
 protected:
  // `tag` names the test's own folder; its documents live in root / "documents".
  explicit DrawnPopup(const std::string& tag) : temp_(tag) {}

  void SetUp() override {
    testsupport::resetProcessState();
    platform::files::setDocumentsFolder((root / "documents").string());
    for (const engine::Module* m : {&engine::kUiModule, &engine::kPlayerSavesModule, &engine::kUserModule})
      engine::requireModule(*m);
    engine::resetApplicationGlobals();
    engine::initImageDefaultsTable();  // the popups' pictures have their names
    engine::viewWidth = 1024, engine::viewHeight = 768;
    platform::Display& d = platform::Display::instance();
    d.setScreen(1024, 768, 1024, 768);
    d.setImageDecoder(std::make_shared<platform::BufferImageDecoder>());
    d.setTextMeasurer(std::make_shared<platform::TtfTextMeasurer>());
    d.setAssetRoot((root / "assets").string());
    platform::display::createLayer(engine::POPUP_LAYER);
    engine::globalAppUser = std::make_unique<engine::User>();
    window = platform::sdl::Window::open({.viewWidth = 1024, .viewHeight = 768, .hidden = true});
    ASSERT_TRUE(window);
    renderer = std::make_unique<platform::sdl::TreeRenderer>(window->renderer());
    platform::LogCapture::setQuiet(true);
  }
  void TearDown() override {
    renderer.reset();
    window.reset();
    testsupport::resetProcessState();
  }
  platform::ImageBuffer frame() {
    renderer->render(platform::Display::instance());
    return platform::sdl::readPixels(window->renderer());
  }

 private:
  TempFolder temp_;

 protected:
  const std::filesystem::path& root = temp_.path;
  std::unique_ptr<platform::sdl::Window> window;
  std::unique_ptr<platform::sdl::TreeRenderer> renderer;
};

}  // namespace visualtest
