#include "services/registry.h"

namespace services {

namespace {
std::vector<std::function<void()>>& resetters() {
  static auto* r = new std::vector<std::function<void()>>();
  return *r;
}
}  // namespace

void detail::addResetter(std::function<void()> fn) { resetters().push_back(std::move(fn)); }

void resetAll() {
  for (auto& r : resetters()) r();
}

}  // namespace services
