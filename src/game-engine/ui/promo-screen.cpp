/*
 * Draws a panel that lists other apps from the configuration, with a button per app to open or
 * install it. init builds the panel and its close button, has drawPromoTable fill in the rows, and
 * then inserts the group into the current scene or the stage. The static visible flag is shared by
 * every instance: init sets it and closing clears it. newPromoScreenWithOptions takes another
 * route and asks the ad network, if one is registered, for its own page.
 */
#include "game-engine/ui/promo-screen.h"

#include "game-engine/application-globals.h"
#include "game-engine/application.h"
#include "game-engine/build-settings.h"
#include "game-engine/config-keys.h"
#include "game-engine/config-manager.h"
#include "game-engine/device-helpers.h"
#include "game-engine/layer-names.h"
#include "game-engine/ui/util.h"
#include "game-engine/track.h"
#include "platform/core/log.h"
#include "platform/system/device.h"
#include "services/ads.h"
#include "services/registry.h"

namespace engine {

namespace display = platform::display;
using platform::Value;

namespace {
// Runs as the module's load step, so the flag starts out false each time the module is loaded.
void load() { PromoScreen::visible = false; }
}  // namespace

constinit const Module kPromoScreenModule{"game-engine/ui/promo-screen",
                                          {&kDeviceHelpersModule, &kTrackModule, &kButtonModule, &kUiUtilModule,
                                           &kConfigManagerModule},
                                          &load};

bool PromoScreen::visible = false;

namespace {

// The platform decides which field of an app record counts, with iOS tested before KINDLE and the
// Google field as the fallback.
const char* storeKey() { return platform::device::isIOS() ? "iosUrl" : KINDLE ? "amazonUrl" : "googleUrl"; }

// openApp uses this too, so opening an app is logged under the same event as installing one.
// Without a tracker nothing is logged.
void logInstall(const Value& app) {
  if (track) track->logEventWithParam(MORE_GAMES_INSTALL_EVENT, platform::member(app, "appId"));
}

}  // namespace

void newPromoScreenWithOptions(const std::optional<Value>&) {
  platform::log("show more apps");
  if (auto* ads = services::get<services::AdNetwork>()) ads->showMoreApps(CHARTBOOST_LOCATION_MAIN_MENU);
}

PromoScreen::PromoScreen() : group(platform::display::newGroup()) {}

void PromoScreen::installApp(const Value& app) {
  logInstall(app);
  // The namespace is needed: a plain installApp would name this method and call itself without
  // end. The same holds for openApp below.
  engine::installApp(app);
}

void PromoScreen::openApp(const Value& app) {
  logInstall(app);
  engine::openApp(app);
}

// An app without a link for this platform's store gets no row: on iOS, a record with just
// googleUrl is left out.
bool PromoScreen::appExistsOnPlatform(const Value& app) { return platform::isPresent(app, storeKey()); }

namespace {

constexpr char kPanelImage[] = "engine-images/engine/promos/background.png";
constexpr char kCloseImage[] = "engine-images/engine/close.png";
constexpr char kCellImage[] = "engine-images/engine/promos/cell.png";
constexpr char kRowButtonImage[] = "engine-images/engine/buttons/btn_green_medium.png";
constexpr char kIconFolder[] = "engine-images/engine/promos/";
constexpr double kNameWidth = 450;

}  // namespace

// Clears an earlier panel first, so it can be called again. The background must exist before the
// table is drawn, because the table takes its size from it.
void PromoScreen::init() {
  visible = true;
  remove();
  auto g = display::newGroup();
  group = g;
  layer = resolveLayer(nullptr, std::string(LOADING_LAYER));
  popupTransparentBackground = newTranslucentBackground({.group = g, .alpha = 60});
  double cx = viewWidth / 2, cy = viewHeight / 2;
  // The panel is a silent button, so that touches on it do nothing.
  popupBackground = createButtonWithOptions(
      {.defaultImage = kPanelImage, .over = kPanelImage, .x = cx, .y = cy, .group = g, .layer = layer});
  popupBackground->disableSound();
  double w = popupBackground->originalWidth, h = popupBackground->originalHeight;
  // The panel may outlive its instance: the button reaches the instance only while it lives.
  std::weak_ptr<PromoScreen*> self = self_;
  closeButton = createButton(kCloseImage, kCloseImage, cx + w / 2 - 30, cy - h / 2 + 30, g,
                             [self, g](Button&, const platform::TouchEvent&) {
                               if (auto screen = self.lock()) {
                                 // The instance is closed only if it still shows the panel this
                                 // button belongs to. Otherwise the button clears the flag and
                                 // removes its own panel.
                                 if ((*screen)->group.lock() == g.lock()) return (*screen)->close();
                               }
                               visible = false;
                               if (auto panel = g.lock()) panel->remove();
                             },
                             false, layer);
  Value promos = ConfigManager::getValue(MORE_GAMES_CONFIG);
  // A setting that is no list leaves the panel with its close button and no rows.
  if (promos.is_array()) {
    platform::log("more games", promos);
    drawPromoTable(promos);
  }
  if (auto sg = sceneManager ? sceneManager->currentGroup() : platform::Handle<platform::Group>()) sg->insert(g);
  else display::stage()->insert(g);
  g->setLevel(90000);
}

void PromoScreen::drawPromoTable(const Value& promos) {
  auto g = group.lock();
  if (!g || !promos.is_array()) return;
  double w = popupBackground ? popupBackground->originalWidth : viewWidth;
  double h = popupBackground ? popupBackground->originalHeight : viewHeight;
  // The list area leaves 20 at the sides, 60 at the top and 20 at the bottom. For a 600 by 400
  // panel in a 1000 by 800 view it starts at (220, 260) and is 560 by 320.
  platform::RectF inner{viewWidth / 2 - w / 2 + 20, viewHeight / 2 - h / 2 + 60, w - 40, h - 80};
  std::vector<platform::Handle<platform::Group>> rows;
  double rowHeight = 0;
  rowButtons.clear();
  for (const Value& app : promos) {
    if (!appExistsOnPlatform(app)) continue;
    auto row = display::newGroup();
    auto cell = display::newImage(kCellImage, {row, layer});
    double cellH = cell ? cell->contentHeight() : 100, cellW = cell ? cell->contentWidth() : w;
    // Rows share one height in the list, that of the tallest cell.
    rowHeight = std::max(rowHeight, cellH);
    // Across, a row uses the view's coordinates; down, it starts from its own zero, and the list
    // sets it in place. With a cell 100 high, mid is 50, the icon is 80 wide from left + 10, and
    // the texts start at left + 100.
    double cx = viewWidth / 2, mid = cellH / 2, left = cx - cellW / 2;
    if (cell) cell->setPosition(cx, mid);
    std::string image = platform::getString(app, "image", "");
    double iconSide = cellH * 0.8;
    if (!image.empty())
      if (auto icon = display::newImageRect(kIconFolder + image, iconSide, iconSide, {row, layer}))
        icon->setPosition(left + 10 + iconSide / 2, mid);
    display::TextOptions t;
    t.group = row;
    t.layer = layer;
    t.align = platform::TextAlign::Left;
    t.left = left + 20 + iconSide, t.width = kNameWidth;
    t.text = platform::getString(app, "name", "");
    t.font = "HelveticaBold", t.size = 18;
    t.top = mid - 26, t.height = 24;
    display::newText(t);
    // The same options serve the second line, so its left edge, width and alignment match the
    // name's. With mid at 50, the name fills 24 to 48 and the message 52 to 84.
    t.text = platform::getString(app, "message", "");
    t.font = "Helvetica", t.size = 12;
    t.top = mid + 2, t.height = 32;
    display::newText(t);
    // Tested once while drawing, so the button's text and its action agree. An app installed later
    // shows as such at the next draw.
    bool open = canOpenUrl(platform::getString(app, "urlScheme", ""));
    auto button = createButtonWithOptions(
        {.defaultImage = kRowButtonImage,
         .x = left + cellW - 20 - imageSize(kRowButtonImage).w / 2,
         .y = mid,
         .group = row,
         .action = [app, open](Button&, const platform::TouchEvent&) { open ? openApp(app) : installApp(app); },
         .layer = layer,
         .text = open ? "Open" : "Install",
         .font = "HelveticaBold",
         .textSize = 18});
    rowButtons.push_back(button);
    rows.push_back(row);
  }
  list = newRowList(rows, rowHeight, inner, 0, group, layer);
}

void PromoScreen::close() {
  visible = false;
  remove();
}

// Neither argument is used. The visible flag is left alone because init calls this after setting
// it; close clears it itself. The group handle is emptied, so a second call finds nothing to
// remove.
void PromoScreen::remove(const platform::Handle<platform::Group>&, const platform::LayerRef&) {
  if (list) list->remove();
  list.reset();
  rowButtons.clear();
  if (auto g = group.lock()) g->remove();
  group = {};
}

}  // namespace engine
