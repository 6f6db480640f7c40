/*
 * Checks the tracking facade by following events, first-time steps, sessions and purchases to fake
 * receivers, or to the log when a service is missing. First-time steps rest on two kinds of state:
 * a record that lasts for one run and stops repeats, and a counter in the user defaults that
 * outlives a restart. Purchases go to the global API manager instead, so they get through without
 * analytics.
 */
#include "game-engine/track.h"

#include "fresh-start.h"
#include "game-engine/api-manager.h"
#include "game-engine/application-globals.h"
#include "game-engine/user-defaults.h"
#include "services/analytics.h"

using engine::UserDefaults;
using platform::Value;

namespace {
// Stands in for the API manager and keeps each purchase as an array of id, the two amounts and the
// currency, so nothing is sent.
class PurchaseApi : public engine::ApiManager {
 public:
  void createPurchase(const Value& id, const Value& q, const Value& p, const Value& c) override {
    purchases.push_back(Value::array({id, q, p, c}));
  }
  std::vector<Value> purchases;
};
}  // namespace

class Track : public enginetest::FreshStart {
 protected:
  void SetUp() override {
    FreshStart::SetUp();
    engine::requireModule(engine::kTrackModule);
    analytics = services::set<services::Analytics>(std::make_unique<services::FakeAnalytics>());
    auto api = std::make_unique<PurchaseApi>();
    // Points into the object that is moved into the global below, so it is valid only until
    // tear-down resets apiManager.
    purchases = &api->purchases;
    engine::apiManager = std::move(api);
    engine::track = std::make_unique<engine::Track>();
  }
  void TearDown() override {
    engine::apiManager.reset();
    engine::track.reset();
    FreshStart::TearDown();
  }
  // A new run: a new facade over the stored user defaults.
  void restart() {
    engine::track = std::make_unique<engine::Track>();
    engine::resetModules();
    engine::requireModule(engine::kTrackModule);
    engine::track = std::make_unique<engine::Track>();
    // Reads the stored values back after the modules were reset; the step counter then goes on
    // from 2 to 3 instead of starting over.
    UserDefaults::restore();
  }
  services::FakeAnalytics* analytics = nullptr;
  std::vector<Value>* purchases = nullptr;
};

TEST_F(Track, EventsWithAndWithoutAParameter) {
  engine::track->logEvent(engine::FIRST_LOAD_START);
  // Zero and false are real parameters and must be sent; only the null further down counts as
  // missing.
  engine::track->logEventWithParam(engine::QUINTARELS_CHANGE_BET, 0);
  engine::track->logEventWithParam(engine::QUINTARELS_CHANGE_BET, false);
  ASSERT_EQ(analytics->count("logEvent"), 3);
  EXPECT_EQ(analytics->calls()[1].args, Value::array({"QUINTARELS_CHANGE_BET", {{"param", 0}}}));
  EXPECT_EQ(analytics->calls()[2].args[1], (Value{{"param", false}}));

  log.clear();
  engine::track->logEventWithParam(engine::QUINTARELS_CHANGE_BET, Value());
  engine::track->logEvent("");
  EXPECT_EQ(analytics->count("logEvent"), 3);
  // One line comes from the null parameter and one from the empty event name.
  EXPECT_EQ(std::count(log.lines().begin(), log.lines().end(), "track error analytics service"), 2);
}

TEST_F(Track, FirstTimeStepsOncePerRunCountedAcrossRuns) {
  engine::track->logFtueStep(engine::QUINTARELS_FTUE_STEP_1_ENTER_LOBBY);
  engine::track->logFtueStep(engine::QUINTARELS_FTUE_STEP_1_ENTER_LOBBY);
  // The repeated step is dropped within the run: two calls give one event and a count of 1.
  EXPECT_EQ(analytics->count("logEvent"), 1);
  EXPECT_EQ(UserDefaults::getValue("FTUE_STEP_COUNTER"), 1);
  engine::track->logFtueStep(engine::QUINTARELS_FTUE_STEP_2_SELECT_CARD);
  EXPECT_EQ(UserDefaults::getValue("FTUE_STEP_COUNTER"), 2);

  restart();
  // The new run has no record of step 1, so it is sent and counted again. The counter reads 3
  // although only two different steps were logged.
  engine::track->logFtueStep(engine::QUINTARELS_FTUE_STEP_1_ENTER_LOBBY);
  EXPECT_EQ(UserDefaults::getValue("FTUE_STEP_COUNTER"), 3);
  EXPECT_EQ(analytics->count("logEvent"), 3);
  EXPECT_EQ(analytics->calls().back().args[0], "QUINTARELS_FTUE_STEP_1_ENTER_LOBBY");
}

TEST_F(Track, WithoutTheServiceOnlyLogsAndPurchasesStillPost) {
  services::setMissing<services::Analytics>();
  log.clear();
  engine::track->startSession();
  engine::track->logEvent(engine::FIRST_LOAD_START);
  engine::track->logFtueStep(engine::QUINTARELS_FTUE_STEP_1_ENTER_LOBBY);
  EXPECT_TRUE(log.contains("no flurry found"));
  EXPECT_EQ(std::count(log.lines().begin(), log.lines().end(), "track error"), 2);
  // Without the service a step leaves no trace, neither in the counter nor in the run's record.
  EXPECT_TRUE(UserDefaults::getValue("FTUE_STEP_COUNTER").is_null());
  EXPECT_TRUE(engine::track->events.empty());

  engine::track->logInAppPurchase("coins_1.google", 100, 0.99);
  engine::track->logInAppPurchase("coins_2", 500, 4.99, "EUR");
  ASSERT_EQ(purchases->size(), 2u);
  // A purchase without a currency is posted in USD, and the product id goes through unchanged,
  // ending included.
  EXPECT_EQ((*purchases)[0], Value::array({"coins_1.google", 100, 0.99, "USD"}));
  EXPECT_EQ((*purchases)[1][3], "EUR");
}

TEST_F(Track, SessionStartsWithTheKeyAndAttributionOnIosOnly) {
  auto* attribution = services::set<services::InstallAttribution>(std::make_unique<services::FakeAttribution>());
  engine::FLURRY_APP_KEY = "FLURRYKEY";
  engine::track->startSession();
  // The recorded argument is true, not the text of the key.
  EXPECT_EQ(analytics->last("startSession")->args, Value::array({true}));
  EXPECT_EQ(attribution->count("reportOpen"), 0);
  EXPECT_TRUE(log.contains("no grow mobile found"));

  platform::settings::set("system", "iOS");
  // The changed system name takes effect only once the device facts are read again.
  platform::device::reload();
  engine::track->startSession();
  EXPECT_EQ(attribution->count("reportOpen"), 1);
  EXPECT_TRUE(log.contains("start the grow mobile session"));
  // The key is a global, so it is emptied to keep it out of later tests.
  engine::FLURRY_APP_KEY.clear();
}
