/*
 * Keeps a queue in a map keyed by position, where pushes widen the range first..last and pops
 * narrow it from either end.
 */
#include "game-engine/list.h"

#include <stdexcept>

namespace engine {

constinit const Module kListModule{"game-engine/list", {}, nullptr};

namespace {
// Moves the value out before erasing its entry; the callers then shift the bound themselves.
platform::Value take(List& list, std::int64_t position) {
  auto it = list.values.find(position);
  platform::Value value = it == list.values.end() ? platform::Value() : std::move(it->second);
  if (it != list.values.end()) list.values.erase(it);
  return value;
}
}  // namespace

// On a new queue this stores at -1, making first and last both -1 and the size 1.
void List::pushLeft(List& list, platform::Value value) {
  --list.first;
  list.values[list.first] = std::move(value);
}

void List::pushRight(List& list, platform::Value value) {
  ++list.last;
  list.values[list.last] = std::move(value);
}

platform::Value List::popLeft(List& list) {
  if (list.first > list.last) throw std::out_of_range("list is empty");
  platform::Value value = take(list, list.first);
  ++list.first;
  return value;
}

platform::Value List::popRight(List& list) {
  if (list.first > list.last) throw std::out_of_range("list is empty");
  platform::Value value = take(list, list.last);
  --list.last;
  return value;
}

}  // namespace engine
