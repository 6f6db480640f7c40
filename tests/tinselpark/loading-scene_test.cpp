// The loading scene: its picture and text, and the connect sequence it starts.
#include <gtest/gtest.h>

#include "../game-engine/fresh-start.h"
#include "entry.h"
#include "game-run.h"
#include "game-engine/application.h"
#include "game-engine/device-helpers.h"
#include "game-engine/user.h"
#include "platform/system/dialogs.h"
#include "platform/system/http.h"

namespace {

// Runs the start-up as far as the loading scene for several devices and checks what stands there.
// start() writes the system and model into the settings, reloads the device from them, installs a
// fake transport that holds its requests, then runs the entry module and 20 ms of the loop. The
// test reads the scene's text through loadingText() and the requests through the transport
// pointer.
class LoadingScene : public enginetest::FreshStart {
 protected:
  void TearDown() override {
    FreshStart::TearDown();
  }
  // The start-up up to the loading scene, with the configuration request held.
  void start(const char* system, const char* model) {
    platform::settings::set("system", system);
    platform::settings::set("device_model", model);
    platform::device::reload();
    auto t = std::make_unique<platform::http::FakeTransport>();
    t->hold(true);
    // Taken before the move below, which leaves t empty.
    transport = t.get();
    platform::http::setTransport(std::move(t));
    tinselpark::loadEntryModule();
    tinselpark::entryMain();
    platform::loop().advance(20);
  }
  const platform::Text* loadingText() {
    auto group = engine::sceneManager->currentGroup().lock();
    if (!group) return nullptr;
    for (const auto& child : group->children())
      if (auto* t = dynamic_cast<const platform::Text*>(child.get()); t && t->text() == "Loading...") return t;
    return nullptr;
  }
  platform::http::FakeTransport* transport = nullptr;
};

TEST_F(LoadingScene, ShowsItsTextBelowTheCentreAndStartsTheSequence) {
  for (auto [system, model, below] : {std::tuple{"Android", "Desktop", 120.0}, std::tuple{"iOS", "iPad", 166.0},
                                      std::tuple{"iOS", "iPad Simulator", 166.0}, std::tuple{"iOS", "iPhone", 120.0}}) {
    // Four starts share one test, so each pass tears down the last one and sets up afresh.
    TearDown();
    SetUp();
    start(system, model);
    ASSERT_EQ(engine::sceneManager->currentPath(), "tinselpark/loading-scene");
    const platform::Text* text = loadingText();
    ASSERT_TRUE(text) << model;
    // y is the centre of the box: a top 120 below the middle puts it at 155 below, a top at 166
    // puts it at 201.
    EXPECT_DOUBLE_EQ(text->y(), engine::viewHeight / 2 + below + 35) << model;  // a 70-unit box from its top
    EXPECT_DOUBLE_EQ(text->x(), engine::viewWidth / 2) << model;
    EXPECT_EQ(text->boxWidth(), engine::viewWidth);
    EXPECT_EQ(text->boxHeight(), 70);
    EXPECT_EQ(text->size(), 16);
    ASSERT_EQ(transport->sent().size(), 1u) << "connect asks for the configuration once";
    EXPECT_NE(transport->sent()[0].request.url.find("configs/quintarels"), std::string::npos);
  }
}

}  // namespace
