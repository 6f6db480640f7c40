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
  auto all = resetters();  // a reset may make a service, which registers as it is made
  for (auto& r : all) r();
}

}  // namespace services
