/*
 * Lays out, draws and handles touches for the modal dialog and photo picker. Nothing about the
 * layout is stored: drawing and touch handling each rebuild the panel and its buttons from the
 * current dialog or choices, through the same two layout methods, so what is touched matches what
 * is shown. Between calls only the picker's page and the button held down are kept. A touch that
 * begins on a button records it, and a release on the same one goes to press, which answers the
 * dialog, chooses a picture or turns the page.
 */
#include "platform/backend/sdl/overlay.h"

#include <algorithm>

#include "platform/backend/sdl/tree-renderer.h"
#include "platform/core/loop.h"
#include "platform/system/dialogs.h"
#include "platform/system/photo-picker.h"

namespace platform::sdl {

namespace {

constexpr double kTitleSize = 22, kMessageSize = 18, kButtonHeight = 48, kPad = 20;
constexpr double kCell = 140, kThumb = 110;
constexpr int kCancel = -1, kPrevPage = -2, kNextPage = -3;

// Laid out at scale 1, so the height comes back in view units, wrapped to the width given.
double textHeight(const std::string& text, double size, double width, bool bold) {
  TextBlock b{{{text, bold ? "Bold" : "", size, {255, 255, 255, 255}}}, width, TextAlign::Center};
  return layoutText(b, 1).height;
}

// Without a slash find_last_of gives npos, and npos + 1 wraps to 0: the whole string is the name.
std::string fileName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

}  // namespace

// The dialog is asked for first, so one open together with the picker gets the drawing, the
// touches and the back key.
Overlay::Target Overlay::target() const {
  if (dialogs::top()) return Target::Dialog;
  if (photos::isOpen()) return Target::Picker;
  return Target::None;
}

bool Overlay::active() const { return target() != Target::None; }

// Needs an open dialog: d is used unchecked, so callers look at target() first. In a view 800 wide
// the panel is 560 wide at x 120, with 520 inside the padding; two buttons are then (520 - 10) / 2
// = 255 wide, at x 140 and 405.
std::vector<Overlay::Button> Overlay::dialogButtons(RectF& panel) const {
  const dialogs::Dialog* d = dialogs::top();
  double w = std::min(560.0, viewWidth_ - 40);
  double inner = w - 2 * kPad;
  double h = kPad + textHeight(d->title, kTitleSize, inner, true) + 10 + textHeight(d->message, kMessageSize, inner, false) +
             kPad + kButtonHeight + kPad;
  // Centred, but a dialog taller than the view starts at 10, so that its title stays visible.
  panel = {(viewWidth_ - w) / 2, std::max(10.0, (viewHeight_ - h) / 2), w, h};
  std::vector<Button> out;
  const std::size_t n = d->buttons.size();
  // Returns before n - 1 could wrap round and the width be divided by zero.
  if (n == 0) return out;
  double bw = (inner - 10 * static_cast<double>(n - 1)) / static_cast<double>(n);
  for (std::size_t i = 0; i < n; ++i)
    out.push_back({{panel.x + kPad + static_cast<double>(i) * (bw + 10), panel.bottom() - kPad - kButtonHeight, bw,
                    kButtonHeight},
                   d->buttons[i].label,
                   static_cast<int>(i) + 1});
  return out;
}

std::vector<Overlay::Button> Overlay::pickerButtons(RectF& panel) const {
  panel = {20, 20, viewWidth_ - 40, viewHeight_ - 40};
  // At least one column and row, or a tiny view would make perPage zero and the page count divide
  // by it. In a view of 800 by 600 the panel is 760 by 560: 5 columns, 2 rows, 10 to a page.
  const int cols = std::max(1, static_cast<int>((panel.w - 2 * kPad) / kCell));
  const int rows = std::max(1, static_cast<int>((panel.h - 3 * kPad - 40 - kButtonHeight) / kCell));
  const int perPage = cols * rows;
  const int count = static_cast<int>(photos::choices().size());
  // Rounded up: 23 choices at 10 a page give (23 + 9) / 10 = 3 pages. An empty list still has one.
  const int pages = std::max(1, (count + perPage - 1) / perPage);
  const int page = std::clamp(page_, 0, pages - 1);
  std::vector<Button> out;
  for (int i = page * perPage; i < std::min(count, (page + 1) * perPage); ++i) {
    // Slots fill row by row: with 5 columns, slot 7 is column 2 of row 1.
    int slot = i - page * perPage;
    double x = panel.x + kPad + (slot % cols) * kCell, y = panel.y + kPad + 40 + (slot / cols) * kCell;
    out.push_back({{x, y, kCell - 10, kCell - 10}, photos::choices()[static_cast<std::size_t>(i)], i});
  }
  double by = panel.bottom() - kPad - kButtonHeight;
  out.push_back({{panel.x + (panel.w - 200) / 2, by, 200, kButtonHeight}, "Cancel", kCancel});
  // Each arrow is there only when its page exists, which is what keeps page_ in range when press
  // steps it unchecked.
  if (page > 0) out.push_back({{panel.x + kPad, by, 80, kButtonHeight}, "<", kPrevPage});
  if (page + 1 < pages) out.push_back({{panel.right() - kPad - 80, by, 80, kButtonHeight}, ">", kNextPage});
  return out;
}

std::vector<Overlay::Button> Overlay::buttons() const {
  RectF panel;
  switch (target()) {
    case Target::Dialog: return dialogButtons(panel);
    case Target::Picker: return pickerButtons(panel);
    case Target::None: return {};
  }
  return {};
}

std::optional<RectF> Overlay::panel() const {
  RectF p;
  switch (target()) {
    case Target::Dialog: dialogButtons(p); return p;
    case Target::Picker: pickerButtons(p); return p;
    case Target::None: return std::nullopt;
  }
  return std::nullopt;
}

void Overlay::draw(TreeRenderer& r, const Affine& m) {
  const Target t = target();
  if (t == Target::None) {
    // A frame drawn with nothing open sends the next picker to its first page; a dialog over the
    // picker leaves the page alone.
    page_ = 0;
    return;
  }
  RectF panel;
  std::vector<Button> buttons = t == Target::Dialog ? dialogButtons(panel) : pickerButtons(panel);
  r.fillRect(m, {0, 0, viewWidth_, viewHeight_}, {0, 0, 0, 150});
  r.fillRect(m, panel, {40, 44, 60, 245});
  r.outlineRect(m, panel, {200, 200, 220, 255});
  const double inner = panel.w - 2 * kPad;
  if (t == Target::Dialog) {
    const dialogs::Dialog* d = dialogs::top();
    double y = panel.y + kPad;
    // The heights and the gap of 10 must match those in dialogButtons, or the text would run into
    // the buttons.
    double th = textHeight(d->title, kTitleSize, inner, true);
    r.drawText(m, {panel.x + kPad, y, inner, th}, {{{d->title, "Bold", kTitleSize, {255, 255, 255, 255}}}, inner, TextAlign::Center},
               1, false);
    y += th + 10;
    double mh = textHeight(d->message, kMessageSize, inner, false);
    r.drawText(m, {panel.x + kPad, y, inner, mh},
               {{{d->message, "", kMessageSize, {230, 230, 230, 255}}}, inner, TextAlign::Center}, 1, false);
  } else {
    r.drawText(m, {panel.x + kPad, panel.y + kPad, inner, 30},
               {{{"Photo Library", "Bold", kTitleSize, {255, 255, 255, 255}}}, inner, TextAlign::Center}, 1, false);
    if (photos::choices().empty())
      r.drawText(m, {panel.x + kPad, panel.y + panel.h / 2 - 20, inner, 40},
                 {{{"No pictures in " + photos::picturesFolder(), "", kMessageSize, {230, 230, 230, 255}}}, inner,
                  TextAlign::Center},
                 1, false);
  }
  for (const Button& b : buttons) {
    // Compared by index, since the buttons are made anew on every call.
    bool down = pressed_ && pressed_->index == b.index;
    if (t == Target::Picker && b.index >= 0) {
      // The cell is 130 square: the thumbnail leaves 10 on each side, and 20 below for a gap of 2
      // and the name's 18.
      RectF thumb{b.rect.x + (b.rect.w - kThumb) / 2, b.rect.y, kThumb, kThumb};
      std::string path = photos::choicePath(static_cast<std::size_t>(b.index));
      if (!r.drawPicture(m, thumb, path)) r.fillRect(m, thumb, {90, 90, 110, 255});
      if (down) r.outlineRect(m, thumb, {255, 220, 80, 255});
      r.drawText(m, {b.rect.x, b.rect.y + kThumb + 2, b.rect.w, 18},
                 {{{fileName(b.label), "", 12, {230, 230, 230, 255}}}, b.rect.w, TextAlign::Center}, 1, false);
      continue;
    }
    r.fillRect(m, b.rect, down ? SDL_Color{90, 140, 220, 255} : SDL_Color{70, 110, 190, 255});
    r.outlineRect(m, b.rect, {220, 230, 255, 255});
    double th = textHeight(b.label, kMessageSize, b.rect.w, true);
    r.drawText(m, {b.rect.x, b.rect.y + (b.rect.h - th) / 2, b.rect.w, th},
               {{{b.label, "Bold", kMessageSize, {255, 255, 255, 255}}}, b.rect.w, TextAlign::Center}, 1, false);
  }
}

void Overlay::press(const Button& b) {
  // Dialog indices start at 1 and would pass for picture choices, so the dialog is settled before
  // the switch.
  if (target() == Target::Dialog) {
    dialogs::answer(b.index);
    return;
  }
  switch (b.index) {
    case kCancel: photos::cancel(); break;
    case kPrevPage: --page_; break;
    case kNextPage: ++page_; break;
    default: photos::choose(static_cast<std::size_t>(b.index)); break;
  }
}

bool Overlay::touch(ScriptEvent::Phase phase, double x, double y) {
  if (!active()) {
    // Forgets a button held when the overlay closed, so that a later release cannot match it.
    pressed_.reset();
    return false;
  }
  loop().markChanged();  // a button shows pressed, or the picker turns a page
  auto under = [&]() -> std::optional<Button> {
    for (const Button& b : buttons())
      if (b.rect.contains(x, y)) return b;
    return std::nullopt;
  };
  if (phase == ScriptEvent::Phase::Began) {
    pressed_ = under();
    // A touch outside a cancelable dialog closes it, as the back key does.
    if (!pressed_ && target() == Target::Dialog) {
      auto p = panel();
      // The panel's own area between buttons does nothing, and the picker ignores touches outside
      // its buttons.
      if (p && !p->contains(x, y)) dialogs::cancel();
    }
  } else if (phase == ScriptEvent::Phase::Ended) {
    auto b = under();
    // Sliding off and releasing elsewhere drops the press; sliding back before the release still
    // counts.
    if (b && pressed_ && pressed_->index == b->index) press(*b);
    pressed_.reset();
  }
  return true;
}

// The result depends only on what was open when the key came, not on what cancelling did.
bool Overlay::back() {
  switch (target()) {
    case Target::Dialog: dialogs::cancel(); return true;
    case Target::Picker: photos::cancel(); return true;
    case Target::None: return false;
  }
  return false;
}

}  // namespace platform::sdl
