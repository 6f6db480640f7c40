// The card scene's settlement and its feedback, as far as card play needs them: the drawn
// prize is credited, the card counts as scratched and the record is written, once per
// card; a "free 5" starts a free-card run and a "frenzy" frenzy mode. The full settlement
// (experience, levels, mastery, collections, banners and popups) takes these over.
#include "game-engine/application-globals.h"
#include "game-engine/application.h"
#include "game-engine/bet-manager.h"
#include "game-engine/device-helpers.h"
#include "game-engine/layer-names.h"
#include "game-engine/level-manager.h"
#include "game-engine/player-saves.h"
#include "game-engine/ui/text-effect.h"
#include "game-engine/user.h"
#include "platform/display/display-api.h"
#include "platform/system/device.h"
#include "tinselpark/card-scene.h"
#include "tinselpark/quintarels-application.h"

namespace tinselpark {

namespace display = platform::display;

void CardScene::checkResults() {
  if (cardSettled || !currentData) return;
  cardSettled = true;
  engine::User* user = engine::globalAppUser.get();
  if (frenzyMode && --frenzyCount <= 0) exitFrenzyMode();
  const platform::Value& m = currentData->multiplier;
  double bet = engine::betManager ? engine::betManager->getBetAmount() : 0;
  if (m.is_number() && m.get<double>() > 0) {
    double win = m.get<double>() * bet;
    creditPrize(win);
    if (engine::freeScratchCount > 0) freeScratchTotal += win;
  } else if (m == FIVE_FREE_CARDS && engine::freeScratchCount == 0) {
    engine::freeScratchMode = true;
    checkFreeScratchMode();
  } else if (m == FRENZY_MODE) {
    startFrenzyMode();
  }
  if (user) user->addCardScratched();
  engine::PlayerSaves::saveUserToDisk(user);
}

void CardScene::creditPrize(double amount) {
  engine::User* user = engine::globalAppUser.get();
  if (!user) return;
  double balance = user->addPremiumCurrency(amount);
  engine::newTextEffectWithOptions({.effect = engine::TextEffect::PULSE_AND_SET, .textObject = coinCountText,
                                    .value = std::to_string(static_cast<long long>(balance))});
}

void CardScene::animateXp() {
  engine::User* user = engine::globalAppUser.get();
  if (!user || !progressBar || !engine::levelCurve) return;
  progressBar->seekProgress(engine::levelCurve->getCompletionPercentToNextLevel(user->getLevelNumber(), user->getXp()),
                            0.5);
  engine::TextEffect::spinUpNumber(progressXp, user->getXp());
}

void CardScene::lobbyButtonTouchUp() {
  auto layer = display::createLayer(engine::LOADING_LAYER);
  auto cover = display::newImage(LOADING_IMAGE, {group(), layer});
  if (auto c = cover.lock()) c->setPosition(engine::viewWidth / 2, engine::viewHeight / 2);
  const std::string& model = platform::device::facts().model;
  display::TextOptions t;
  t.text = "Heading back to the lobby...";
  t.font = engine::APP_MAIN_FONT.value_or("");
  t.size = 16;
  t.top = engine::viewHeight / 2 + (model == "iPad" || model == "iPad Simulator" ? 166 : 125);
  t.width = engine::viewWidth;
  t.align = platform::TextAlign::Center;
  t.group = group();
  t.layer = layer;
  display::newText(t);
  platform::loop().addTimer(0.1, [] {
    if (engine::sceneManager) engine::sceneManager->show(LOBBY_SCENE_PATH);
  }, 1, owner());
}

void CardScene::purchaseClose() {
  popupVisible = false;
  if (auto t = coinCountText.lock())
    t->setText(std::to_string(static_cast<long long>(engine::globalAppUser ? engine::globalAppUser->getPremiumCurrency() : 0)));
}

}  // namespace tinselpark
