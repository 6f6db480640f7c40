#pragma once
// The outside services in use. Each interface T names its desktop simulator with
// `static std::unique_ptr<T> makeSimulator()`; get<T>() makes it on first use. Tests
// install recording fakes with set<T>(), and set<T>(nullptr) models a system where the
// service is missing (get<T>() then gives nullptr; callers check).
#include <memory>

#include "platform/core/reset.h"

namespace services {

namespace detail {
template <typename T>
struct Slot {
  std::unique_ptr<T> service;
  bool chosen = false;  // set() was called: no simulator is made
  static Slot& instance() {
    static Slot* s = [] {
      auto* slot = new Slot();  // never destroyed: callbacks may outlive statics
      platform::addReset(platform::ResetLayer::Services, "services", [slot] {
        auto old = std::move(slot->service);  // destroyed once the slot is consistent
        slot->service = nullptr;
        slot->chosen = false;
      });
      return slot;
    }();
    return *s;
  }
};
}  // namespace detail

template <typename T>
T* get() {
  auto& slot = detail::Slot<T>::instance();
  if (!slot.chosen && !slot.service) slot.service = T::makeSimulator();
  return slot.service.get();
}

template <typename T>
bool present() {
  return get<T>() != nullptr;
}

// Installs a service (nullptr: the service is missing). Returns the raw pointer.
template <typename T, typename U>
U* set(std::unique_ptr<U> service) {
  auto& slot = detail::Slot<T>::instance();
  U* raw = service.get();
  std::unique_ptr<T> incoming = std::move(service);
  std::swap(slot.service, incoming);  // the old one goes after the slot holds the new
  slot.chosen = true;
  return raw;
}
template <typename T>
void setMissing() {
  auto& slot = detail::Slot<T>::instance();
  auto old = std::move(slot.service);
  slot.service = nullptr;
  slot.chosen = true;
}

// Every slot back to its simulator, made afresh on next use: the services' layer of
// platform::resetAll() alone (tests of the services).
void resetAll();

}  // namespace services
