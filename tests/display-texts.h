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

}  // namespace displaytest
