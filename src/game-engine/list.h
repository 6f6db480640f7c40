#pragma once
// The engine's double-ended queue: values go in and come out at either end in constant
// time. The values stand at the positions first..last; a new queue has first 0 and
// last -1, and positions run below zero when values are pushed on the left.
#include <cstdint>
#include <unordered_map>

#include "game-engine/modules.h"
#include "platform/core/value.h"

namespace engine {

extern const Module kListModule;

struct List {
  std::int64_t first = 0;
  std::int64_t last = -1;
  // A popped position is erased, so the queue lets its value go.
  std::unordered_map<std::int64_t, platform::Value> values;

  static List create() { return {}; }
  static std::int64_t size(const List& list) { return list.last - list.first + 1; }
  static void pushLeft(List& list, platform::Value value);
  static void pushRight(List& list, platform::Value value);
  // Both throw std::out_of_range("list is empty") on an empty queue and leave it as it was.
  static platform::Value popLeft(List& list);
  static platform::Value popRight(List& list);
};

}  // namespace engine
