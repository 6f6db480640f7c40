/*
 * Tests the start-up options and the scripted touches that can drive a run without a user. Both
 * parsers return a result with ok() and an error text instead of throwing. The events of a parsed
 * script go to TouchScriptPlayer, which hands them to a callback as the loop's clock reaches their
 * times. Script times are in seconds, while the loop counts in milliseconds.
 */
#include "platform/system/command-line.h"

#include <gtest/gtest.h>

#include "platform/core/loop.h"

using namespace platform;

TEST(CommandLine, ReadsEveryFlag) {
  // Values are given both as the next argument and after an equals sign, since either form must
  // work.
  CommandLine c = parseCommandLine({"--settings", "s.json", "--documents=/tmp/docs", "--headless", "--run-for",
                                    "2.5", "--screenshot", "out.png", "--touch-script", "t.jsonl",
                                    "--exit-after-first-frame", "--exit-at-scene=game/lobby", "--exit-when-shown"});
  ASSERT_TRUE(c.ok()) << c.error;
  EXPECT_EQ(c.options.settingsFile, "s.json");
  EXPECT_EQ(c.options.documentsDir, "/tmp/docs");
  EXPECT_TRUE(c.options.headless);
  EXPECT_EQ(c.options.runForSeconds, 2.5);
  EXPECT_EQ(c.options.screenshotFile, "out.png");
  EXPECT_EQ(c.options.touchScriptFile, "t.jsonl");
  EXPECT_TRUE(c.options.exitAfterFirstFrame);
  EXPECT_EQ(c.options.exitAtScene, "game/lobby");
  EXPECT_TRUE(c.options.exitWhenShown);

  CommandLine bare = parseCommandLine(std::vector<std::string>{});
  EXPECT_TRUE(bare.ok());
  EXPECT_FALSE(bare.options.headless);
  // The run time is optional and stays unset when the flag is absent.
  EXPECT_FALSE(bare.options.runForSeconds);
  EXPECT_FALSE(bare.options.exitAfterFirstFrame);
}

TEST(CommandLine, RefusesBadLines) {
  // The cases cover missing and empty values, a negative number, a number with trailing text,
  // unknown or stray arguments, and a value on a plain switch. --exit-when-shown is refused alone
  // because it needs --exit-at-scene, as in the accepted line of the test above.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--run-for"}, {"--run-for", "-1"}, {"--run-for", "5s"}, {"--screenshot"},
        {"--settings="}, {"--frobnicate"}, {"extra"}, {"--headless=yes"}, {"--exit-at-scene"},
        {"--exit-after-first-frame=1"}, {"--exit-when-shown"}, {"--exit-at-scene=a", "--exit-when-shown=1"}}) {
    EXPECT_FALSE(parseCommandLine(args).ok()) << args[0];
  }
}

TEST(TouchScript, ParsesTouchesAndDialogAnswersInTimeOrder) {
  // The lines are out of order on purpose. The blank line is skipped, a CRLF ending is accepted,
  // and the last line needs no newline. Sorted, the times are 0.5, 1, 1.5 and 1.5.
  TouchScript s = parseTouchScript(
      "{\"t\": 1.5, \"phase\": \"ended\", \"x\": 10, \"y\": 20}\n"
      "\n"
      "{\"t\": 0.5, \"phase\": \"began\", \"x\": 10.5, \"y\": 20}\r\n"
      "{\"t\": 1.5, \"dialog\": 2}\n"
      "{\"t\": 1, \"phase\": \"moved\", \"x\": 12, \"y\": 22}");
  ASSERT_TRUE(s.ok()) << s.error;
  ASSERT_EQ(s.events.size(), 4u);
  EXPECT_EQ(s.events[0].phase, ScriptEvent::Phase::Began);
  EXPECT_DOUBLE_EQ(s.events[0].x, 10.5);
  EXPECT_EQ(s.events[1].phase, ScriptEvent::Phase::Moved);
  EXPECT_EQ(s.events[2].phase, ScriptEvent::Phase::Ended);  // equal times keep the file's order
  EXPECT_EQ(s.events[3].kind, ScriptEvent::Kind::Dialog);
  EXPECT_EQ(s.events[3].dialogIndex, 2);
}

TEST(TouchScript, NamesTheFirstBadLine) {
  struct Case {
    const char* text;
    const char* fragment;
  };
  // Each text is paired with a piece its error must contain: a line number counted from 1, or the
  // field at fault. A number in quotes is refused, not converted.
  for (const Case& c : {Case{"{\"t\": 0, \"phase\": \"began\", \"x\": 1, \"y\": 1}\nnot json", "line 2"},
                        Case{"{\"phase\": \"began\", \"x\": 1, \"y\": 1}", "\"t\""},
                        Case{"{\"t\": -1, \"dialog\": 1}", "\"t\""},
                        Case{"{\"t\": 0, \"phase\": \"tapped\", \"x\": 1, \"y\": 1}", "phase"},
                        Case{"{\"t\": 0, \"phase\": \"began\", \"x\": \"1\", \"y\": 1}", "\"x\""},
                        Case{"{\"t\": 0, \"dialog\": \"OK\"}", "dialog"}, Case{"[1, 2]", "line 1"}}) {
    TouchScript s = parseTouchScript(c.text);
    EXPECT_FALSE(s.ok()) << c.text;
    EXPECT_NE(s.error.find(c.fragment), std::string::npos) << s.error;
    // One bad line voids the whole script, even when good lines came before it, as in the first
    // case.
    EXPECT_TRUE(s.events.empty());
  }
}

TEST(TouchScriptPlayer, DeliversEachEventInTheFrameThatReachesIt) {
  // Starts the clock afresh, so the script's times and the advances below count from the same
  // zero.
  loop().reset();
  TouchScript s = parseTouchScript(
      "{\"t\": 0, \"phase\": \"began\", \"x\": 1, \"y\": 2}\n"
      "{\"t\": 0.05, \"phase\": \"moved\", \"x\": 3, \"y\": 4}\n"
      "{\"t\": 0.05, \"dialog\": 1}\n"
      "{\"t\": 1, \"phase\": \"ended\", \"x\": 3, \"y\": 4}");
  ASSERT_TRUE(s.ok());
  std::vector<std::pair<double, ScriptEvent::Kind>> seen;
  {
    // The player hears the loop for as long as it lives, so the inner scope decides when delivery
    // ends.
    TouchScriptPlayer player(s.events, [&](const ScriptEvent& e) { seen.emplace_back(loop().nowMs(), e.kind); });
    loop().advance(40);
    // At 40 ms just the event at time 0 is due.
    EXPECT_EQ(seen.size(), 1u);
    loop().advance(20);  // the next frame reaches 0.05 s
    // The clock has reached 60 ms, so both events at 50 ms arrive, in script order.
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].second, ScriptEvent::Kind::Dialog);
    EXPECT_FALSE(player.done());
    // Brings the clock to 1060 ms, past the last event at one second.
    loop().advance(1000);
    EXPECT_TRUE(player.done());
    EXPECT_EQ(seen.size(), 4u);
  }
  loop().advance(100);  // gone with the player
  EXPECT_EQ(seen.size(), 4u);
}
