#pragma once
#include <gtest/gtest.h>

#include "platform/core/loop.h"
#include "platform/display/display-api.h"

// A fresh loop and display for each test: virtual clock at 0, empty stage, main layer only.
class DisplayFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    loop.reset();
    disp.reset();
    disp.setImageDecoder(nullptr);
    disp.setScreen(960, 640, 960, 640);
  }
  void TearDown() override {
    disp.reset();
    loop.reset();
  }
  platform::Loop& loop = platform::Loop::instance();
  platform::Display& disp = platform::Display::instance();
};
