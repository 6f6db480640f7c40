/*
 * Drives config downloads through a scripted server and checks what is merged, cached and handed
 * out, including the texts that StringManager takes from the "strings" key. Each download queues
 * one reply, asks for it and runs the loop so that the callbacks can count it. The values are
 * reached through static calls and stay from one download to the next, until reset() drops them
 * and config.dat has to bring them back.
 */
#include "game-engine/config-manager.h"

#include "fresh-start.h"
#include "game-engine/helpers.h"
#include "game-engine/string-manager.h"

using CM = engine::ConfigManager;
using engine::ApiManager;
using engine::ReplyCallback;
using engine::StringManager;
using engine::apiManager;
using engine::readFromFile;
using engine::requireModule;
using engine::writeToFile;
using platform::Value;

namespace {
// Answers each getConfig with the next scripted reply, from the loop as a server would.
class ScriptedConfigApi : public ApiManager {
 public:
  // Needs a queued reply, as front() on an empty vector is undefined. Reply and callbacks are
  // captured by copy because the posted call runs after this one has returned.
  void getConfig(ReplyCallback success, ReplyCallback failure) override {
    ++calls;
    auto [ok, reply] = replies.front();
    replies.erase(replies.begin());
    platform::loop().post([=] { ok ? success(reply) : failure(reply); });
  }
  std::vector<std::pair<bool, Value>> replies;
  int calls = 0;
};
}  // namespace

class ConfigManager : public enginetest::FreshStart {
 protected:
  void SetUp() override {
    FreshStart::SetUp();
    requireModule(engine::kConfigManagerModule);
    requireModule(engine::kStringManagerModule);
    auto a = std::make_unique<ScriptedConfigApi>();
    // apiManager owns the object; this pointer serves to queue replies and dangles once TearDown
    // resets the owner.
    api = a.get();
    apiManager = std::move(a);
  }
  void TearDown() override {
    apiManager.reset();
    FreshStart::TearDown();
  }
  void download(bool ok, Value reply) {
    api->replies.push_back({ok, std::move(reply)});
    CM::retreiveRemoteParams([this](const Value&) { ++successes; }, [this](const Value&) { ++failures; });
    platform::loop().advance(20);
  }
  ScriptedConfigApi* api = nullptr;
  int successes = 0, failures = 0;
};


TEST_F(ConfigManager, MergesKeyByKeyAndCachesTheLastConfig) {
  EXPECT_EQ(CM::getValue("MIN_VERSION", "1.0"), "1.0");
  EXPECT_FALSE(CM::areParamsReceived());  // a read with a default changes nothing

  download(true, Value{{"config", {{"a", 1}, {"list", {1, 2, 3}}, {"off", false}, {"zero", 0}, {"empty", ""}}}});
  EXPECT_EQ(successes, 1);
  EXPECT_TRUE(CM::areParamsReceived());
  // false, 0 and an empty string are received values, so the default must not take their place.
  EXPECT_EQ(CM::getValue("off", true), false);
  EXPECT_EQ(CM::getValue("zero", 5), 0);
  EXPECT_EQ(CM::getValue("empty", "d"), "");

  download(true, Value{{"config", {{"list", {9}}, {"b", "two"}}}});
  EXPECT_EQ(CM::getValue("a"), 1);  // kept from the first download
  // Merging stops at the top level: the new list replaces 1, 2, 3 as a whole. The file holds just
  // the last reply, so a is not in it.
  EXPECT_EQ(CM::getValue("list"), Value::array({9}));
  EXPECT_EQ(*readFromFile("config.dat"), (Value{{"list", {9}}, {"b", "two"}}));

  CM::reset();
  EXPECT_TRUE(CM::hasLocalConfiguration());
  EXPECT_TRUE(CM::loadLocalConfiguration());
  EXPECT_EQ(CM::getValue("b"), "two");
}

TEST_F(ConfigManager, FailuresAndRepliesWithoutConfig) {
  download(false, Value{{"error", "down"}});
  EXPECT_EQ(failures, 1);
  EXPECT_TRUE(CM::hasConfigLoadFailed());
  EXPECT_TRUE(log.contains("failed to get config from the server\tdown"));
  EXPECT_FALSE(CM::areParamsReceived());

  // A reply without a config still counts as a success and clears the failed flag, but it sets no
  // values and writes no file.
  download(true, Value{{"status", "ok"}});
  EXPECT_EQ(successes, 1);
  EXPECT_FALSE(CM::hasConfigLoadFailed());
  EXPECT_FALSE(platform::files::exists("", "config.dat"));
  EXPECT_FALSE(CM::areParamsReceived());

  // A file cut off in the middle exists but does not parse, so it counts as no local
  // configuration.
  writeToFile("config.dat", "{\"cut");
  EXPECT_FALSE(CM::hasLocalConfiguration());
  EXPECT_FALSE(CM::loadLocalConfiguration());
}

TEST_F(ConfigManager, ReplyBodiesStayOutOfTheLog) {
  download(true, Value{{"config", {{"PAY_TABLE", {{{"probability", 12.5}, {"multiplier", "SENTINEL_ROW"}}}}}}});
  CM::getValue("PAY_TABLE");
  EXPECT_EQ(log.text().find("SENTINEL_ROW"), std::string::npos);
}

TEST_F(ConfigManager, StringManagerDefaultsUntilTheTextsArrive) {
  EXPECT_EQ(StringManager::getString("VERSION_DIALOG_TITLE", "New Version"), "New Version");
  download(true, Value{{"config", {{"strings", {{"VERSION_DIALOG_TITLE", "Update!"}}}}}});
  EXPECT_EQ(StringManager::getString("VERSION_DIALOG_TITLE", "New Version"), "Update!");
  EXPECT_EQ(StringManager::getString("VERSION_DIALOG_BUTTON_TEXT", "ok"), "ok");
  // Taken once: a later download does not change the texts.
  download(true, Value{{"config", {{"strings", {{"VERSION_DIALOG_TITLE", "Later"}}}}}});
  EXPECT_EQ(StringManager::getString("VERSION_DIALOG_TITLE", "New Version"), "Update!");
}

TEST_F(ConfigManager, NoStringsTableMeansDefaultsAllRun) {
  download(true, Value{{"config", {{"a", 1}}}});
  EXPECT_EQ(StringManager::getString("X", "dflt"), "dflt");
  // Asked twice, so that whatever the first miss leaves behind can't change the second answer.
  EXPECT_EQ(StringManager::getString("X", "dflt"), "dflt");
}
