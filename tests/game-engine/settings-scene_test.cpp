/*
 * Opens the settings scene in a simulated app and checks what touches do to the screen, the player
 * record, the stored files and the requests sent. The fixture prepares a player and fake services,
 * then reads the screen by walking the display tree of the current scene. Touches are given as
 * coordinates, and frames are run afterwards so that scene changes and dialog answers take effect
 * before they are checked. The later tests call the older account-edit functions and the ratings
 * prompt directly instead of tapping the scene. Much of the state is global, so several tests put
 * back what they changed before they end.
 */
#include "game-engine/settings-scene.h"

#include "app-config.h"
#include "game-engine/api-manager.h"
#include "game-engine/application-globals.h"
#include "game-engine/application.h"
#include "game-engine/facebook-manager.h"
#include "game-engine/friend-manager.h"
#include "game-engine/player-saves.h"
#include "game-engine/ratings-prompt.h"
#include "game-engine/config-manager.h"
#include "game-engine/config-keys.h"
#include "game-engine/request-manager.h"
#include "game-engine/track.h"
#include "game-engine/user-defaults.h"
#include "game-engine/user.h"
#include "platform/scene/scene-manager.h"
#include "platform/system/dialogs.h"
#include "platform/system/http.h"
#include "platform/system/keyboard.h"
#include "services/analytics.h"
#include "services/social-network.h"
#include "social-world.h"
#include "ui/widget-fixture.h"

using platform::Value;
namespace dialogs = platform::dialogs;
namespace http = platform::http;

namespace {

class SettingsScene : public enginetest::WidgetTest {
 protected:
  // The order matters: the base fixture comes first, then the modules and the world, and the lines
  // after that write to the global player, which must exist by then.
  void SetUp() override {
    WidgetTest::SetUp();
    for (const engine::Module* m : {&kAppConfigModule, &engine::kSettingsSceneModule, &engine::kConfigManagerModule})
      engine::requireModule(*m);
    world.setUp();
    // Volume changes are recorded instead of applied, so a test can compare the whole sequence of
    // calls.
    engine::User::setMasterVolume = [this](double v) { volumes.push_back(v); };
    // These values are read back later: the code in the support label, music_on to show that the
    // sound switch leaves it alone, and the 250 in the saved record. sound_on is left unset on
    // purpose, because a missing value has to count as on.
    engine::globalAppUser->getProfile()["friend_code"] = "QX7-42";
    engine::globalAppUser->getGameData()["music_on"] = true;
    engine::globalAppUser->addPremiumCurrency(250);
    sdk = world.sdk;
    analytics = world.analytics;
    transport = world.transport;
  }
  void open() {
    engine::sceneManager->show("game-engine/settings-scene");
    settle();
  }
  // Runs four frames of 16, 64 in all, so that work put off to later frames is done before the
  // next check.
  void settle() {
    for (int i = 0; i < 4; ++i) loop().runFrame(16);
  }
  // Depth-first walk that appends text in child order. The two casts are separate tests, so an
  // object that was both text and group would give its own text and then its children's.
  static void collect(const platform::DisplayObject& o, std::vector<std::string>& out) {
    if (auto* t = dynamic_cast<const platform::Text*>(&o)) out.push_back(t->text());
    if (auto* g = dynamic_cast<const platform::Group*>(&o))
      for (const auto& c : g->children()) collect(*c, out);
  }
  // The scene's group is held weakly. With no current scene the list is empty, so showsText() is
  // false for any string, and an EXPECT_FALSE on it means little without a positive check beside
  // it.
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    if (auto g = engine::sceneManager->currentGroup().lock()) collect(*g, out);
    return out;
  }
  // Matches the whole string, so "2.5" would not find "Version: 2.5".
  bool showsText(const std::string& t) const {
    auto all = texts();
    return std::find(all.begin(), all.end(), t) != all.end();
  }
  bool checkMarkShown() const { return countImages(engine::SETTINGS_CHECK_IMAGE) > 0; }
  // Counts by image path alone and ignores visibility: an image that is hidden but still in the
  // tree is counted.
  int countImages(const std::string& path) const {
    int n = 0;
    // A std::function rather than auto, because the lambda has to call itself by name for nested
    // groups.
    std::function<void(const platform::DisplayObject&)> walk = [&](const platform::DisplayObject& o) {
      if (auto* i = dynamic_cast<const platform::Image*>(&o); i && i->path() == path) ++n;
      if (auto* g = dynamic_cast<const platform::Group*>(&o))
        for (const auto& c : g->children()) walk(*c);
    };
    if (auto g = engine::sceneManager->currentGroup().lock()) walk(*g);
    return n;
  }
  // Centre of the view; buttons are addressed as offsets from it, so moving one in the scene means
  // changing the taps here.
  static double cx() { return engine::viewWidth / 2; }
  static double cy() { return engine::viewHeight / 2; }

  enginetest::SocialWorld world;
  // Shortcuts to the fakes in world, filled in by SetUp() and null until then.
  services::FakeSocialNetwork* sdk = nullptr;
  services::FakeAnalytics* analytics = nullptr;
  http::FakeTransport* transport = nullptr;
  std::vector<double> volumes;
};

TEST_F(SettingsScene, ShowsTheSocialButtonForTheSessionTheVersionAndTheSupportCode) {
  // The version is set and the device data reloaded before the scene opens, so that its label is
  // built from 2.5.
  platform::settings::set("app_version", "2.5");
  platform::device::reload();
  open();
  EXPECT_TRUE(showsText("Login"));
  EXPECT_TRUE(showsText("Rate App"));
  EXPECT_TRUE(showsText("Sound On/Off"));
  EXPECT_TRUE(showsText("Version: 2.5"));
  EXPECT_TRUE(showsText("Support Code: QX7-42"));
  // The reset button needs APP_DEBUG_ENABLED, which the debug reset test turns on.
  EXPECT_FALSE(showsText("Reset"));
  EXPECT_EQ(analytics->last("logEvent")->args[0], "SETTINGS_OPEN");

  tap(cx(), cy());  // Login: the bridge's own log-in
  EXPECT_EQ(sdk->count("login"), 1);
  EXPECT_FALSE(engine::FacebookManager::returnToLobby.has_value());

  // The scene is opened again because the label is checked on a newly built screen, now with a
  // valid session.
  sdk->valid = true;
  open();
  EXPECT_TRUE(showsText("Logout"));
}

TEST_F(SettingsScene, AStillSettingsScreenDrawsNoFrameUntilATouchChangesIt) {
  open();
  loop().advance(2000);  // its fade-in
  // The count is taken once the fade is over. It must be the same after a further 10000, which
  // shows that an idle screen asks for no drawing.
  const auto drawn = loop().framesToDraw();
  loop().advance(10000);
  EXPECT_EQ(loop().framesToDraw(), drawn);
  tap(cx() - 60, cy() + 175);  // the sound switch
  loop().runFrame(16);
  EXPECT_TRUE(loop().drawThisFrame());
}

TEST_F(SettingsScene, TheSoundSwitchFlipsSoundAndLeavesMusicAlone) {
  open();
  EXPECT_TRUE(checkMarkShown());  // a record without sound_on counts as on
  tap(cx() - 60, cy() + 175);
  EXPECT_FALSE(checkMarkShown());
  EXPECT_EQ(engine::globalAppUser->getGameData()["sound_on"], false);
  tap(cx() - 60, cy() + 175);
  EXPECT_TRUE(checkMarkShown());
  tap(cx() - 60, cy() + 175);
  // Three taps starting from on give off, on, off, hence 0, 1, 0. The exact match also shows that
  // opening the scene set no volume.
  EXPECT_EQ(volumes, (std::vector<double>{0, 1, 0}));
  EXPECT_EQ(engine::globalAppUser->getGameData()["music_on"], true);

  // Leaving stores the last value and posts the game data.
  tap(60, 36);
  tap(60, 36);  // a second touch starts no second change
  settle();
  EXPECT_EQ(engine::sceneManager->currentPath(), "test/lobby");
  EXPECT_EQ(platform::parseJson(fileText("user.dat"))["game_data"]["sound_on"], false);
  int posts = 0;
  // The comparison adds 1 for a URL containing game_data and 0 otherwise, so other requests do not
  // disturb the count.
  for (const auto& s : transport->sent()) posts += s.request.url.find("game_data") != std::string::npos;
  EXPECT_EQ(posts, 1);
}

TEST_F(SettingsScene, LogOutEndsOnlyTheSocialSessionAndKeepsThePlayer) {
  sdk->valid = true;
  // The token is placed both in the network fake and in the stored defaults, since logging out has
  // to clear both.
  sdk->token = "SOCIAL";
  engine::UserDefaults::setValue(engine::UserDefaults::FACEBOOK_TOKEN_KEY, "SOCIAL");
  engine::UserDefaults::setValue("FACEBOOK_EXPIRATION_DATE", 1900000000);
  engine::UserDefaults::sync();
  engine::PlayerSaves::saveUserToDisk(engine::globalAppUser.get());
  open();
  tap(cx(), cy());
  ASSERT_NE(dialogs::top(), nullptr);
  EXPECT_EQ(dialogs::top()->title, "Logout Confirmation");
  EXPECT_FALSE(dialogs::top()->cancelable);
  // Answers count from 1 in button order. Refusing must leave both tokens and the scene as they
  // were.
  dialogs::answer(1);  // No Way
  settle();
  EXPECT_EQ(vault(engine::UserDefaults::FACEBOOK_TOKEN_KEY), "SOCIAL");
  EXPECT_EQ(sdk->token, "SOCIAL");
  EXPECT_EQ(engine::sceneManager->currentPath(), "game-engine/settings-scene");

  tap(cx(), cy());
  dialogs::answer(2);  // Yes
  loop().runFrame(16);
  // Both files are there again at once, before the scene has ended.
  Value record = platform::parseJson(fileText("user.dat"));
  EXPECT_EQ(record["user_id"], "7");
  EXPECT_EQ(record["game_data"]["premium_currency"], 250);
  std::string defaults = fileText("defaults.dat");
  // A plain search of the file text: the social token's name must be gone while the expiry date
  // stays, so the defaults were not simply wiped.
  EXPECT_EQ(defaults.find("FACEBOOK_LOGIN_TOKEN"), std::string::npos);
  EXPECT_NE(defaults.find("FACEBOOK_EXPIRATION_DATE"), std::string::npos);
  EXPECT_FALSE(vault(engine::UserDefaults::FACEBOOK_TOKEN_KEY).has_value());
  EXPECT_EQ(vault(engine::UserDefaults::SESSION_TOKEN_KEY), "MY-SESSION");
  EXPECT_EQ(sdk->token, "");
  settle();
  EXPECT_EQ(engine::sceneManager->currentPath(), "test/lobby");
  // Checked again after the scene change, in case leaving the scene wrote the record once more.
  EXPECT_EQ(platform::parseJson(fileText("user.dat"))["user_id"], "7");
}

TEST_F(SettingsScene, TheDebugResetMakesAFreshPlayerAndShowsTheLoadingScene) {
  // A global flag, set before open() so that the button is built, and cleared again below for the
  // tests that follow.
  APP_DEBUG_ENABLED = true;
  // The old player's social run, and state that is not the player's.
  engine::FacebookManager::appRequests = Value{{"data", Value::array()}};
  engine::FacebookManager::returnToLobby = true;
  engine::FacebookManager::installedFriends = Value::array();
  engine::FriendManager::setFriends(Value::array());
  engine::FriendManager::setBuddyList(Value{{"b", 1}});
  engine::playerLoginComplete = true;
  engine::playerLoadCanceled = true;
  engine::ConfigManager::setValue(RATINGS_PROMPT_XP_CONFIG, 500);
  // Kept as a bare address, compared at the end to show that the application object was not
  // replaced.
  const engine::Application* app = engine::application.get();
  engine::PlayerSaves::saveUserToDisk(engine::globalAppUser.get());
  engine::UserDefaults::sync();
  open();
  ASSERT_TRUE(showsText("Reset"));
  tap(cx() + 260, cy());
  settle();
  APP_DEBUG_ENABLED = false;
  EXPECT_EQ(engine::sceneManager->currentPath(), "test/loading");
  EXPECT_FALSE(engine::globalAppUser->getUserId().has_value());
  EXPECT_FALSE(vault(engine::UserDefaults::SESSION_TOKEN_KEY).has_value());
  EXPECT_FALSE(platform::parseJson(fileText("user.dat")).contains("user_id"));

  // The player's modules loaded afresh, the rest of the run untouched.
  const auto& order = engine::moduleLoadOrder();
  // An assertion that stops the test, because size() - 2 is unsigned and would wrap round on a
  // shorter list.
  ASSERT_GE(order.size(), 2u);
  EXPECT_EQ(order[order.size() - 2], "game-engine/facebook-manager");
  EXPECT_EQ(order.back(), "game-engine/friend-manager");
  EXPECT_EQ(engine::FacebookManager::getReceivedAppRequests(), nullptr);
  EXPECT_FALSE(engine::FacebookManager::returnToLobby.has_value());
  EXPECT_FALSE(engine::FacebookManager::installedFriends.has_value());
  EXPECT_FALSE(engine::FriendManager::getFriends().has_value());
  EXPECT_TRUE(engine::FriendManager::getBuddyList().is_null());
  EXPECT_FALSE(engine::playerLoginComplete);
  EXPECT_FALSE(engine::playerLoadCanceled);
  EXPECT_EQ(engine::application.get(), app);
  EXPECT_TRUE(engine::isModuleLoaded("game-engine/settings-scene"));
  EXPECT_EQ(engine::ConfigManager::getValue(RATINGS_PROMPT_XP_CONFIG), 500);
}

TEST_F(SettingsScene, TheOlderAccountEditChecksItsFieldsBeforeSending) {
  // The cases fix the order of the checks. "abc" with differing passwords reports the mismatch, so
  // passwords are compared before the length; "abc" with equal ones fails on length, and the four
  // letters of "abcd" pass.
  struct Case {
    const char* user;
    const char* pass;
    const char* retype;
    const char* message;  // nullptr: sent
  } cases[] = {{"abc", "pw", "pw", "username must be longer than 3 characters"},
               {"abc", "pw", "px", "Passwords do not match"},
               {"abcd", "pw", "px", "Passwords do not match"},
               {"abcd", "pw", "pw", nullptr}};
  open();
  for (const auto& c : cases) {
    // Dialogs and requests are cleared on each pass, so the checks see nothing left from the case
    // before.
    dialogs::reset();
    transport->clear();
    auto field = [&](const char* t) {
      platform::display::TextOptions o;
      o.text = t;
      o.group = scene;
      return platform::display::newText(o);
    };
    engine::accountEditFields = {field(c.user), field(c.pass), field(c.retype)};
    engine::updateButtonTouch();
    if (c.message) {
      ASSERT_NE(dialogs::top(), nullptr) << c.user;
      EXPECT_EQ(dialogs::top()->title, "Account Error");
      EXPECT_EQ(dialogs::top()->message, c.message);
      EXPECT_TRUE(transport->sent().empty());
    } else {
      EXPECT_EQ(transport->sent().size(), 2u);  // the password, then the name
    }
  }
  // The fields are a global struct, emptied so that these text objects are not left in it.
  engine::accountEditFields = {};
}

TEST_F(SettingsScene, TheOlderAccountFieldsTakeTheKeyboardInTurn) {
  platform::keyboard::reset();
  auto field = [&](const char* t) {
    platform::display::TextOptions o;
    o.text = t;
    o.group = scene;
    return platform::display::newText(o);
  };
  engine::accountEditFields = {field("old name"), field("x"), field("y")};
  engine::usernameInputTouch();
  EXPECT_TRUE(platform::keyboard::visible());
  // Touching the field drops "old name", so typing starts from empty text.
  EXPECT_EQ(engine::accountEditFields.usernameText->text(), "");
  platform::keyboard::type("anna");
  EXPECT_EQ(engine::accountEditFields.usernameText->text(), "anna");
  EXPECT_FALSE(engine::editedPassword);
  platform::keyboard::pressReturn();  // on to the password
  EXPECT_TRUE(engine::editedPassword);
  platform::keyboard::type("pw");
  platform::keyboard::pressReturn();  // on to the retyped one
  platform::keyboard::type("pw");
  platform::keyboard::pressReturn();  // the last: the keyboard goes
  EXPECT_FALSE(platform::keyboard::visible());
  // The result is "pw" and not "xpw": moving on to a field clears its old text too.
  EXPECT_EQ(engine::accountEditFields.passwordText->text(), "pw");
  EXPECT_EQ(engine::accountEditFields.retypePasswordText->text(), "pw");
  engine::accountEditFields = {};
  platform::keyboard::reset();
}

// ---------------------------------------------------------------- the ratings prompt

class RatingsPrompt : public SettingsScene {};

// The limit in force without a setting is 300 and must be exceeded: 300 is not due, 301 is.
// Raising the setting to 500 makes the same 301 not due again.
TEST_F(RatingsPrompt, IsDueAboveTheThresholdUntilAnswered) {
  engine::globalAppUser->getGameData()["xp"] = 300;
  EXPECT_FALSE(engine::RatingsPrompt::isDue());
  engine::globalAppUser->getGameData()["xp"] = 301;
  EXPECT_TRUE(engine::RatingsPrompt::isDue());
  engine::ConfigManager::setValue(RATINGS_PROMPT_XP_CONFIG, 500);
  EXPECT_FALSE(engine::RatingsPrompt::isDue());
}

TEST_F(RatingsPrompt, ItsThreeOutcomes) {
  engine::track = std::make_unique<engine::Track>();
  engine::ConfigManager::setValue(GOOGLE_RATINGS_URL_CONFIG, "https://store.example/rate");
  // Well above the limit, so isDue() at the end of each case depends on the stored answer alone.
  engine::globalAppUser->getGameData()["xp"] = 1000;
  struct Case {
    int answer;  // 0: cancelled
    Value stored;
    bool storeOpened;
  } cases[] = {{0, Value(), false}, {1, -1, false}, {2, 1, true}};
  for (const auto& c : cases) {
    // Removes the previous case's answer, so each case starts with a player who has not been
    // asked.
    engine::globalAppUser->getGameData().erase("seen_ratings_prompt");
    platform::links::reset();
    platform::links::setRecording(true);
    dialogs::reset();
    engine::RatingsPrompt().display();
    ASSERT_NE(dialogs::top(), nullptr);
    EXPECT_EQ(dialogs::top()->title, "Love this game?");
    EXPECT_EQ(dialogs::top()->message, "Rate us now so we can keep making great free games");
    // Labels are indexed from 0 but answers from 1: buttons[0] is answer 1 and stores -1,
    // buttons[1] is answer 2, stores 1 and opens the store.
    EXPECT_EQ(dialogs::top()->buttons[0].label, "No Thanks");
    EXPECT_EQ(dialogs::top()->buttons[1].label, "OK");
    // Cancelling has no button to answer, so the dismissal handler is called directly with 0.
    if (c.answer == 0)
      engine::RatingsPrompt::onRatingsDialogDismissed(0);
    else
      dialogs::answer(c.answer);
    settle();
    EXPECT_EQ(engine::globalAppUser->seenRatingsPrompt(), c.stored) << c.answer;
    EXPECT_EQ(!platform::links::opened().empty(), c.storeOpened) << c.answer;
    // Refusing and accepting both end the prompting, while a cancelled dialog stores nothing and
    // leaves it due.
    EXPECT_EQ(engine::RatingsPrompt::isDue(), c.stored.is_null());
  }
  engine::track.reset();
}

}  // namespace
