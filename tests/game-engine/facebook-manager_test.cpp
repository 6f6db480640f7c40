/*
 * Drives the engine's Facebook log-in, friend list, app requests and posts against a fake bridge
 * and a fake HTTP transport, then checks what was sent, shown and stored. A log-in runs from the
 * bridge's report to a Graph profile read, then to a link request at the maker's host, whose reply
 * decides between keeping the player, offering another account and failing. Tests script the
 * replies first, trigger the action, and then run loop frames, because completions arrive on the
 * loop and not inside the call. A second fixture reuses the first one to test the wait scene that
 * watches the log-in's outcome flags.
 */
#include "game-engine/facebook-manager.h"

#include <map>

#include "fresh-start.h"
#include "social-world.h"
#include "game-engine/achievement-manager.h"
#include "game-engine/api-manager.h"
#include "game-engine/application-globals.h"
#include "game-engine/application.h"
#include "game-engine/friend-manager.h"
#include "game-engine/helpers.h"
#include "game-engine/loading-player-scene.h"
#include "game-engine/player-saves.h"
#include "game-engine/request-manager.h"
#include "game-engine/track.h"
#include "game-engine/ui/ui.h"
#include "game-engine/user.h"
#include "platform/display/display-api.h"
#include "platform/system/dialogs.h"
#include "platform/system/http.h"
#include "services/analytics.h"
#include "services/social-network.h"

using platform::Value;
namespace http = platform::http;
namespace dialogs = platform::dialogs;
using FB = engine::FacebookManager;

namespace {

const std::string kHost = enginetest::kMakerHost;
// Has no trailing slash, so tests can append paths such as "/me?" to it; SetUp adds the slash that
// the setting carries.
const std::string kGraph = "http://127.0.0.2:9";

// Inside this namespace the plain name FacebookManager means this fixture, so the tests reach the
// engine's class through the FB alias or its full name.
class FacebookManager : public enginetest::FreshStart {
 public:
  // Order matters: the Graph root is set and the fakes are in place before FB::init runs, so that
  // init already talks to them. The starting player is user 7 at level 3 on "test/scene"; many
  // checks below compare against exactly that state.
  void SetUp() override {
    FreshStart::SetUp();
    platform::settings::set("FACEBOOK_GRAPH_API_ROOT", kGraph + "/");
    world.setUp();
    sdk = world.sdk;
    analytics = world.analytics;
    transport = world.transport;
    engine::globalAppUser->getGameData()["level_number"] = 3;
    engine::track = std::make_unique<engine::Track>();
    engine::sceneManager->show("test/scene");
    settle();
    FB::init();
  }
  // One log-in chains several requests, each started by the completion of the one before, so a
  // single frame is not enough. Six frames of 16 advance the loop by 96 in all, which stays below
  // the 100 that the wait scene tests advance by hand.
  void settle() {
    for (int i = 0; i < 6; ++i) platform::loop().runFrame(16);
  }
  static http::Response json(const Value& v) { return http::FakeTransport::reply(200, v.dump()); }
  // The question mark in the prefix keeps this answer apart from "/me/friends", "/me/picture" and
  // the other paths below "/me". The default values are chosen to be changed on the way: the email
  // has capitals, the name has a hyphen, and the picture URL is nested in an object.
  void answerProfile(Value profile = {{"id", "555"},
                                      {"name", "Mary-Jane Doe"},
                                      {"email", "Mary@Example.COM"},
                                      {"gender", "female"},
                                      {"picture", {{"data", {{"url", "http://127.0.0.2:9/555/picture"}}}}}}) {
    transport->answer(kGraph + "/me?", json(profile));
  }
  void answerLink(const Value& reply) { transport->answer(kHost + "users/7/facebook", json(reply)); }
  // The user id matches the signed-in player, so this reply is a plain link without an account
  // switch. existing_data is the text "false", not a boolean.
  static Value sameUser() {
    return {{"user", {{"user_id", "7"}, {"profile", {{"facebook_id", "555"}}}, {"game_data", {{"level_number", 3}}}}},
            {"session", "MY-SESSION"},
            {"existing_data", "false"}};
  }
  // A different user id, level 12 and existing_data "true" make this the reply that leads to the
  // offer of another account; the dialog title quotes the level.
  static Value otherUser() {
    return {{"user", {{"user_id", "9"}, {"profile", {{"facebook_id", "555"}}}, {"game_data", {{"level_number", 12}, {"game_currency", 4000}}}}},
            {"session", "THEIR-SESSION"},
            {"existing_data", "true"}};
  }
  // The requests sent to a URL that starts with the prefix.
  std::vector<const http::Request*> sentTo(const std::string& prefix) const {
    // The pointers lead into the transport's own records and are not copies, so ask for a new list
    // after more traffic instead of keeping an old one.
    std::vector<const http::Request*> out;
    for (const auto& s : transport->sent())
      if (s.request.url.rfind(prefix, 0) == 0) out.push_back(&s.request);
    return out;
  }
  // The body is static so that a pointer to it outlives the call. The next call overwrites it, so
  // an earlier result then shows the newer body. It takes the last link request, which lets tests
  // that log in several times in a loop read the current pass; with no link request it returns
  // null.
  const Value* linkBody() const {
    static Value body;
    auto sent = sentTo(kHost + "users/7/facebook");
    if (sent.empty()) return nullptr;
    body = platform::parseJson(sent.back()->body);
    return &body;
  }
  // Log-in as the bridge does it, up to the link reply and its completions.
  void logInToTheEnd(bool toLobby = false) {
    // login comes first because it carries the lobby choice; the bridge's report that follows
    // holds no such information.
    FB::login(toLobby);
    sdk->logIn();
    settle();
  }
  // The loading screen object may outlive its display group, so both the pointer and the group are
  // checked.
  bool coverShown() const { return FB::loadingScreen && FB::loadingScreen->group.alive(); }
  std::string sessionToken() const { return platform::scalarText(engine::UserDefaults::getValue(engine::UserDefaults::SESSION_TOKEN_KEY)); }

  enginetest::SocialWorld world;
  // Plain pointers to the fakes that world supplies in SetUp; they are null until then.
  services::FakeSocialNetwork* sdk = nullptr;
  services::FakeAnalytics* analytics = nullptr;
  http::FakeTransport* transport = nullptr;
};

TEST_F(FacebookManager, ALogInLinksTheAccountAndStoresWhatTheReplyBrings) {
  answerProfile();
  answerLink(sameUser());
  transport->answer(kGraph + "/me/picture", json({{"data", {{"url", "http://127.0.0.2:9/555/picture?width=100"}}}}));
  FB::login(false);
  ASSERT_EQ(sdk->count("login"), 1);
  EXPECT_EQ(sdk->last("login")->args[0], (Value{"email", "publish_actions"}));
  EXPECT_FALSE(engine::playerLoadCanceled);

  sdk->logIn("SOCIAL-TOKEN");
  // Bridge listeners run on the loop, so setting the expiry before the next frame is early enough
  // for the log-in to store this number, which is checked further down.
  sdk->expiry = 1900000000;
  // Just one frame: the cover is up only while the log-in is under way, and settle would run past
  // that moment to the point where it is gone again.
  platform::loop().runFrame(16);
  EXPECT_TRUE(coverShown());
  settle();

  const Value* body = linkBody();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ((*body)["profile"], (Value{{"facebook_name", "Mary-Jane Doe"},
                                       {"facebook_id", "555"},
                                       {"facebook_email", "mary@example.com"},
                                       {"facebook_picture", "http://127.0.0.2:9/555/picture"},
                                       {"email", "mary@example.com"},
                                       {"display_name", "Mary"},
                                       {"facebook_token", "SOCIAL-TOKEN"},
                                       {"public_picture", "http://127.0.0.2:9/555/picture"},
                                       {"gender", "female"}}));
  // The Graph reads carry the token in their query, never the maker's credentials.
  auto me = sentTo(kGraph + "/me?");
  ASSERT_EQ(me.size(), 1u);
  EXPECT_EQ(me[0]->url, kGraph +
                            "/me?fields=picture%2Cname%2Cid%2Cemail%2Cgender&width=100&height=100&sdk=ios&sdk_version=3"
                            "&access_token=SOCIAL-TOKEN&format=json");
  for (const auto& s : transport->sent()) {
    if (s.request.url.rfind(kGraph, 0) != 0) continue;
    for (const auto& [k, v] : s.request.headers) EXPECT_TRUE(k != "Session" && k != "App-ID") << s.request.url;
  }

  EXPECT_FALSE(coverShown());
  EXPECT_EQ(engine::sceneManager->currentPath(), "test/scene");
  EXPECT_TRUE(engine::playerLoginComplete);
  EXPECT_EQ(sessionToken(), "MY-SESSION");
  EXPECT_EQ(vault(engine::UserDefaults::FACEBOOK_TOKEN_KEY), "SOCIAL-TOKEN");
  EXPECT_EQ(engine::UserDefaults::getValue("FACEBOOK_EXPIRATION_DATE"), 1900000000);
  // The two values live in different places: the token is looked up in the vault, while the expiry
  // is written to the defaults file.
  EXPECT_NE(fileText("defaults.dat").find("FACEBOOK_EXPIRATION_DATE"), std::string::npos);
  EXPECT_NE(fileText("user.dat").find("\"555\""), std::string::npos);
  // The link sent the picture URL from the profile; the later "/me/picture" read replaces it,
  // which the added width query makes visible.
  EXPECT_EQ(engine::globalAppUser->getProfile()["public_picture"], "http://127.0.0.2:9/555/picture?width=100");
  EXPECT_EQ(sentTo(kGraph + "/me/picture").size(), 1u);
  EXPECT_EQ(sentTo(kGraph + "/me/friends").size(), 1u);
  EXPECT_EQ(sentTo(kHost + "users/7/profile").size(), 1u);
  EXPECT_TRUE(analytics->count("logEvent") >= 1);
  EXPECT_FALSE(log.contains("SOCIAL-TOKEN"));
  EXPECT_FALSE(FB::loginUnderWay());
}

// Absent fields must be left out as keys and not sent as null. The picture here is a plain string
// instead of a nested object, and both forms must work. The accented name shows that a letter
// outside ASCII does not end the first name.
TEST_F(FacebookManager, AProfileWithoutEmailOrGenderLeavesThemOutOfTheLink) {
  answerProfile({{"id", "555"}, {"name", "José Álvarez"}, {"picture", "http://127.0.0.2:9/555/plain.png"}});
  answerLink(sameUser());
  logInToTheEnd();
  const Value* body = linkBody();
  ASSERT_NE(body, nullptr);
  const Value& p = (*body)["profile"];
  EXPECT_FALSE(p.contains("email"));
  EXPECT_FALSE(p.contains("facebook_email"));
  EXPECT_FALSE(p.contains("gender"));
  EXPECT_EQ(p["display_name"], "José");
  EXPECT_EQ(p["facebook_picture"], "http://127.0.0.2:9/555/plain.png");
}

TEST_F(FacebookManager, ANameWithoutALetterOrDigitSendsNoDisplayName) {
  for (Value name : {Value("--- !!"), Value(""), Value()}) {
    SCOPED_TRACE(name.dump());
    Value profile = {{"id", "555"}, {"picture", "http://127.0.0.2:9/555/plain.png"}};
    // The null case stands for a profile with no name key at all, unlike the empty string, which
    // is sent as a name.
    if (!name.is_null()) profile["name"] = name;
    answerProfile(profile);
    answerLink(sameUser());
    logInToTheEnd();
    const Value* body = linkBody();
    ASSERT_NE(body, nullptr);
    EXPECT_FALSE((*body)["profile"].contains("display_name"));
  }
}

// A reply whose `user` is no record is the reply without one: nothing stored.
TEST_F(FacebookManager, ALinkReplyWhoseUserIsNoRecordFailsWithItsEvent) {
  for (Value user : {Value("9"), Value(9), Value::array({{{"user_id", "9"}}}), Value(true)}) {
    SCOPED_TRACE(user.dump());
    dialogs::reset();
    // Cleared on every pass so that the events collected below belong to this user value alone.
    analytics->clearCalls();
    answerProfile();
    answerLink({{"user", user}, {"session", "THEIR-SESSION"}, {"existing_data", "false"}});
    logInToTheEnd();
    ASSERT_NE(dialogs::top(), nullptr);
    EXPECT_EQ(dialogs::top()->title, "Facebook Login Error");
    EXPECT_EQ(dialogs::top()->message, "Please try again");
    dialogs::answer(1);
    settle();
    EXPECT_TRUE(engine::playerLoadCanceled);
    EXPECT_FALSE(engine::playerLoginComplete);
    EXPECT_EQ(sessionToken(), "MY-SESSION");
    EXPECT_FALSE(engine::UserDefaults::exists(engine::UserDefaults::FACEBOOK_TOKEN_KEY));
    std::vector<std::string> events;
    for (const auto& c : analytics->calls())
      if (c.name == "logEvent") events.push_back(platform::scalarText(c.args[0]));
    // Comparing the full list proves that the failure event is logged exactly once and that no
    // other event goes with it.
    EXPECT_EQ(events, std::vector<std::string>{engine::FACEBOOK_LOGIN_FAILURE_EVENT});
  }
}

TEST_F(FacebookManager, ReturnToLobbyShowsTheLobbyAfterANewLink) {
  answerProfile();
  answerLink(sameUser());
  logInToTheEnd(true);
  EXPECT_EQ(engine::sceneManager->currentPath(), "test/lobby");
}

TEST_F(FacebookManager, ALinkForTheSamePlayerWithoutSessionKeepsTheStoredToken) {
  answerProfile();
  Value reply = sameUser();
  // A session is optional only while the reply is for the current player, since the stored token
  // still fits. A switch to another player without one must fail, as a later test checks.
  reply.erase("session");
  answerLink(reply);
  logInToTheEnd();
  EXPECT_EQ(sessionToken(), "MY-SESSION");
  EXPECT_TRUE(engine::playerLoginComplete);
}

TEST_F(FacebookManager, TheOtherAccountOfferCancelKeepsThePlayerAndEndsTheSocialSession) {
  answerProfile();
  answerLink(otherUser());
  logInToTheEnd(true);
  ASSERT_NE(dialogs::top(), nullptr);
  EXPECT_EQ(dialogs::top()->title, "We've found an existing account for you at level 12");
  EXPECT_EQ(dialogs::top()->message, "Would you like to use that account instead?");
  // Not cancelable means the player has to choose one of the two buttons; button numbers start at
  // 1.
  EXPECT_FALSE(dialogs::top()->cancelable);
  dialogs::answer(1);  // Cancel
  settle();
  EXPECT_EQ(engine::globalAppUser->getUserId(), "7");
  EXPECT_EQ(sessionToken(), "MY-SESSION");
  EXPECT_EQ(sdk->token, "");
  EXPECT_TRUE(engine::playerLoadCanceled);
  EXPECT_FALSE(coverShown());
  // The log-in asked for the lobby, yet declining the offer leaves the player on the scene they
  // came from.
  EXPECT_EQ(engine::sceneManager->currentPath(), "test/scene");
  EXPECT_FALSE(FB::loginUnderWay());
}

TEST_F(FacebookManager, OverwriteSwitchesToTheOtherPlayerAndSendsNothingOfTheOldOne) {
  answerProfile();
  answerLink(otherUser());
  engine::globalAppUser->addPremiumCurrency(77);  // written, not yet saved
  // A save of the old player still in flight when the switch happens.
  transport->hold(true);
  // Sent while the transport holds its replies, so it stays unanswered. Turning the hold off
  // affects later requests only, which lets the whole log-in complete while this save is still
  // open.
  engine::PlayerSaves::saveUserToServer(engine::globalAppUser.get());
  transport->hold(false);
  logInToTheEnd(false);
  ASSERT_NE(dialogs::top(), nullptr);
  dialogs::answer(2);  // Overwrite
  settle();
  EXPECT_EQ(engine::globalAppUser->getUserId(), "9");
  EXPECT_EQ(engine::globalAppUser->getLevelNumber(), 12);
  EXPECT_EQ(sessionToken(), "THEIR-SESSION");
  // The 77 premium currency was still waiting to be saved for player 7; if the key stayed pending,
  // it would be sent with the next save as player 9's.
  EXPECT_TRUE(engine::PlayerSaves::pendingKeys().empty());
  // The switch leads to the lobby even though this log-in was started with false.
  EXPECT_EQ(engine::sceneManager->currentPath(), "test/lobby");
  EXPECT_EQ(sentTo(kGraph + "/me/friends").size(), 1u);

  // The old player's reply comes late: it changes nothing of the new player.
  Value oldReply = {{"game_data", {{"level_number", 3}, {"premium_currency", 77}}}, {"user_id", "7"}};
  // Guards the assumption that the first recorded request is the held save and that it is still
  // open, since the late reply is sent to its id.
  ASSERT_FALSE(transport->sent()[0].completed);
  transport->reply(transport->sent()[0].id, json(oldReply));
  settle();
  EXPECT_TRUE(log.contains("a save reply for another player; dropped"));
  EXPECT_EQ(engine::globalAppUser->getUserId(), "9");
  EXPECT_EQ(engine::globalAppUser->getLevelNumber(), 12);
  EXPECT_NE(fileText("user.dat").find("\"9\""), std::string::npos);
}

// Without a session for player 9 the offer is not even shown: the dialog on top is the error, and
// player 7 keeps both id and token.
TEST_F(FacebookManager, ASwitchToAnotherAccountWithoutItsSessionFails) {
  answerProfile();
  Value reply = otherUser();
  reply.erase("session");
  answerLink(reply);
  logInToTheEnd();
  ASSERT_NE(dialogs::top(), nullptr);
  EXPECT_EQ(dialogs::top()->title, "Facebook Login Error");
  EXPECT_EQ(engine::globalAppUser->getUserId(), "7");
  EXPECT_EQ(sessionToken(), "MY-SESSION");
  EXPECT_TRUE(engine::playerLoadCanceled);
  EXPECT_FALSE(engine::playerLoginComplete);
}

TEST_F(FacebookManager, FailuresOfEachStepEndTheLogInAsTheirDialogSays) {
  // One row for each step that can fail. The scripts run against the same transport, so each sets
  // the answers it depends on again; the profile answer of the second row takes the place of the
  // 500 from the first.
  struct Case {
    const char* name;
    std::function<void(FacebookManager&)> script;
    const char* title;
  } cases[] = {
      {"profile fails", [](FacebookManager& t) { t.transport->answer(kGraph + "/me?", http::FakeTransport::reply(500, "")); },
       "Connection Error"},
      {"link without user",
       [](FacebookManager& t) {
         t.answerProfile();
         t.answerLink({{"session", "X"}});
       },
       "Facebook Login Error"},
      {"link fails",
       [](FacebookManager& t) {
         t.answerProfile();
         t.transport->answer(kHost + "users/7/facebook", http::FakeTransport::reply(500, "{}"));
       },
       "Facebook Login Error"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs::reset();
    // Reset so that the check after the dialog sees a cancel from this case and not one left by
    // the row before.
    engine::playerLoadCanceled = false;
    c.script(*this);
    logInToTheEnd();
    ASSERT_NE(dialogs::top(), nullptr);
    EXPECT_EQ(dialogs::top()->title, c.title);
    EXPECT_FALSE(dialogs::top()->cancelable);
    dialogs::answer(1);  // Cancel / OK
    settle();
    EXPECT_TRUE(engine::playerLoadCanceled);
    EXPECT_FALSE(coverShown());
    EXPECT_FALSE(FB::loginUnderWay());
    EXPECT_EQ(engine::globalAppUser->getUserId(), "7");
    EXPECT_EQ(sessionToken(), "MY-SESSION");
    EXPECT_FALSE(engine::UserDefaults::exists(engine::UserDefaults::FACEBOOK_TOKEN_KEY));
  }
}

TEST_F(FacebookManager, RetryOfTheProfileDialogFetchesItAgain) {
  // A queued reply is used up once, before the standing answer. The first profile read therefore
  // gets a 200 that is not JSON, which counts as a failure, and the retry gets the real profile:
  // two reads in total.
  transport->queue(http::FakeTransport::reply(200, "<html>"));
  answerProfile();
  answerLink(sameUser());
  logInToTheEnd();
  ASSERT_NE(dialogs::top(), nullptr);
  dialogs::answer(2);  // Retry
  settle();
  EXPECT_EQ(sentTo(kGraph + "/me?").size(), 2u);
  EXPECT_TRUE(engine::playerLoginComplete);
}

TEST_F(FacebookManager, ACancelledOrFailedBridgeLogInShowsNothingAndFreesTheNextOne) {
  FB::login(false);
  FB::login(true);  // under way: nothing
  EXPECT_EQ(sdk->count("login"), 1);
  // The bridge's refusal ends the attempt without a dialog and lets the next login call through,
  // which raises the count from 1 to 2.
  sdk->report(services::SocialEvent::DidNotLogIn);
  settle();
  EXPECT_TRUE(engine::playerLoadCanceled);
  EXPECT_EQ(dialogs::top(), nullptr);
  EXPECT_FALSE(coverShown());
  FB::login(true);
  EXPECT_EQ(sdk->count("login"), 2);
  // A bridge that never answers holds the next log-in back only for a while.
  FB::login(true);
  EXPECT_EQ(sdk->count("login"), 2);
  // Once the patience has passed without a report, the open attempt no longer blocks, and the
  // third call reaches the bridge.
  platform::loop().advance(FB::kBridgeLoginPatienceMs);
  FB::login(true);
  EXPECT_EQ(sdk->count("login"), 3);
}

TEST_F(FacebookManager, ADidLogInWithoutValidSessionOrWhileLinkingStartsNothing) {
  answerProfile();
  // Held so that the profile read stays open, which is the state in which a second report and
  // another login call must both be ignored.
  transport->hold(true);
  sdk->report(services::SocialEvent::DidLogIn);  // not valid
  settle();
  EXPECT_TRUE(sentTo(kGraph).empty());
  EXPECT_FALSE(coverShown());
  sdk->logIn();
  settle();
  sdk->logIn();  // a second report while the profile is fetched
  settle();
  EXPECT_EQ(sentTo(kGraph + "/me?").size(), 1u);
  EXPECT_TRUE(FB::loginUnderWay());
  FB::login(false);
  // Zero because this log-in began with the bridge's own report; the login call just above was
  // refused while the link was under way.
  EXPECT_EQ(sdk->count("login"), 0);
  transport->hold(false);
  // Lifting the hold does not answer requests that are already held, so they are released
  // explicitly.
  transport->releaseAll();
}

TEST_F(FacebookManager, ABridgeLogInBeforeAnyLoginCallStaysOnTheScene) {
  answerProfile();
  answerLink(sameUser());
  // Set to true so that a reset would show: FB::login clears this flag, while bridgeLogin has to
  // leave it as it is.
  engine::playerLoadCanceled = true;
  FB::bridgeLogin();
  EXPECT_EQ(sdk->count("login"), 1);
  EXPECT_TRUE(engine::playerLoadCanceled);  // untouched
  sdk->logIn();
  settle();
  EXPECT_EQ(engine::sceneManager->currentPath(), "test/scene");
  EXPECT_TRUE(engine::playerLoginComplete);
}

// The expiry is handed back only together with a token. Token and expiry give one call each, a
// token alone gives one call, and an expiry alone gives none.
TEST_F(FacebookManager, InitHandsBackTheSavedTokenAndExpiry) {
  struct Case {
    Value token, expiry;
    int setToken, setExpiry;
  } cases[] = {{"TOK", 1900000000, 1, 1}, {"TOK", Value(), 1, 0}, {Value(), 5, 0, 0}};
  for (const auto& c : cases) {
    sdk->clearCalls();
    engine::UserDefaults::setValue(engine::UserDefaults::FACEBOOK_TOKEN_KEY, c.token);
    engine::UserDefaults::setValue("FACEBOOK_EXPIRATION_DATE", c.expiry);
    FB::init();
    EXPECT_EQ(sdk->count("init"), 1);
    EXPECT_EQ(sdk->count("setAccessToken"), c.setToken);
    EXPECT_EQ(sdk->count("setExpirationDate"), c.setExpiry);
  }
  EXPECT_FALSE(log.contains("TOK"));
  services::setMissing<services::SocialNetwork>();
  FB::init();  // no bridge: nothing
  FB::login(false);
  EXPECT_FALSE(FB::sessionValid());
}

// Logout clears the token from the defaults and the vault and resets the bridge, but the stored
// expiry stays. It has no effect on its own, because init skips an expiry that has no token beside
// it.
TEST_F(FacebookManager, LogoutForgetsTheTokenAndKeepsTheStoredExpiry) {
  engine::UserDefaults::setValue(engine::UserDefaults::FACEBOOK_TOKEN_KEY, "SECRET-ACCESS-TOKEN");
  engine::UserDefaults::setValue("FACEBOOK_EXPIRATION_DATE", 1900000000);
  engine::UserDefaults::sync();
  // Proves that the token had reached the vault after sync; without this, its absence after logout
  // would prove nothing.
  ASSERT_TRUE(vault(engine::UserDefaults::FACEBOOK_TOKEN_KEY).has_value());

  engine::FacebookManager::logoutFacebook();

  EXPECT_FALSE(engine::UserDefaults::exists(engine::UserDefaults::FACEBOOK_TOKEN_KEY));
  EXPECT_FALSE(vault(engine::UserDefaults::FACEBOOK_TOKEN_KEY).has_value());
  EXPECT_EQ(engine::UserDefaults::getValue("FACEBOOK_EXPIRATION_DATE"), 1900000000);
  EXPECT_NE(fileText("defaults.dat").find("FACEBOOK_EXPIRATION_DATE"), std::string::npos);
  EXPECT_EQ(sdk->token, "");
  EXPECT_EQ(sdk->expiry, 0);
}

// Leading characters that are neither letters nor digits are skipped, and the first such character
// after the run ends it: "  42nd Street" gives "42nd" and "Mary-Jane Doe" gives "Mary". Letters of
// other scripts count, so the Cyrillic name is cut at its space.
TEST_F(FacebookManager, FormattedNamesTakeTheFirstRunOfLettersAndDigits) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"Mary-Jane Doe", "Mary"}, {"José Álvarez", "José"}, {"Иван Петров", "Иван"},
               {"  42nd Street", "42nd"}, {"---", ""},               {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(engine::getFormattedName(c.in), c.out) << c.in;
  EXPECT_EQ(engine::getFirstName(std::string("Zoë O'Neil")), "Zoë");
  // A missing name stays missing and does not turn into an empty one.
  EXPECT_EQ(engine::getFirstName(std::nullopt), std::nullopt);
}


// ---------------------------------------------------------------- friends, requests, posts

TEST_F(FacebookManager, AFriendListIsSortedByBytesStoredAndItsInstalledIdsUploaded) {
  sdk->token = "SOCIAL-TOKEN";
  transport->answer(kGraph + "/me/friends",
                    json({{"data",
                           {{{"id", "3"}, {"name", "anna"}, {"installed", true}},
                            {{"id", "1"}, {"name", "Zed"}, {"installed", true}},
                            {{"id", "2"}},
                            {{"id", "4"}, {"name", "Bob"}, {"installed", false}}}},
                          {"paging", {{"next", "https://elsewhere.test/page2"}}}}));
  transport->answer("https://game.maker.test/api/", json({{"friends", {"u-3", "u-1"}}}));
  FB::loadFacebookFriends();
  settle();
  auto sent = sentTo(kGraph + "/me/friends");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]->url, kGraph + "/me/friends?fields=installed,name,picture&sdk=ios&sdk_version=3&access_token=SOCIAL-TOKEN&format=json");
  EXPECT_FALSE(sent[0]->userAgent.empty());

  std::vector<std::string> names;
  for (const Value& f : engine::friendListJson["data"]) names.push_back(f["name"]);
  // Byte order puts capitals before small letters, so "Zed" comes before "anna". The friend
  // without a name is listed as "Private" and sorted under that name.
  EXPECT_EQ(names, (std::vector<std::string>{"Bob", "Private", "Zed", "anna"}));
  EXPECT_EQ(FB::activeFriendList.size(), 2u);
  EXPECT_NE(fileText("facebookfriends.dat").find("Private"), std::string::npos);
  auto upload = sentTo("https://game.maker.test/api/add_friends");
  ASSERT_EQ(upload.size(), 1u);
  // Only friends 1 and 3 have installed set to true; a missing flag counts the same as false. The
  // body is form-encoded, so the JSON list has to be encoded before it can be found there.
  EXPECT_NE(upload[0]->body.find(http::percentEncode("[\"1\",\"3\"]", true)), std::string::npos) << upload[0]->body;
  EXPECT_EQ(engine::globalAppUser->getFriends(), (Value{"u-3", "u-1"}));
  EXPECT_EQ(sentTo("https://elsewhere.test").size(), 0u);  // further pages are not fetched
  EXPECT_FALSE(log.contains("SOCIAL-TOKEN"));
}

// An empty result is still a result: it is uploaded, and the reply replaces the stored friends, so
// "old" is gone. Compare the failed fetch in the next test, which keeps them.
TEST_F(FacebookManager, NoInstalledFriendStillUploadsAnEmptyList) {
  transport->answer(kGraph + "/me/friends", json({{"data", {{{"id", "2"}, {"name", "Al"}}}}}));
  transport->answer("https://game.maker.test/api/", json({{"friends", Value::array()}}));
  engine::globalAppUser->setFriends(Value{"old"});
  FB::loadFacebookFriends();
  settle();
  auto upload = sentTo("https://game.maker.test/api/add_friends");
  ASSERT_EQ(upload.size(), 1u);
  EXPECT_NE(upload[0]->body.find(http::percentEncode("[]", true)), std::string::npos) << upload[0]->body;
  EXPECT_EQ(engine::globalAppUser->getFriends(), Value::array());
}

TEST_F(FacebookManager, AFailedFriendListOffersRetryAndCancelAndKeepsTheOldList) {
  engine::globalAppUser->setFriends(Value{"old"});
  // Three kinds of failure: an error status, a 200 whose data is not a list, and no reply at all.
  for (auto reply : {http::FakeTransport::reply(500, "{}"), http::FakeTransport::reply(200, "{\"data\": 3}"),
                     http::FakeTransport::noReply()}) {
    dialogs::reset();
    transport->answer(kGraph + "/me/friends", reply);
    FB::loadFacebookFriends();
    settle();
    ASSERT_NE(dialogs::top(), nullptr);
    EXPECT_EQ(dialogs::top()->message, "There was an error getting your friends from Facebook");
    // The failing answer still stands, so the retry fails too and brings up a second dialog, which
    // is then cancelled.
    dialogs::answer(2);  // Retry
    settle();
    ASSERT_NE(dialogs::top(), nullptr);
    dialogs::answer(1);  // Cancel
    settle();
    EXPECT_TRUE(FB::isLoadCanceled());
  }
  EXPECT_EQ(engine::globalAppUser->getFriends(), Value{"old"});
  EXPECT_EQ(sentTo("https://game.maker.test/api/add_friends").size(), 0u);
}

// A failed fetch leaves no cache, so the next call asks again. A successful one is kept, and
// further calls then send nothing and skip the callback, hence two outcomes and two requests for
// three calls.
TEST_F(FacebookManager, AppRequestsAreFetchedOnceAndTheCacheIsEditedInPlace) {
  transport->answer(kGraph + "/me/apprequests", http::FakeTransport::reply(500, ""));
  std::vector<bool> outcomes;
  auto cb = [&](bool ok) { outcomes.push_back(ok); };
  FB::retrieveAppRequests(cb, {});
  settle();
  EXPECT_EQ(outcomes, std::vector<bool>{false});
  EXPECT_EQ(FB::getReceivedAppRequests(), nullptr);

  transport->answer(kGraph + "/me/apprequests",
                    json({{"data", {{{"id", "r1"}, {"from", {{"id", "3"}, {"name", "Ann"}}}}}}, {"summary", 1}}));
  FB::retrieveAppRequests(cb, {});
  settle();
  EXPECT_EQ(outcomes, (std::vector<bool>{false, true}));
  // The pointer leads to the cache itself, so the row removed through it stays removed and the
  // summary beside it is untouched.
  ASSERT_NE(FB::getReceivedAppRequests(), nullptr);
  (*FB::getReceivedAppRequests())["data"].clear();  // the gifts scene removed the row
  FB::retrieveAppRequests(cb, {});  // cached: nothing, no callback
  settle();
  EXPECT_EQ(outcomes.size(), 2u);
  EXPECT_EQ(sentTo(kGraph + "/me/apprequests").size(), 2u);
  EXPECT_TRUE((*FB::getReceivedAppRequests())["data"].empty());
  EXPECT_EQ((*FB::getReceivedAppRequests())["summary"], 1);
}

// Accepting marks the row and records the id in the player's record even when the delete at Graph
// fails. The next fetch that lists the request again sees the recorded id, marks the row accepted
// and repeats the delete. This keeps a gift from being accepted twice.
TEST_F(FacebookManager, AnAcceptedRequestIsAcceptedOnceAcrossAFailedDeleteAndARestart) {
  sdk->token = "SOCIAL-TOKEN";
  Value requests = {{"data", {{{"id", "r/1"}, {"from", {{"id", "3"}, {"name", "Ann"}}}}, {{"id", "r2"}}}}};
  transport->answer(kGraph + "/me/apprequests", json(requests));
  transport->answer(kGraph + "/r%2F1?", http::FakeTransport::reply(500, "{\"error\":{}}"));
  FB::retrieveAppRequests([](bool) {}, {});
  settle();
  FB::acceptRequest("r/1");
  settle();
  auto deletes = sentTo(kGraph + "/r%2F1?");
  // The id contains a slash, which must be encoded as %2F to stay a single path segment. The
  // delete is sent as a GET with method=delete in its query.
  ASSERT_EQ(deletes.size(), 1u);
  EXPECT_EQ(deletes[0]->method, http::Method::Get);
  EXPECT_EQ(deletes[0]->url, kGraph + "/r%2F1?sdk=ios&sdk_version=3&access_token=SOCIAL-TOKEN&format=json&method=delete");
  EXPECT_TRUE(log.contains("error posting to cancel request"));
  EXPECT_EQ((*FB::getReceivedAppRequests())["data"][0]["accepted"], true);

  // A restart: the record comes back from "user.dat", the cache is gone.
  engine::globalAppUser = std::make_unique<engine::User>();
  engine::globalAppUser->user = platform::parseJson(fileText("user.dat"));
  FB::reset();
  // A reply without a list forgets nothing.
  transport->queue(json({{"summary", 0}}));
  FB::retrieveAppRequests([](bool) {}, {});
  settle();
  EXPECT_NE(fileText("user.dat").find("r/1"), std::string::npos);
  // Drops the cache once more, since the fetch below must reach the transport to see the list and
  // try the delete again.
  FB::reset();
  transport->answer(kGraph + "/r%2F1?", json(true));
  FB::retrieveAppRequests([](bool) {}, {});
  settle();
  const Value& data = (*FB::getReceivedAppRequests())["data"];
  // The second row has no sender and is not marked, which shows that the recorded id touches its
  // own row only.
  engine::AppRequest gift{data[0]}, other{data[1]};
  EXPECT_TRUE(gift.accepted());
  EXPECT_EQ(gift.id(), "r/1");
  EXPECT_EQ(gift.fromName(), "Ann");
  EXPECT_FALSE(other.accepted());
  EXPECT_EQ(other.fromId(), "");
  // One delete from the first accept and one from this last fetch; the reply without a list caused
  // none.
  EXPECT_EQ(sentTo(kGraph + "/r%2F1?").size(), 2u);
  // Deleted now: the id is forgotten, and the record on disk says so.
  EXPECT_EQ(fileText("user.dat").find("r/1"), std::string::npos);
}

TEST_F(FacebookManager, DialogsAndListenersGoThroughTheBridge) {
  int completed = 0, notCompleted = 0;
  FB::setDialogCallbacks([&] { ++completed; }, [&] { ++notCompleted; });
  FB::postRequest("Have a gift", std::string("100003"));
  FB::postRequest("Join me");
  // Counts back from the end of the call list because last gives only the newest dialog. Without a
  // recipient the bridge gets null as its second argument.
  EXPECT_EQ(sdk->calls()[sdk->calls().size() - 2].args, (Value{"Have a gift", "100003"}));
  EXPECT_EQ(sdk->last("showRequestDialog")->args, (Value{"Join me", nullptr}));
  sdk->report(services::SocialEvent::DialogDidComplete);
  sdk->report(services::SocialEvent::DialogDidNotComplete);
  EXPECT_EQ(completed, 0);  // never inside the call
  settle();
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(notCompleted, 1);
}

TEST_F(FacebookManager, PostsGoToThePlayersSocialIdWithTheTokenOnlyWhileTheSessionIsValid) {
  sdk->valid = true;
  sdk->token = "SECRET-ACCESS-TOKEN";
  FB::postAchievement("https://og.example/achievement?id=1&x=2");
  // Scores go to the player's id once the profile has one. The open graph post further down still
  // goes to "/me", even with the id set.
  engine::globalAppUser->getProfile()["facebook_id"] = "10042";
  FB::postScoreToOpenGraph(250.0);
  FB::postToOpenGraph();
  sdk->valid = false;
  FB::postAchievement("https://og.example/achievement/2");
  settle();

  // Four posts were tried, but the last one came after the session turned invalid, so it must not
  // reach the transport.
  ASSERT_EQ(sentTo(kGraph).size(), 3u);
  const http::Request* achievement = sentTo(kGraph + "/me/achievements")[0];
  EXPECT_EQ(achievement->method, http::Method::Post);
  EXPECT_EQ(achievement->body, "access_token=SECRET-ACCESS-TOKEN&achievement=https%3A%2F%2Fog.example%2Fachievement%3Fid%3D1%26x%3D2");
  EXPECT_EQ(sentTo(kGraph + "/10042/scores")[0]->body, "access_token=SECRET-ACCESS-TOKEN&score=250");
  EXPECT_EQ(sentTo(kGraph + "/me/tinselpark:play?")[0]->url,
            kGraph + "/me/tinselpark:play?sdk=ios&sdk_version=3&access_token=SECRET-ACCESS-TOKEN&format=json&game=" +
                http::percentEncode(engine::FACEBOOK_OPEN_GRAPH_ROOT_URL, true));
  EXPECT_TRUE(log.contains("error posting achievement"));  // no reply from the fake
  EXPECT_TRUE(log.contains("error posting score to open graph"));
  EXPECT_TRUE(log.contains("error posting to open graph"));
  EXPECT_FALSE(log.contains("SECRET-ACCESS-TOKEN"));
}

// Progress adds up: 4 is short of the required 10, and 6 more reaches it exactly, which returns
// true and posts the URL. Progress after completion returns false and posts nothing more.
TEST_F(FacebookManager, AchievementsPostTheirUrlWhenCompletedAndScoresFollowReportScore) {
  sdk->valid = true;
  engine::requireModule(engine::kAchievementManagerModule);
  engine::AchievementManager::init(Value::array(
      {{{"id", "cards"}, {"requirement", 10}, {"facebook_url", "https://graph.example/achievement/cards"}},
       {{"id", "quiet"}, {"requirement", 1}}}));
  EXPECT_FALSE(engine::AchievementManager::addAchievementProgress("cards", 4));
  EXPECT_TRUE(sentTo(kGraph).empty());
  EXPECT_TRUE(engine::AchievementManager::addAchievementProgress("cards", 6));
  EXPECT_TRUE(engine::AchievementManager::addAchievementProgress("quiet", 1));  // no url: nothing posted
  EXPECT_FALSE(engine::AchievementManager::addAchievementProgress("cards", 1));  // already complete
  ASSERT_EQ(sentTo(kGraph).size(), 1u);
  EXPECT_NE(sentTo(kGraph)[0]->body.find("achievement=https%3A%2F%2Fgraph.example%2Fachievement%2Fcards"), std::string::npos);

  engine::AchievementManager::reportScore(77);
  // This player has no facebook_id in the profile, so the score goes to "/me" instead of an id.
  ASSERT_EQ(sentTo(kGraph + "/me/scores").size(), 1u);
  EXPECT_TRUE(log.contains("report score to open graph"));
}

// No list yet and an empty list are different answers: nullopt against an empty text. Ids may
// arrive as numbers or as text, so 5 and "u7" are joined to "5,u7".
TEST_F(FacebookManager, TheFriendManagersListsAndCsv) {
  EXPECT_EQ(engine::FriendManager::getFriendCsv(), std::nullopt);
  engine::FriendManager::setFriends(Value::array());
  EXPECT_EQ(engine::FriendManager::getFriendCsv(), "");
  transport->answer("https://game.maker.test/api/get_friends", json({{"friends", {{{"id", 5}}, {{"id", "u7"}}}}}));
  engine::FriendManager::fetchFriends();
  settle();
  EXPECT_EQ(engine::FriendManager::getFriendCsv(), "5,u7");
  EXPECT_NE(sentTo("https://game.maker.test/api/get_friends")[0]->url.find("user_id"), std::string::npos);
}

// The log-in wait scene over the same bridge, transport and scenes.
class LoadingPlayerScene : public FacebookManager {
 public:
  void SetUp() override {
    FacebookManager::SetUp();
    for (const char* path : {"test/lobby", "test/welcome"})
      platform::SceneRegistry::add(path, [this, path] {
        // Counts each time the scene is built, so a test can tell one visit to the lobby from two,
        // which the current path alone would not show.
        ++shown[path];
        return std::make_unique<platform::Scene>();
      });
    sdk->token = "SOCIAL-TOKEN";
    sdk->valid = true;  // logged in on the welcome scene before
  }
  void showWait() {
    engine::sceneManager->show(engine::LOADING_PLAYER_SCENE);
    platform::loop().runFrame(16);
  }
  std::string current() const { return engine::sceneManager->currentPath(); }
  // Reading a path that was not built through the index operator gives 0, so tests can check for
  // absence directly.
  std::map<std::string, int> shown;
};

TEST_F(LoadingPlayerScene, AStoredLinkShowsTheLobbyOnce) {
  answerProfile();
  answerLink(sameUser());
  showWait();
  ASSERT_EQ(current(), engine::LOADING_PLAYER_SCENE);
  bool waiting = false;
  // The kind is checked before the cast because the group also holds objects that may not be text.
  for (auto& c : engine::sceneManager->currentGroup()->children())
    if (c->kind() == platform::ObjectKind::Text && static_cast<platform::Text&>(*c).text() == "Logging in...") waiting = true;
  EXPECT_TRUE(waiting);
  EXPECT_EQ(sentTo(kGraph + "/me?").size(), 1u);
  settle();
  // Twenty more frames of 16 add 320 to the time settle has run, which gives a repeated scene
  // change the chance to show up in the count.
  for (int i = 0; i < 20; ++i) platform::loop().runFrame(16);
  EXPECT_TRUE(engine::playerLoginComplete);
  EXPECT_EQ(current(), "test/lobby");
  EXPECT_EQ(shown["test/lobby"], 1);
}

// Both the link and the wait scene have a reason to show the lobby here, and only one of them may
// do it.
TEST_F(LoadingPlayerScene, ALinkThatShowsTheLobbyItselfIsNotFollowedByASecond) {
  FB::login(true);  // returnToLobby: the link shows the lobby on its own
  answerProfile();
  answerLink(sameUser());
  showWait();
  for (int i = 0; i < 30; ++i) platform::loop().runFrame(16);
  EXPECT_EQ(current(), "test/lobby");
  EXPECT_EQ(shown["test/lobby"], 1);
}

// A cancel flag that is already set when the scene appears counts as an outcome: the scene ends
// the social session and goes back to the welcome scene instead of the lobby.
TEST_F(LoadingPlayerScene, ACancelLeftFromBeforeEndsTheSessionAndShowsTheWelcomeScene) {
  engine::playerLoadCanceled = true;
  showWait();
  platform::loop().advance(100);
  platform::loop().runFrame(16);
  EXPECT_EQ(current(), "test/welcome");
  EXPECT_EQ(sdk->token, "");
  EXPECT_EQ(shown["test/lobby"], 0);
}

TEST_F(LoadingPlayerScene, ACompletedLinkWinsOverACancelAndNoFlagKeepsWaiting) {
  transport->hold(true);  // the profile fetch stays under way
  showWait();
  // A hundred frames of 100 add up to 10000 with neither flag set, and the scene has to keep
  // waiting without giving up by itself.
  for (int i = 0; i < 100; ++i) platform::loop().runFrame(100);
  EXPECT_EQ(current(), engine::LOADING_PLAYER_SCENE);
  // The spinner's cover still takes every touch.
  EXPECT_TRUE(platform::Display::instance().hitTest(10, 10).alive());
  engine::playerLoadCanceled = true;
  // Both flags are set before the scene looks at them again, so the result shows which one is
  // tested first: completion leads to the lobby despite the cancel.
  engine::playerLoginComplete = true;
  platform::loop().advance(100);
  platform::loop().runFrame(16);
  EXPECT_EQ(current(), "test/lobby");
  EXPECT_EQ(shown["test/welcome"], 0);
  transport->releaseAll();
}

}  // namespace
