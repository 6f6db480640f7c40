// Store purchases on each system: billing started, packs bought through the store
// simulators' confirm dialog, credited exactly once whatever the store redelivers or a
// kill cuts, products the configuration does not know left with the store, refunds, and
// the prices the coin store shows.
#include "game-engine/purchase-manager.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "app-config.h"
#include "fresh-start.h"
#include "game-engine/application-globals.h"
#include "game-engine/helpers.h"
#include "game-engine/player-saves.h"
#include "game-engine/track.h"
#include "game-engine/user.h"
#include "platform/system/dialogs.h"
#include "services/ads.h"
#include "services/analytics.h"
#include "services/billing.h"

using platform::Value;

namespace {

// The table holds the awkward cases on purpose for the tests: two packs share coins_small, so one
// purchase of that id is worth 100 + 50 = 150 coins, and coins_odd has a text where a quantity
// belongs. Tests reach packs by index (packs[0] is the 100 pack, packs[2] the 900 one), so the
// order matters.
Value standardPacks() {
  return Value::array({{{"product_id", "coins_small"}, {"quantity", 100}, {"price", "$0.99"}},
                       {{"product_id", "coins_small"}, {"quantity", 50}, {"price", "$0.99"}},
                       {{"product_id", "coins_big"}, {"quantity", 900}, {"price", "$4.99"}},
                       {{"product_id", "coins_odd"}, {"quantity", "lots"}, {"price", "$1.99"}}});
}

// The name and the kindle flag together choose the store: both Android entries have the same name,
// and only the flag tells Amazon from Google Play.
struct System {
  const char* name;
  bool kindle;
};

// Models runs of the app on a device. start() begins a run, connect() makes its billing calls, and
// calling start() again without newDevice() is a restart that finds the earlier run's files. The
// fixture has the same name as the engine's class, so test bodies write engine::PurchaseManager in
// full.
class PurchaseManager : public enginetest::FreshStart {
 protected:
  // A fresh run on that system; the documents folder (and so the record and the store's
  // file) stays from the run before.
  void start(System s, bool fake = false) {
    testsupport::newProcessOnSameDevice();
    // The settings go in before device::reload() and before the modules load, because the
    // configuration module and the purchase manager take the system from them.
    platform::settings::set("system", s.name);
    platform::settings::set("kindle", s.kindle);
    platform::device::reload();
    engine::requireModule(kAppConfigModule);
    engine::requireModule(engine::kPurchaseManagerModule);
    services::resetAll();
    // Only a start with fake set assigns billing, so tests that read billing->calls() must ask for
    // it. Without it the run keeps a simulated store, which is what store(), storeOpen() and buy()
    // work with.
    if (fake) billing = services::set<services::Billing>(std::make_unique<services::FakeBilling>());
    wall = services::set<services::OfferWall>(std::make_unique<services::FakeOfferWall>());
    ads = services::set<services::AdNetwork>(std::make_unique<services::FakeAdNetwork>());
    // Each start puts in new fakes, so the counts of events() and ads->count() cover the current
    // run only. The restart tests rely on that when they expect zero events after a second start.
    analytics = services::set<services::Analytics>(std::make_unique<services::FakeAnalytics>());
    engine::track = std::make_unique<engine::Track>();
    engine::globalAppUser = std::make_unique<engine::User>();
    // The saved record replaces the new user's data, so coins from an earlier run are back before
    // billing starts. With no record, or one that is not an object, the new user stays as
    // constructed.
    if (auto stored = engine::PlayerSaves::loadRecord(); stored && stored->is_object())
      engine::globalAppUser->user = *stored;
    engine::globalAppUser->setUserId("7");
    // The callback reads packs when it is called, not now, so a test can change the table between
    // runs. It holds this, which is why TearDown clears it.
    engine::PurchaseManager::coinPackages = [this] { return packs; };
    engine::GOOGLE_PLAY_IAP_KEY = "a-public-key";
  }
  // The start-up's two calls: billing, then the player known on the server.
  void connect() {
    // Store reports that arrive after initBilling() are held until checkPreviousPurchases() says
    // the player is known. The loop is advanced after each call so that reports already due are
    // handled before the test looks.
    engine::PurchaseManager::initBilling();
    platform::loop().advance(20);
    engine::PurchaseManager::checkPreviousPurchases();
    platform::loop().advance(20);
  }
  // A new device on that system, its first run started and connected.
  void newDevice(System s) {
    // Running TearDown and SetUp inside a test gives each pass of a loop an empty device. Members
    // such as packs are not set up again, since the fixture object stays the same.
    TearDown();
    SetUp();
    start(s);
    connect();
  }
  static std::string nameOf(System s) { return std::string(s.name) + (s.kindle ? " kindle" : ""); }
  void TearDown() override {
    engine::PurchaseManager::coinPackages = nullptr;
    engine::globalAppUser.reset();
    engine::track.reset();
    FreshStart::TearDown();
    // The build flags follow the system this test chose; the next test starts on the default
    // one (a reset runs the module's load before the settings go back).
    engine::requireModule(kAppConfigModule);
    engine::resetModules();
  }
  // Buys a pack through the simulator's dialog: 1 Buy, 2 Fail, 3 Cancel.
  void buy(const char* productId, int answer) {
    // With several packs on one id the last one wins, so "coins_small" presses the 50 pack. The
    // store sells by product id, so both packs are credited all the same.
    Value pack;
    for (const auto& p : packs)
      if (p["product_id"] == productId) pack = p;
    engine::PurchaseManager::packageButtonPressed(pack);
    // A failed ASSERT leaves only this helper, not the test that called it, so the checks after a
    // failed buy() still run.
    ASSERT_TRUE(platform::dialogs::top());
    EXPECT_EQ(platform::dialogs::top()->buttons[0].label, "Buy");
    platform::dialogs::answer(answer);
    platform::loop().advance(20);
  }
  double coins() { return engine::globalAppUser->getPremiumCurrency(); }
  // Reads the file itself rather than the user in memory, to show what a restart would find. The
  // result is -1 when there is no file or no numeric balance, which keeps "nothing saved" apart
  // from a saved 0.
  double coinsOnDisk() {
    auto stored = engine::readFromFile(engine::USER_DATA_FILENAME);
    return stored ? platform::getNumber(platform::member(*stored, "game_data"), "premium_currency", -1) : -1;
  }
  int events(const char* name) {
    int n = 0;
    for (const auto& c : analytics->calls())
      if (c.name == "logEvent" && c.args[0] == name) ++n;
    return n;
  }
  // What the store of the running system still holds open.
  std::size_t storeOpen() {
    // The three simulators name their open purchases differently: unfinished, owned or
    // unconfirmed. With any other billing service the result is 0, so a zero here means something
    // only in a run started without fake.
    auto* b = services::get<services::Billing>();
    if (auto* s = dynamic_cast<services::SimulatedAppStore*>(b)) return s->unfinished().size();
    if (auto* s = dynamic_cast<services::SimulatedGooglePlay*>(b)) return s->owned().size();
    if (auto* s = dynamic_cast<services::SimulatedAmazon*>(b)) return s->unconfirmed().size();
    return 0;
  }
  // Null when the billing service is not a simulator, so callers must have started the run without
  // fake.
  services::SimulatedStore* store() { return dynamic_cast<services::SimulatedStore*>(services::get<services::Billing>()); }
  std::size_t purchaseDialogs() {
    std::size_t n = 0;
    for (const auto& d : platform::dialogs::open()) n += d.title == "Coins Purchased!";
    return n;
  }

  Value packs = standardPacks();
  services::FakeBilling* billing = nullptr;
  services::FakeOfferWall* wall = nullptr;
  services::FakeAdNetwork* ads = nullptr;
  services::FakeAnalytics* analytics = nullptr;
};

// Tests use the positions: 0 is the App Store, 1 Google Play, 2 Amazon. The list of store files
// further down follows the same order.
const System kSystems[] = {{"iOS", false}, {"Android", false}, {"Android", true}};

TEST_F(PurchaseManager, InitBillingStartsTheStoreOfTheRunningSystem) {
  struct Case {
    System system;
    std::vector<std::string> calls;
  };
  // The order of calls is part of the check. iOS asks for its products before it sets listeners,
  // while both Android stores set listeners first, and only Google Play is given the public key.
  for (const auto& c : {Case{kSystems[0], {"requestProducts", "setListeners"}},
                        Case{kSystems[1], {"setListeners", "selectProvider", "checkBillingSupported", "setPublicKey"}},
                        Case{kSystems[2], {"setListeners", "selectProvider", "checkBillingSupported"}}}) {
    start(c.system, true);
    engine::PurchaseManager::initBilling();
    std::vector<std::string> names;
    for (const auto& call : billing->calls()) names.push_back(call.name);
    EXPECT_EQ(names, c.calls) << c.system.name << c.system.kindle;
    if (auto* p = billing->last("selectProvider")) {
      EXPECT_EQ(p->args[0], c.system.kindle ? "amazon" : "google");
    }
    if (auto* r = billing->last("requestProducts")) {
      // The ids go out as the table has them, one per pack, so coins_small is asked for twice.
      EXPECT_EQ(r->args[0], Value::array({"coins_small", "coins_small", "coins_big", "coins_odd"}));
    }
    ASSERT_TRUE(wall->last("setUserId"));
    EXPECT_EQ(wall->last("setUserId")->args[0], "7");
  }
}

TEST_F(PurchaseManager, PackageButtonAsksTheStoreOfTheSystemForTheStoreProductId) {
  struct Case {
    System system;
    const char* call;
    Value args;
  };
  // The App Store gets the configured id as it is, and both Android stores get it with ".google"
  // added, Amazon included. Both also pass the store id once more as their last argument.
  for (const auto& c : {Case{kSystems[0], "requestPayment", {"coins_big"}},
                        Case{kSystems[1], "launchPurchaseFlow", {"coins_big.google", "inapp", "coins_big.google"}},
                        Case{kSystems[2], "requestPurchase", {"coins_big.google", "coins_big.google"}}}) {
    start(c.system, true);
    engine::PurchaseManager::packageButtonPressed(packs[2]);
    ASSERT_TRUE(billing->last(c.call)) << c.call;
    EXPECT_EQ(billing->last(c.call)->args, c.args);
    ASSERT_TRUE(analytics->last("logEvent"));
    // Analytics gets the configured id on every system, not the store's suffixed one.
    EXPECT_EQ(analytics->last("logEvent")->args, Value::array({engine::PURCHASE_REQUEST_EVENT, {{"param", "coins_big"}}}));
  }
}

TEST_F(PurchaseManager, EachStoreCreditsABoughtPackOnceAndCancelAndFailureCreditNothing) {
  for (System s : kSystems) {
    SCOPED_TRACE(nameOf(s));
    newDevice(s);
    // Every report now comes twice. If the ledger did not recognise the second, the pack would
    // give 1800 coins and two dialogs instead of 900 and one.
    store()->deliverTwice = true;
    buy("coins_big", 1);
    EXPECT_EQ(coins(), 900);
    EXPECT_EQ(coinsOnDisk(), 900);
    EXPECT_EQ(purchaseDialogs(), 1u);
    EXPECT_EQ(platform::dialogs::top()->message, "You bought 900 more coins");
    EXPECT_EQ(events(engine::PURCHASE_COMPLETE_EVENT), 1);
    EXPECT_EQ(storeOpen(), 0u) << "the store was told";
    // Purchases on Amazon are not reported to the ad network.
    EXPECT_EQ(ads->count("trackPurchase"), s.kindle ? 0 : 1);
    buy("coins_big", 3);
    buy("coins_big", 2);
    EXPECT_EQ(coins(), 900);
    EXPECT_EQ(storeOpen(), 0u);
    // Of the cancel and the failure just made, the App Store and Amazon log both as canceled
    // events, while Google Play logs neither.
    EXPECT_EQ(events(engine::PURCHASE_CANCELED_EVENT), std::string(s.name) == "iOS" || s.kindle ? 2 : 0);
  }
}

TEST_F(PurchaseManager, AKillBetweenCreditAndTellingTheStoreCreditsOnceAfterTheRestart) {
  for (System s : kSystems) {
    SCOPED_TRACE(nameOf(s));
    newDevice(s);
    store()->failFinish = true;  // the run ends before the store hears of the credit
    buy("coins_small", 1);
    // The credit is already saved (100 + 50) while the store still holds the purchase. That order
    // lets the saved ledger recognise the redelivery after a restart.
    EXPECT_EQ(coinsOnDisk(), 150);
    EXPECT_EQ(storeOpen(), 1u);

    start(s);  // the restart: the record from disk, the store from its file
    EXPECT_EQ(coins(), 150);
    connect();
    // The store delivers the purchase again. The ledger knows it, so no coins, dialog or event
    // follow, and the store is only told to close it.
    EXPECT_EQ(coins(), 150);
    EXPECT_EQ(purchaseDialogs(), 0u);
    EXPECT_EQ(events(engine::PURCHASE_COMPLETE_EVENT), 0);
    EXPECT_EQ(storeOpen(), 0u) << "told at last";

    // Cut before the report was handled: it comes again and is credited then.
    engine::PurchaseManager::packageButtonPressed(packs[2]);
    platform::dialogs::answer(1);
    // Empty listeners make the report go nowhere: the store has taken the payment, but the engine
    // has not seen it. The next run credits it, 150 + 900 = 1050.
    store()->setListeners({});
    platform::loop().advance(20);
    EXPECT_EQ(coins(), 150);
    start(s);
    connect();
    EXPECT_EQ(coins(), 1050);
    EXPECT_EQ(storeOpen(), 0u);
  }
}

// The process killed for real at each file write of a purchase (the store's file, the
// record with the ledger, the store's file again once told), before and after its rename,
// and between its steps (credited and saved, the store told).
TEST_F(PurchaseManager, AProcessKilledAtAnyWriteOfAPurchaseEndsWithTheCoinsCreditedOnce) {
  std::vector<std::string> points;
  // Three writes, each cut before and after, make six points; with the two named steps added, each
  // system gets eight killed runs.
  for (const char* point : {"write-before", "write-after"})
    for (int n = 1; n <= 3; ++n) points.push_back(std::string(point) + ":" + std::to_string(n));
  points.insert(points.end(), {"purchase-credited:1", "purchase-told:1"});
  for (System s : kSystems) {
    for (const std::string& at : points) {
      SCOPED_TRACE(std::string(s.name) + (s.kindle ? " kindle " : " ") + at);
      TearDown();
      SetUp();
      start(s);
      // The child shares the device's files with the parent but not its memory. The parent
      // therefore still has the state from before the purchase and can play the restart from what
      // the child left on disk.
      pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        // Set only in the child, so the parent's own writes after the restart are not cut.
        setenv("TINSELPARK_KILL_AT", at.c_str(), 1);
        connect();
        engine::PurchaseManager::packageButtonPressed(packs[2]);
        platform::dialogs::answer(1);
        platform::loop().advance(20);
        // Reached only if the kill point never fired, which the WIFSIGNALED check then reports.
        // _exit skips the exit handlers and destructors, so the child does not tear down the test
        // state it shares on disk.
        _exit(0);
      }
      int status = 0;
      waitpid(child, &status, 0);
      ASSERT_TRUE(WIFSIGNALED(status)) << "the run was cut there";
      start(s);
      connect();
      // Killed before the store kept the payment, there was none.
      bool paid = at != "write-before:1";
      EXPECT_EQ(coins(), paid ? 900 : 0);
      // An unpaid run has saved no record at all, hence -1 rather than 0.
      EXPECT_EQ(coinsOnDisk(), paid ? 900 : -1);
      EXPECT_EQ(storeOpen(), 0u);
      // A second restart shows that the first one settled the purchase for good: a redelivery
      // credited again would give 1800.
      start(s);
      connect();
      EXPECT_EQ(coins(), paid ? 900 : 0);
    }
  }
}

// The store's file lost or damaged between two purchases: the second gets an id of its
// own, not one the ledger already holds as credited.
TEST_F(PurchaseManager, AStoreFileLostOrDamagedNeverCostsTheNextPurchase) {
  // In the order of kSystems, because the loop uses one index for both.
  const char* storeFiles[] = {"appstore-sandbox.dat", "googleplay-sandbox.dat", "amazon-sandbox.dat"};
  struct Damage {
    const char* name;
    std::function<void(const char* file)> apply;
  };
  const Damage damages[] = {
      {"missing", [](const char* f) { ASSERT_TRUE(platform::files::remove("", f)); }},
      {"empty", [](const char* f) { platform::files::write("", f, ""); }},
      {"truncated",
       [](const char* f) {
         // Cuts the file to its first half, so the store finds text that starts well and breaks
         // off.
         std::string text = platform::files::read("", f).value_or("");
         platform::files::write("", f, text.substr(0, text.size() / 2));
       }},
      {"garbage", [](const char* f) { platform::files::write("", f, "\x01\xff not json {"); }}};
  for (std::size_t i = 0; i < std::size(kSystems); ++i) {
    for (const Damage& d : damages) {
      SCOPED_TRACE(std::string(storeFiles[i]) + " " + d.name);
      newDevice(kSystems[i]);
      buy("coins_big", 1);
      EXPECT_EQ(coins(), 900);
      d.apply(storeFiles[i]);
      start(kSystems[i]);
      connect();
      buy("coins_big", 1);
      // If the store, having lost its file, gave out the first id again, the ledger would take the
      // second purchase for a redelivery and the balance would stay at 900.
      EXPECT_EQ(coins(), 1800);
      EXPECT_EQ(coinsOnDisk(), 1800);
      EXPECT_EQ(storeOpen(), 0u);
    }
  }
}

// Cut between the credit and the store being told, with the ledger's entry then damaged:
// the redelivery is still known as credited.
TEST_F(PurchaseManager, AMalformedLedgerEntryStillCountsItsDeliveryAsCredited) {
  for (System s : kSystems) {
    SCOPED_TRACE(nameOf(s));
    newDevice(s);
    store()->failFinish = true;
    buy("coins_big", 1);
    // One purchase gives one entry, and its key is the id under which the store will deliver it
    // again.
    Value ledger = engine::PlayerSaves::savedSection(engine::PURCHASE_LEDGER_SECTION);
    ASSERT_EQ(ledger.size(), 1u);
    std::string id = ledger.items().begin().key();
    // A text in place of the boolean. Reading it as "not credited" would pay the 900 coins a
    // second time, so a damaged entry has to count as credited.
    ledger[id]["credited"] = "yes";
    engine::PlayerSaves::setSavedSection(engine::PURCHASE_LEDGER_SECTION, ledger);
    // start() reads the record from disk, so the damaged ledger must be written there to reach the
    // next run.
    engine::PlayerSaves::saveUserToDisk(engine::globalAppUser.get());

    start(s);
    connect();
    EXPECT_EQ(coins(), 900);
    EXPECT_EQ(coinsOnDisk(), 900);
    EXPECT_EQ(purchaseDialogs(), 0u);
    EXPECT_EQ(storeOpen(), 0u) << "told at last";
    EXPECT_TRUE(log.contains(id));
  }
}

TEST_F(PurchaseManager, DeliveriesBeforeThePlayerIsKnownWaitForTheSettlement) {
  start(kSystems[0]);
  connect();
  // Leaves one paid purchase open in the store's file, so that the next run has something to be
  // delivered.
  store()->failFinish = true;
  buy("coins_big", 1);
  start(kSystems[0]);
  engine::globalAppUser->user["game_data"]["premium_currency"] = 0;  // a record and ledger not yet saved
  engine::PlayerSaves::setSavedSection(engine::PURCHASE_LEDGER_SECTION, Value());
  engine::PurchaseManager::initBilling();
  platform::loop().advance(20);
  EXPECT_EQ(coins(), 0) << "the player is not known yet";
  engine::PurchaseManager::checkPreviousPurchases();
  // No loop advance is needed in between: checkPreviousPurchases() itself settles the reports that
  // were waiting.
  EXPECT_EQ(coins(), 900);
  EXPECT_EQ(storeOpen(), 0u);
}

TEST_F(PurchaseManager, AnUnknownProductIsLeftWithTheStoreUntilTheConfigurationKnowsIt) {
  for (System s : {kSystems[0], kSystems[1]}) {
    SCOPED_TRACE(s.name);
    TearDown();
    SetUp();
    Value known = packs;
    // The configuration now knows only the 100 pack, yet the button is pressed with the 900 one,
    // as if the table had changed after the screen was built.
    packs = Value::array({packs[0]});
    start(s);
    connect();
    engine::PurchaseManager::packageButtonPressed(known[2]);
    platform::dialogs::answer(1);
    platform::loop().advance(20);
    EXPECT_EQ(coins(), 0);
    EXPECT_EQ(storeOpen(), 1u) << "neither finished nor consumed";
    // The completed purchase is logged once although it gave no coins. The later runs, which see
    // the same purchase again, log nothing.
    EXPECT_EQ(events(engine::PURCHASE_COMPLETE_EVENT), 1);
    // With no table the purchase must stay open through that run as well; the run after it knows
    // the pack and credits the 900. The loop also leaves packs complete for the next system.
    for (Value table : {Value(), known}) {
      packs = table;  // first no table at all, then one that knows the pack
      start(s);
      connect();
    }
    EXPECT_EQ(coins(), 900);
    EXPECT_EQ(storeOpen(), 0u);
    EXPECT_EQ(events(engine::PURCHASE_COMPLETE_EVENT), 0) << "once per store id";
    start(s);
    connect();
    EXPECT_EQ(coins(), 900);
  }
}

TEST_F(PurchaseManager, TwoPacksOnOneIdAreBothCreditedAndAPackWithoutANumericQuantityNothing) {
  start(kSystems[1]);
  connect();
  buy("coins_small", 1);
  // The single payment credits both packs on the id, 100 + 50, and each pack shows its own dialog
  // and is reported to the ad network.
  EXPECT_EQ(coins(), 150);
  EXPECT_EQ(purchaseDialogs(), 2u);
  EXPECT_EQ(platform::dialogs::open()[1].message, "You bought 50 more coins");
  EXPECT_EQ(ads->count("trackPurchase"), 2);
  EXPECT_TRUE(log.contains("several coin packs on one product id"));
  buy("coins_odd", 1);
  EXPECT_EQ(coins(), 150);
  // A pack without a usable quantity is treated like an unknown one: nothing is credited and the
  // purchase stays with the store.
  EXPECT_EQ(storeOpen(), 1u);
  EXPECT_TRUE(log.contains("without a numeric quantity"));
}

TEST_F(PurchaseManager, AnAmazonRefundTakesBackWhatTheOrderCreditedOnce) {
  start(kSystems[2]);
  connect();
  buy("coins_big", 1);
  // Leaves 50 of the 900 coins. The refund takes back the full 900, so the balance goes to 50 -
  // 900 = -850 and is not held at zero.
  engine::globalAppUser->subtractPremiumCurrency(850);  // spent
  auto* amazon = dynamic_cast<services::SimulatedAmazon*>(store());
  Value ledger = engine::PurchaseManager::ledger().toJson();
  ASSERT_EQ(ledger.size(), 1u);
  std::string order = ledger.items().begin().key();
  // The refund is reported twice. Taking it back twice would end at -1750.
  amazon->deliverTwice = true;
  ASSERT_TRUE(amazon->refund(order));
  platform::loop().advance(20);
  EXPECT_EQ(coins(), -850);
  EXPECT_EQ(coinsOnDisk(), -850);
  EXPECT_EQ(events(engine::PURCHASE_REFUND_EVENT), 1);
  EXPECT_EQ(storeOpen(), 0u);
  EXPECT_EQ(purchaseDialogs(), 1u) << "a refund shows nothing";
}

TEST_F(PurchaseManager, PricesComeFromTheAppStoreElseTheFallbacks) {
  start(kSystems[0], true);
  using engine::PurchaseManager;
  EXPECT_EQ(PurchaseManager::storeProductId(packs[0]), "coins_small");
  // Before the store has answered, the price is the fallback text without its dollar sign and the
  // currency is USD.
  EXPECT_EQ(PurchaseManager::getProductPrice("coins_small", "$0.99"), "0.99");
  EXPECT_EQ(PurchaseManager::getFormattedPrice("coins_small", "$0.99"), "$0.99");
  EXPECT_EQ(PurchaseManager::getCurrencyCode("coins_small"), "USD");
  PurchaseManager::onProductRequestResponse(Value::array(
      {{{"productIdentifier", "coins_small"}, {"price", 1.994999}, {"localizedPrice", "0,99 €"}, {"currencyCode", "EUR"}},
       {{"productIdentifier", "coins_big"}, {"price", 4.995}}}));
  // Store prices come back as numbers rounded to two decimals: 1.994999 gives 1.99 and 4.995 gives
  // 5.0.
  EXPECT_EQ(PurchaseManager::getProductPrice("coins_small", "$0.99"), 1.99);
  EXPECT_EQ(PurchaseManager::getProductPrice("coins_big", "$4.99"), 5.0);
  EXPECT_EQ(PurchaseManager::getFormattedPrice("coins_small", "$0.99"), "0,99 €");
  // The store's answer for this product had no localized price, so the fallback is shown although
  // a numeric price is known.
  EXPECT_EQ(PurchaseManager::getFormattedPrice("coins_big", "$4.99"), "$4.99");
  EXPECT_EQ(PurchaseManager::getCurrencyCode("coins_small"), "EUR");
  EXPECT_EQ(PurchaseManager::getProductPrice("coins_other", "$$2"), "2");
  // An answer without products drops the earlier one, so the currency is the fallback again and
  // not the EUR from before.
  PurchaseManager::onProductRequestResponse(Value());
  EXPECT_EQ(PurchaseManager::getCurrencyCode("coins_small"), "USD");
  start(kSystems[2], true);
  EXPECT_EQ(PurchaseManager::storeProductId(packs[0]), "coins_small.google");
}

TEST_F(PurchaseManager, TheOfferWallOpensAndIsCounted) {
  start(kSystems[1], true);
  engine::PurchaseManager::tapjoyButtonTouch();
  EXPECT_EQ(wall->count("show"), 1);
  EXPECT_EQ(events(engine::PURCHASE_TAPJOY_SHOW_EVENT), 1);
}

TEST(PurchaseLedger, ReadsBackWhatItWroteAndKeepsWhatIsNotWellFormedAsCredited) {
  engine::PurchaseLedger l;
  // t1 is seen but not credited, t2 is credited, and o3 is credited and then refunded. The refund
  // keeps the coins of the credit, 50, which is the amount to take back.
  l.noteSeen("t1", "appstore", "coins");
  l.noteCredited("t2", "google", "coins.google", 900);
  l.noteCredited("o3", "amazon", "coins.google", 50);
  l.noteRefunded("o3", "coins.google");
  Value json = l.toJson();
  auto back = engine::PurchaseLedger::fromJson(json);
  EXPECT_EQ(back.toJson(), json);
  EXPECT_FALSE(back.isCredited("t1"));
  EXPECT_TRUE(back.isCredited("t2"));
  EXPECT_EQ(back.find("o3")->coins, 50);
  EXPECT_TRUE(back.find("o3")->refunded);
  EXPECT_EQ(engine::PurchaseLedger::fromJson("not a ledger").size(), 0u);

  platform::LogCapture log;
  // Each entry breaks a different rule: m1 is no object, m2 has a text for credited, m3 has a
  // number for the store and a text for the coins, and m4 lacks its store and product. The damaged
  // parts fall back one by one, and the readable ones are kept.
  json["m1"] = "text";
  json["m2"] = {{"store", "amazon"}, {"product_id", "coins.google"}, {"credited", "yes"}, {"refunded", true}};
  json["m3"] = {{"store", 7}, {"product_id", "coins"}, {"credited", true}, {"coins", "900"}};
  json["m4"] = {{"credited", false}, {"coins", 0}};
  back = engine::PurchaseLedger::fromJson(json);
  // Damaged entries are kept, not dropped: the three written above plus these four. Dropping one
  // would make its purchase look new.
  EXPECT_EQ(back.size(), 7u);
  EXPECT_TRUE(back.isCredited("m1"));
  EXPECT_TRUE(back.isCredited("m2"));
  EXPECT_TRUE(back.find("m2")->refunded);
  EXPECT_EQ(back.find("m2")->store, "amazon");
  EXPECT_EQ(back.find("m2")->productId, "coins.google");
  EXPECT_TRUE(back.isCredited("m3"));
  EXPECT_EQ(back.find("m3")->store, "");
  EXPECT_EQ(back.find("m3")->productId, "coins");
  EXPECT_FALSE(back.isCredited("m4")) << "a credited that reads is kept as it reads";
  for (const char* id : {"m1", "m2", "m3", "m4"}) EXPECT_TRUE(log.contains(id)) << id;
  // Only the damaged entries are logged; a well-formed one passes without a word.
  EXPECT_FALSE(log.contains("t2"));
}

}  // namespace
