/*
 * Checks which local notifications end up scheduled from config, and how push registration and
 * incoming messages reach the token API, analytics and the lobby flag. The fixture puts recording
 * fakes in place of the global services. Tests then call the engine's callbacks directly, or go
 * through init, and read the outcome from the fakes, the log and the platform's notification
 * state.
 */
#include "game-engine/notification-manager.h"

#include "fresh-start.h"
#include "game-engine/api-manager.h"
#include "game-engine/application-globals.h"
#include "game-engine/config-keys.h"
#include "game-engine/config-manager.h"
#include "game-engine/track.h"
#include "services/analytics.h"

namespace notifs = platform::notifications;
using platform::Value;

namespace {
// Keeps every token in call order instead of sending it, so that an empty token can be told from
// no call at all.
class TokenApi : public engine::ApiManager {
 public:
  void setToken(const std::string& token) override { tokens.push_back(token); }
  std::vector<std::string> tokens;
};
}  // namespace

class NotificationManager : public enginetest::FreshStart {
 protected:
  void SetUp() override {
    FreshStart::SetUp();
    engine::requireModule(engine::kNotificationManagerModule);
    analytics = services::set<services::Analytics>(std::make_unique<services::FakeAnalytics>());
    auto api = std::make_unique<TokenApi>();
    // Taken before the move. The vector sits inside the heap object, which keeps its address when
    // engine::apiManager takes it over, so the pointer holds until TearDown.
    tokens = &api->tokens;
    engine::apiManager = std::move(api);
    engine::track = std::make_unique<engine::Track>();
    engine::lobbyRefreshNeeded = false;
  }
  void TearDown() override {
    // Destroys the TokenApi, so `tokens` must not be read after this.
    engine::apiManager.reset();
    engine::track.reset();
    FreshStart::TearDown();
  }
  services::FakeAnalytics* analytics = nullptr;
  std::vector<std::string>* tokens = nullptr;
};

TEST_F(NotificationManager, RescheduleCancelsThenSchedulesInListOrder) {
  // This leftover entry shows that cancelling happens even when there is nothing new to schedule.
  notifs::scheduleLocal(50, "stale");
  engine::NotificationManager::scheduleLocalNotifs();  // no list configured
  EXPECT_TRUE(notifs::scheduledLocal().empty());

  engine::ConfigManager::setValue(LOCAL_NOTIFICATIONS_CONFIG,
                                  Value::array({{{"seconds", 3600}, {"message", "Come back!"}},
                                                {{"seconds", 86400}, {"message", "Free coins"}}}));
  engine::NotificationManager::scheduleLocalNotifs();
  engine::NotificationManager::scheduleLocalNotifs();  // again: still two
  auto s = notifs::scheduledLocal();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].text, "Come back!");
  EXPECT_EQ(s[1].text, "Free coins");
  // Compares the gap, 86400 - 3600 = 82800 seconds, and not the due times themselves, so the
  // current time does not matter.
  EXPECT_NEAR(s[1].dueEpochSeconds - s[0].dueEpochSeconds, 86400 - 3600, 1);
}

TEST_F(NotificationManager, RegistrationOutcomesAndMessages) {
  engine::onRemoteRegistrationComplete(notifs::RegistrationCode::Registered, "PUSHTOKEN-SENTINEL-123");
  engine::onRemoteRegistrationComplete(notifs::RegistrationCode::Unregistered, "");
  engine::onRemoteRegistrationComplete(notifs::RegistrationCode::Failed, "");
  // Three outcomes give two entries: the failure passes no token on, while unregistering passes an
  // empty one.
  EXPECT_EQ(*tokens, (std::vector<std::string>{"PUSHTOKEN-SENTINEL-123", ""}));
  std::vector<std::string> events;
  for (auto& c : analytics->calls()) events.push_back(c.args[0]);
  EXPECT_EQ(events, (std::vector<std::string>{engine::REMOTE_NOTIFICATION_REGISTRATION_SUCCESS_EVENT,
                                              engine::REMOTE_NOTIFICATION_UNREGISTER_EVENT,
                                              engine::REMOTE_NOTIFICATION_REGISTRATION_FAILURE_EVENT}));
  // The token contains this marker, so a log line that printed the whole token would be found
  // here.
  EXPECT_EQ(log.text().find("SENTINEL"), std::string::npos);

  engine::onRemoteMessageReceived(Value{{"alert", "hi"}});
  EXPECT_TRUE(engine::lobbyRefreshNeeded);
  EXPECT_EQ(analytics->calls().back().args[0], engine::REMOTE_NOTIFICATION_RECEIVED_EVENT);
}

TEST_F(NotificationManager, InitRegistersPerSystem) {
  engine::ANDROID_REMOTE_NOTIF_ACCOUNT = "123456";
  engine::NotificationManager::init();
  EXPECT_TRUE(log.contains("NotificationManager:init - register for android notifs"));
  platform::loop().advance(50);  // the stand-in answers on a later frame
  EXPECT_EQ(tokens->size(), 1u);

  platform::settings::set("system", "iOS");
  // Reloaded after the setting changes, so that the second init takes the iOS path.
  platform::device::reload();
  // Starts above zero, so that the reset by init can be seen.
  notifs::setBadge(5);
  engine::NotificationManager::init();
  EXPECT_EQ(notifs::badge(), 0);
  EXPECT_TRUE(log.contains("NotificationManager:init - register for ios notifs"));
  // A global that this fixture's own TearDown leaves alone. The checks above are EXPECTs, which do
  // not end the test, so a failed one still reaches this line.
  engine::ANDROID_REMOTE_NOTIF_ACCOUNT.clear();
}
