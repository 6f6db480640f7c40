// The game from its entry to the lobby against the development server: first and later
// starts, every failure to its dialog and back through "Retry", refusals of old versions,
// and progress kept across a killed process.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>
#include <tuple>

#include "../game-engine/fresh-start.h"
#include "build-paths.h"
#include "dev-server-client.h"
#include "entry.h"
#include "game-run.h"
#include "temp-folder.h"
#include "game-engine/api-manager.h"
#include "game-engine/application.h"
#include "game-engine/facebook-manager.h"
#include "game-engine/settings-scene.h"
#include "game-engine/player-saves.h"
#include "game-engine/purchase-manager.h"
#include "game-engine/track.h"
#include "game-engine/user.h"
#include "platform/system/dialogs.h"
#include "platform/system/http.h"
#include "services/analytics.h"
#include "services/billing.h"
#include "services/multiplayer.h"
#include "platform/system/reachability.h"
#include "platform/system/protected-storage.h"
#include "game-engine/application-globals.h"
#include "tinselpark/bonus-game-scene.h"
#include "tinselpark/card-factory.h"
#include "tinselpark/card-scene.h"
#include "tinselpark/lobby-scene.h"
#include "tinselpark/quintarels-application.h"

using platform::Value;

namespace {

// The two scene paths the fixture's helpers compare with the scene manager's current path: a
// connection failure has to leave the game on the first, a finished sequence on the second.
constexpr const char* kLoading = "tinselpark/loading-scene";
constexpr const char* kLobby = "tinselpark/lobby-scene";

// The real client on loopback, with every request noted as "METHOD /path".
class RecordingTransport : public platform::http::Transport {
 public:
  explicit RecordingTransport(platform::http::CurlTransport::Options o = {}) : curl(o) {}
  platform::http::RequestId send(platform::http::Request request, platform::http::Completion done,
                                 platform::OwnerId owner) override {
    std::string path = platform::http::withoutQuery(request.url);
    path = path.substr(path.find('/', path.find("//") + 2));
    // Noted before the send, so a request that the server then drops, delays or refuses is in the
    // list too, in the order the game asked.
    sent.push_back(std::string(platform::http::methodName(request.method)) + " " + path);
    return curl.send(std::move(request), std::move(done), owner);
  }
  // Passed through without a note: a blocking request leaves no trace in the list that the tests
  // compare.
  platform::http::Response sendBlocking(platform::http::Request request) override {
    return curl.sendBlocking(std::move(request));
  }
  std::size_t inFlight() const override { return curl.inFlight(); }

  platform::http::CurlTransport curl;
  std::vector<std::string> sent;
};

// Each test drives whole runs of the game: start() launches one, reachLobby() or reachDialog()
// pumps the loop until it settles, and the checks then read the requests, the fakes, the files and
// the server. The documents folder carries state from one start() to the next within a test, while
// the server is shared by the whole suite.
class ConnectSequence : public enginetest::FreshStart {
 protected:
  // The parameterized suite below inherits this pair, so it starts and stops a server of its own.
  // Faults and the minimum version outlive a test on that shared server, which is why SetUp puts
  // them back.
  static void SetUpTestSuite() { server = integrationtest::startSampleServer(); }
  static void TearDownTestSuite() { server.reset(); }

  void SetUp() override {
    FreshStart::SetUp();
    server->clearFaults();
    server->setMinAppVersion("1.0");
    auto t = std::make_unique<RecordingTransport>();
    // The raw pointer is taken before the move hands ownership to the http layer. Whoever installs
    // another transport must replace this pointer in the same step, as the delayed failure case
    // does.
    transport = t.get();
    platform::http::setTransport(std::move(t));
    settings(Value::object());
  }

  // The settings a player's desktop has, with the development roots at the server.
  void settings(const Value& extra) {
    // Every call begins from nothing, so the extras of an earlier call are gone. The extras are
    // merged last and win over the defaults: with {"app_version", "0.9"} the run sees 0.9 and not
    // 1.1.
    platform::settings::reset();
    platform::settings::set("protected_storage", (dir / "vault.json").string());
    platform::settings::merge(gametest::developmentSettings(server->port(), server->socialPort()));
    platform::settings::set("app_version", "1.1");
    platform::settings::merge(extra);
    platform::device::reload();
  }

  // One run of the program, from its entry; the services are fresh fakes each time.
  void start() {
    testsupport::newProcessOnSameDevice();
    // The list covers one run: after start() index 0 is that run's first request. A "Retry" inside
    // the run does not clear it, so tests remember the size before they answer a dialog.
    transport->sent.clear();
    services::resetAll();
    // New fakes mean that call counts start at zero with each run, and that the pointers a test
    // took before start() must not be used after it.
    analytics = services::set<services::Analytics>(std::make_unique<services::FakeAnalytics>());
    // With the simulated store no fake is installed and the billing pointer is left as it was, so
    // a test that sets this flag must not count billing calls. Both the flag and the owned
    // purchases have to be set before start().
    if (!simulatedStore) {
      billing = services::set<services::Billing>(std::make_unique<services::FakeBilling>());
      billing->ownedAnswer = owned;
    }
    tinselpark::loadEntryModule();
    // The entry returns with the sequence still under way; nothing is settled until the test pumps
    // the loop. That gap lets a test swap a service in after start() and before the game uses it.
    tinselpark::entryMain();
  }

  bool runUntil(const std::function<bool()>& done) { return platform::loop().runUntil(done, 120000, 20000); }
  // Waits in two stages: first for the lobby to be the current scene, then for the last request to
  // finish. Without the second, the device token hand-over or a save could still be on its way
  // when a test reads the list or the server's coins.
  bool reachLobby() {
    return runUntil([] { return engine::sceneManager && engine::sceneManager->currentPath() == kLobby; }) &&
           runUntil([this] { return transport->inFlight() == 0; });
  }
  // Any open dialog will do, so the caller must check which one it got. Used after an answer, it
  // relies on the answered dialog being closed by then; otherwise the old one would end the wait
  // at once.
  bool reachDialog() {
    return runUntil([] { return platform::dialogs::top() != nullptr && platform::http::transport().inFlight() == 0; });
  }
  void expectDialog(const std::string& title, const std::string& message, const std::string& button) {
    // The ASSERTs leave this helper and not the test that called it. Exactly one button is
    // demanded, so the two-button account dialog cannot pass for a lost connection.
    const auto* d = platform::dialogs::top();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->title, title);
    EXPECT_EQ(d->message, message);
    ASSERT_EQ(d->buttons.size(), 1u);
    EXPECT_EQ(d->buttons[0].label, button);
    EXPECT_FALSE(d->cancelable);
    EXPECT_EQ(engine::sceneManager->currentPath(), kLoading);
  }
  // The dialog of a stored player whose credentials the server refused.
  void expectAccountDialog() {
    const auto* d = platform::dialogs::top();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->title, "Account Error");
    EXPECT_EQ(d->message, "This device can no longer sign in as this player");
    ASSERT_EQ(d->buttons.size(), 2u);
    EXPECT_EQ(d->buttons[0].label, "Retry");
    // The vector counts from 0 but answers count from 1: answer(1) presses "Retry" here and
    // answer(2) presses "New Player".
    EXPECT_EQ(d->buttons[1].label, "New Player");
    EXPECT_FALSE(d->cancelable);
    EXPECT_EQ(engine::sceneManager->currentPath(), kLoading);
  }
  // Counts within the current run, since start() installs a new fake. The name is compared first,
  // so the first argument is read for "logEvent" calls alone.
  int events(const std::string& name) {
    int n = 0;
    for (const auto& c : analytics->calls())
      if (c.name == "logEvent" && c.args[0] == name) ++n;
    return n;
  }
  std::string userId() { return engine::globalAppUser->getUserId().value_or(""); }
  double coins() { return engine::globalAppUser->getPremiumCurrency(); }
  // The player's coins as the server holds them.
  double serverCoins() {
    // The value -1 means no reply yet and -2 a failed request; neither can be a balance in these
    // tests, so a failure shows up in the caller's comparison. Both callbacks write to this local
    // by reference, which is why the loop is pumped before the function returns.
    double held = -1;
    engine::apiManager->getUser([&](const Value& r) { held = r["user"]["game_data"]["premium_currency"].get<double>(); },
                                [&](const Value&) { held = -2; });
    EXPECT_TRUE(runUntil([&] { return held != -1; }));
    return held;
  }
  // It is a first start only while the folder holds no player. A failed ASSERT in here does not
  // stop the calling test.
  void firstStart() {
    start();
    ASSERT_TRUE(reachLobby());
  }

  static inline std::unique_ptr<devserver::DevServer> server;
  RecordingTransport* transport = nullptr;
  services::FakeAnalytics* analytics = nullptr;
  services::FakeBilling* billing = nullptr;
  std::string owned;
  bool simulatedStore = false;  // the desktop's store simulator in place of the fake
};

// Written just as the transport notes them and compared whole, so counting the creation request
// does not also count "POST /v1/users/1/device/token".
const std::string kConfigGet = "GET /v1/configs/quintarels";
const std::string kCreate = "POST /v1/users";

// Three runs over one folder: nothing stored, everything stored, then the user defaults alone
// removed. The expected device token path names player 1, so the test counts on the server giving
// that id to this player.
TEST_F(ConnectSequence, FirstStartCreatesThePlayerAndASecondStartFetchesIt) {
  firstStart();
  // Push registration hands the device token over once the player exists.
  EXPECT_EQ(transport->sent, (std::vector<std::string>{kConfigGet, kCreate, "POST /v1/users/1/device/token"}));
  EXPECT_FALSE(engine::firstSessionComplete);
  EXPECT_EQ(events(engine::FIRST_LOAD_START), 1);
  EXPECT_EQ(events(engine::FIRST_LOAD_COMPLETE), 0);
  std::string id = userId();
  // Each part of the player has its own place: the token in the protected storage, the record in
  // "user.dat", the first-session flag in "defaults.dat". That is why removing the last of these
  // brings back a first session without losing the player.
  auto token = vault("KORVANEL_SESSION_TOKEN");
  ASSERT_TRUE(token);
  EXPECT_FALSE(token->empty());
  EXPECT_EQ(fileText("defaults.dat").find(*token), std::string::npos) << "the token stays out of defaults.dat";
  EXPECT_NE(fileText("user.dat").find(id), std::string::npos);
  EXPECT_FALSE(fileText("config.dat").empty());
  EXPECT_EQ(billing->count("setListeners"), 2) << "the connect sequence, then the lobby's store";
  EXPECT_EQ(billing->count("getOwnedPurchases"), 1);

  start();
  ASSERT_TRUE(reachLobby());
  EXPECT_EQ(transport->sent,
            (std::vector<std::string>{kConfigGet, "GET /v1/users/" + id, "POST /v1/users/" + id + "/device/token"}));
  EXPECT_TRUE(engine::firstSessionComplete);
  EXPECT_EQ(events(engine::FIRST_LOAD_START), 0);
  EXPECT_EQ(userId(), id);
  EXPECT_EQ(vault("KORVANEL_SESSION_TOKEN"), token) << "a fetch never replaces the token";
  EXPECT_EQ(coins(), 1000);
  EXPECT_EQ(events(engine::FIRST_LOAD_COMPLETE), 0);

  // A held player whose user defaults are gone: a first session again, on the fetch road.
  std::filesystem::remove(dir / "defaults.dat");
  start();
  ASSERT_TRUE(reachLobby());
  EXPECT_FALSE(engine::firstSessionComplete);
  EXPECT_EQ(events(engine::FIRST_LOAD_START), 1);
  EXPECT_EQ(events(engine::FIRST_LOAD_COMPLETE), 1);
}

// A step of the sequence, and what the server does to its request.
using Failure = std::tuple<std::string, devserver::FaultKind>;

// Each pair of step and fault kind is one test. The step decides whether a player must exist
// beforehand and which request the fault is aimed at.
class ConnectSequenceFailure : public ConnectSequence, public ::testing::WithParamInterface<Failure> {};

TEST_P(ConnectSequenceFailure, EndsInTheConnectionDialogAndRetryGoesOn) {
  auto [step, kind] = GetParam();
  // A start with no stored player creates one, so the fetch can fail only after an earlier
  // complete start. For the other two steps the folder has to stay empty.
  if (step == "fetch") firstStart();
  if (kind == devserver::FaultKind::Delay) {
    // A reply slower than the client waits: the time-out from the settings ends it.
    platform::settings::set("http_timeout", 1);
    // The options are read while the transport is built, so the time-out has to be in the settings
    // first. The swap comes after firstStart(), which therefore still ran with the ordinary
    // time-out.
    auto t = std::make_unique<RecordingTransport>(platform::http::optionsFromSettings());
    transport = t.get();
    platform::http::setTransport(std::move(t));
  }
  devserver::Fault fault;
  fault.kind = kind;
  fault.path = step == "config" ? "/v1/configs/*" : step == "create" ? "/v1/users" : "/v1/users/*";
  fault.method = step == "create" ? "POST" : "GET";
  // The delay must stay longer than the shortened client time-out, or the reply would arrive and
  // no dialog would open.
  fault.delayMs = 2500;
  server->setFault(fault);
  start();
  ASSERT_TRUE(reachDialog());
  // A fetch the server refuses with its reason shows that reason.
  bool reason = step == "fetch" && kind == devserver::FaultKind::Error500Json;
  // Of the six fault kinds only the JSON error on a fetch shows the server's words. The same error
  // on the configuration or the creation gives the general message.
  expectDialog("Connection Error", reason ? "Internal Server Error" : "You must be connected to the internet to play",
               "Retry");
  // Marks where the retry's requests will begin: with two requests noted so far, sent[2] is the
  // first one after the answer.
  std::size_t before = transport->sent.size();
  // The listeners are set between the configuration and the player: a failed download comes before
  // them, a failed creation or fetch after them.
  EXPECT_EQ(billing->count("setListeners"), step == "config" ? 0 : 1);

  // The client may resend a request whose reused connection was dropped: the fault
  // stays until the player retries.
  server->clearFaults();
  ASSERT_TRUE(platform::dialogs::answer(1));
  ASSERT_TRUE(reachLobby());
  // Retry starts again from the configuration download.
  EXPECT_EQ(transport->sent[before], kConfigGet);
  EXPECT_EQ(transport->sent[before + 1], step == "fetch" ? "GET /v1/users/" + userId() : kCreate);
  EXPECT_TRUE(platform::dialogs::open().empty());
  // The owned purchases are asked for once there is a player, so the failed attempt adds nothing
  // and the count stays at 1 even though the sequence ran twice.
  EXPECT_EQ(billing->count("getOwnedPurchases"), 1);
  EXPECT_TRUE(vault("KORVANEL_SESSION_TOKEN"));
}

std::string failureName(const ::testing::TestParamInfo<Failure>& info) {
  // Indexed by the enum's integer value, so the entries must stand in the order in which FaultKind
  // declares its kinds, and a new kind needs an entry here. The test framework accepts letters,
  // digits and underscores in these names and wants each to be unique.
  const char* kinds[] = {"Empty", "Html", "Refused", "RefusedEmpty", "Dropped", "Delay", "Reply"};
  return std::get<0>(info.param) + kinds[static_cast<int>(std::get<1>(info.param))];
}

// Three steps times six kinds make 18 tests. The Reply kind is left out because it needs a status
// and a body, which the test above does not fill in.
INSTANTIATE_TEST_SUITE_P(EveryStep, ConnectSequenceFailure,
                         ::testing::Combine(::testing::Values(std::string("config"), std::string("create"),
                                                              std::string("fetch")),
                                            ::testing::Values(devserver::FaultKind::Drop,
                                                              devserver::FaultKind::Error500Json,
                                                              devserver::FaultKind::Error500Empty,
                                                              devserver::FaultKind::Empty200,
                                                              devserver::FaultKind::Html200,
                                                              devserver::FaultKind::Delay)),
                         failureName);

TEST_F(ConnectSequence, AnUpgradeUrlOnCreationOrFetchOpensTheStoreAndStaysOnTheLoadingScene) {
  const std::string link = "https://play.google.com/store/apps/details?id=com.tinselpark";
  // The app calls itself 1.1, so a server that asks for 2.0 refuses the creation.
  server->setMinAppVersion("2.0");
  start();
  ASSERT_TRUE(reachDialog());
  const auto* d = platform::dialogs::top();
  ASSERT_TRUE(d);
  // The wording is the server's own, so it is only required not to be empty. Handing it back to
  // expectDialog still checks the title, the button and the scene.
  std::string message = d->message;
  EXPECT_FALSE(message.empty());
  expectDialog("New Version", message, "OK");
  ASSERT_TRUE(platform::dialogs::answer(1));
  // The loop runs on after the answer, so a game that wrongly moved on to the lobby or opened a
  // second dialog would have the time to do it.
  platform::loop().advance(5000);
  EXPECT_EQ(platform::links::opened(), std::vector<std::string>{link});
  EXPECT_EQ(engine::sceneManager->currentPath(), kLoading);
  EXPECT_TRUE(platform::dialogs::open().empty());
  EXPECT_FALSE(vault("KORVANEL_SESSION_TOKEN"));

  server->setMinAppVersion("1.0");
  // The refused creation left no player and no token behind, so this is again a real first start.
  firstStart();
  server->setFault({devserver::FaultKind::Reply, "/v1/users/*", "GET", 0, 426,
                    R"({"error": "Please update to play", "upgrade_url": "https://example.com/update"})", 1});
  // Drops the store link recorded in the first half; otherwise the list would hold two links. This
  // time the link has to come from the reply's "upgrade_url".
  platform::links::reset();
  platform::links::setRecording(true);
  start();
  ASSERT_TRUE(reachDialog());
  expectDialog("New Version", "Please update to play", "OK");
  ASSERT_TRUE(platform::dialogs::answer(1));
  platform::loop().advance(5000);
  EXPECT_EQ(platform::links::opened(), std::vector<std::string>{"https://example.com/update"});
  EXPECT_EQ(engine::sceneManager->currentPath(), kLoading);
}

TEST_F(ConnectSequence, AConfiguredMinimumAboveTheAppStopsBeforeThePlayerButStartsBilling) {
  settings({{"app_version", "0.9"}});
  start();
  ASSERT_TRUE(reachDialog());
  // The button tells two checks apart: the lower-case "ok" belongs to the game's own comparison
  // with the configuration, "OK" to a refusal by the server. No player request follows the
  // download, which shows that the check happened on the device.
  expectDialog("New Version", "Update for new features", "ok");
  EXPECT_EQ(transport->sent, std::vector<std::string>{kConfigGet});
  EXPECT_EQ(billing->count("setListeners"), 1);
  ASSERT_TRUE(platform::dialogs::answer(1));
  platform::loop().advance(5000);
  EXPECT_EQ(platform::links::opened(), std::vector<std::string>{"https://play.google.com/store/apps/details?id=com.tinselpark"});
  EXPECT_EQ(engine::sceneManager->currentPath(), kLoading);
}

TEST_F(ConnectSequence, CoinsWonBeforeAKillReachTheServerAtTheNextStart) {
  firstStart();
  double before = coins();
  // A win, written to "user.dat" as every settled card is; the process dies before the
  // next save to the server.
  engine::globalAppUser->addPremiumCurrency(500);
  engine::application->saveUserToDisk(engine::globalAppUser.get());
  testsupport::endRun();

  start();
  ASSERT_TRUE(reachLobby());
  // With 1000 coins before the win, the fetch alone would bring back 1000. Reading 1500 here shows
  // that the local record prevailed, and the next line that the difference was sent on.
  EXPECT_EQ(coins(), before + 500);
  EXPECT_EQ(serverCoins(), before + 500);
}

// A bonus card settled, then the process killed in the bonus scene: the next start opens
// the kept game in place of the lobby, it pays once, "Collect" leads to the card, and the
// start after that shows the lobby.
TEST_F(ConnectSequence, ABonusGameLeftByAKillIsPlayedAtTheNextStartAndPaidOnce) {
  firstStart();
  // A table with one row leaves no choice to chance: the card taken from it carries a bonus game
  // and, with its multiplier of 0, no win of its own.
  tinselpark::CardFactory::setFtueTable(
      Value::array({{{"multiplier", 0}, {"bonusGame", true}, {"symbols", {1, 2, 3, 4, 5, 6, 7, 8}}}}));
  engine::currentCard = tinselpark::CardFactory::getCards()[0];
  const Value cardId = engine::currentCard["id"];
  engine::sceneManager->show(tinselpark::CARD_SCENE_PATH);
  ASSERT_TRUE(runUntil([] { return tinselpark::currentCardScene() != nullptr; }));
  tinselpark::currentCardScene()->scratchButtonTouchUp();  // Instascratch
  ASSERT_TRUE(runUntil([] { return tinselpark::currentBonusGameScene() != nullptr; }));
  // The kill must come after the card's charge has been saved at the server, so that the only
  // thing still owed is the bonus prize.
  ASSERT_TRUE(runUntil([this] { return transport->inFlight() == 0; }));
  const double charged = coins();
  // Read while this run is alive, because endRun() drops the engine's state. It later serves as
  // the measure for both the draw and the prize.
  const Value owed = engine::PlayerSaves::savedSection(tinselpark::OWED_BONUS_GAME_SECTION);
  ASSERT_TRUE(owed.is_object());
  EXPECT_NE(fileText("user.dat").find(tinselpark::OWED_BONUS_GAME_SECTION), std::string::npos);
  double score = 0;
  // Adds up the scores of as many draws as there are choices. With 3 chances, scores 2, 3, 5 and
  // an amount of 20, the prize is 10 * 20 + 10 = 210.
  for (std::int64_t i = 0; i < owed["draw"]["chances"].get<std::int64_t>(); ++i) score += owed["draw"]["scores"][i].get<double>();
  const double prize = score * owed["last_best_amount"].get<double>() + 10;
  testsupport::endRun();

  start();
  ASSERT_TRUE(runUntil([] { return tinselpark::currentBonusGameScene() != nullptr; }));
  // Opening the kept game pays nothing by itself; the coins move only when the choices are used
  // up.
  EXPECT_EQ(coins(), charged);
  tinselpark::BonusGameScene* b = tinselpark::currentBonusGameScene();
  EXPECT_EQ(Value(b->resultItems), owed["draw"]["symbols"]) << "the kept draw";
  // The intro has to be dismissed before items can be picked. The loop below then takes the first
  // remaining spot until the choices run out, whichever spots those are, since the prize follows
  // the kept draw.
  b->introButton->touchupAction(*b->introButton, platform::TouchEvent{});
  while (!b->spots.empty() && b->choicesLeft > 0) b->bonusItemTouched(b->spots.front()->unselectedState);
  ASSERT_TRUE(runUntil([b] { return b->resultGroup.alive(); }));
  EXPECT_EQ(coins(), charged + prize);
  ASSERT_TRUE(runUntil([this] { return transport->inFlight() == 0; }));  // the result's save
  EXPECT_EQ(serverCoins(), charged + prize);
  b->collectButton->touchupAction(*b->collectButton, platform::TouchEvent{});
  ASSERT_TRUE(runUntil([] { return tinselpark::currentCardScene() != nullptr; }));
  EXPECT_EQ(engine::currentCard["id"], cardId);
  testsupport::endRun();

  start();
  ASSERT_TRUE(reachLobby());
  EXPECT_EQ(coins(), charged + prize);
}

TEST_F(ConnectSequence, AnUnconsumedPurchaseIsCreditedOnceAcrossARetry) {
  // Each purchase is JSON text inside the JSON answer, hence the two dumps, and the signature
  // stands at the same index in its own list. It must be in place before start(), which gives it
  // to the fake.
  owned = Value{{"purchaseData", {services::ownedPurchase("com.tinselpark.coins_small.google", "t1").dump()}},
                {"purchaseSigs", {"sig"}}}
              .dump();
  // The fault is spent on the first creation, so the retry succeeds without clearing it.
  server->setFault({devserver::FaultKind::Error500Json, "/v1/users", "POST", 0, 500, "", 1});
  start();
  ASSERT_TRUE(reachDialog());
  ASSERT_TRUE(platform::dialogs::answer(1));
  ASSERT_TRUE(reachLobby());
  EXPECT_EQ(billing->count("setListeners"), 3) << "twice the connect sequence, then the lobby's store";
  EXPECT_EQ(billing->count("consumePurchase"), 1);
  EXPECT_EQ(coins(), 1000 + 1000);
  ASSERT_TRUE(platform::dialogs::top());
  EXPECT_EQ(platform::dialogs::top()->title, "Coins Purchased!");
  EXPECT_EQ(platform::dialogs::top()->message, "You bought 1000 more coins");

  // A purchase reported after the retry reaches one listener only.
  billing->listeners().purchaseResponse(
      0, Value::array({services::ownedPurchase("com.tinselpark.coins_small.google", "t2").dump(), "sig"}).dump());
  // Listeners were set three times in this run. If each registration still answered, the second
  // purchase would add 3000 coins instead of 1000.
  EXPECT_EQ(coins(), 1000 + 2000);
  EXPECT_EQ(billing->count("consumePurchase"), 2);
  ASSERT_TRUE(runUntil([this] { return transport->inFlight() == 0; }));
  EXPECT_EQ(serverCoins(), 3000);
}

// The part of the claim's path after the player's id, shared by the expected request and the fault
// so that both aim at the same call.
const std::string kClaim = "/game_data/quintarels/daily_bonus";

// The claim fails once; the next start sends it again, and each later day's bonus is
// offered and paid once.
TEST_F(ConnectSequence, ADailyBonusClaimThatFailedOnceIsSentAgainAndTheBonusGoesOn) {
  firstStart();
  const std::string id = userId();
  const std::string claim = "POST /v1/users/" + id + kClaim;
  // The amount is read before the touch, since claiming may change what the player is offered
  // next. EXPECT and an early return stand in for ASSERT, which cannot be used in a lambda that
  // returns a value.
  auto collect = [&] {
    auto bonus = tinselpark::lobbyPopups().dailyBonus;
    EXPECT_TRUE(bonus);
    if (!bonus) return 0.0;
    double amount = engine::globalAppUser->getDailyBonusAmount();
    bonus->prizeButtonTouched(1);
    EXPECT_TRUE(runUntil([this] { return transport->inFlight() == 0; }));
    return amount;
  };
  // One day and a minute, 86460 seconds, so the next bonus is due without landing right on the
  // boundary.
  server->advanceClock(24 * 3600 + 60);
  start();
  ASSERT_TRUE(reachLobby());
  server->setFault({devserver::FaultKind::Error500Json, "/v1/users/" + id + kClaim, "POST", 0, 500, "", 1});
  const double first = collect();
  EXPECT_TRUE(log.contains("daily bonus failure"));
  // The coins are paid on the device although the claim failed; what stays open is telling the
  // server.
  EXPECT_EQ(coins(), 1000 + first);

  start();
  ASSERT_TRUE(reachLobby());
  EXPECT_FALSE(tinselpark::lobbyPopups().dailyBonus) << "paid already";
  // Nobody touched the popup in this run, and the list was cleared by start(), so the one claim in
  // it is the repeat of the failed one.
  EXPECT_EQ(std::count(transport->sent.begin(), transport->sent.end(), claim), 1);

  server->advanceClock(24 * 3600 + 60);
  start();
  ASSERT_TRUE(reachLobby());
  const double second = collect();
  EXPECT_GT(second, first) << "the run of days went on";
  EXPECT_EQ(coins(), 1000 + first + second);

  start();
  ASSERT_TRUE(reachLobby());
  EXPECT_FALSE(tinselpark::lobbyPopups().dailyBonus);
  // The second claim got through, so there is nothing left to repeat.
  EXPECT_EQ(std::count(transport->sent.begin(), transport->sent.end(), claim), 0);
  EXPECT_EQ(coins(), 1000 + first + second);
  EXPECT_EQ(serverCoins(), 1000 + first + second);
}

// The lobby's coin counter as it reads on screen.
std::string coinLabel() {
  // The view holds the text weakly: once the lobby is gone the lock gives null and the label reads
  // as empty.
  auto t = tinselpark::lobbyView().coinText.lock();
  return t ? t->text() : "";
}

TEST_F(ConnectSequence, TheLobbyDoesItsDutiesAtCreation) {
  firstStart();
  EXPECT_FALSE(tinselpark::lobbyPopups().dailyBonus) << "no bonus is due at creation";
  EXPECT_FALSE(tinselpark::lobbyPopups().tournamentResult);
  EXPECT_EQ(events("QUINTARELS_FTUE_STEP_1_ENTER_LOBBY"), 1);
  EXPECT_EQ(coinLabel(), "1000");

  // A day later, with offer-wall coins granted meanwhile.
  std::string id = userId();
  server->advanceClock(2 * 24 * 3600);
  ASSERT_TRUE(server->grantTapjoyAward(id, 250));
  start();
  ASSERT_TRUE(reachLobby());
  // The step is logged on entering the lobby for the first time and not on a later start.
  EXPECT_EQ(events("QUINTARELS_FTUE_STEP_1_ENTER_LOBBY"), 0);
  EXPECT_EQ(coins(), 1000 + 250);
  auto bonus = tinselpark::lobbyPopups().dailyBonus;
  ASSERT_TRUE(bonus);
  EXPECT_TRUE(bonus->shown);
  double amount = engine::globalAppUser->getDailyBonusAmount();
  EXPECT_GT(amount, 0);
  bonus->prizeButtonTouched(1);
  // The cast matters: to_string on the double would give "1250.000000" where the label shows whole
  // coins. The label is read before the loop runs again, so it has to change with the touch and
  // not with the server's reply.
  EXPECT_EQ(coinLabel(), std::to_string(static_cast<int>(1250 + amount)));
  ASSERT_TRUE(runUntil([this] { return transport->inFlight() == 0; }));
  EXPECT_EQ(serverCoins(), 1250 + amount);
}

}  // namespace

namespace {

TEST_F(ConnectSequence, OfflineWithACachedConfigurationPlaysByItAndRetriesOnline) {
  firstStart();
  std::string id = userId();
  settings({{"OFFLINE_ENABLED", true}});
  platform::reachability::setOverride(platform::reachability::ConnectionType::None);
  // The override changes what the game believes about its connection, yet the loopback server
  // would still answer. Dropping the fetch makes the network really fail.
  server->setFault({devserver::FaultKind::Drop, "/v1/users/*", "GET", 0, 500, "", -1});
  start();
  ASSERT_TRUE(reachDialog());
  expectDialog("Connection Error", "You must be connected to the internet to play", "Retry");
  EXPECT_EQ(transport->sent.at(0), "GET /v1/users/" + id) << "no download: the cached rules serve";
  EXPECT_TRUE(log.contains("configuration restored from disk"));
  EXPECT_TRUE(log.contains("Application:loadConfigSuccess"));

  server->clearFaults();
  platform::reachability::setOverride(std::nullopt);
  ASSERT_TRUE(platform::dialogs::answer(1));
  ASSERT_TRUE(reachLobby());
  // Searched in the whole list: the offline attempt began with the fetch, so a download found here
  // can only come after the reachability override was lifted.
  EXPECT_NE(std::find(transport->sent.begin(), transport->sent.end(), kConfigGet), transport->sent.end());
}

TEST_F(ConnectSequence, WithTheMultiplayerSwitchTheLobbyRoomIsJoinedFirst) {
  settings({{"CONNECT_TO_SMARTFOX", true}});
  firstStart();
  EXPECT_FALSE(engine::currentLobby.is_null());
  EXPECT_TRUE(engine::application->smartFoxEnabled());
  for (const char* line : {"connectToSmartFoxLobby need to connect", "connect success",
                           "loading scene smartfoxLoginSuccess", "joined a lobby"})
    EXPECT_TRUE(log.contains(line)) << line;

  // A refused connection: the log-in dialog, and its "Retry" starts from the download.
  start();
  // Installed after start(), which resets the services and would drop it, and before the loop is
  // pumped, so the game makes its first connection through this fake.
  auto* binding = services::set<services::MultiplayerBinding>(std::make_unique<services::FakeMultiplayer>());
  ASSERT_TRUE(runUntil([&] { return binding->count("setupSocketConnection") == 1; }));
  // Sent only once the game has asked for the connection, so that it is waiting for the answer
  // when the refusal comes.
  binding->emit(services::mp_event::kConnection, {{"success", false}});
  ASSERT_TRUE(reachDialog());
  expectDialog("Login Error", "You must be connected to the internet to play", "Retry");
  std::size_t before = transport->sent.size();
  ASSERT_TRUE(platform::dialogs::answer(1));
  ASSERT_TRUE(runUntil([&] { return binding->count("setupSocketConnection") == 2; }));
  EXPECT_EQ(transport->sent.at(before), kConfigGet);
}

}  // namespace

namespace {

TEST_F(ConnectSequence, ACreationReplyWithoutASessionStoresNoToken) {
  server->setFault({devserver::FaultKind::Reply, "/v1/users", "POST", 0, 200,
                    R"({"user": {"user_id": "77", "game_data": {"premium_currency": 5}}})", 1});
  start();
  ASSERT_TRUE(reachLobby());
  EXPECT_EQ(userId(), "77");
  EXPECT_EQ(coins(), 5);
  // The reply has a player and no "session", so the player is accepted and kept while nothing is
  // stored as his token.
  EXPECT_FALSE(vault("KORVANEL_SESSION_TOKEN"));
  EXPECT_NE(fileText("user.dat").find("77"), std::string::npos);
}

TEST_F(ConnectSequence, ACreationReplyWithoutASessionDropsTheTokenOfAnEarlierPlayer) {
  firstStart();
  ASSERT_TRUE(vault("KORVANEL_SESSION_TOKEN"));
  // The record is gone and the protected storage holds the old player's token alone.
  std::filesystem::remove(dir / "user.dat");
  // A stored id alone would make the game fetch that player. With both record and id gone it has
  // to create one, while the old token still lies in the storage.
  platform::protected_storage::remove("KORVANEL_USER_ID");
  server->setFault({devserver::FaultKind::Reply, "/v1/users", "POST", 0, 200,
                    R"({"user": {"user_id": "78", "game_data": {"premium_currency": 5}}})", 1});
  start();
  ASSERT_TRUE(reachLobby());
  EXPECT_EQ(userId(), "78");
  // A token left behind would be paired with the new id at the next start although it belongs to
  // another player.
  EXPECT_FALSE(vault("KORVANEL_SESSION_TOKEN"));
}

}  // namespace

namespace {

TEST_F(ConnectSequence, AConfigurationOfWrongShapesStillReachesTheLobby) {
  server->setFault({devserver::FaultKind::Reply, "/v1/configs/quintarels", "GET", 0, 200,
                    R"({"config": {"level_curve": "x", "bet_progression": 5, "pay_table": {"a": 1},
                        "bonus_pay_table": 3, "scratch_cards": "y", "bonus_games": {}, "ftue_pay_table": 2,
                        "coin_purchase": "z", "collections": 7, "local_notifications": "w",
                        "min_version": {"a": 1}}})",
                    1});
  start();
  ASSERT_TRUE(reachLobby());
  EXPECT_FALSE(userId().empty());
}

TEST_F(ConnectSequence, APlayerOfWrongShapesStillReachesTheLobby) {
  // The id is the one usable field. The numeric session is not taken for a token, and that is why
  // the second start below ends in the account dialog.
  server->setFault({devserver::FaultKind::Reply, "/v1/users", "POST", 0, 200,
                    R"({"user": {"user_id": "79", "game_data": "x", "profile": 5, "friends": 3}, "session": 7})", 1});
  start();
  ASSERT_TRUE(reachLobby());
  EXPECT_EQ(userId(), "79");
  // Read back from "user.dat"; the server never made this player, and no token came
  // with it: the device cannot sign in as that player.
  start();
  ASSERT_TRUE(reachDialog());
  EXPECT_EQ(userId(), "79");
  expectAccountDialog();
}

TEST_F(ConnectSequence, ACreationReplyWithAControlCharacterTokenOrAnIdOfObjectsIsMalformed) {
  // The raw string keeps the escape as it is, and the JSON parser turns it into a real control
  // character inside the token. The second reply has a good token and an id that is a list.
  for (const char* reply : {R"({"user": {"user_id": "80"}, "session": "tok\u0001en"})",
                            R"({"user": {"user_id": ["80"]}, "session": "token"})"}) {
    SCOPED_TRACE(reply);
    server->setFault({devserver::FaultKind::Reply, "/v1/users", "POST", 0, 200, reply, 1});
    start();
    ASSERT_TRUE(reachDialog());
    expectDialog("Connection Error", "You must be connected to the internet to play", "Retry");
    EXPECT_FALSE(vault("KORVANEL_SESSION_TOKEN"));
    // With no record written, the second reply also meets an empty device and is answered to a
    // creation request.
    EXPECT_FALSE(platform::files::exists("", "user.dat"));
  }
}

TEST_F(ConnectSequence, ADamagedProtectedStorageIsLoggedAndTheRefusalShown) {
  firstStart();
  std::string vaultFile = platform::protected_storage::path();
  platform::files::writeAtomic(vaultFile, "{damaged");
  // Hides the fixture's capture of the same name, so the check below sees lines from this start
  // and not from the first one.
  platform::LogCapture log;
  start();
  ASSERT_TRUE(reachDialog());
  expectAccountDialog();
  EXPECT_TRUE(log.contains("protected storage unreadable\t" + vaultFile));
}

// The server refuses the stored player's token: "Retry" brings the same player back
// once it takes the token again; nothing else makes a player.
TEST_F(ConnectSequence, ARefusedTokenIsRetriedForTheSamePlayer) {
  firstStart();
  std::string id = userId();
  // The count of -1 keeps the refusal in force through the first "Retry"; a count of 1 would let
  // that retry succeed.
  server->setFault({devserver::FaultKind::Reply, "/v1/users/" + id, "GET", 0, 401, R"({"error": "invalid session"})", -1});
  start();
  ASSERT_TRUE(reachDialog());
  expectAccountDialog();
  ASSERT_TRUE(platform::dialogs::answer(1));
  ASSERT_TRUE(reachDialog());
  expectAccountDialog();
  server->clearFaults();
  ASSERT_TRUE(platform::dialogs::answer(1));
  ASSERT_TRUE(reachLobby());
  EXPECT_EQ(userId(), id);
  EXPECT_EQ(std::count(transport->sent.begin(), transport->sent.end(), kCreate), 0);
  // "Retry" must not set the old record aside; that belongs to the choice of a new player.
  EXPECT_FALSE(platform::files::exists("", "replaced-user-1.dat"));
}

// The token gone: an unreachable server is still only a lost connection; the server's
// refusal offers a new player, who keeps the old one's purchase ledger, and the old
// record stays beside it where nothing reads it.
TEST_F(ConnectSequence, ALostTokenLetsThePlayerStartAsANewOneKeepingTheOldRecordAndLedger) {
  firstStart();
  std::string id = userId();
  engine::PurchaseLedger ledger;
  ledger.noteCredited("GPA.1", "google", "com.tinselpark.coins_small.google", 1000);
  engine::PlayerSaves::setSavedSection(engine::PURCHASE_LEDGER_SECTION, ledger.toJson());
  engine::PlayerSaves::saveUserToDisk(engine::globalAppUser.get());
  // Read after the save that put the ledger in, since the file set aside later is compared with
  // this text byte by byte.
  const std::string oldRecord = fileText("user.dat");
  ASSERT_TRUE(platform::protected_storage::remove("KORVANEL_SESSION_TOKEN"));

  server->setFault({devserver::FaultKind::Drop, "/v1/users/*", "GET", 0, 500, "", -1});
  start();
  ASSERT_TRUE(reachDialog());
  expectDialog("Connection Error", "You must be connected to the internet to play", "Retry");
  server->clearFaults();
  ASSERT_TRUE(platform::dialogs::answer(1));
  ASSERT_TRUE(reachDialog());
  expectAccountDialog();
  // Neither the dropped connection nor the refusal may create a player by itself; that waits for
  // the second button.
  EXPECT_EQ(std::count(transport->sent.begin(), transport->sent.end(), kCreate), 0);

  ASSERT_TRUE(platform::dialogs::answer(2));
  ASSERT_TRUE(reachLobby());
  std::string newId = userId();
  EXPECT_NE(newId, id);
  EXPECT_EQ(std::count(transport->sent.begin(), transport->sent.end(), kCreate), 1);
  EXPECT_EQ(fileText("replaced-user-1.dat"), oldRecord);
  EXPECT_TRUE(engine::PurchaseManager::ledger().isCredited("GPA.1"));
  Value stored = platform::parseJson(fileText("user.dat"));
  EXPECT_EQ(stored["user_id"], newId);
  EXPECT_TRUE(engine::PurchaseLedger::fromJson(stored[engine::SAVED_STATE_KEY][engine::PURCHASE_LEDGER_SECTION])
                  .isCredited("GPA.1"));
  // The sync data must name the new player as well: left with the old id, it would describe a
  // player this device can no longer sign in as.
  EXPECT_EQ(stored[engine::SAVED_STATE_KEY]["sync"]["user_id"], newId);
  EXPECT_EQ(vault("KORVANEL_USER_ID"), newId);

  start();
  ASSERT_TRUE(reachLobby());
  EXPECT_EQ(userId(), newId);
  EXPECT_TRUE(engine::PurchaseManager::ledger().isCredited("GPA.1"));
}

// Runs of the program killed at every point of their writes (kill -9 from the files
// layer), with an offer-wall grant whenever the server holds none: every coin granted
// is credited, once. The runs are processes of their own, on this documents folder.
TEST_F(ConnectSequence, AKillLoopCreditsEveryGrantExactlyOnce) {
  firstStart();
  const std::string id = userId();
  const double start0 = coins();
  // The run in this process ends first, so that the child processes are the only ones working on
  // the folder.
  testsupport::endRun();
  Value runSettings = gametest::developmentSettings(server->port());
  runSettings["protected_storage"] = (dir / "vault.json").string();
  runSettings["app_version"] = "1.1";
  TempFolder settingsDir("kill-loop");
  std::filesystem::create_directories(settingsDir.path);
  const std::string settingsFile = settingsDir / "settings.json";
  ASSERT_TRUE(platform::files::writeAtomic(settingsFile, runSettings.dump()));
  auto run = [&](const std::string& at) {
    std::vector<std::string> args = {TP_PROGRAM,  "--headless", "--settings", settingsFile,
                                     "--documents", dir.string(), "--run-for", "30"};
    std::vector<std::string> env;
    // Settings of this kind inherited from the shell are left out, so the kill point added below
    // is the only one the child sees. rfind with position 0 tests for the prefix without searching
    // further.
    for (char** e = environ; *e; ++e)
      if (std::string_view(*e).rfind("TINSELPARK_", 0) != 0) env.emplace_back(*e);
    env.push_back("TINSELPARK_KILL_AT=" + at);
    // Pointers are taken once both string lists are complete, because a growing vector may move
    // its strings. Both arrays must end in null, and the strings must live until the spawn
    // returns.
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    for (auto& e : env) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, TP_PROGRAM, &quiet, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&quiet);
    ASSERT_EQ(rc, 0);
    int status = 0;
    // The exit status is not judged, since a run may be killed or may end by itself. Waiting for
    // it keeps two runs from writing to the folder at once.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  };
  // A run writes about ten times; past its last write it ends by itself.
  const int kWrites = 16;
  double granted = 0;
  for (int i = 0; i < 2 * kWrites; ++i) {
    // A new grant is made only when the last one has been taken, so a run killed too early leaves
    // the award for a later run and the total counts each grant once.
    if (server->heldTapjoyAward(id) == 0) {
      ASSERT_TRUE(server->grantTapjoyAward(id, 250));
      granted += 250;
    }
    // Even turns kill before a write and odd ones after it: turn 0 is "write-before:1", turn 1
    // "write-after:1", turn 2 "write-before:2", and turn 31 "write-after:16".
    std::string at = std::string(i % 2 ? "write-after:" : "write-before:") + std::to_string(1 + (i / 2) % kWrites);
    SCOPED_TRACE(at);
    run(at);
  }
  // A last run without a kill collects whatever is still held or not yet sent, so the device and
  // the server have to agree afterwards.
  start();
  ASSERT_TRUE(reachLobby());
  EXPECT_EQ(userId(), id);
  EXPECT_EQ(coins(), start0 + granted);
  EXPECT_EQ(server->coinsOf(id), start0 + granted);
  EXPECT_EQ(server->heldTapjoyAward(id), 0);
}

// A damaged or missing record with the player and token kept: that player is fetched,
// as a second start does, and no new one replaces him.
TEST_F(ConnectSequence, AnUnreadableRecordFetchesTheKeptPlayer) {
  // Brackets nested 100000 deep, well formed as JSON: the record must be turned down for its depth
  // without exhausting the stack.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // The empty entry stands for a missing file; the others are a text cut short, an id of the wrong
  // type and the deep nesting.
  for (const std::string& damage : {std::string(), std::string("{\"user_id\": "),
                                    std::string(R"({"user_id": ["1"], "game_data": {}})"), deep}) {
    SCOPED_TRACE(damage.substr(0, 40));
    firstStart();
    std::string id = userId();
    ASSERT_EQ(vault("KORVANEL_USER_ID"), id);
    ASSERT_TRUE(engine::PlayerSaves::savedSection("sync").is_object());
    if (!damage.empty()) {
      platform::files::write("", "user.dat", damage);
    } else {
      std::filesystem::remove(dir / "user.dat");
    }
    platform::LogCapture log;
    start();
    ASSERT_TRUE(reachLobby());
    EXPECT_EQ(userId(), id);
    EXPECT_EQ(std::count(transport->sent.begin(), transport->sent.end(), "POST /v1/users"), 0);
    if (!damage.empty()) {
      EXPECT_TRUE(log.contains("damaged file; not read\tuser.dat"));
      EXPECT_EQ(fileText("replaced-user-1.dat"), damage) << "the damaged file is kept aside";
    }
    // The fetched record is written at once: the next start reads it.
    EXPECT_EQ(platform::scalarText(platform::parseJson(fileText("user.dat"))["user_id"]), id);
    // A second capture, because the first also holds the lines of the start that had to fetch the
    // player for want of a record.
    platform::LogCapture again;
    start();
    ASSERT_TRUE(reachLobby());
    EXPECT_EQ(userId(), id);
    EXPECT_FALSE(again.contains("no player record; fetching the stored player"));
    // The record, the protected storage and the file set aside are in this folder. Emptying it
    // makes the next turn a first start and keeps the name "replaced-user-1.dat" right for each
    // turn.
    std::filesystem::remove_all(dir);
  }
}

}  // namespace

namespace {

TEST_F(ConnectSequence, APackBoughtInTheLobbysStoreIsCreditedOnceRecordedAndSaved) {
  // Set before the start, so the purchase runs through the simulator's own confirmation dialog.
  simulatedStore = true;
  firstStart();
  double before = coins();
  tinselpark::openStore();  // the lobby's coins button
  // The store slides in; its resting place at 0 can be checked only when the transition is over.
  ASSERT_TRUE(runUntil([] { return !engine::transitionInProgress; }));
  EXPECT_EQ(tinselpark::lobbyStore()->group.lock()->y(), 0);
  // Buy (headless pictures have no sizes, so the layout is not the screen's: the button's
  // action stands for its touch), with the configuration's default pack of 14000 coins.
  auto buy = tinselpark::lobbyStore()->buyButton;
  buy->touchupAction(*buy, platform::TouchEvent{});
  ASSERT_TRUE(reachDialog());
  EXPECT_EQ(platform::dialogs::top()->title, "Confirm Your In-App Purchase");
  ASSERT_TRUE(platform::dialogs::answer(1));
  ASSERT_TRUE(runUntil([] {
    return platform::dialogs::top() && platform::dialogs::top()->title == "Coins Purchased!" &&
           platform::http::transport().inFlight() == 0;
  }));
  EXPECT_EQ(coins(), before + 14000);
  std::string record = "POST /v1/users/" + userId() + "/purchases";
  // Counted as exactly one, so neither the simulator's answer nor the lobby's listeners may record
  // the purchase a second time.
  EXPECT_EQ(std::count(transport->sent.begin(), transport->sent.end(), record), 1);
  EXPECT_EQ(serverCoins(), before + 14000);
  EXPECT_EQ(events("PURCHASE_COMPLETE_EVENT"), 1);

  start();  // the next run credits nothing more
  ASSERT_TRUE(reachLobby());
  EXPECT_EQ(coins(), before + 14000);
  EXPECT_EQ(serverCoins(), before + 14000);
}

}  // namespace

namespace {

// The settings scene's social button, log-in through the SDK simulator's account
// chooser, the link at the server and the social stand-in, then the log-out; the next
// start fetches the same player and restores no social session.
TEST_F(ConnectSequence, ASocialLogInAndLogOutInTheSettingsKeepThePlayer) {
  firstStart();
  std::string id = userId();
  auto session = vault("KORVANEL_SESSION_TOKEN");
  engine::sceneManager->show("game-engine/settings-scene");
  ASSERT_TRUE(runUntil([] { return engine::sceneManager->currentPath() == "game-engine/settings-scene"; }));

  engine::FacebookManager::bridgeLogin();  // the "Login" button
  ASSERT_TRUE(reachDialog());
  ASSERT_EQ(platform::dialogs::top()->buttons.size(), 3u);
  EXPECT_EQ(platform::dialogs::top()->buttons[0].label, "Log in as Ann Example");
  // Picks the first account of the chooser, which is the one whose label was just checked.
  platform::dialogs::answer(1);
  ASSERT_TRUE(runUntil([] { return engine::playerLoginComplete; }));
  ASSERT_TRUE(runUntil([this] { return transport->inFlight() == 0; }));
  EXPECT_TRUE(engine::FacebookManager::sessionValid());
  EXPECT_EQ(userId(), id);
  EXPECT_EQ(engine::globalAppUser->getProfile()["facebook_id"], "100001");
  EXPECT_EQ(engine::globalAppUser->getProfile()["display_name"], "Ann");
  EXPECT_EQ(engine::globalAppUser->getProfile()["facebook_email"], "ann.example@example.com");
  // The host is the one developmentSettings gives to the social roots, so the picture comes from
  // there and not from the game's server.
  EXPECT_NE(platform::scalarText(engine::globalAppUser->getProfile()["public_picture"]).find("127.0.0.2"), std::string::npos);
  EXPECT_EQ(engine::sceneManager->currentPath(), "game-engine/settings-scene");
  // Linking the account must not replace the game's own token; the social token is kept beside it
  // under its own key.
  EXPECT_EQ(vault("KORVANEL_SESSION_TOKEN"), session);
  EXPECT_TRUE(vault("FACEBOOK_LOGIN_TOKEN").has_value());
  EXPECT_NE(std::find(transport->sent.begin(), transport->sent.end(), "GET /me/friends"), transport->sent.end());
  EXPECT_NE(std::find(transport->sent.begin(), transport->sent.end(), "POST /api/add_friends"), transport->sent.end());

  // Shown again, the button logs out; "Yes" keeps the player and ends the social session.
  engine::sceneManager->show("game-engine/settings-scene");
  // The settings are already the current scene, so the path would match at once; waiting until
  // nothing is pending makes sure the scene was shown anew.
  ASSERT_TRUE(runUntil([] { return !engine::sceneManager->pending(); }));
  engine::logoutButtonTouch();
  ASSERT_TRUE(reachDialog());
  platform::dialogs::answer(2);
  ASSERT_TRUE(reachLobby());
  EXPECT_FALSE(engine::FacebookManager::sessionValid());
  EXPECT_FALSE(vault("FACEBOOK_LOGIN_TOKEN").has_value());

  start();
  ASSERT_TRUE(reachLobby());
  EXPECT_EQ(userId(), id);
  // Index 0 is the configuration download. A creation request at this place would mean that the
  // log-out had lost the player.
  EXPECT_EQ(transport->sent[1], "GET /v1/users/" + id);
  EXPECT_EQ(vault("KORVANEL_SESSION_TOKEN"), session);
  // The link belongs to the player's profile at the server and outlasts the log-out, while the
  // social session on the device does not.
  EXPECT_EQ(engine::globalAppUser->getProfile()["facebook_id"], "100001");
  EXPECT_FALSE(engine::FacebookManager::sessionValid());
}

}  // namespace
