#pragma once
// What a group shows as text: every text object of the group and of its children, in
// display-tree order.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/display/display.h"

namespace displaytest {

inline std::vector<std::string> texts(const platform::Handle<platform::Group>& group) {
  std::vector<std::string> out;
  auto g = group.lock();
  if (!g) return out;
  for (auto& c : g->children()) {
    if (c->kind() == platform::ObjectKind::Text) out.push_back(static_cast<platform::Text&>(*c).text());
    if (c->kind() == platform::ObjectKind::Group) {
      auto inner = texts(platform::Handle<platform::Group>(std::static_pointer_cast<platform::Group>(c)));
      out.insert(out.end(), inner.begin(), inner.end());
    }
  }
  return out;
}

inline bool has(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// Is the object painted, and its centre on screen?
inline bool onScreen(const platform::PaintItem& item) {
  auto& d = platform::Display::instance();
  auto box = d.screenBounds(*item.object);
  if (!box || item.alpha <= 0) return false;
  double cx = box->x + box->w / 2, cy = box->y + box->h / 2;
  return cx >= 0 && cy >= 0 && cx <= d.viewWidth() && cy <= d.viewHeight();
}

// What a player can read: the painted texts on screen, in paint order.
inline std::vector<std::string> paintedTexts() {
  std::vector<std::string> out;
  for (const auto& item : platform::Display::instance().paintList())
    if (item.object->kind() == platform::ObjectKind::Text && onScreen(item))
      out.push_back(static_cast<const platform::Text&>(*item.object).plainText());
  return out;
}

}  // namespace displaytest
