/*
 * Builds a panel in the middle of the view with a close button, a title and two columns of prize
 * text, all in one display group. The static flag is raised when init starts and lowered by the
 * close button or by close(), which is how a single popup is enforced across objects. init must
 * run the drawing step before the prize lines, because the lines go into the group made there and
 * take their position from the background's size.
 */
#include "game-engine/tournament-award-popup.h"

#include "game-engine/application-globals.h"
#include "game-engine/application.h"
#include "game-engine/device-helpers.h"
#include "game-engine/layer-names.h"
#include "game-engine/ui/util.h"

namespace engine {

namespace display = platform::display;
using platform::Value;

namespace {
void load() { TournamentAwardPopup::loaded = false; }
}  // namespace

constinit const Module kTournamentAwardPopupModule{"game-engine/tournament-award-popup",
                                                   {&kUiUtilModule, &kButtonModule}, &load};

bool TournamentAwardPopup::loaded = false;

void TournamentAwardPopup::init(const Value& givenPrizes) {
  // While another popup is open this returns before anything is stored, so the new prizes are
  // dropped rather than queued.
  if (loaded) return;
  loaded = true;
  prizes = givenPrizes;
  group = sceneManager ? sceneManager->currentGroup() : platform::Handle<platform::Group>();
  // With no scene manager or no current scene group, the popup hangs on the stage instead.
  if (!group) group = display::stage();
  layer = display::layer(LEVEL_UP_LAYER);
  drawInitialElements();
  showPrizeDetails(prizes);
}

void TournamentAwardPopup::drawInitialElements() {
  auto g = display::newGroup();
  popupGroup = g;
  newTranslucentBackground({.group = g, .alpha = 60, .layer = layer});
  double cx = viewWidth / 2, cy = viewHeight / 2;
  popupBackground = createButtonWithOptions({.defaultImage = KORVANEL_PROFILE_BACKGROUND_FILE,
                                             .over = KORVANEL_PROFILE_BACKGROUND_FILE,
                                             .x = cx,
                                             .y = cy,
                                             .group = g,
                                             .layer = layer});
  // The panel is itself a button with the same picture for both states, so a touch changes nothing
  // visible; its click sound is turned off too.
  popupBackground->disableSound();
  if (auto sg = group.lock()) sg->insert(g);
  g->setLevel(KORVANEL_CLAN_DETAILS_LEVEL);
  double w = popupBackground->originalWidth, h = popupBackground->originalHeight;
  // The popup object may be gone by the touch: the button holds only what close needs.
  platform::Handle<platform::Group> own = popupGroup;
  detailsCloseButton = createButton(KORVANEL_PROFILE_CLOSE_BUTTON_FILE, KORVANEL_PROFILE_CLOSE_BUTTON_FILE,
                                    cx + w / 2 - 20, cy - h / 2 + 20, g,
                                    [own](Button&, const platform::TouchEvent&) {
                                      if (auto pg = own.lock()) pg->remove();
                                      // The flag is static, so it can be lowered here without
                                      // capturing the popup object.
                                      loaded = false;
                                    },
                                    false, layer);
  display::TextOptions t;
  t.text = "Prizes";
  t.font = DEFAULT_APP_FONT.value_or("");
  t.size = 18;
  t.left = cx - w / 2, t.top = cy - h / 2 + 30, t.width = w, t.height = 30;
  t.align = platform::TextAlign::Center;
  t.group = g;
  t.layer = layer;
  title = display::newText(t);
}

void TournamentAwardPopup::showPrizeDetails(const Value& list) {
  auto g = popupGroup.lock();
  if (!g || !list.is_array()) return;
  double cx = viewWidth / 2, w = popupBackground ? popupBackground->originalWidth : viewWidth / 2;
  // The first line starts 80 below the panel's top edge, under the title, which spans 30 to 60.
  double top = viewHeight / 2 - (popupBackground ? popupBackground->originalHeight / 2 : 0) + 80;
  display::TextOptions t;
  t.font = DEFAULT_APP_FONT.value_or("");
  t.size = 16;
  t.group = g;
  t.layer = layer;
  t.height = 26;
  for (const Value& prize : list) {
    if (!prize.is_object()) continue;
    t.top = top;
    t.text = platform::getString(prize, "description", "");
    // Both columns keep 40 from the panel's sides. With w = 400 and cx = 240 the panel runs from
    // 40 to 440, the description from 80 to 280 and the amount from 280 to 400.
    t.left = cx - w / 2 + 40, t.width = w * 0.6 - 40;
    t.align = platform::TextAlign::Left;
    prizeLines.push_back(display::newText(t));
    t.text = platform::scalarText(platform::normalized(platform::member(prize, "amount")));
    t.left = cx + w * 0.1, t.width = w * 0.4 - 40;
    t.align = platform::TextAlign::Right;
    prizeLines.push_back(display::newText(t));
    // Advanced only for entries that were drawn, so skipped ones leave no gap.
    top += 32;
  }
}

void TournamentAwardPopup::close() {
  if (auto g = popupGroup.lock()) g->remove();
  popupGroup = {};
  loaded = false;
}

}  // namespace engine
