/*
 * Asks the player to rate the app and records the answer. The check for whether to ask reads the
 * stored answer and the experience on the global user. The dialog's callback hands the chosen
 * button's index to the dismissal handler, which logs an event and writes the answer back to that
 * user.
 */
#include "game-engine/ratings-prompt.h"

#include "game-engine/config-keys.h"
#include "game-engine/config-manager.h"
#include "game-engine/device-helpers.h"
#include "game-engine/string-manager.h"
#include "game-engine/track.h"
#include "game-engine/user.h"
#include "platform/system/dialogs.h"

namespace engine {

constinit const Module kRatingsPromptModule{"game-engine/ratings-prompt", {}, nullptr};

namespace {
constexpr double kDefaultThresholdXp = 300;

}  // namespace

bool RatingsPrompt::isDue() {
  if (!globalAppUser || platform::isPresent(globalAppUser->seenRatingsPrompt())) return false;
  Value threshold = ConfigManager::getValue(RATINGS_PROMPT_XP_CONFIG, kDefaultThresholdXp);
  double xp = globalAppUser->getXp();
  // The comparison is strict: at the default, 300 is not enough and 301 is. A configured value
  // that is not a number falls back to the default.
  return xp > (threshold.is_number() ? threshold.get<double>() : kDefaultThresholdXp);
}

void RatingsPrompt::display() {
  trackEvent(RATINGS_PROMPT_SHOW);
  std::string title = StringManager::getString("RATINGS_PROMPT_POPUP_TITLE", "Love this game?");
  std::string message = StringManager::getString("RATINGS_PROMPT_POPUP_MESSAGE",
                                                 "Rate us now so we can keep making great free games");
  std::string reject = StringManager::getString("RATINGS_PROMPT_POPUP_REJECT", "No Thanks");
  std::string accept = StringManager::getString("RATINGS_PROMPT_POPUP_ACCEPT", "OK");
  // The label order fixes the result codes: reject is 1 and accept is 2.
  platform::dialogs::show(title, message, {reject, accept}, false,
                          [](const platform::dialogs::Result& r) { onRatingsDialogDismissed(r.index); });
}

void RatingsPrompt::onRatingsDialogDismissed(int resultCode) {
  if (!globalAppUser) return;
  if (resultCode == 1) {
    trackEvent(RATINGS_PROMPT_REJECT);
    globalAppUser->declineRatingsPrompt();
  } else if (resultCode == 2) {
    trackEvent(RATINGS_PROMPT_ACCEPT);
    globalAppUser->acceptRatingsPrompt();
    rateApp();
  }
}

}  // namespace engine
