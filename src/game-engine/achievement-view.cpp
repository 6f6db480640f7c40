/*
 * Builds the popup's contents: a close button at the panel's top right corner and a scrolling list
 * of rows, each with a picture, a name and a description. init sets up the base popup first, since
 * panelArea measures its background, then adds the button, the list and finally the animation.
 * Button, clip and rows all take their positions from the same panel rectangle.
 */
#include "game-engine/achievement-view.h"

#include "game-engine/application-globals.h"
#include "game-engine/device-helpers.h"
#include "game-engine/ui/util.h"

namespace engine {

namespace display = platform::display;
using platform::Value;

constinit const Module kAchievementViewModule{"game-engine/achievement-view", {&kPopupBaseModule}, nullptr};

namespace {

// Also the side of the square picture, so changing it moves the picture's right edge and the text
// offsets in achievementRow must follow.
constexpr double kRowHeight = 110;
constexpr char kCellImage[] = "engine-images/engine/crews/clan-cell.png";

// Centres the background's size in the view. With a view 800 wide and a background 600 wide, x is
// 400 - 300 = 100. If the background is gone, the whole view is used and x and y are 0.
platform::RectF panelArea(const PopupBase& view) {
  auto bg = view.popupBackground.lock();
  double w = bg ? bg->contentWidth() : viewWidth, h = bg ? bg->contentHeight() : viewHeight;
  return {viewWidth / 2 - w / 2, viewHeight / 2 - h / 2, w, h};
}

// One achievement's row: the cell, its picture, name and description.
platform::Handle<platform::Group> achievementRow(const Value& a, const platform::RectF& panel,
                                                 const platform::LayerRef& layer) {
  auto row = display::newGroup();
  if (auto cell = display::newImage(kCellImage, {row, layer})) cell->setPosition(panel.w / 2, kRowHeight / 2);
  // A missing "image" key gives an empty file name. The test skips placing a picture that could
  // not be made, and the row still gets its text.
  if (auto pic = display::newImageRect(platform::getString(a, "image", ""), kRowHeight, kRowHeight, {row, layer}))
    pic->setPosition(30 + kRowHeight / 2, kRowHeight / 2);
  // One options object serves both texts: font, group, layer and alignment carry over, while text,
  // size and box are set again before the second newText.
  display::TextOptions t;
  t.font = DEFAULT_APP_FONT.value_or("");
  t.group = row;
  t.layer = layer;
  t.align = platform::TextAlign::Left;
  t.text = platform::getString(a, "name", "");
  t.size = 18;
  t.left = 140, t.top = 20, t.width = 220, t.height = 24;
  display::newText(t);
  t.text = platform::getString(a, "description", "");
  t.size = 12;
  // The description starts where the name's box ends, 140 + 220 = 360, and stops 20 short of the
  // panel's right edge: a panel 800 wide gives a width of 420, ending at 780.
  t.left = 360, t.top = 20, t.width = panel.w - 380, t.height = 60;
  display::newText(t);
  return row;
}

}  // namespace

void AchievementView::init() {
  initBase(KORVANEL_PROFILE_BACKGROUND_FILE);
  platform::RectF panel = panelArea(*this);
  // The view owns the button, so a strong pointer in the button's handler would form a cycle and
  // keep the view alive. Without a shared owner this pointer is empty and a tap does nothing.
  std::weak_ptr<PopupBase> self = weak_from_this();
  closeButton = createButton(KORVANEL_PROFILE_CLOSE_BUTTON_FILE, KORVANEL_PROFILE_CLOSE_BUTTON_FILE,
                             panel.x + panel.w - 20, panel.y + 20, group,
                             [self](Button&, const platform::TouchEvent&) {
                               if (auto view = self.lock()) view->close();
                             },
                             false, layer);
  showAchievementList();
  animate();
}

void AchievementView::showAchievementList() {
  achievements = Value::array();
  platform::RectF panel = panelArea(*this);
  // Below the close button, so that the list's touch area leaves it its touches.
  double inner = 20, top = 60;
  // For a panel at (100, 50) sized 600 by 400, the clip is at (120, 110) sized 560 by 320, which
  // leaves 20 free at the bottom.
  platform::RectF clip{panel.x + inner, panel.y + top, panel.w - 2 * inner, panel.h - top - inner};
  std::vector<platform::Handle<platform::Group>> rows;
  for (const Value& a : achievements) rows.push_back(achievementRow(a, panel, layer));
  list = newRowList(rows, kRowHeight, clip, panel.x, group, layer);
}

}  // namespace engine
