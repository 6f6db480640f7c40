#pragma once
// What a player sees on the headless display: the visible texts and pictures with their
// places on screen, each with the group it belongs to, and taps at those places.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "platform/display/display.h"

namespace soak {

struct Seen {
  std::shared_ptr<const platform::DisplayObject> object;
  std::string text;  // a text's words
  std::string path;  // a picture's asset
  double size = 0;   // a text's font size
  platform::RectF bounds;
  double cx() const { return bounds.x + bounds.w / 2; }
  double cy() const { return bounds.y + bounds.h / 2; }
};

class Screen {
 public:
  // Everything visible whose centre lies on the view.
  static Screen look() {
    Screen s;
    auto& d = platform::Display::instance();
    for (const auto& item : d.paintList()) {
      const auto& o = item.object;
      if (item.alpha <= 0.01) continue;
      auto b = d.screenBounds(*o);
      if (!b) continue;
      Seen seen{o, "", "", 0, *b};
      if (seen.cx() < 0 || seen.cx() > d.viewWidth() || seen.cy() < 0 || seen.cy() > d.viewHeight()) continue;
      if (o->kind() == platform::ObjectKind::Text) {
        const auto& t = static_cast<const platform::Text&>(*o);
        seen.text = t.text();
        seen.size = t.size();
      } else if (o->kind() == platform::ObjectKind::Image) {
        seen.path = static_cast<const platform::Image&>(*o).path();
      }
      s.items.push_back(std::move(seen));
    }
    return s;
  }

  const Seen* text(const std::string& words) const {
    for (const auto& i : items)
      if (i.text == words) return &i;
    return nullptr;
  }
  const Seen* textStarting(const std::string& prefix) const {
    for (const auto& i : items)
      if (!i.text.empty() && i.text.rfind(prefix, 0) == 0) return &i;
    return nullptr;
  }
  std::vector<const Seen*> texts(const std::string& words) const {
    std::vector<const Seen*> out;
    for (const auto& i : items)
      if (i.text == words) out.push_back(&i);
    return out;
  }
  std::vector<const Seen*> picturesEnding(const std::string& suffix) const {
    std::vector<const Seen*> out;
    for (const auto& i : items)
      if (i.path.size() >= suffix.size() && i.path.compare(i.path.size() - suffix.size(), suffix.size(), suffix) == 0)
        out.push_back(&i);
    return out;
  }
  // What else the group of `of` shows, in paint order.
  std::vector<const Seen*> sameGroup(const Seen& of) const {
    std::vector<const Seen*> out;
    auto g = of.object->parent().lock();
    for (const auto& i : items)
      if (g && i.object->parent().lock() == g) out.push_back(&i);
    return out;
  }
  // The whole number the group of `of` shows right after the text `label`.
  std::optional<double> numberAfter(const Seen& of, const std::string& label) const {
    bool after = false;
    for (const Seen* i : sameGroup(of)) {
      if (after)
        if (auto n = number(i->text)) return n;
      after = after || i->text == label;
    }
    return std::nullopt;
  }
  // All visible words, for a report.
  std::string describe() const {
    std::string out;
    for (const auto& i : items)
      if (!i.text.empty()) out += "[" + i.text + "] ";
    return out;
  }

  // A whole number as the game prints it ("1200", "$150").
  static std::optional<double> number(std::string s) {
    if (!s.empty() && s[0] == '$') s.erase(0, 1);
    if (s.empty() || s.size() > 15) return std::nullopt;
    std::size_t i = s[0] == '-' ? 1 : 0;
    if (i == s.size()) return std::nullopt;
    for (std::size_t k = i; k < s.size(); ++k)
      if (s[k] < '0' || s[k] > '9') return std::nullopt;
    return std::stod(s);
  }

  std::vector<Seen> items;
};

inline void tap(double x, double y) {
  auto& d = platform::Display::instance();
  d.touch(platform::TouchPhase::Began, x, y);
  d.touch(platform::TouchPhase::Ended, x, y);
}
inline void tap(const Seen& s) { tap(s.cx(), s.cy()); }

}  // namespace soak
