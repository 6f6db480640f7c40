#pragma once
// The popups that pay the player: a widget display, a fresh player record, a popup layer
// and a server catalogue that records the calls instead of sending them.
#include <vector>

#include "game-engine/api-manager.h"
#include "game-engine/layer-names.h"
#include "game-engine/player-saves.h"
#include "game-engine/user.h"
#include "widget-fixture.h"

namespace enginetest {

class RecordingApi : public engine::ApiManager {
 public:
  void updateDailyBonus() override { ++bonusClaims; }
  void updateGameData(engine::ReplyCallback, engine::ReplyCallback) override { ++gameDataSaves; }
  void collectTournamentResult(const platform::Value& id, engine::ReplyCallback ok, engine::ReplyCallback fail) override {
    collected.push_back(id);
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
    engine::PlayerSaves::reset();
    engine::globalAppUser = std::make_unique<engine::User>();
    auto recording = std::make_unique<RecordingApi>();
    api = recording.get();
    engine::apiManager = std::move(recording);
    popupLayer = platform::display::createLayer(engine::POPUP_LAYER);
  }
  void TearDown() override {
    engine::apiManager.reset();
    engine::globalAppUser.reset();
    engine::PlayerSaves::reset();
    WidgetTest::TearDown();
  }
  engine::User& user() { return *engine::globalAppUser; }
  // Every text of the group and its children.
  static std::vector<std::string> texts(const platform::Handle<platform::Group>& group) {
    std::vector<std::string> out;
    auto g = group.lock();
    if (!g) return out;
    for (auto& c : g->children()) {
      if (c->kind() == platform::ObjectKind::Text) out.push_back(static_cast<platform::Text&>(*c).text());
      if (c->kind() == platform::ObjectKind::Group) {
        auto inner = texts(platform::Handle<platform::Group>(std::static_pointer_cast<platform::Group>(c)));
        out.insert(out.end(), inner.begin(), inner.end());
      }
    }
    return out;
  }
  static bool has(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
  }

  RecordingApi* api = nullptr;
  platform::LayerRef popupLayer;
};

}  // namespace enginetest
