/*
 * Installs the state that a popup paying the player reads and changes, and keeps its server calls
 * for a test to inspect. SetUp hands the recorder to the engine's global pointer, so the code
 * under test reaches it the way it reaches the real catalogue. No reply comes by itself: a test
 * runs a stored success or failure callback when it wants an answer.
 */
#pragma once
// The popups that pay the player: a widget display, a fresh player record, a popup layer
// and a server catalogue that records the calls instead of sending them.
#include <vector>

#include "display-texts.h"
#include "game-engine/api-manager.h"
#include "game-engine/layer-names.h"
#include "game-engine/player-saves.h"
#include "game-engine/user.h"
#include "widget-fixture.h"

namespace enginetest {

class RecordingApi : public engine::ApiManager {
 public:
  // The callback is dropped, so whatever a caller does after its claim is answered does not happen
  // here.
  void updateDailyBonus(std::function<void()>) override { ++bonusClaims; }
  void updateGameData(engine::ReplyCallback, engine::ReplyCallback) override { ++gameDataSaves; }
  void collectTournamentResult(const platform::Value& id, engine::ReplyCallback ok, engine::ReplyCallback fail) override {
    collected.push_back(id);
    // The newest call's callbacks replace the earlier ones, while collected keeps every id in call
    // order.
    success = std::move(ok), failure = std::move(fail);
  }
  void buyGift(const platform::Value& giftId, const platform::Value& toId, const platform::Value&,
               engine::ReplyCallback ok, engine::ReplyCallback fail) override {
    gifts.push_back({giftId, toId, std::move(ok), std::move(fail)});
  }
  struct Gift {
    platform::Value giftId, toId;
    engine::ReplyCallback success, failure;
  };
  std::vector<Gift> gifts;
  int bonusClaims = 0, gameDataSaves = 0;
  std::vector<platform::Value> collected;
  engine::ReplyCallback success, failure;
};

class RewardTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    engine::initImageDefaultsTable();  // the popups' pictures have their names
    engine::requireModule(engine::kPlayerSavesModule);
    engine::globalAppUser = std::make_unique<engine::User>();
    auto recording = std::make_unique<RecordingApi>();
    // Borrowed: the engine's global owns the recorder, so this pointer must not be used once
    // TearDown has reset it.
    api = recording.get();
    engine::apiManager = std::move(recording);
    popupLayer = platform::display::createLayer(engine::POPUP_LAYER);
  }
  void TearDown() override {
    engine::apiManager.reset();
    engine::globalAppUser.reset();
    WidgetTest::TearDown();
  }
  engine::User& user() { return *engine::globalAppUser; }
  static std::vector<std::string> texts(const platform::Handle<platform::Group>& group) {
    return displaytest::texts(group);
  }
  static bool has(const std::vector<std::string>& v, const std::string& s) { return displaytest::has(v, s); }

  RecordingApi* api = nullptr;
  platform::LayerRef popupLayer;
};

}  // namespace enginetest
