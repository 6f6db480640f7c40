/*
 * Drives the multiplayer manager's static interface against a fake binding and checks both
 * directions: which calls reach the binding and with what arguments, and what an event from the
 * binding changes in the manager. The fixture loads the modules, replaces the manager's hooks for
 * configuration and the lobby, registers the fake and calls init, so a test can emit events
 * straight away. Room id, login flag and callbacks are static state, which is why the process
 * state is reset both before and after a test. The fixture's tests run once for each of two system
 * names.
 */
#include "game-engine/smartfox-manager.h"

#include "app-config.h"

#include <gtest/gtest.h>

#include "game-engine/friend-manager.h"
#include "game-engine/request-manager.h"
#include "game-engine/user.h"
#include "platform/core/log.h"
#include "platform/core/loop.h"
#include "platform/system/device.h"
#include "process-state.h"
#include "services/multiplayer.h"
#include "services/registry.h"

using engine::Value;
using SFM = engine::SmartFoxManager;
namespace ev = services::mp_event;

namespace {

class SmartFoxManager : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    testsupport::resetProcessState();
    platform::device::mutableFacts().systemName = GetParam();
    engine::requireModule(kAppConfigModule);
    engine::requireModule(engine::kUserModule);
    engine::requireModule(engine::kSmartFoxManagerModule);
    // Login takes its second value from this hook and its first from the user id set below, so u7
    // and tok head the four values expected in the login call.
    engine::RequestManager::sessionToken = [] { return std::optional<std::string>("tok"); };
    // Only the address key gets an answer; other keys fall back to the default the caller passes
    // in.
    SFM::configValue = [](const char* key, const Value& def) {
      return std::string(key) == "smartfox_ip" ? Value("10.0.0.5") : def;
    };
    SFM::showLobby = [this] { ++lobbyShown; };
    // The registry takes ownership and hands back a plain pointer, so fake must not be used once
    // the service is replaced or the state is reset.
    fake = services::set<services::MultiplayerBinding>(std::make_unique<services::FakeMultiplayer>());
    engine::globalAppUser = std::make_unique<engine::User>();
    engine::globalAppUser->setUserId("u7");
    SFM::init();
  }
  void TearDown() override { testsupport::resetProcessState(); }
  // The binding delivers an event on the loop.
  void event(const char* kind, Value data = Value::object()) {
    fake->emit(kind, std::move(data));
    // Running one frame delivers what emit put on the loop, so a test can check the results as
    // soon as this helper returns.
    platform::loop().runFrame(16);
  }

  services::FakeMultiplayer* fake = nullptr;
  int lobbyShown = 0;
};

TEST_P(SmartFoxManager, LogsInWithTheFourValuesAndIsLoggedInOnlyAfterTheCallback) {
  // Starts as true so that the EXPECT_FALSE below also proves that the callback ran.
  bool duringCallback = true;
  // Login is asked for inside the success callback, so the binding sees it only after the
  // connection event has reported success.
  SFM::connect([] { SFM::login(nullptr, nullptr); }, nullptr);
  ASSERT_TRUE(fake->last("setupSocketConnection"));
  EXPECT_EQ(fake->last("setupSocketConnection")->args, (Value{false, "10.0.0.5", engine::SMARTFOX_SERVER_PORT}));
  event(ev::kConnection, {{"success", true}});
  ASSERT_TRUE(fake->last("login"));
  EXPECT_EQ(fake->last("login")->args, (Value{"u7", "tok", "korvanel", "quintarels"}));
  // The flag is still down while this callback runs and goes up only after it, so code in a login
  // callback can't rely on isLoggedIn.
  SFM::login([&] { duringCallback = SFM::isLoggedIn(); }, nullptr);
  event(ev::kLogin);
  EXPECT_FALSE(duringCallback);
  EXPECT_TRUE(SFM::isLoggedIn());
  EXPECT_EQ(lobbyShown, 0);
  SFM::logout();
  EXPECT_FALSE(SFM::isLoggedIn());
  EXPECT_EQ(fake->count("logout"), 1);
}

TEST_P(SmartFoxManager, AFailedFirstConnectionIsAFailure) {
  int failures = 0;
  SFM::connect(nullptr, [&] { ++failures; });
  event(ev::kConnection, {{"success", false}});
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(lobbyShown, 0);
  // Without any callback a failure still never shows the lobby; a success does.
  engine::loadSmartFoxModule();
  // Loading the module again leaves it without callbacks, so the lobby hook is set and init called
  // once more before events are emitted.
  SFM::showLobby = [this] { ++lobbyShown; };
  SFM::init();
  // Zero, false and null all count as failure, while the number 1 further down counts as success:
  // the value need not be a boolean.
  for (Value v : {Value(0), Value(false), Value()}) event(ev::kConnection, {{"success", v}});
  EXPECT_EQ(lobbyShown, 0);
  event(ev::kConnection, {{"success", 1}});
  EXPECT_EQ(lobbyShown, 1);
}

TEST_P(SmartFoxManager, ReconnectionRejoinsTheLastRoomUntilAJoinIsAsked) {
  std::vector<Value> joined;
  // The second argument is true here, yet the automatic rejoin further down sends null in that
  // place. The success callback is kept and used again for the rejoin, so joined ends up holding
  // 12 twice.
  SFM::sendJoinRoomRequest(12, true, [&](const Value& room) { joined.push_back(room["id"]); }, nullptr);
  event(ev::kRoomJoin, {{"id", 12}});
  EXPECT_EQ(SFM::currentRoomId, 12);
  int reconnected = 0;
  // Reconnecting drops the old connection first and then connects with the same three arguments as
  // a first connection.
  SFM::reconnect([&] { ++reconnected; }, nullptr);
  EXPECT_EQ(fake->count("disconnect"), 1);
  EXPECT_EQ(fake->last("connect")->args, (Value{false, "10.0.0.5", engine::SMARTFOX_SERVER_PORT}));
  event(ev::kConnection, {{"success", true}});
  EXPECT_EQ(reconnected, 1);
  // Forgets the calls made so far, so the joinRoom found below can only come from the login event
  // and not from the request at the top.
  fake->clearCalls();
  event(ev::kLogin);
  ASSERT_TRUE(fake->last("joinRoom"));
  EXPECT_EQ(fake->last("joinRoom")->args, (Value{12, nullptr}));  // no spectator flag
  event(ev::kRoomJoin, {{"id", 12}});
  EXPECT_EQ(joined, (std::vector<Value>{12, 12}));  // the callbacks stored last
  // Asking for a quick join ends the automatic rejoin, so the next login event sends no joinRoom
  // for room 12.
  SFM::sendQuickJoinGameRequest("v", "eq", 1, "g", nullptr, nullptr);
  fake->clearCalls();
  event(ev::kLogin);
  EXPECT_EQ(fake->count("joinRoom"), 0);
}

TEST_P(SmartFoxManager, RoomEventsWithoutCallbacksShowTheLobby) {
  platform::LogCapture log;
  event(ev::kRoomJoin, {{"id", 3}});
  EXPECT_TRUE(log.contains("no room join success callback"));
  event(ev::kRoomJoinError);
  EXPECT_TRUE(log.contains("no onRoomJoinError callback"));
  // Success and error both lead to the lobby when nobody listens, one showing each.
  EXPECT_EQ(lobbyShown, 2);
  Value failedWith;
  // With a failure callback in place the callback is told instead. It gets plain false, although
  // the event carried an empty object.
  SFM::sendJoinRoomRequest(4, Value(), nullptr, [&](const Value& v) { failedWith = v; });
  event(ev::kRoomJoinError);
  EXPECT_EQ(failedWith, false);
}

TEST_P(SmartFoxManager, ExtensionRequestCarriesRoomAndUser) {
  SFM::sendExtensionRequest("cmd");
  // The payload travels as JSON text, so it is parsed before comparing and the order of keys
  // doesn't matter. With no current room there is no room_id key at all.
  EXPECT_EQ(platform::parseJson(fake->last("extensionRequest")->args[1].get<std::string>()), (Value{{"user_id", "u7"}}));
  SFM::currentRoomId = 5;
  SFM::sendExtensionRequest("cmd", {{"a", 1}});
  EXPECT_EQ(platform::parseJson(fake->last("extensionRequest")->args[1].get<std::string>()),
            (Value{{"a", 1}, {"room_id", 5}, {"user_id", "u7"}}));
}

TEST_P(SmartFoxManager, ConnectionStateAndLostConnection) {
  // The binding's state may be a number or a boolean, and isConnected has to read both kinds
  // alike.
  for (auto [state, connected] : std::vector<std::pair<Value, bool>>{{0, false}, {false, false}, {1, true}, {true, true}}) {
    fake->state = state;
    EXPECT_EQ(SFM::isConnected(), connected) << state.dump();
  }
  // Raised by hand, so that the fall to false below can only be the work of the lost connection.
  SFM::loggedIn = true;
  Value reason;
  SFM::setListener(ev::kConnectionLost, [&](const Value& r, const Value&) { reason = r; });
  event(ev::kConnectionLost, {{"reason", "idle"}});
  EXPECT_FALSE(SFM::isLoggedIn());
  EXPECT_EQ(reason, "idle");
}

TEST_P(SmartFoxManager, RoomUsersAndBuddiesGetTheirVariablesAndPlayerIds) {
  Value room;
  SFM::roomJoinSuccessCallback = [&](const Value& r) { room = r; };
  // The player id is looked up by the room's id as text: joining room 12 picks 77 from the key
  // "12" and ignores the entry for room 3.
  Value user = {{"name", "ann"},
                {"variables", {{{"name", "seat"}, {"val", 2}}}},
                {"playerIdByRoomId", {{"12", 77}, {"3", 1}}}};
  Value me = {{"name", "me"}, {"isItMe", true}};
  event(ev::kRoomJoin, {{"id", 12}, {"userList", {user, me}}, {"variables", {{{"name", "open"}, {"val", true}}}}});
  EXPECT_EQ(room["userList"][0]["playerId"], 77);
  // The mark is normalised to a number: a user without it gets 0, and true becomes 1.
  EXPECT_EQ(room["userList"][0]["isItMe"], 0);
  EXPECT_EQ(room["userList"][1]["isItMe"], 1);
  // Variables arrive as a list of name and val pairs and are folded into one object, so name seat
  // with val 2 becomes seat: 2. The room and the buddies below get the same treatment.
  EXPECT_EQ(room["userList"][0]["userVariables"], (Value{{"seat", 2}}));
  EXPECT_EQ(room["roomVariables"], (Value{{"open", true}}));
  event(ev::kBuddyListInit, {{"buddyList", {{{"name", "bob"}, {"variables", {{{"name", "x"}, {"val", 1}}}}}}}});
  ASSERT_TRUE(engine::FriendManager::buddyList.is_array());
  EXPECT_EQ(engine::FriendManager::buddyList[0]["userVariables"], (Value{{"x", 1}}));
  Value from, text;
  SFM::setListener(ev::kPublicMessage, [&](const Value& a, const Value& b) { from = a, text = b; });
  // The listener receives the sender's name alone, not the sender object.
  event(ev::kPublicMessage, {{"sender", {{"name", "ann"}}}, {"message", "hi"}});
  EXPECT_EQ(from, "ann");
  EXPECT_EQ(text, "hi");
  Value cmd, object;
  SFM::setListener(ev::kExtensionResponse, [&](const Value& a, const Value& b) { cmd = a, object = b; });
  // The listener's second argument is the object nested under params, dataHolder and message,
  // without those wrappers.
  event(ev::kExtensionResponse, {{"cmd", "c"}, {"params", {{"dataHolder", {{"message", {{"object", {{"k", 1}}}}}}}}}});
  EXPECT_EQ(cmd, "c");
  EXPECT_EQ(object, (Value{{"k", 1}}));
}

// The last argument names the instances after their system; gtest would otherwise number them.
INSTANTIATE_TEST_SUITE_P(Systems, SmartFoxManager, ::testing::Values("Android", "iOS"),
                         [](const auto& info) { return std::string(info.param); });

TEST(SmartFoxManagerSwitch, OffByDefault) { EXPECT_FALSE(CONNECT_TO_SMARTFOX); }

}  // namespace
