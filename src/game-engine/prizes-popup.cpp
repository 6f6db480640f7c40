/*
 * Shows a popup panel with a close button, a title and a scrolling list of prizes. init claims the
 * static loaded flag, builds the panel, and then fills it if prizes were given. The flag is given
 * back either by close() or by the destructor, whichever comes first, and the per-instance open_
 * makes sure that happens once. The view must be owned by a shared_ptr, because close() and the
 * button callback depend on it.
 */
#include "game-engine/prizes-popup.h"

#include <cmath>

#include "game-engine/application-globals.h"
#include "game-engine/application.h"
#include "game-engine/device-helpers.h"
#include "game-engine/popup-manager.h"
#include "game-engine/ui/util.h"

namespace engine {

namespace display = platform::display;
using platform::Value;

namespace {
// Clears the flag when the module loads, so a view left open before cannot block the next one.
void load() { PrizesView::loaded = false; }
}  // namespace

constinit const Module kPrizesPopupModule{"game-engine/prizes-popup",
                                          {&kPopupBaseModule, &kButtonModule, &kUiUtilModule}, &load};

bool PrizesView::loaded = false;

PrizesView::~PrizesView() {
  // Gone with its scene: the next scene may open one again, and the popup stack has
  // one view fewer.
  if (!open_) return;
  // Reached only by a view that was never closed through close(), since that path has already
  // cleared open_.
  if (PopupManager* popups = application ? application->getPopupManager() : nullptr) popups->releaseLayer();
  giveBack();
}

void PrizesView::giveBack() {
  // A view whose init was turned away never set open_, so its end cannot clear the flag that
  // another open view holds.
  if (!open_) return;
  open_ = false;
  loaded = false;
}

void PrizesView::init(const std::optional<Value>& givenPrizes) {
  if (loaded) return;
  loaded = true;
  open_ = true;
  prizes = givenPrizes;
  initBase(KORVANEL_PRIZES_BACKGROUND_FILE);
  // The close button must exist before showPrizeDetails runs, which brings it to the front at its
  // end.
  drawInitialElements();
  if (prizes) showPrizeDetails(*prizes);
}

void PrizesView::drawInitialElements() {
  auto bg = popupBackground.lock();
  double cx = viewWidth / 2, cy = viewHeight / 2;
  double w = bg ? bg->contentWidth() : 0, h = bg ? bg->contentHeight() : 0;
  // The view owns the button and the button owns this callback. A strong pointer here would form a
  // cycle and keep the view alive for good.
  std::weak_ptr<PopupBase> self = weak_from_this();
  closeButton = createButton(KORVANEL_PROFILE_CLOSE_BUTTON_FILE, KORVANEL_PROFILE_CLOSE_BUTTON_FILE,
                             cx + w / 2 - 20, cy - h / 2 + 20, group,
                             closing([self] {
                               if (auto v = self.lock()) v->close();
                             }),
                             false, layer);
  closingButtons.push_back(closeButton);
}

void PrizesView::close() {
  // Taken out of the flag first: removing the group lets go of this view.
  auto keep = shared_from_this();
  giveBack();
  doClose();
}

double PrizesView::lowestPosition(std::size_t rows) {
  double height = static_cast<double>(rows) * kRowHeight;
  // Rows shorter than the view stop at 150. Taller lists stop where their end lies 66.5 above the
  // bottom: with a view height of 480, 10 rows are 800 high and give 480 - 66.5 - 800 = -386.5.
  return height < viewHeight ? 150 : viewHeight - 66.5 - height;
}

void PrizesView::showPrizeDetails(const Value& list) {
  auto g = group.lock();
  auto bg = popupBackground.lock();
  if (!g || !bg) return;
  double cx = viewWidth / 2, cy = viewHeight / 2;
  double w = bg->contentWidth(), h = bg->contentHeight();
  display::TextOptions t;
  t.text = "Prizes!";
  t.font = DEFAULT_APP_FONT.value_or("");
  t.size = 20;
  t.left = 0, t.top = cy - h / 2 + 10, t.width = viewWidth, t.height = 60;
  t.align = platform::TextAlign::Center;
  t.color = {255, 255, 255, 255};
  t.group = group;
  t.layer = layer;
  title = display::newText(t);
  // Anything but an array leaves the title alone on the panel.
  if (!list.is_array()) return;

  std::size_t rows = list.size();
  // The clip band inside the panel: with cy 240 and h 400 it runs from 110 to 426.
  double top = std::floor(cy - h / 4 - 30), bottom = std::floor(cy + h / 2 - 14);
  // The parameter hides the member of the same name, hence this->list. std::min keeps minY from
  // passing maxY in a low view: at height 400, lowestPosition may give 150 while maxY is 125, and
  // 125 is used.
  this->list = platform::ListView::create({.x = 0,
                                           .y = cy - 95,
                                           .rowHeight = kRowHeight,
                                           .minY = std::min(lowestPosition(rows), cy - 75),
                                           .maxY = cy - 75,
                                           .maxForce = static_cast<double>(MAX_SCROLLING_FORCE),
                                           .touchArea = platform::RectF{0, 0, viewWidth, viewHeight - 75},
                                           .clip = platform::RectF{0, top, viewWidth, bottom - top},
                                           .group = group,
                                           .layer = layer});
  keepWhile(this->list->group(), this->list);
  auto cell = imageSize(KORVANEL_PRIZE_CELL_FILE);
  // One set of text options serves both labels of every row; the loop changes only group, top,
  // left and text.
  display::TextOptions label;
  label.font = DEFAULT_APP_FONT.value_or("");
  label.size = 18;
  label.color = {255, 255, 255, 255};
  label.align = platform::TextAlign::Left;
  label.layer = layer;
  label.height = cell.h;
  label.width = w;
  for (const Value& prize : list) {
    auto row = display::newGroup();
    // Positions are local to the row's own group, so each row is laid out alike: mid is 40, and a
    // cell 60 high starts at 10.
    double mid = kRowHeight / 2, cellTop = mid - cell.h / 2;
    auto background = createButtonWithOptions(
        {.defaultImage = KORVANEL_PRIZE_CELL_FILE, .x = cx, .y = mid, .group = row, .layer = layer, .inList = true});
    background->disableSound();
    label.group = row;
    label.top = cellTop + 20;
    label.left = cx - 280;
    label.text = platform::scalarText(platform::normalized(platform::member(prize, "description")));
    display::newText(label);
    if (auto icon = display::newImage(KORVANEL_PRIZE_ICON_FILE, {row, layer}).lock()) icon->setPosition(cx - 50, mid);
    label.left = cx - 50 + 30;
    label.text = platform::scalarText(platform::normalized(platform::member(prize, "amount")));
    display::newText(label);
    this->list->insertRow(row, kRowHeight);
  }
  // The list's touch area spans the screen: the close button stays above it.
  closeButton->bringToFront();
}

}  // namespace engine
