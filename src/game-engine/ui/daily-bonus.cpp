/*
 * Builds the daily-bonus popup and pays the prize when a box is touched. init fills a new group
 * with the panel, the title, three boxes and the strip of days, then inserts it into the caller's
 * group. A touch on a box leads to prizeButtonTouched, which claims, credits and saves first and
 * only then changes the picture, ending with a timer that calls close. The day arrays filled by
 * init tell the pick which slot to replace and with what image. shown and opened let the building
 * and the payout each happen once.
 */
#include "game-engine/ui/daily-bonus.h"

#include <algorithm>
#include <cmath>

#include "game-engine/application-globals.h"
#include "game-engine/device-helpers.h"
#include "game-engine/layer-names.h"
#include "game-engine/player-saves.h"
#include "game-engine/sound-manager.h"
#include "game-engine/string-manager.h"
#include "game-engine/ui/effect.h"
#include "game-engine/ui/text-effect.h"
#include "game-engine/ui/util.h"
#include "game-engine/user.h"
#include "platform/core/kill-point.h"
#include "platform/core/log.h"

namespace engine {

namespace display = platform::display;

constinit const Module kDailyBonusModule{
    "game-engine/ui/daily-bonus",
    {&kUiUtilModule, &kButtonModule, &kEffectModule, &kTextEffectModule, &kSoundManagerModule, &kDeviceHelpersModule},
    nullptr};

namespace {

// The text box is as wide as the view and starts at its left edge, so centring inside it centres
// the line on the screen whatever its length.
platform::Handle<platform::Text> centredLine(const std::string& text, double size, double top,
                                             const platform::Handle<platform::Group>& group,
                                             const platform::LayerRef& layer) {
  display::TextOptions t;
  t.text = text;
  t.font = DAILY_BONUS_POPUP_FONT.value_or("");
  t.size = size;
  t.left = 0, t.top = top;
  t.width = viewWidth, t.height = 70;
  t.align = platform::TextAlign::Center;
  t.group = group;
  t.layer = layer;
  return display::newText(t);
}

// The run as a day of the strip: past a week every day shows its image, before day 1
// none does. Clamped first, so that a run from the server of any size is a number here.
int stripDay(double streak) { return static_cast<int>(std::clamp(std::floor(streak), 0.0, 8.0)); }

std::string amountText(double amount) { return platform::scalarText(platform::normalized(platform::Value(amount))); }

}  // namespace

void DailyBonus::init(const platform::Handle<platform::Group>& group, std::function<void()> callback) {
  awardCallback = std::move(callback);
  platform::log("DailyBonus:init");
  if (shown) return;
  shown = true;

  layer = resolveLayer(nullptr, std::string(POPUP_LAYER));
  auto g = display::newGroup();
  popupGroup = g;
  double px = viewWidth / 2, py = viewHeight / 2;
  popupTransparentBackground = newTranslucentBackground({.group = g, .alpha = 0, .layer = layer});
  // The panel is a button with the same image for both looks, no action and no sound, so its hit
  // rectangle takes touches without any visible answer.
  popupBackground = createButton(KORVANEL_PROFILE_BACKGROUND_FILE, KORVANEL_PROFILE_BACKGROUND_FILE, px, py, g, {},
                                 false, layer);
  popupBackground->disableSound();
  // Positions are centres, so the panel's top edge is half its height above py: with py 384 and a
  // height of 500 it is 134, and the title's box starts at 154.
  double panelTop = py - popupBackground->originalHeight / 2;
  auto title = centredLine(StringManager::getString("DAILY_BONUS_POPUP_TITLE", "Pick a daily bonus prize"), 18,
                           panelTop + 20, g, layer);
  auto bigLine = display::newImage(KORVANEL_DAILY_BONUS_LINE_BIG, {g, layer});
  if (bigLine) bigLine->setPosition(px, title->y() + 80);
  centredLine(StringManager::getString("DAILY_BONUS_POPUP_MESSAGE", "Get bigger bonuses each day"), 16,
              bigLine ? bigLine->y() : title->y() + 80, g, layer);

  // Kept apart from s because a run of 0 is a known run and still gets its boxes; only a missing
  // user or a missing run leads to the close button.
  bool known = false;
  int s = 0;
  if (globalAppUser)
    if (auto streak = globalAppUser->getDailyBonusStreak()) known = true, s = stripDay(*streak);
  platform::log("streak", known ? std::to_string(s) : std::string("nil"));
  // The popup owns its buttons and they own their actions; a strong pointer in an action would
  // close that circle and keep the popup alive for good.
  std::weak_ptr<DailyBonus> self = weak_from_this();
  if (known) {
    auto box = [&](int n, double x) {
      return createButtonWithOptions({.defaultImage = KORVANEL_DAILY_BONUS_UNOPENED,
                                      .x = x,
                                      .y = py,
                                      .group = g,
                                      .action =
                                          [self, n](Button&, const platform::TouchEvent&) {
                                            if (auto popup = self.lock()) popup->prizeButtonTouched(n);
                                          },
                                      .layer = layer});
    };
    button1 = box(1, px - 250);
    button2 = box(2, px);
    button3 = box(3, px + 250);
    // The images of all seven days are stored, also for days still shown as a question mark,
    // because the pick looks its image up here. With s at 3, days 1 and 2 show their own image and
    // 3 to 7 the question mark. The slots stand 100 apart around the middle: day 1 at px - 300,
    // day 4 at px, day 7 at px + 300.
    for (int day = 1; day <= 7; ++day) dailyBonusImages[day] = KORVANEL_DAILY_BONUS_DAY[day - 1];
    for (int day = 1; day <= 7; ++day)
      drawDay(day, day < s ? dailyBonusImages[day] : KORVANEL_DAILY_BONUS_QUESTION, px - 400 + 100 * day, py + 170);
  } else {
    // No box can be drawn: the one way out, so that the lobby beneath is never locked.
    closeButton = createButton(KORVANEL_PROFILE_CLOSE_BUTTON_FILE, KORVANEL_PROFILE_CLOSE_BUTTON_FILE, 0, 0, g,
                               [self](Button&, const platform::TouchEvent&) {
                                 if (auto popup = self.lock()) popup->close();
                               },
                               false, layer);
    double right = px + popupBackground->originalWidth / 2;
    closeButton->setX(right - 20);
    closeButton->setY(panelTop + 20);
  }

  if (auto parent = group.lock()) parent->insert(g);
  // weak_from_this().lock() gives null for an object no shared_ptr owns, where shared_from_this()
  // would throw.
  if (auto self2 = weak_from_this().lock()) keepWhile(popupGroup, self2);

  growLayerFromCentre(layer);
}

void DailyBonus::drawDay(int number, const std::string& image, double x, double y) {
  auto slot = display::newImage(image, {popupGroup, layer});
  if (slot) {
    slot->setPosition(x, y);
    slot->setScale(0.7, 0.7);
  }
  // The day number is the index, so element 0 stays unused. If the image could not be made the
  // handle stays empty, and a pick on that day leaves the strip as it is.
  if (number >= 1 && number <= 7) dayImages[number] = slot;
  auto line = display::newImage(KORVANEL_DAILY_BONUS_LINE_SMALL, {popupGroup, layer});
  if (line) line->setPosition(x, y + 50);
  display::TextOptions t;
  t.text = "Day " + std::to_string(number);
  t.font = DAILY_BONUS_POPUP_FONT.value_or("");
  t.size = 14;
  t.left = x - 50, t.top = y + 30;
  t.width = 100, t.height = 70;
  t.align = platform::TextAlign::Center;
  t.group = popupGroup;
  t.layer = layer;
  display::newText(t);
}

void DailyBonus::prizeButtonTouched(int button) {
  // The two other boxes stay on screen until the popup closes; this check keeps a touch on them
  // from paying a second time.
  if (opened || !globalAppUser) return;
  User& user = *globalAppUser;
  // The amount and the run are read before the claim, so that nothing claimDailyBonus changes in
  // the user can alter the prize or the day that is marked.
  double amount = user.getDailyBonusAmount();
  int s = stripDay(user.getDailyBonusStreak().value_or(0));
  user.claimDailyBonus();
  user.addPremiumCurrency(amount);
  // Saved at once: a kill after the credit loses no coins, and the claimed offer is
  // remembered with them, so that it is not offered again while the server holds it.
  PlayerSaves::saveUserToDisk(&user);
  PlayerSaves::saveUserToServer(&user);
  platform::killPoint("daily-bonus-credited");
  // Runs after the credit and both save calls, so the callback finds the user with the new coins.
  if (awardCallback) awardCallback();

  opened = true;
  std::shared_ptr<Button>& picked = button == 1 ? button1 : button == 2 ? button2 : button3;
  // The place is copied before the button is removed, as the opened box, the floating amount and
  // the sparkle all stand there. Without a button they appear at the centre of the view.
  double bx = picked ? picked->x : viewWidth / 2, by = picked ? picked->y : viewHeight / 2;
  if (picked) picked->remove();

  // A run of 0 marks day 1, a run of 3 marks day 3. At 8, the clamped value for anything past a
  // week, all seven images already show and nothing is swapped.
  if (s <= 7) {
    int day = std::max(s, 1);
    if (auto old = dayImages[day].lock()) {
      // The new image takes position and scale from the old one, so the old slot may be removed
      // only after both are copied.
      auto marked = display::newImage(dailyBonusImages[day], {popupGroup, layer});
      if (marked) {
        marked->setPosition(old->x(), old->y());
        marked->setScale(old->xScale(), old->yScale());
      }
      old->remove();
      dayImages[day] = marked;
    }
  }

  auto openedBox = display::newImage(KORVANEL_DAILY_BONUS_OPENED, {popupGroup, layer});
  if (openedBox) openedBox->setPosition(bx + 20, by - 100);
  TextEffect::floatUpText("+" + amountText(amount), bx, by - 100, popupGroup, layer, 20, 1500);

  auto sparkle = newParticleEffectWithOptions({.name = "sparkle-burst", .x = bx, .y = by - 40, .layer = layer,
                                               .frequencyOverride = 3});
  // load put the effect on the stage; inside the popup's group it goes away with the popup. An
  // effect whose file could not be read has an empty prop and is skipped, and starting it does
  // nothing visible.
  if (auto g = popupGroup.lock(); g && sparkle->prop) g->insert(sparkle->prop);
  sparkle->startWithDuration(3);

  if (soundManager) soundManager->play(DEFAULT_BONUS_CLICK_SOUND);

  std::weak_ptr<DailyBonus> self = weak_from_this();
  closeTimer = addActiveTimer(platform::loop().addTimer(3, [self] {
    platform::log("closing daily bonus now");
    if (auto popup = self.lock()) popup->close();
  }));
}

void DailyBonus::close() {
  if (auto g = popupGroup.lock()) g->remove();
  // With the handle cleared, a later call, such as the timer's after an earlier close, finds no
  // group and does nothing.
  popupGroup = {};
}

}  // namespace engine
