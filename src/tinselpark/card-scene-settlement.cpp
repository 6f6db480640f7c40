// The card scene's settlement: once per bought card, in a fixed order, everything the
// revealed card does to the player (statistics, experience and level, mastery, the
// collection item, the result, leaderboards and the saves). Nothing waits for an
// animation, a popup or a reply; the player saves' write numbers keep a reply of a save
// sent mid-settlement from taking back what later steps credit.
#include "game-engine/achievement-manager.h"
#include "game-engine/application-globals.h"
#include "game-engine/application.h"
#include "game-engine/bet-manager.h"
#include "game-engine/collection-manager.h"
#include "game-engine/device-helpers.h"
#include "game-engine/layer-names.h"
#include "game-engine/level-manager.h"
#include "game-engine/player-saves.h"
#include "game-engine/ratings-prompt.h"
#include "game-engine/sound-manager.h"
#include "game-engine/ui/popup.h"
#include "game-engine/ui/text-effect.h"
#include "game-engine/user.h"
#include "platform/core/random.h"
#include "platform/display/display-api.h"
#include "platform/system/device.h"
#include "tinselpark/card-popups.h"
#include "tinselpark/card-scene.h"
#include "tinselpark/lobby-scene.h"
#include "tinselpark/game-sounds.h"
#include "tinselpark/quintarels-application.h"

namespace tinselpark {

std::shared_ptr<engine::Popup> FrenzyPopup;

namespace display = platform::display;

namespace {

constexpr char POPUP_BOX_IMAGE[] = "assets/quintarels/error/pop_back.png";
constexpr char POPUP_OK_IMAGE[] = "assets/quintarels/buttons/btn_green_small.png";
constexpr char POPUP_OK_OVER_IMAGE[] = "assets/quintarels/buttons/btn_green_small.png";

}  // namespace

void CardScene::checkResults() {
  if (play.cardSettled || !play.currentData) return;
  play.cardSettled = true;
  engine::User* user = engine::globalAppUser.get();
  if (!user) return;
  const double cost = engine::betManager ? engine::betManager->getBetAmount() : 10;
  const platform::Value multiplier = play.currentData->multiplier;
  const bool bonusGame = play.currentData->bonusGame;
  const bool droppedItem = widgets.currentCollectionItem.alive();

  // 1. The frenzy countdown comes before this card's own result.
  if (play.frenzyMode && --play.frenzyCount <= 0) {
    play.frenzyCount = 0;
    exitFrenzyMode();
  }
  // 2. Cards scratched.
  user->addCardScratched();
  // 3-4. Experience and a level-up.
  if (engine::levelCurve) {
    engine::levelCurve->addXp(cost);
    if (engine::levelCurve->hasLevelUp()) {
      std::int64_t level = user->getLevelNumber();
      engine::AchievementManager::updateLeaderboard(engine::LEADERBOARD_LEVEL, static_cast<double>(level));
      if (auto card = CardFactory::cardUnlockedForLevel(level)) {
        unlockPopup = std::make_shared<UnlockCardPopup>();
        unlockPopup->show(platform::getString(*card, "name"), *card, LEVEL_UP_PANEL_IMAGE, POPUP_GREEN_BUTTON_IMAGE,
                          group());
        widgets.cardPopups.push_back(unlockPopup);
      }
      auto levelUp = std::make_shared<LevelUpPopup>();
      levelUp->show("Level Up!!", level, LEVEL_UP_PANEL_IMAGE, POPUP_YELLOW_BUTTON_IMAGE, group());
      widgets.cardPopups.push_back(levelUp);
      if (auto t = widgets.levelCountText.lock()) t->setText("Level " + std::to_string(level));
      user->addPremiumCurrency(engine::levelCurve->getLevelUpAward());
      engine::PlayerSaves::saveUserToServer(user);
    }
  }
  // 5. Mastery: the entry is made when missing.
  user->getMasteryLevelForItem(platform::getString(engine::currentCard, "id"));
  // 6. The collection item.
  if (droppedItem) {
    showCollectionBar();
    std::string collection = platform::getString(engine::currentCard, "collectionId");
    if (engine::collectionManager && engine::collectionManager->isCollectionComplete(collection)) completeCollection();
  }
  // 7. The result.
  const bool number = multiplier.is_number();
  const double m = number ? multiplier.get<double>() : 0;
  if (multiplier == FIVE_FREE_CARDS) {
    if (engine::freeScratchCount == 0) {
      auto popup = engine::newPopup({.message = "5 Free Cards!", .backgroundImage = POPUP_BOX_IMAGE,
                                     .primaryButtonImage = POPUP_OK_IMAGE, .primaryButtonText = "ok",
                                     .group = group()});
      popup->display(group());
      engine::freeScratchMode = true;
      checkFreeScratchMode();
    }
  } else if (multiplier == FRENZY_MODE) {
    FrenzyPopup = std::make_shared<engine::Popup>();
    FrenzyPopup->show("Frenzy Mode!", POPUP_BOX_IMAGE, POPUP_OK_IMAGE, POPUP_OK_OVER_IMAGE, group());
    startFrenzyMode();
  } else if (bonusGame) {
    enterBonusGame();
  } else if (number && m > 0) {
    if (engine::RatingsPrompt::isDue()) engine::RatingsPrompt().display();
    if (engine::freeScratchCount != 0) play.freeScratchTotal += m * cost;
    for (auto& image : widgets.valueText)
      if (auto o = image.lock()) {
        const platform::Value& n = o->fields().contains("symbolNumber") ? o->fields()["symbolNumber"] : platform::Value();
        platform::Value sm = CardFactory::multiplierForNumber(n, engine::currentCard);
        if (sm.is_number() && sm.get<double>() == m) expandAndDance(image);
      }
    const double bet = engine::betManager ? engine::betManager->getBetAmount() : cost;
    const double prize = m * bet;
    if (engine::soundManager) engine::soundManager->play(QUINTARELS_WIN_COINS_SOUND);
    showCoinEffect();
    if (m < bet)
      platform::randomInt(1, 2).value_or(1) == 1 ? showWin() : showSuper();
    else
      showBigWin();
    double balance = user->addPremiumCurrency(prize);
    engine::TextEffect::spinUpNumber(widgets.coinCountText, balance);
    user->addQuintarelsWin(prize);
    engine::AchievementManager::advanceLeaderboard(engine::LEADERBOARD_COINS, prize);
    engine::AchievementManager::reportGameCenterScore(user->getQuintarelsCoinsWon(),
                                                      engine::Leaderboards::QUINTARELS_AMOUNT_WON);
    showXpAward();
  } else if (!droppedItem) {
    showLoss();
  }
  // 8-9. Every card counts, and the record is written.
  engine::AchievementManager::advanceLeaderboard(engine::LEADERBOARD_CARDS, 1);
  engine::PlayerSaves::saveUserToDisk(user);
}

void CardScene::completeCollection() {
  engine::User* user = engine::globalAppUser.get();
  if (!user || !engine::collectionManager) return;
  std::string collection = platform::getString(engine::currentCard, "collectionId");
  // The pool is read once from the record, before the clear: the prize shown is the one paid.
  const double pool = engine::collectionManager->getCollectionBonusPool(collection);
  auto popup = std::make_shared<CollectionCompletePopup>();
  popup->show("You got them all!", plainNumber(pool), engine::currentCard, LEVEL_UP_PANEL_IMAGE,
              FREE_CARD_POPUP_BUTTON_IMAGE, group());
  widgets.cardPopups.push_back(popup);
  engine::collectionManager->clearCollectionComplete(collection);
  // Credited before the saves that record the clear, so a cut run never keeps it unpaid.
  user->addPremiumCurrency(pool);
  engine::PlayerSaves::saveUserToDisk(user);
  engine::PlayerSaves::saveUserToServer(user);
  removeCollectionBar();
}

void CardScene::lobbyButtonTouchUp() {
  showLoadingCover(group(), "Heading back to the lobby...");
  platform::loop().addTimer(0.1, [] {
    if (engine::sceneManager) engine::sceneManager->show(LOBBY_SCENE_PATH);
  }, 1, owner());
}

void CardScene::purchaseClose() {
  play.popupVisible = false;
  if (auto t = widgets.coinCountText.lock())
    t->setText(plainNumber(engine::globalAppUser ? engine::globalAppUser->getPremiumCurrency() : 0));
}

}  // namespace tinselpark
