/*
 * Cuts one background picture into equal rows to make a picker, and wraps that in a drop-down with
 * its own toggle button. createPopupGroup makes the pictures and rows; a finished tap on a row
 * goes to selectItem, which stores the value, runs the callback and hides the menu. The drop-down
 * reuses that path by installing a callback of its own that also rewrites the label. show and hide
 * keep the group's visibility and the shown flag in step.
 */
#include "game-engine/ui/popup-menu.h"

#include "game-engine/ui/util.h"
#include "platform/core/log.h"

namespace engine {

namespace display = platform::display;
using platform::TouchPhase;
using platform::Value;

constinit const Module kPopupMenuModule{"game-engine/ui/popup-menu", {&kUiUtilModule, &kButtonModule}, nullptr};

void PopupMenu::show() {
  if (auto g = popupMenuGroup.lock()) g->setVisible(true);
  shown = true;
}

void PopupMenu::hide() {
  if (auto g = popupMenuGroup.lock()) g->setVisible(false);
  shown = false;
}

// The selection is stored before the callback runs, so getValue already gives the new choice
// there.
void PopupMenu::selectItem(const Value& item) {
  selection = platform::member(item, "value");
  auto keep = shared_from_this();  // the callback may let the menu go
  if (callback) callback(item);
  hide();
}

void PopupMenu::createPopupGroup(double x, double y, const std::string& background, const std::string& divider,
                                 const Value& selections, const std::optional<std::string>& font,
                                 const platform::Handle<platform::Group>& group, std::optional<double> fontSize,
                                 const platform::LayerRef& layer) {
  auto g = display::newGroup(group);
  popupMenuGroup = g;
  if (!g) return;
  auto bg = display::newImage(background, {g, layer});
  double w = bg ? bg->contentWidth() : 0, h = bg ? bg->contentHeight() : 0;
  if (bg) bg->setPosition(x, y - h / 2);
  double top = y - h;
  // Rows share the picture's height, counted down from its top: with y 300, h 120 and 4 items they
  // start at 180, 210, 240 and 270, and the last ends at y. Selections that are no array count as
  // zero rows, and the test on n avoids a division by zero.
  std::size_t n = selections.is_array() ? selections.size() : 0;
  double rowHeight = n ? h / static_cast<double>(n) : 0;
  std::weak_ptr<PopupMenu> self = weak_from_this();
  for (std::size_t i = 0; i < n; ++i) {
    const Value& item = selections[i];
    double rowTop = top + static_cast<double>(i) * rowHeight;
    display::TextOptions t;
    t.text = platform::getString(item, "text", "");
    if (font) t.font = *font;
    if (fontSize) t.size = *fontSize;
    t.left = x - w / 2, t.top = rowTop;
    t.width = w, t.height = rowHeight;
    t.align = platform::TextAlign::Center;
    t.group = g;
    t.layer = layer;
    display::newText(t);

    display::TextOptions target;
    target.text = "";
    target.left = t.left, target.top = rowTop;
    target.width = w, target.height = rowHeight;
    target.group = g;
    auto hit = display::newText(target);
    if (hit) {
      auto take = [](const platform::TouchEvent&) { return true; };
      hit->setTouchHandler(TouchPhase::Began, take);
      hit->setTouchHandler(TouchPhase::Moved, take);
      // The item is captured as a copy because the selections belong to the caller; the menu is
      // held weakly, so a row does not keep it alive.
      hit->setTouchHandler(TouchPhase::Ended, [self, item](const platform::TouchEvent&) {
        if (auto menu = self.lock()) menu->selectItem(item);
        return true;
      });
    }

    auto line = display::newImage(divider, {g, layer});
    if (line) line->setPosition(x, rowTop + rowHeight);
  }
}

std::shared_ptr<PopupMenu> newPopupMenuWithOptions(const PopupMenuOptions& o) {
  auto menu = std::make_shared<PopupMenu>();
  if (o.group.empty() || !o.group.alive()) {
    platform::log("PopupMenu: no group given; nothing built");
    return menu;
  }
  menu->callback = o.action;
  menu->createPopupGroup(o.x, o.y, o.background, o.divider, o.selections, o.font, o.group, o.fontSize, o.layer);
  menu->hide();
  keepWhile(menu->popupMenuGroup, menu);
  return menu;
}

std::shared_ptr<PopupMenu> newDropDownMenuWithOptions(const PopupMenuOptions& o) {
  PopupMenuOptions plain = o;
  // Cleared because the menu's callback is replaced below; choices reach the options' callback
  // instead.
  plain.action = {};
  auto menu = newPopupMenuWithOptions(plain);
  if (!menu->popupMenuGroup) return menu;
  std::weak_ptr<PopupMenu> self = menu;
  // The button and its label go into the caller's group, not the menu's, so hiding the menu leaves
  // them on screen.
  menu->toggleButton = createButton(
      o.buttonImage, o.buttonImage, o.x, o.y + 30, o.group,
      [self](Button&, const platform::TouchEvent&) {
        auto m = self.lock();
        if (!m) return;
        if (m->shown)
          m->hide();
        else
          m->show();
      },
      false, o.layer);
  menu->selection = o.selection ? Value(*o.selection) : Value();
  const Button& b = *menu->toggleButton;
  display::TextOptions t;
  t.text = o.selection.value_or("");
  t.font = SCENE_FONT;
  if (o.textSize) t.size = *o.textSize;
  t.left = b.x - b.originalWidth / 2, t.top = b.y - b.originalHeight / 2;
  t.width = b.originalWidth, t.height = b.originalHeight;
  t.align = platform::TextAlign::Center;
  t.color = {0, 0, 0, 255};
  t.group = o.group;
  t.layer = o.layer;
  menu->selectedFieldButtonText = display::newText(t);
  // A strong pointer here would make the menu own itself through its callback. The caller's
  // callback runs first, then the label takes the item's text, or goes blank if it has none.
  menu->callback = [self, callback = o.callback](const Value& item) {
    if (callback) callback(item);
    if (auto m = self.lock())
      if (auto label = m->selectedFieldButtonText.lock()) label->setText(platform::getString(item, "text", ""));
  };
  return menu;
}

}  // namespace engine
