#pragma once
// The card scene on a headless 960 x 640 display with the generated placeholder art, a
// player with coins, a bet ladder and a pay table of the test's choosing. The scene that
// is shown counts its settlement and experience hooks.
#include <filesystem>
#include <memory>

#include "../game-engine/fresh-start.h"
#include "game-engine/application-globals.h"
#include "game-engine/application.h"
#include "game-engine/bet-manager.h"
#include "game-engine/collection-manager.h"
#include "game-engine/device-helpers.h"
#include "game-engine/layer-names.h"
#include "game-engine/level-manager.h"
#include "game-engine/track.h"
#include "game-engine/user.h"
#include "platform/display/display-api.h"
#include "platform/system/dialogs.h"
#include "platform/system/image-decoder.h"
#include "services/analytics.h"
#include "services/registry.h"
#include "tinselpark/card-scene.h"
#include "tinselpark/scratch-card-user.h"

namespace gametest {

struct CountingCardScene : tinselpark::CardScene {
  static inline int settlements = 0, xpAnimations = 0;
  void checkResults() override {
    if (!play.cardSettled) ++settlements;
    CardScene::checkResults();
  }
  void animateXp() override {
    ++xpAnimations;
    CardScene::animateXp();
  }
};

// A row whose eight symbols are 1..8, paying `multiplier` times the bet.
inline platform::Value cardRow(platform::Value multiplier, double probability = 100) {
  return {{"probability", probability}, {"multiplier", multiplier}, {"symbols", {1, 2, 3, 4, 5, 6, 7, 8}}};
}

// The card's collection "fruit": one item that always drops, an hour to collect it.
inline platform::Value fruitCollection(double pool = 500) {
  return platform::Value::array(
      {{{"id", "fruit"},
        {"items", {{{"id", "fruit_1"}, {"texture", "assets/quintarels/collections/lucky_fruit/item_1.png"},
                    {"dropRate", 100}}}},
        {"collectionDropRate", 100},
        {"timeLimit", 3600},
        {"initialBonusPool", pool}}});
}

class CardSceneTest : public enginetest::FreshStart {
 protected:
  void SetUp() override {
    FreshStart::SetUp();
    platform::loop().setFrameMs(1000.0 / 60);
    engine::requireModule(tinselpark::kCardSceneModule);
    engine::requireModule(engine::kTrackModule);
    engine::viewWidth = 960;
    engine::viewHeight = 640;
    engine::realViewWidth = 960;
    engine::realViewHeight = 640;
    auto& d = platform::Display::instance();
    d.setScreen(960, 640, 960, 640);
    d.setImageDecoder(std::make_shared<platform::BufferImageDecoder>());
    d.setAssetRoot((std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "assets").string());
    for (const char* l : {engine::CARD_2_DISPLAY_LAYER, engine::CARD_1_DISPLAY_LAYER, engine::HUD_LAYER})
      platform::display::createLayer(l);
    services::set<services::Analytics>(std::make_unique<services::FakeAnalytics>());
    engine::track = std::make_unique<engine::Track>();
    engine::globalAppUser = std::make_unique<tinselpark::ScratchCardUser>();
    engine::globalAppUser->addPremiumCurrency(1000 - engine::globalAppUser->getPremiumCurrency());
    engine::globalAppUser->setLevelNumber(3);  // every bet step open
    engine::betManager = std::make_unique<engine::BetManager>();
    engine::BetManager::setBetProgression(platform::Value::array({10, 20, 50}));
    setPayTable(platform::Value::array({cardRow(0)}));
    tinselpark::CardFactory::setFtueTable(platform::Value());
    engine::currentCard = {{"id", 1},
                           {"name", "Lucky Fruit"},
                           {"cardImageName", "assets/quintarels/cards/lucky_fruit/face.png"},
                           {"cardUnscratchedImageName", "assets/quintarels/cards/lucky_fruit/cover.png"},
                           {"collectionId", "fruit"},
                           {"symbols", {{"1", {{"texture", "assets/quintarels/cards/lucky_fruit/symbols/cherry.png"},
                                              {"multipliers", {{"3", 1}}}}}}}};
    CountingCardScene::settlements = CountingCardScene::xpAnimations = 0;
    platform::SceneRegistry::add("tinselpark/card-scene", [] { return std::make_unique<CountingCardScene>(); });
    engine::sceneManager = std::make_unique<platform::SceneManager>(0);
  }
  void TearDown() override {
    if (engine::sceneManager) engine::sceneManager->endCurrent();
    engine::sceneManager.reset();
    engine::globalAppUser.reset();
    engine::betManager.reset();
    engine::collectionManager.reset();
    engine::track.reset();
    FreshStart::TearDown();
  }
  void setPayTable(const platform::Value& rows) {
    engine::betManager->setPayTable(rows);
    tinselpark::CardFactory::setPayTable(rows);
  }

 public:
  tinselpark::CardScene& show() {
    engine::sceneManager->show("tinselpark/card-scene");
    platform::loop().advance(20);
    return *tinselpark::currentCardScene();
  }
  static void touch(platform::TouchPhase phase, double x, double y) {
    platform::Display::instance().touch(phase, x, y);
  }
  static void tap(double x, double y) {
    touch(platform::TouchPhase::Began, x, y);
    touch(platform::TouchPhase::Ended, x, y);
  }
  // A finger from one point to another in small steps.
  static void drag(double x0, double y0, double x1, double y1, int steps = 20) {
    for (int i = 1; i <= steps; ++i)
      touch(platform::TouchPhase::Moved, x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
  }
  double coins() { return engine::globalAppUser->getPremiumCurrency(); }
  int logged(const std::string& event) {
    int n = 0;
    for (const auto& l : log.lines()) n += l.find("Track:logEvent\t" + event) != std::string::npos;
    return n;
  }
  // A finger through all eight symbols and its release: the card is settled.
  static void settleByHand() {
    touch(platform::TouchPhase::Began, 400, 195);
    drag(400, 195, 830, 195);
    drag(830, 195, 830, 375, 4);
    drag(830, 375, 400, 375);
    touch(platform::TouchPhase::Ended, 400, 375);
  }
  // Presses the footer's scratch button (Instascratch or Next).
  static void pressScratch(tinselpark::CardScene& s) {
    tap(s.widgets.scratchButton->x, s.widgets.scratchButton->y);
  }
  static constexpr double kSymbolX[] = {422, 552, 682, 812}, kSymbolY[] = {195, 375};
};

// With a level curve: level 3 at 0 XP, level 4 at 1000; and the card popups shown.
class LevelledCardSceneTest : public CardSceneTest {
 protected:
  void SetUp() override {
    CardSceneTest::SetUp();
    engine::globalAppUser->setXp(0);
    engine::levelCurve = std::make_unique<engine::LevelManager>();
    engine::levelCurve->init(platform::Value::array(
        {{{"cumlativeXP", 0}}, {{"cumlativeXP", 0}}, {{"cumlativeXP", 0}}, {{"cumlativeXP", 1000}}}));
  }
  void TearDown() override {
    engine::levelCurve.reset();
    CardSceneTest::TearDown();
  }
  // The first shown popup of that class the scene opened, or none.
  template <class T>
  static std::shared_ptr<T> popupOf(tinselpark::CardScene& s) {
    for (auto& p : s.widgets.cardPopups)
      if (auto t = std::dynamic_pointer_cast<T>(p); t && t->shown()) return t;
    return nullptr;
  }
};

}  // namespace gametest
