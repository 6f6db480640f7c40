/*
 * Runs the whole program through runProgram, with a command line and a start function standing in
 * for the game, and checks its exit code, what the game saw and the screenshot it wrote. The run
 * clears the loop and the display before it returns, so whatever a test wants to know about the
 * game is copied out by callbacks during the run. Headless runs replay a touch script on game
 * time, while window runs are kept to almost no play. Refused arguments or scripts give exit code
 * 2.
 */
#include "platform/backend/shared/program.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/core/log.h"
#include "platform/core/loop.h"
#include "platform/core/reset.h"
#include "platform/display/display-api.h"
#include "platform/system/dialogs.h"
#include "platform/system/files.h"
#include "platform/system/image-buffer.h"
#include "platform/system/settings.h"
#include "temp-folder.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    // The loop, display and dialogs belong to the process, so each test clears them on both sides,
    // even when an earlier one stopped halfway.
    platform::resetAll();
    fs::create_directories(dir_);
  }
  void TearDown() override {
    platform::resetAll();
  }
  std::string path(const std::string& name) { return (dir_ / name).string(); }
  void write(const std::string& name, const std::string& text) { ASSERT_TRUE(files::writeAtomic(path(name), text)); }

  // A red button in the top-left quarter that counts its touches, and a dialog at 0.5 s.
  StartFunction game() {
    // The callbacks keep a pointer to the fixture, which outlives the run; their results stay in
    // its members after the program's own state is gone.
    return [this](const ProgramOptions&) {
      // Read while the program runs, when the --documents argument is in force.
      documents_ = files::documentsFolder();
      // Overwritten on each frame, so it ends up holding the loop time of the last one.
      loop().addFrameListener([this](double) { lastFrameMs_ = loop().nowMs(); });
      auto button = display::newRect(0, 0, 200, 100);
      button->setColor(250, 0, 0);
      button->setTouchHandler([this](const TouchEvent& e) {
        phases_.push_back(e.phase);
        return true;
      });
      loop().addTimer(0.5, [this] {
        dialogs::show("Title", "Message", {"One", "Two"}, false,
                      [this](const dialogs::Result& r) { answered_ = r.index; });
      });
    };
  }

  TempFolder temp_{"program"};
  const fs::path& dir_ = temp_.path;
  std::vector<TouchPhase> phases_;
  int answered_ = -1;
  std::string documents_;
  double lastFrameMs_ = -1;
};

}  // namespace

TEST_F(Program, HeadlessRunReplaysTheScriptAndWritesTheLastFrame) {
  // The touches end at 0.3 s, before the dialog opens at 0.5 s, and the dialog is answered at 1.0
  // s, well within the two seconds of the run. The move and the release lie outside the 200 x 100
  // button, yet both are expected there because the press began on it.
  write("touches.jsonl",
        "{\"t\": 0.1, \"phase\": \"began\", \"x\": 50, \"y\": 50}\n"
        "{\"t\": 0.2, \"phase\": \"moved\", \"x\": 300, \"y\": 300}\n"
        "{\"t\": 0.3, \"phase\": \"ended\", \"x\": 300, \"y\": 300}\n"
        "{\"t\": 1.0, \"dialog\": 2}\n");
  int rc = runProgram({"--headless", "--run-for", "2", "--documents", path("docs"), "--touch-script",
                       path("touches.jsonl"), "--screenshot", path("shot.png")},
                      game());
  EXPECT_EQ(rc, 0);
  // Two seconds of play are 2000 ms on the loop's clock, so the last frame must fall at the very
  // end of the run.
  EXPECT_NEAR(lastFrameMs_, 2000, 1);
  EXPECT_EQ(phases_, (std::vector<TouchPhase>{TouchPhase::Began, TouchPhase::Moved, TouchPhase::Ended}));
  // The script's 2 comes back unchanged as the result's index.
  EXPECT_EQ(answered_, 2);
  EXPECT_EQ(documents_, path("docs"));
  // The end of the run leaves the process as fresh as before it.
  EXPECT_EQ(loop().nowMs(), 0);
  EXPECT_EQ(loop().frameListenerCount(), 0u);
  EXPECT_TRUE(display::mainLayer() && Display::instance().stage().children().empty());
  auto shot = loadImageFile(path("shot.png"));
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->width, 960);
  EXPECT_EQ(shot->height, 640);
  EXPECT_EQ(shot->at(100, 50)[0], 250);
  // Far from the button nothing is drawn, so the frame is black there.
  EXPECT_EQ(shot->at(500, 400)[0], 0);
}

TEST_F(Program, WindowRunUnderXvfbShowsOpenDialogsInTheScreenshot) {
  write("settings.json", "{\"viewWidth\": 480, \"viewHeight\": 320, \"screen_width\": 480, \"screen_height\": 320}");
  ProgramOptions seen;
  // No game time: a window run goes at the wall clock's pace, and tests do not wait on it.
  int rc = runProgram({"--run-for", "0", "--settings", path("settings.json"), "--screenshot", path("shot.png")},
                      [&](const ProgramOptions& o) {
                        // Copied, because the options are only passed by reference for the length
                        // of this call.
                        seen = o;
                        dialogs::show("Hello", "A dialog over the game", {"OK"}, true, [](const dialogs::Result&) {});
                      });
  EXPECT_EQ(rc, 0);
  EXPECT_FALSE(seen.headless);
  auto shot = loadImageFile(path("shot.png"));
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->width, 480);
  // The dialog's panel covers the middle of the frame.
  const std::uint8_t* mid = shot->at(240, 160);
  // The game draws nothing itself, so a bluish pixel here can only come from the dialog; without
  // it the middle would be black and both checks would fail.
  EXPECT_GT(mid[2], mid[0]);
  EXPECT_GT(mid[2], 30);
}

TEST_F(Program, WindowRunSavesTheFrameItShowed) {
  // Odd sizes: the frame is read back in bands of rows, the last one short.
  write("settings.json", "{\"viewWidth\": 300, \"viewHeight\": 150, \"screen_width\": 300, \"screen_height\": 150}");
  int rc = runProgram({"--exit-after-first-frame", "--settings", path("settings.json"), "--screenshot", path("shot.png")},
                      [](const ProgramOptions&) {
                        // A green strip along the bottom ten rows, 140 to 149, marks which way up
                        // the saved frame is.
                        display::newRect(0, 140, 300, 10)->setColor(0, 250, 0);
                        dialogs::show("Hello", "A dialog over the game", {"OK"}, true, [](const dialogs::Result&) {});
                      });
  EXPECT_EQ(rc, 0);
  auto shot = loadImageFile(path("shot.png"));
  ASSERT_TRUE(shot);
  ASSERT_EQ(shot->width, 300);
  ASSERT_EQ(shot->height, 150);
  // Right side up, opaque, the overlay (its shade, its panel) drawn over the tree.
  const std::uint8_t* strip = shot->at(2, 146);
  // Row 146 lies in the strip: its green of 250 must be dimmed by the overlay's shade but still
  // visible, hence the range between 60 and 250.
  EXPECT_GT(strip[1], 60);
  EXPECT_LT(strip[1], 250);
  EXPECT_LT(strip[0], 20);
  // A frame saved upside down would show the strip's green up here.
  EXPECT_LT(shot->at(2, 2)[1], 20);
  EXPECT_EQ(strip[3], 255);
  const std::uint8_t* mid = shot->at(150, 75);
  EXPECT_GT(mid[2], mid[0]);
}

TEST_F(Program, RefusesABadCommandLineOrScript) {
  LogCapture quiet;
  // "soon" is not a number of seconds.
  EXPECT_EQ(runProgram({"--run-for", "soon"}, game()), 2);
  // The script is well-formed JSON, but "pressed" is not one of the phases began, moved and ended
  // that the replay test uses.
  write("bad.jsonl", "{\"t\": 0, \"phase\": \"pressed\", \"x\": 1, \"y\": 1}\n");
  EXPECT_EQ(runProgram({"--headless", "--touch-script", path("bad.jsonl")}, game()), 2);
  EXPECT_EQ(runProgram({"--headless", "--touch-script", path("missing.jsonl")}, game()), 2);
  EXPECT_EQ(runProgram({"--headless", "--settings", path("missing.json")}, game()), 2);
  EXPECT_TRUE(phases_.empty());  // the game never started
}
