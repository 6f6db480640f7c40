#pragma once
// The lobby, the game's home screen: the card pages (the bonus chest, then the cards two
// to a cell, locked above the player's level), the footer (coins and the coin store,
// Gifts, Leaders, the player's picture and first name, Settings) and the header. Every
// creation hands out what accrued since the last one (the offer-wall award, the daily
// bonus, one tournament result), and after an accepted gift it asks for the free pick.
#include <memory>
#include <vector>

#include "game-engine/korvanel-profile.h"
#include "game-engine/modules.h"
#include "game-engine/ui/button.h"
#include "game-engine/ui/countdown-timer.h"
#include "game-engine/ui/daily-bonus.h"
#include "game-engine/ui/effect.h"
#include "game-engine/ui/popup.h"
#include "game-engine/ui/tournament-result.h"
#include "platform/display/swipe-view.h"
#include "tinselpark/purchase-scene.h"

namespace tinselpark {

extern const engine::Module kLobbySceneModule;

// The lobby's award callback for the daily bonus and the coin store's close callback:
// the coin counter shows the coins.
void claimDailyBonus();

// The coins button: slides the lobby's coin store in.
void openStore();
const std::shared_ptr<ScratchCoinStore>& lobbyStore();

// The entry popups the current lobby opened (none when nothing was due).
struct LobbyPopups {
  std::shared_ptr<engine::DailyBonus> dailyBonus;
  std::shared_ptr<engine::TournamentResult> tournamentResult;
  std::weak_ptr<engine::KorvanelProfileView> profile;  // the last one the profile button opened
  std::shared_ptr<engine::Popup> message;              // the locked-card or log-in popup
};

// The footer's picture: the local player's profile, with no table and no gifts.
void showPlayerProfile();
const LobbyPopups& lobbyPopups();

// What the current lobby shows, for the handlers that reach across it.
struct LobbyView {
  std::shared_ptr<platform::SwipeView> pages;
  // By card number (from 0): the card's button and, when locked, its lock badge.
  std::vector<std::shared_ptr<engine::Button>> cards, lockBadges;
  std::shared_ptr<engine::Button> coinsButton, giftsButton, leadersButton, settingsButton, pictureButton;
  platform::Handle<platform::Text> coinText, playerName;
  platform::Handle<platform::Image> addCoinsBadge;
  platform::Handle<platform::Rect> freePickOverlay;
  // The bonus chest: open or closed, its lock, countdown and shine.
  std::shared_ptr<engine::Button> bonusButton;
  platform::Handle<platform::Image> bonusLocked;
  std::shared_ptr<engine::CountdownTimer> bonusDisplay;
  std::shared_ptr<engine::Effect> myEffect;
  platform::Handle<platform::Group> chestCell;
  bool chestOpen = false;
  bool printing = false;  // a card was chosen: the card scene is on its way
};
const LobbyView& lobbyView();

// The chest's touch (the collection) and the countdown's end (the chest opens).
void bonusButtonOnTouchUp();
void bonusTimerExpired();

// The loading picture over everything with a line of text below its centre; it goes
// with the group.
void showLoadingCover(const platform::Handle<platform::Group>& group, const std::string& text);

}  // namespace tinselpark
