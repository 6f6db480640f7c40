#pragma once
#include <gtest/gtest.h>

#include "platform/core/loop.h"
#include "platform/core/reset.h"
#include "platform/display/display-api.h"

// A fresh platform for each test: virtual clock at 0, empty stage of 960 x 640, main layer
// only, no decoder.
class DisplayFixture : public ::testing::Test {
 protected:
  void SetUp() override { platform::resetAll(); }
  void TearDown() override { platform::resetAll(); }
  platform::Loop& loop = platform::Loop::instance();
  platform::Display& disp = platform::Display::instance();
};
