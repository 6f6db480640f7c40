/*
 * Builds a one-time result view and pays out its prize. init lays out the popup from the
 * background's position and size, then wraps the actions of both buttons with closing, so that one
 * press settles the view. Collecting runs in a fixed order: credit, note the result, save, close,
 * report to the server, show the lobby; the credit therefore does not wait for a reply. Two flags,
 * shown and collected, make opening and collecting each run once.
 */
#include "game-engine/ui/tournament-result.h"

#include "game-engine/api-manager.h"
#include "game-engine/application.h"
#include "game-engine/device-helpers.h"
#include "game-engine/player-saves.h"
#include "game-engine/string-manager.h"
#include "game-engine/ui/util.h"
#include "game-engine/user.h"
#include "platform/core/log.h"

namespace engine {

namespace display = platform::display;
using platform::Value;

constinit const Module kTournamentResultModule{"game-engine/ui/tournament-result", {&kPopupBaseModule}, nullptr};

namespace {

constexpr char kCollectButtonImage[] = "engine-images/engine/buttons/btn_yellow_medium.png";

platform::Handle<platform::Text> line(const std::string& text, double size, double left, double top, double width,
                                      platform::TextAlign align, const TournamentResult& view) {
  display::TextOptions t;
  t.text = text;
  t.font = DEFAULT_APP_FONT.value_or("");
  t.size = size;
  t.left = left, t.top = top;
  t.width = width, t.height = 70;
  t.align = align;
  t.group = view.group;
  t.layer = view.layer;
  return display::newText(t);
}

const Value& creditsOf(const Value& result) { return platform::member(platform::member(result, "award"), "credits"); }

}  // namespace

void TournamentResult::init(const Value& result) {
  if (shown) return;
  shown = true;
  initBase(KORVANEL_TOURNAMENT_BACKGROUND_FILE);
  auto bg = popupBackground.lock();
  // With no background the layout falls back to the view's centre and a zero size, so top becomes
  // the centre line itself.
  double cx = bg ? bg->x() : viewWidth / 2, cy = bg ? bg->y() : viewHeight / 2;
  double bw = bg ? bg->contentWidth() : 0, bh = bg ? bg->contentHeight() : 0;
  double top = cy - bh / 2;
  using platform::TextAlign;

  auto title = line(StringManager::getString("TOURNAMENT_RESULT_POPUP_TITLE", "Tournament Results"), 22, 0, top + 20,
                    viewWidth, TextAlign::Center, *this);
  double dividerY = title->y() + 80;
  if (auto divider = display::newImage(KORVANEL_DAILY_BONUS_LINE_BIG, {group, layer})) {
    divider->setPosition(cx, dividerY);
    divider->setScale(0.7, 1);
  }
  double iconX = cx + 30, iconY = cy + 30;
  if (auto icon = display::newImage(KORVANEL_TOURNAMENT_AWARD_ICON_FILE, {group, layer})) icon->setPosition(iconX, iconY);

  line(platform::getString(result, "name", ""), 16, 0, dividerY, viewWidth, TextAlign::Center, *this);
  line("Rank: " + platform::scalarText(platform::member(result, "place")), 16, 0, dividerY + 50, viewWidth,
       TextAlign::Center, *this);
  // The label and the amount flank the icon evenly: with iconX at 200 the label spans 64 to 164
  // and the amount starts at 236, each 36 away from the icon's position.
  line("Prize: ", 16, iconX - 136, iconY - 25, 100, TextAlign::Left, *this);
  // A result with no award keeps the icon and the label but shows no amount.
  if (platform::isPresent(result, "award"))
    line(platform::scalarText(platform::normalized(creditsOf(result))), 16, iconX + 36, iconY - 25, 100,
         TextAlign::Left, *this);

  // Collect and close each take one press: the first disables both.
  std::weak_ptr<TournamentResult> self = std::static_pointer_cast<TournamentResult>(shared_from_this());
  // The action holds the view weakly, since the view owns the button and a strong pointer back
  // could keep both alive for good. The result is copied into the action because the caller's
  // reference may end before the press.
  collectButton = createButtonWithOptions({.defaultImage = kCollectButtonImage,
                                           .x = viewWidth / 2,
                                           .y = viewHeight / 2 + 140,
                                           .group = group,
                                           .action = closing([self, result] {
                                             // The locked pointer keeps the view alive until the
                                             // press has been handled, even though handling it
                                             // closes the view.
                                             if (auto view = self.lock()) view->collectButtonTouched(result);
                                           }),
                                           .layer = layer,
                                           .text = "Collect",
                                           .font = APP_SHADOW_FONT ? APP_SHADOW_FONT : DEFAULT_APP_FONT,
                                           .textSize = 18,
                                           .textColor = platform::Color{255, 255, 255, 255},
                                           .textShader = true});
  // Sits 20 inside the background's top right corner. Its action closes the view without crediting
  // the prize or noting the result as collected.
  closeButton = createButton(KORVANEL_PROFILE_CLOSE_BUTTON_FILE, KORVANEL_PROFILE_CLOSE_BUTTON_FILE, cx + bw / 2 - 20,
                             top + 20, group, closing([self] {
                               if (auto view = self.lock()) view->close();
                             }),
                             false, layer);
  closingButtons = {collectButton, closeButton};

  growFromCentre();
}

void TournamentResult::collectButtonTouched(const Value& result) {
  // Guards direct calls as well as presses; without it a second call would credit the prize again.
  if (collected) return;
  collected = true;
  platform::log("TournamentResult:collectButtonTouched", result, creditsOf(result));
  const Value& credits = creditsOf(result);
  if (globalAppUser) {
    // A prize sent as numeric text pays like a number.
    if (auto amount = platform::numberOrNumericText(credits)) globalAppUser->addPremiumCurrency(*amount);
    // Saved at once, and the result remembered, so that neither a kill nor a late reply
    // loses or repeats the prize.
    PlayerSaves::noteTournamentResultCollected(platform::member(result, "result_id"));
    PlayerSaves::saveUserToDisk(globalAppUser.get());
    PlayerSaves::saveUserToServer(globalAppUser.get());
  }
  // Closed before the lobby is shown, because the lobby opens the next queued result.
  close();
  if (apiManager) apiManager->collectTournamentResult(platform::member(result, "result_id"), &success, &failure);
  showLobby();
}

void TournamentResult::success(const Value&) { platform::log("TournamentResult:success"); }
// A failed report undoes nothing: crediting and saving come before the request is sent.
void TournamentResult::failure(const Value&) { platform::log("TournamentResult:failure"); }

}  // namespace engine
