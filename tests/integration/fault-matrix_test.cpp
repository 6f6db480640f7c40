// Every fault the development server injects (empty 200, HTML 200, 500 with and
// without JSON, a dropped connection, a reply slower than the client's time-out) at
// every call the client makes, the social stand-in's included: one table of call x
// fault -> outcome. Each case is a test of its own, so that they run in parallel; each
// ends in its outcome (the caller's failure with the reply convention's text, a logged
// drop, a quiet save left for later), never a hang, a dialog nobody asked for or a crash.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include "dev-server-client.h"
#include "game-engine/achievement-manager.h"
#include "game-engine/api-manager.h"
#include "game-engine/player-saves.h"
#include "game-engine/request-manager.h"
#include "game-engine/transaction-manager.h"
#include "platform/core/log.h"
#include "platform/core/loop.h"
#include "platform/system/dialogs.h"
#include "platform/system/http.h"
#include "platform/system/settings.h"

using engine::Value;
using devserver::FaultKind;

namespace {

// The client's time-out in the matrix, and how long a delayed reply waits.
constexpr double kTimeoutSeconds = 0.5;
constexpr int kDelayMs = 1500;

constexpr std::array kFaults = {FaultKind::Empty200,      FaultKind::Html200, FaultKind::Error500Json,
                                FaultKind::Error500Empty, FaultKind::Drop,    FaultKind::Delay};
const char* faultName(FaultKind k) {
  switch (k) {
    case FaultKind::Empty200: return "Empty200";
    case FaultKind::Html200: return "Html200";
    case FaultKind::Error500Json: return "Error500Json";
    case FaultKind::Error500Empty: return "Error500Empty";
    case FaultKind::Drop: return "Dropped";
    case FaultKind::Delay: return "TimedOut";
    default: return "Other";
  }
}

// What a call ends in under a fault.
struct Outcome {
  enum Kind {
    Failure,   // the caller's failure callback, once, with `text` as its `error`
    Logged,    // the call's own failure line `text` in the log, nothing else
    Unsaved,   // a save: nothing merged, its keys still waiting for the next save
    Answer,    // a blocking check answering `text` ("true" / "false")
  } kind;
  std::string text;
};
using Row = std::array<Outcome, kFaults.size()>;

// The reply convention: an unreadable 200 is a parse error, a refusal with JSON keeps
// the server's text, anything else without a reply is "no connection".
Row convention() {
  return {Outcome{Outcome::Failure, engine::PARSE_ERROR}, {Outcome::Failure, engine::PARSE_ERROR},
          {Outcome::Failure, "Internal Server Error"},    {Outcome::Failure, engine::NO_CONNECTION_ERROR},
          {Outcome::Failure, engine::NO_CONNECTION_ERROR}, {Outcome::Failure, engine::NO_CONNECTION_ERROR}};
}
Row all(Outcome o) { return {o, o, o, o, o, o}; }

class FaultMatrix;
struct Call {
  const char* name;
  const char* path;  // the request path the fault matches ("*" ends a prefix)
  const char* method;
  // Makes the call as its caller does; callbacks it is given note the reply.
  std::function<void(FaultMatrix&, engine::ReplyCallback, engine::ReplyCallback)> make;
  Row outcomes;
};

std::vector<Call> calls();

class FaultMatrix : public integrationtest::DevServerClient,
                    public ::testing::WithParamInterface<std::tuple<std::size_t, std::size_t>> {
 public:
  FaultMatrix() : DevServerClient("fault-matrix") {}

  void SetUp() override {
    DevServerClient::SetUp();
    platform::settings::set("http_timeout", kTimeoutSeconds);
    platform::dialogs::reset();
    createPlayer();
    userId = *engine::globalAppUser->getUserId();
  }

  std::string userId;
  std::string social() const { return socialRoot; }
  std::string socialToken() const { return *server->socialLogin("100001"); }
};

std::vector<Call> calls() {
  auto logged = [](const char* line) { return all({Outcome::Logged, line}); };
  auto unsaved = all({Outcome::Unsaved, ""});
  Row ping = {Outcome{Outcome::Answer, "true"}, {Outcome::Answer, "true"},  {Outcome::Answer, "false"},
              {Outcome::Answer, "false"},       {Outcome::Answer, "false"}, {Outcome::Answer, "false"}};
  return {
      {"createUser", "/v1/users", "POST", [](FaultMatrix&, auto ok, auto fail) { engine::apiManager->createUser(ok, fail); },
       convention()},
      {"getUser", "/v1/users/*", "GET", [](FaultMatrix&, auto ok, auto fail) { engine::apiManager->getUser(ok, fail); },
       convention()},
      {"getConfig", "/v1/configs/*", "GET", [](FaultMatrix&, auto ok, auto fail) { engine::apiManager->getConfig(ok, fail); },
       convention()},
      {"getGifts", "/v1/users/*", "GET",
       [](FaultMatrix& t, auto ok, auto fail) { engine::apiManager->getGifts(t.userId, ok, fail); }, convention()},
      {"updateFacebookData", "/v1/users/*", "POST",
       [](FaultMatrix&, auto ok, auto fail) {
         engine::apiManager->updateFacebookData({{"facebook_id", "100002"}}, ok, fail);
       },
       convention()},
      {"collectTournamentResult", "/v1/users/*", "POST",
       [](FaultMatrix&, auto ok, auto fail) { engine::apiManager->collectTournamentResult("1", ok, fail); },
       convention()},
      {"saveUserToServer", "/v1/users/*", "POST",
       [](FaultMatrix&, auto, auto) { engine::PlayerSaves::saveUserToServer(engine::globalAppUser.get()); }, unsaved},
      {"saveProfileToServer", "/v1/users/*", "POST", [](FaultMatrix&, auto, auto) { engine::PlayerSaves::saveProfileToServer(); },
       unsaved},
      {"updateDailyBonus", "/v1/users/*", "POST", [](FaultMatrix&, auto, auto) { engine::apiManager->updateDailyBonus(); },
       logged("daily bonus failure")},
      {"setToken", "/v1/users/*", "POST", [](FaultMatrix&, auto, auto) { engine::apiManager->setToken("push-1"); },
       logged("error updating PN token")},
      // The store's purchase record, sent after every credited store purchase.
      {"createPurchase", "/v1/users/*", "POST",
       [](FaultMatrix&, auto, auto) { engine::apiManager->createPurchase("coins_big", 14000, 4.99, "USD"); },
       logged("error creating transaction")},
      {"advanceLeaderboard", "/v1/leaderboards/*", "POST",
       [](FaultMatrix&, auto, auto) { engine::AchievementManager::advanceLeaderboard("VX_CARDS", 1); },
       logged("failed to update leaderboard")},
      {"updateLeaderboard", "/leaderboard.php", "POST",
       [](FaultMatrix&, auto, auto) { engine::AchievementManager::updateLeaderboard("VX_LEVEL", 3); },
       logged("failed to update leaderboard")},
      {"getGlobalLeaderboards", "/v1/leaderboards/*", "GET",
       [](FaultMatrix&, auto ok, auto fail) {
         engine::AchievementManager::getGlobalLeaderboards({"VX_CARDS"}, [ok, fail](bool got) { (got ? ok : fail)(Value()); },
                                                           {});
       },
       all({Outcome::Failure, ""})},
      {"checkConnection", "/ping", "GET",
       [](FaultMatrix&, auto ok, auto) { ok(Value(engine::TransactionManager::checkConnection() ? "true" : "false")); },
       ping},
      // The social network's stand-in: the Graph reads go straight to it, without the
      // maker's headers.
      {"graphFriends", "/me/friends", "GET",
       [](FaultMatrix& t, auto ok, auto fail) {
         engine::RequestManager::sendGetRequest(t.social() + "me/friends", {{"access_token", t.socialToken()}}, ok, fail);
       },
       convention()},
  };
}

TEST_P(FaultMatrix, EndsInItsOutcome) {
  const Call call = calls()[std::get<0>(GetParam())];
  const FaultKind kind = kFaults[std::get<1>(GetParam())];
  const Outcome& expected = call.outcomes[std::get<1>(GetParam())];
  devserver::Fault fault;
  fault.kind = kind;
  fault.path = call.path;
  fault.method = call.method;
  fault.delayMs = kDelayMs;
  server->setFault(fault);

  engine::User& u = *engine::globalAppUser;
  u.addPremiumCurrency(25);
  const double coins = u.getPremiumCurrency();
  const auto pendingBefore = engine::PlayerSaves::pendingKeys();
  platform::LogCapture log;
  int replies = 0;
  Result r;
  call.make(
      *this, [&](const Value& v) { ++replies, r = {true, true, v}; }, [&](const Value& v) { ++replies, r = {true, false, v}; });
  // Every request ends well within the time-out and the delay: nothing hangs.
  ASSERT_TRUE(platform::loop().runUntil([] { return platform::http::transport().inFlight() == 0; }, 60000, 10000));
  platform::loop().advance(100);
  server->clearFaults();

  switch (expected.kind) {
    case Outcome::Failure:
      EXPECT_EQ(replies, 1);
      EXPECT_FALSE(r.success) << r.value.dump();
      if (!expected.text.empty()) {
        EXPECT_EQ(platform::getString(r.value, "error"), expected.text) << r.value.dump();
      }
      break;
    case Outcome::Logged:
      EXPECT_TRUE(log.contains(expected.text)) << log.text();
      break;
    case Outcome::Unsaved:
      EXPECT_EQ(u.getPremiumCurrency(), coins) << "nothing merged";
      for (const auto& key : pendingBefore) EXPECT_EQ(engine::PlayerSaves::pendingKeys().count(key), 1u) << key.second;
      EXPECT_EQ(engine::PlayerSaves::pendingKeys().count({engine::Section::GameData, "premium_currency"}), 1u);
      break;
    case Outcome::Answer:
      EXPECT_EQ(replies, 1);
      EXPECT_EQ(r.value, expected.text);
      break;
  }
  EXPECT_TRUE(platform::dialogs::open().empty()) << "no dialog the caller did not ask for";
  EXPECT_FALSE(log.contains(*token)) << "the session stays out of the log";
}

std::string caseName(const ::testing::TestParamInfo<std::tuple<std::size_t, std::size_t>>& info) {
  return std::string(calls()[std::get<0>(info.param)].name) + "_" + faultName(kFaults[std::get<1>(info.param)]);
}

INSTANTIATE_TEST_SUITE_P(EveryCallAndFault, FaultMatrix,
                         ::testing::Combine(::testing::Range<std::size_t>(0, calls().size()),
                                            ::testing::Range<std::size_t>(0, kFaults.size())),
                         caseName);

}  // namespace
