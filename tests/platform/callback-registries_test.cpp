// Every registry of callbacks keeps to one lifetime rule: what it cancels or drops is
// destroyed only once its containers are consistent again, so a callback whose captures
// call back into the same registry as they die is safe. Each row registers two callbacks
// of one owner; the first one's captures, as they die, cancel the second and register a
// third. Run under ASan, a registry that destroys in place fails here.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/display-fixture.h"
#include "platform/core/reset.h"
#include "platform/display/tween.h"
#include "platform/scene/scene-manager.h"
#include "platform/system/device.h"
#include "platform/system/dialogs.h"
#include "platform/system/http.h"
#include "platform/system/reachability.h"

using namespace platform;

namespace {

// Counts itself alive and runs its last words as it dies.
struct Captured {
  Captured(int& alive, std::function<void()> lastWords) : alive_(alive), lastWords_(std::move(lastWords)) { ++alive_; }
  ~Captured() {
    --alive_;
    if (lastWords_) lastWords_();
  }
  int& alive_;
  std::function<void()> lastWords_;
};
using Held = std::shared_ptr<Captured>;

struct Registry {
  std::string name;
  // Registers a callback holding `held` under `owner`; returns what cancel() takes.
  std::function<std::uint64_t(OwnerId owner, Held held)> add;
  std::function<void(std::uint64_t id)> cancel;  // one callback; empty when there is no such call
  std::function<void(OwnerId owner)> cancelOwner = [](OwnerId o) { loop().cancelOwner(o); };
  std::function<void()> reset;  // everything of the registry
};

std::vector<Registry> registries() {
  static int nextScene = 0;
  return {
      {"loop timers", [](OwnerId o, Held h) { return loop().addTimer(10, [h] {}, 1, o); },
       [](std::uint64_t id) { loop().cancelTimer(id); }, {}, [] { loop().reset(); }},
      {"loop frame listeners", [](OwnerId o, Held h) { return loop().addFrameListener([h](double) {}, o); },
       [](std::uint64_t id) {
         loop().removeFrameListener(id);
         platform::loop().runFrame(0);  // removed listeners go at the end of the frame
       },
       {}, [] { loop().reset(); }},
      {"loop queued calls",
       [](OwnerId o, Held h) {
         loop().post([h] {}, o);
         return std::uint64_t{0};
       },
       {}, {}, [] { loop().reset(); }},
      {"loop phase handlers", [](OwnerId, Held h) { return loop().addPhaseHandler(Phase::Render, [h](double) {}); },
       [](std::uint64_t id) { loop().removePhaseHandler(id); }, nullptr, {}},
      {"loop cancel hooks", [](OwnerId, Held h) { return loop().addCancelHook([h](OwnerId) {}); },
       [](std::uint64_t id) { loop().removeCancelHook(id); }, nullptr, {}},
      {"tweens",
       [](OwnerId o, Held h) {
         auto r = display::newRect(0, 0, 10, 10);
         return Tweens::instance().to(r, {.x = 100.0}, {.timeMs = 1000, .onComplete = [h] {}, .owner = o});
       },
       [](std::uint64_t id) { Tweens::instance().cancel(id); }, [](OwnerId o) { Tweens::instance().cancelOwner(o); },
       [] { Tweens::instance().cancelAll(); }},
      {"display touch listeners",
       [](OwnerId o, Held h) { return Display::instance().addTouchListener([h](const TouchEvent&) { return false; }, o); },
       [](std::uint64_t id) { Display::instance().removeTouchListener(id); }, {}, [] { Display::instance().reset(); }},
      {"display touch interceptors",
       [](OwnerId o, Held h) {
         return Display::instance().addTouchInterceptor(Display::instance().stageHandle(),
                                                        [h](const TouchEvent&) { return false; }, o);
       },
       [](std::uint64_t id) { Display::instance().removeTouchInterceptor(id); }, {}, [] { Display::instance().reset(); }},
      {"scene registry",
       [](OwnerId, Held h) {
         std::string path = "test/scene-" + std::to_string(++nextScene);
         SceneRegistry::add(path, [h] { return std::unique_ptr<Scene>(); });
         return std::uint64_t(nextScene);
       },
       [](std::uint64_t id) { SceneRegistry::add("test/scene-" + std::to_string(id), [] { return nullptr; }); },
       nullptr, [] { resetAll(); }},
      {"fake transport",
       [](OwnerId o, Held h) {
         auto* fake = dynamic_cast<http::FakeTransport*>(&http::transport());
         if (!fake) {
           auto t = std::make_unique<http::FakeTransport>();
           t->hold(true);
           fake = t.get();
           http::setTransport(std::move(t));
         }
         return fake->send({http::Method::Get, "http://127.0.0.1/x", {}, "", 0, ""}, [h](const http::Response&) {}, o);
       },
       [](std::uint64_t id) { dynamic_cast<http::FakeTransport&>(http::transport()).reply(id, {}); }, {},
       [] { dynamic_cast<http::FakeTransport&>(http::transport()).clear(); }},
      {"dialogs",
       [](OwnerId o, Held h) { return dialogs::show("t", "m", {"OK"}, true, [h](const dialogs::Result&) {}, o); },
       [](std::uint64_t id) { dialogs::dismiss(id); }, [](OwnerId o) { loop().cancelOwner(o); },
       [] { dialogs::reset(); }},
      {"device listeners", [](OwnerId, Held h) { return device::onSessionStart([h] {}); },
       [](std::uint64_t id) { device::removeSessionListener(id); }, nullptr, [] { device::reset(); }},
      {"reachability listeners",
       [](OwnerId, Held h) { return reachability::addChangeListener([h](reachability::ConnectionType) {}); },
       [](std::uint64_t id) { reachability::removeChangeListener(id); }, nullptr, [] { reachability::reset(); }},
  };
}

enum class Op { Cancel, CancelOwner, Reset };

class CallbackRegistries : public DisplayFixture, public ::testing::WithParamInterface<Op> {};

}  // namespace

TEST_P(CallbackRegistries, CallbacksThatCallBackInAsTheyDieAreSafe) {
  Op op = GetParam();
  for (Registry& r : registries()) {
    if ((op == Op::Cancel && !r.cancel) || (op == Op::CancelOwner && !r.cancelOwner) || (op == Op::Reset && !r.reset))
      continue;
    SCOPED_TRACE(r.name);
    platform::resetAll();
    int alive = 0;
    bool firstGone = false;
    OwnerId owner = newOwner();
    std::vector<std::uint64_t> ids;
    std::uint64_t second = 0;
    ids.push_back(r.add(owner, std::make_shared<Captured>(alive, [&] {
      firstGone = true;
      if (r.cancel) r.cancel(second);
      ids.push_back(r.add(kNoOwner, std::make_shared<Captured>(alive, nullptr)));
    })));
    second = r.add(owner, std::make_shared<Captured>(alive, nullptr));
    ids.push_back(second);
    ASSERT_EQ(alive, 2);

    if (op == Op::Cancel) r.cancel(ids.front());
    if (op == Op::CancelOwner) r.cancelOwner(owner);
    if (op == Op::Reset) r.reset();
    platform::loop().runFrame(0);
    EXPECT_TRUE(firstGone);

    // The third, added as the first died, is there until the registry lets go of it.
    if (r.reset) r.reset();
    for (auto id : ids)
      if (r.cancel) r.cancel(id);
    platform::loop().runFrame(0);
    EXPECT_EQ(alive, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(, CallbackRegistries, ::testing::Values(Op::Cancel, Op::CancelOwner, Op::Reset),
                         [](const auto& info) {
                           switch (info.param) {
                             case Op::Cancel: return std::string("Cancel");
                             case Op::CancelOwner: return std::string("CancelOwner");
                             case Op::Reset: break;
                           }
                           return std::string("Reset");
                         });
