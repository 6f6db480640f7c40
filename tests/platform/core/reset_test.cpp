#include "platform/core/reset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::ResetLayer;

namespace {

std::vector<std::string> ran;
int currentTest = 0;  // 0 between tests; a reset kept for the process records only in its own test

void add(ResetLayer layer, const std::string& name, bool once = true) {
  auto fn = [name, test = currentTest] {
    if (test == currentTest) ran.push_back(name);
  };
  once ? platform::addResetOnce(layer, name, fn) : platform::addReset(layer, name, fn);
}

class Reset : public ::testing::Test {
 protected:
  void SetUp() override {
    static int tests = 0;
    platform::resetAll();
    ran.clear();
    currentTest = ++tests;
  }
  void TearDown() override {
    currentTest = 0;
    platform::resetAll();
  }
};

}  // namespace

// Registered out of order on purpose: the layers go top-down whenever they registered,
// and inside each the latest registered goes first, whatever its kind.
TEST_F(Reset, LayersGoTopDownEachTheLatestFirst) {
  add(ResetLayer::Platform, "platform 1");
  add(ResetLayer::Engine, "engine 1");
  add(ResetLayer::Services, "services 1");
  add(ResetLayer::Services, "services 2", false);  // for the process
  add(ResetLayer::Platform, "platform 2");
  add(ResetLayer::Engine, "engine 2");
  add(ResetLayer::Services, "services 3");
  platform::resetAll();
  EXPECT_EQ(ran, (std::vector<std::string>{"engine 2", "engine 1", "services 3", "services 2", "services 1",
                                           "platform 2", "platform 1"}));

  // The one-shot resets are gone; what is kept for the process runs again.
  ran.clear();
  platform::resetAll();
  EXPECT_EQ(ran, (std::vector<std::string>{"services 2"}));
}

// A reset may make state: in its own layer that state waits for the next reset, in a
// layer below it goes in this one.
TEST_F(Reset, WhatAResetRegistersRunsWhenItsLayerNextResets) {
  platform::addResetOnce(ResetLayer::Engine, "engine", [] {
    ran.push_back("engine");
    add(ResetLayer::Engine, "engine again");
    add(ResetLayer::Platform, "platform made by the engine's reset");
  });
  platform::resetAll();
  EXPECT_EQ(ran, (std::vector<std::string>{"engine", "platform made by the engine's reset"}));
  ran.clear();
  platform::resetAll();
  EXPECT_EQ(ran, (std::vector<std::string>{"engine again"}));
}
