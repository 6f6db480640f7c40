// Every fault the development server injects (empty 200, HTML 200, 500 with and
// without JSON, a dropped connection, a reply slower than the client's time-out) at
// every call the client makes, the social stand-in's and the dormant features' included:
// one table of call x fault -> outcome. Each case is a test of its own, so that they run
// in parallel; each ends in its outcome (the caller's failure with the reply convention's
// text, a logged drop, a quiet save left for later, the call's own dialog), never a hang,
// a dialog nobody asked for or a crash.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "dev-server-client.h"
#include "game-engine/achievement-manager.h"
#include "game-engine/application-globals.h"
#include "game-engine/betable-manager.h"
#include "game-engine/api-manager.h"
#include "game-engine/clan-detail-view.h"
#include "game-engine/clan-manager.h"
#include "game-engine/clan-view.h"
#include "game-engine/config-keys.h"
#include "game-engine/config-manager.h"
#include "game-engine/facebook-manager.h"
#include "game-engine/friend-manager.h"
#include "game-engine/game-factory.h"
#include "game-engine/game.h"
#include "game-engine/gift-store.h"
#include "game-engine/korvanel-profile.h"
#include "game-engine/picture-manager.h"
#include "game-engine/player-saves.h"
#include "game-engine/request-manager.h"
#include "game-engine/settings-scene.h"
#include "game-engine/tournament-manager.h"
#include "game-engine/transaction-manager.h"
#include "game-engine/ui/add-friend-popup.h"
#include "game-engine/ui/profile-picture.h"
#include "game-engine/ui/tournament-result.h"
#include "game-engine/table-player.h"
#include "game-engine/user-defaults.h"
#include "platform/core/log.h"
#include "platform/core/loop.h"
#include "platform/system/dialogs.h"
#include "platform/system/files.h"
#include "platform/system/image-buffer.h"
#include "platform/system/image-decoder.h"
#include "platform/display/display.h"
#include "platform/system/http.h"
#include "platform/system/settings.h"
#include "services/betting-partner.h"
#include "services/registry.h"
#include "services/social-network.h"

using engine::Value;
using devserver::FaultKind;

namespace {

// The client's time-out in the matrix, and how long a delayed reply waits.
constexpr double kTimeoutSeconds = 0.5;
// 1500 ms is three times the 500 ms client time-out, so for a call under that time-out the client
// has given up before the delayed reply is due. Keep this the larger of the two, or the Delay
// column would test ordinary replies instead of time-outs.
constexpr int kDelayMs = 1500;

// The order here is the column order of every Row: position 0 is the empty 200, position 5 the
// delay. Outcome has no default constructor, so a seventh fault stops each six-entry literal from
// compiling until it gets its own entry. Reordering, in contrast, compiles and silently pairs
// faults with the wrong outcomes, also in pictureWithBytes(), which changes position 0 by number.
constexpr std::array kFaults = {FaultKind::Empty200,      FaultKind::Html200, FaultKind::Error500Json,
                                FaultKind::Error500Empty, FaultKind::Drop,    FaultKind::Delay};
// The result is the second half of each test's name, so it may hold only letters, digits and
// underscores. A kind added to kFaults without a case here gets "Other", and two such kinds would
// give one call two tests of the same name, which GoogleTest rejects.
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
  // The kind picks the branch of the switch in EndsInItsOutcome, and with it which of the fields
  // below are compared. A new kind needs a branch there, or its rows would check nothing beyond
  // the common conditions at the end of the test.
  enum Kind {
    Failure,   // the caller's failure callback, once, with `text` as its `error`
    Logged,    // the call's own failure line `text` in the log, nothing else
    Unsaved,   // a save: nothing merged, its keys still waiting for the next save
    Answer,    // a blocking check answering `text` ("true" / "false")
    Dialog,    // the call's own dialog, titled `title`, with `text` as its message
    Silent,    // nothing the player or the log hears of; the row's own checks say the rest
  };
  // The constructor is not explicit, so that the table can write a bare {Outcome::Logged, line}.
  // Leave the title out for kinds other than Dialog, since no other branch reads it.
  Outcome(Kind k, std::string t, std::string dialogTitle = "")
      : kind(k), text(std::move(t)), title(std::move(dialogTitle)) {}
  Kind kind;
  // Its meaning follows the kind: error text, log line, answer or dialog message. An empty text on
  // a Failure means that only the failure itself is checked. On a Silent row the switch ignores it
  // and the row's `after` reads it.
  std::string text;
  std::string title;
};
using Row = std::array<Outcome, kFaults.size()>;

// The reply convention: an unreadable 200 is a parse error, a refusal with JSON keeps
// the server's text, anything else without a reply is "no connection".
Row convention() {
  // Read in kFaults order: the two 200s give the parse error, the 500 with JSON gives the server's
  // own text, and the empty 500, the drop and the delay give "no connection". The first entry has
  // to spell out Outcome, because a bare brace in that place would be taken as the start of the
  // array's inner storage instead of its first element.
  return {Outcome{Outcome::Failure, engine::PARSE_ERROR}, {Outcome::Failure, engine::PARSE_ERROR},
          {Outcome::Failure, "Internal Server Error"},    {Outcome::Failure, engine::NO_CONNECTION_ERROR},
          {Outcome::Failure, engine::NO_CONNECTION_ERROR}, {Outcome::Failure, engine::NO_CONNECTION_ERROR}};
}
// For calls whose ending does not depend on how the request failed. The six copies match the size
// of kFaults and have to grow with it.
Row all(Outcome o) { return {o, o, o, o, o, o}; }
// The direct calls on the social network: any 200 is done, anything else logs `failed`.
Row twoHundredOr(const char* done, const char* failed) {
  // Both 200 columns expect the `done` line although neither body is usable, because these calls
  // look at the status alone. The other four columns expect `failed`.
  Outcome d{Outcome::Logged, done}, f{Outcome::Logged, failed};
  return {d, d, f, f, f, f};
}
// A picture download: a 200 is received, anything else fails (a delay within its own
// longer time-out is served, by the server's refusal of an unknown game).
Row pictureRow() {
  // "received" and "failed" are marks for the rows' `after` functions, not texts a player or the
  // log sees. The Silent branch does not compare them, so a row that uses this without an `after`
  // would check next to nothing.
  Outcome got{Outcome::Silent, "received"}, failed{Outcome::Silent, "failed"};
  return {got, got, failed, failed, failed, failed};
}
// A picture kept on disk: an empty body is no picture either.
Row pictureWithBytes() {
  Row row = pictureRow();
  // Position 0 is FaultKind::Empty200. The HTML 200 at position 1 stays "received": it does bring
  // bytes, and the file is kept even though they are no image.
  row[0].text = "failed";
  return row;
}
// A dialog titled `title` whose message is the reply convention's error text.
Row conventionDialog(const char* title) {
  Row row = convention();
  // Each entry takes over its own text, so the right-hand side builds a whole new Outcome from
  // o.text before o is overwritten. With the title "Send Error", column 2 becomes a Dialog of that
  // title with the message "Internal Server Error".
  for (Outcome& o : row) o = {Outcome::Dialog, o.text, title};
  return row;
}

// Declared ahead because the functions in Call take the fixture by reference, while the fixture
// itself is defined further down.
class FaultMatrix;
// One line of the table. The test sets a fault for `path` and `method`, runs `make`, waits for the
// requests to end, compares with the entry of `outcomes` for that fault and runs `after` last. The
// name becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores.
struct Call {
  const char* name;
  const char* path;  // the request path the fault matches ("*" ends a prefix)
  const char* method;
  // Makes the call as its caller does; callbacks it is given note the reply.
  std::function<void(FaultMatrix&, engine::ReplyCallback, engine::ReplyCallback)> make;
  // Indexed by the fault's position in kFaults, not by the value of FaultKind.
  Row outcomes;
  // What else must hold afterwards, when anything; it is given the fault's outcome.
  std::function<void(FaultMatrix&, const Outcome&)> after = nullptr;
};

std::vector<Call> calls();

// A truth-value completion as the pair of reply callbacks.
std::function<void(bool)> got(engine::ReplyCallback ok, engine::ReplyCallback fail) {
  // Both callbacks are captured by copy, so they can be called after the row's lambda has
  // returned. They get an empty Value, which has no `error` member. That is why the rows using
  // this expect a Failure with empty text, which the test takes as "failed, text not compared".
  return [ok, fail](bool yes) { (yes ? ok : fail)(Value()); };
}

// The parameter is a pair of indices, first into calls() and then into kFaults. Its members are
// public because the lambdas in calls() are not members of the fixture and reach its state through
// the reference they are given. What a row notes in `make`, such as a balance or an id, its
// `after` reads back from here.
class FaultMatrix : public integrationtest::DevServerClient,
                    public ::testing::WithParamInterface<std::tuple<std::size_t, std::size_t>> {
 public:
  FaultMatrix() : DevServerClient("fault-matrix") {}

  // The order matters: global state is cleared first, the modules then set their defaults, the
  // base class puts the server's roots over them, and only then are the player and the log-ins
  // made against that server. The row's fault is not set yet, so none of these preparing requests
  // can be hit by it.
  void SetUp() override {
    platform::dialogs::reset();
    services::resetAll();
    engine::resetModules();
    for (const engine::Module* m :
         {&engine::kUserDefaultsModule, &engine::kFacebookManagerModule, &engine::kClanManagerModule,
          &engine::kGameFactoryModule, &engine::kPictureManagerModule, &engine::kTournamentManagerModule,
          &engine::kTransactionManagerModule, &engine::kKorvanelProfileModule, &engine::kBetableManagerModule})
      engine::requireModule(*m);
    DevServerClient::SetUp();  // the server roots, after the modules' own defaults
    auto plain = engine::RequestManager::serverRoot;
    // The wrapper answers the two names used for plain files and static content with the
    // development server's root and passes other names on to the function that was there before.
    // `plain` is a copy taken before the assignment; calling RequestManager::serverRoot inside the
    // lambda would call the lambda itself. It reads `root` through `this`, so it can be called
    // only while the fixture lives.
    engine::RequestManager::serverRoot = [this, plain](std::string_view name) {
      return name == "FILE_SERVER_ROOT_NON_SECURE" || name == "STATIC_CONTENT_ROOT" ? root : plain(name);
    };
    // The decoder is set after the display's reset, so that a picture row works with a decoder of
    // this test's own. TearDown takes it away again with a null pointer.
    platform::Display::instance().reset();
    platform::Display::instance().setImageDecoder(std::make_shared<platform::BufferImageDecoder>());
    // Without the short time-out the 1.5 second delay would be an ordinary slow reply for most
    // rows. It is set before the player is created, so the preparing calls run under it too.
    platform::settings::set("http_timeout", kTimeoutSeconds);
    // This must come before the next lines: they dereference the user's id and the session token,
    // which have a value only once the player exists.
    createPlayer();
    userId = *engine::globalAppUser->getUserId();
    // The older calls take the session from the user defaults, as the game keeps it.
    engine::UserDefaults::setValue("KORVANEL_SESSION_TOKEN", *token);
    engine::FacebookManager::init();
    // The token is fetched straight from the server, without the account dialogs, so a row starts
    // with a social account already connected. The profile's Connect row blanks this token again
    // to get its button.
    services::get<services::SocialNetwork>()->setAccessToken(*server->socialLogin("100001"));
    // The betting partner's root is a deployment setting: here it is the development
    // server, whose faults match any path.
    engine::BETABLE_ROOT = root + "/betable/";
    services::set<services::BettingPartner>(std::make_unique<services::SimulatedBettingPartner>())
        ->setAccessToken("betting-token");
  }
  // Views are let go first, while the services and the display they may use are still there. The
  // shared state is cleared next, and the base class goes last, the reverse of SetUp, where most
  // of this is prepared on top of it.
  void TearDown() override {
    profile.reset();
    view.reset();
    platform::dialogs::reset();
    services::resetAll();
    platform::Display::instance().reset();
    platform::Display::instance().setImageDecoder(nullptr);
    DevServerClient::TearDown();
  }

  std::string userId;
  // Held by the fixture because the search's reply arrives in the test's wait loop, after the
  // row's `make` has returned and its local variables are gone.
  std::shared_ptr<engine::AddFriendPopup> popup;
  // The profile popup as a table or a list opens it, and the player it shows.
  std::shared_ptr<engine::KorvanelProfileView> profile;
  std::shared_ptr<void> view;  // any other view that waits for its reply
  // Set as a side effect of knownPlayer(). A row's `after` may use it only if its `make` went
  // through knownPlayer() or openOther().
  std::string otherId;
  // The balance as the row noted it, which already holds the 25 coins the test body adds before
  // `make` runs.
  double coinsBefore = 0;
  engine::Value pictureBefore;
  // Another player the server knows, met at a table (the friend buttons) or in a list.
  engine::CardPlayer knownPlayer() {
    // Each call registers a board player with the server and overwrites otherId. A row that needs
    // the same player twice must keep the returned value, as the remove-friend row does, instead
    // of calling this again.
    otherId = server->addBoardPlayer("Dana", "VX_CARDS", 1);
    return enginetest::tablePlayer(otherId);
  }
  engine::KorvanelProfileView& openOther(bool atTable) {
    // Whether a table is passed decides which buttons the popup can offer: the add-friend and
    // remove-friend rows open it with a table, the like and report rows without one.
    return open(knownPlayer(), atTable ? std::make_shared<engine::CardTable>() : nullptr);
  }
  // The own profile, as the lobby opens it.
  engine::KorvanelProfileView& openOwn() {
    engine::CardPlayer me;
    me.initLocalPlayer();
    return open(me, nullptr);
  }
  engine::KorvanelProfileView& open(const engine::CardPlayer& p, std::shared_ptr<engine::CardTable> table) {
    // The new view is stored in the fixture before use, so it outlives `make` and its late replies
    // still find it. init() gives it the player before display() shows it. The returned reference
    // is good only until the next open() or the reset in TearDown.
    profile = std::make_shared<engine::KorvanelProfileView>();
    profile->init(p);
    profile->display(std::move(table), false);
    return *profile;
  }
  // The player record as "user.dat" holds it.
  static Value storedRecord() {
    // A missing file is parsed as empty text, so a row that expects a saved record fails in its
    // own comparison instead of dereferencing an empty optional.
    return platform::parseJson(platform::files::read("", engine::USER_DATA_FILENAME).value_or(""));
  }
  // A picture on the social network, by its address.
  std::string socialPicture() const { return socialRoot + "ann/picture.png"; }
  static void expectKept(const std::string& name, const Outcome& o) {
    // The comparison works both ways: a file must exist after "received" and must not after
    // "failed". A wrongly stored empty reply therefore fails the test just as a lost picture does.
    EXPECT_EQ(platform::files::exists(engine::PICTURE_FOLDER, name), o.text == "received") << name;
  }
  static std::string label(const std::shared_ptr<engine::Button>& b) {
    // The button holds its text only weakly, so it is locked before use. A missing button or a
    // text already gone gives an empty string, which turns into a failed comparison in the row and
    // not a crash.
    auto t = b ? b->getButtonText().lock() : nullptr;
    return t ? t->text() : std::string();
  }
  std::string serverRoot() const { return root; }
  // A turn game between the player and a second one, as the turn-game views make it.
  std::shared_ptr<engine::Game> game() {
    // Each call makes a fresh game and stores it nowhere. A row that needs the game to stay, such
    // as updateActiveGames, must hand it on itself.
    auto g = std::make_shared<engine::Game>();
    g->record["current_player"] = {{"player_id", userId}};
    g->record["next_player"] = {{"player_id", "0"}};
    return g;
  }
  std::string file(const std::string& name, const std::string& bytes) {
    // Writes first and then asks for the path, since the calls under test take a path on disk.
    // Empty bytes are allowed: the own-picture row uses them only to get a path, which it then
    // fills with a real PNG.
    platform::files::write("", name, bytes);
    return platform::files::pathOf("", name).value_or("");
  }
};

// The table is built anew on each call: for the number of tests, for each test's name and in each
// test body. Indices must mean the same row every time, so the rows may not depend on changing
// state. What a row needs from the fixture or the globals it has to read inside its lambdas, which
// run after SetUp.
std::vector<Call> calls() {
  // One log line for all six faults, for calls that treat an unreadable 200 like a refusal.
  auto logged = [](const char* line) { return all({Outcome::Logged, line}); };
  auto unsaved = all({Outcome::Unsaved, ""});
  // A yes-or-no answer: any 200 is yes.
  Row yesOnTwoHundred = {Outcome{Outcome::Answer, "true"}, {Outcome::Answer, "true"},  {Outcome::Answer, "false"},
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
       [](FaultMatrix&, auto ok, auto fail) { engine::AchievementManager::getGlobalLeaderboards({"VX_CARDS"}, got(ok, fail), {}); },
       all({Outcome::Failure, ""})},
      {"getSocialLeaderboards", "/v1/leaderboards/*", "GET",
       [](FaultMatrix&, auto ok, auto fail) {
         engine::AchievementManager::getSocialLeaderboards({"VX_CARDS"}, {"100002"}, got(ok, fail), {});
       },
       all({Outcome::Failure, ""})},
      {"getSocialLeaderboard", "/v1/leaderboards/*", "GET",
       [](FaultMatrix&, auto ok, auto fail) {
         engine::AchievementManager::getSocialLeaderboard("VX_CARDS", {"100002"}, got(ok, fail), {});
       },
       all({Outcome::Failure, ""})},
      {"getLeaderboard", "/leaderboard.php", "GET",
       [](FaultMatrix&, auto ok, auto fail) { engine::AchievementManager::getLeaderboard("cards", got(ok, fail), {}); },
       all({Outcome::Failure, ""})},
      {"getClanLeaderboards", "/v1/*", "GET",
       [](FaultMatrix&, auto ok, auto fail) { engine::AchievementManager::getClanLeaderboards(got(ok, fail), {}); },
       all({Outcome::Failure, ""})},
      {"checkConnection", "/ping", "GET",
       [](FaultMatrix&, auto ok, auto) { ok(Value(engine::TransactionManager::checkConnection() ? "true" : "false")); },
       yesOnTwoHundred},
      // The social network's stand-in, as the game reads and writes it.
      {"loadFacebookFriends", "/me/friends", "GET",
       [](FaultMatrix&, auto, auto) { engine::FacebookManager::loadFacebookFriends(); },
       all({Outcome::Dialog, "There was an error getting your friends from Facebook", "Connection Error"}),
       [](FaultMatrix&, const Outcome&) {
         // What is checked is that no friends file exists after the fault. An empty body or an
         // HTML page answered with 200 must not be stored as if it were a list.
         EXPECT_FALSE(platform::files::exists("", engine::FACEBOOK_FRIEND_DATA_FILENAME)) << "the stored list is kept";
       }},
      {"loadFacebookFriendsDetails", "/method/users.getInfo", "GET",
       [](FaultMatrix&, auto, auto) { engine::FacebookManager::loadFacebookFriendsDetails(Value::array()); },
       all({Outcome::Dialog, "There was an error getting your friends from Facebook", "Connection Error"})},
      {"getFacebookProfile", "/me", "GET", [](FaultMatrix&, auto, auto) { engine::FacebookManager::getFacebookProfile(); },
       all({Outcome::Dialog, "There was an error parsing your profile from Facebook", "Connection Error"})},
      {"loadFacebookPicture", "/me/picture", "GET",
       [](FaultMatrix&, auto, auto) { engine::FacebookManager::loadFacebookPicture(100, 100); },
       logged("FacebookManager: the social picture could not be fetched")},
      {"retrieveAppRequests", "/me/apprequests", "GET",
       [](FaultMatrix&, auto ok, auto fail) {
         engine::FacebookManager::retrieveAppRequests(got(ok, fail), {});
       },
       all({Outcome::Failure, ""}),
       [](FaultMatrix&, const Outcome&) { EXPECT_EQ(engine::FacebookManager::getReceivedAppRequests(), nullptr) << "nothing cached"; }},
      // A 200 is the stand-in's word that the request is gone, whatever its body.
      {"cancelRequest", "/req-1", "GET", [](FaultMatrix&, auto, auto) { engine::FacebookManager::cancelRequest("req-1"); },
       twoHundredOr("FacebookManager: request deleted", "error posting to cancel request")},
      {"getInstalledFacebookFriends", "/api/*", "POST",
       [](FaultMatrix&, auto, auto) { engine::FacebookManager::getInstalledFacebookFriends(); },
       logged("can't get friends from server")},
      {"fetchFriends", "/api/*", "GET", [](FaultMatrix&, auto, auto) { engine::FriendManager::fetchFriends(); },
       logged("can't get friends from server"),
       [](FaultMatrix&, const Outcome&) { EXPECT_FALSE(engine::FriendManager::friendList.has_value()); }},
      // The stand-in's log-in: no accounts to choose from, nothing logged in.
      {"login", "/dialog/accounts", "GET", [](FaultMatrix&, auto, auto) { engine::FacebookManager::login(false); },
       logged("social network: no accounts to log in with"),
       [](FaultMatrix&, const Outcome&) { EXPECT_TRUE(engine::playerLoadCanceled); }},
      {"login_oauth", "/dialog/oauth", "POST",
       [](FaultMatrix&, auto, auto) {
         // The log-in takes two requests, and only the second is faulted: "/dialog/accounts" is
         // answered normally and brings up the choice of accounts. The loop has to run until that
         // dialog is there, since it depends on the first reply.
         engine::FacebookManager::login(false);
         platform::loop().runUntil([] { return platform::dialogs::top() != nullptr; }, 10000, 10000);
         EXPECT_TRUE(platform::dialogs::answer(1));  // the first account
         // Waits until the log-in request is really under way. The test body waits for zero
         // requests in flight, and that would already be true if this returned before the request
         // had started.
         platform::loop().runUntil([] { return platform::http::transport().inFlight() > 0; }, 1000, 1000);
       },
       logged("social network: log-in refused"), [](FaultMatrix&, const Outcome&) { EXPECT_TRUE(engine::playerLoadCanceled); }},
      {"postRequest", "/dialog/apprequests", "POST",
       [](FaultMatrix&, auto, auto) {
         // The dialog is answered directly after the call, with no loop in between, because it
         // opens without asking the server first. The request goes out only on "Send", hence the
         // wait for it below.
         engine::FacebookManager::postRequest("Come and play", std::nullopt);
         EXPECT_TRUE(platform::dialogs::answer(1));  // "Send"
         platform::loop().runUntil([] { return platform::http::transport().inFlight() > 0; }, 1000, 1000);
       },
       twoHundredOr("FacebookManager: dialog did complete", "FacebookManager: dialog did not complete")},
      // The log-in's link of the social account with the player's: its own dialog, no link.
      {"sendLink", "/v1/users/*", "POST", [](FaultMatrix&, auto, auto) { engine::FacebookManager::getFacebookProfile(); },
       all({Outcome::Dialog, "Please try again", "Facebook Login Error"}),
       [](FaultMatrix&, const Outcome&) {
         // The row makes the same call as getFacebookProfile but faults the POST to the player's
         // record instead of the GET of "/me". The profile therefore arrives, and it is the link
         // that follows which fails.
         EXPECT_TRUE(engine::playerLoadCanceled);
         EXPECT_FALSE(platform::isPresent(engine::globalAppUser->getFacebookId())) << "nothing linked";
       }},
      // The level-up's share, as its popup sends it: the dialog's two outcomes as the answer.
      {"showFeedDialog", "/dialog/feed", "POST",
       [](FaultMatrix&, auto ok, auto) {
         // The callbacks are set before the dialog is shown, as its result comes back through
         // them. Both go to `ok`, because the Answer branch tells the two apart by the value
         // "true" or "false" and counts the replies: if both fired, the count would be 2 and the
         // test would fail.
         engine::FacebookManager::setDialogCallbacks([ok] { ok(Value("true")); }, [ok] { ok(Value("false")); });
         services::get<services::SocialNetwork>()->showFeedDialog({{"name", "Level 3"}, {"description", "I just unlocked level 3!"}});
         EXPECT_TRUE(platform::dialogs::answer(1));  // "Share"
         platform::loop().runUntil([] { return platform::http::transport().inFlight() > 0; }, 1000, 1000);
       },
       yesOnTwoHundred},
      {"postToOpenGraph", "/me/*", "POST", [](FaultMatrix&, auto, auto) { engine::FacebookManager::postToOpenGraph(); },
       twoHundredOr("graph post done", "error posting to open graph")},
      {"postAchievement", "/*", "POST",
       [](FaultMatrix&, auto, auto) { engine::FacebookManager::postAchievement("https://example.test/a1"); },
       twoHundredOr("graph post done", "error posting achievement")},
      {"postScoreToOpenGraph", "/*", "POST",
       [](FaultMatrix&, auto, auto) { engine::FacebookManager::postScoreToOpenGraph(1200); },
       twoHundredOr("graph post done", "error posting score to open graph")},
      // The crew views' calls.
      {"createClan", "/v1/clans/*", "POST",
       [](FaultMatrix&, auto ok, auto fail) {
         engine::apiManager->createClan({{"name", "Owls"}, {"description", "late"}, {"type", "public"}}, ok, fail);
       },
       convention()},
      {"joinClan", "/v1/clans/*", "POST",
       [](FaultMatrix&, auto ok, auto fail) { engine::apiManager->joinClan("1", ok, fail); }, convention()},
      {"leaveClan", "/v1/clans/*", "DELETE",
       [](FaultMatrix&, auto ok, auto fail) { engine::apiManager->leaveClan("1", ok, fail); }, convention()},
      {"findClan", "/v1/clans/*", "GET",
       [](FaultMatrix&, auto ok, auto fail) { engine::apiManager->findClan("Owls", ok, fail); }, convention()},
      {"getClan", "/v1/clans/*", "GET",
       [](FaultMatrix&, auto ok, auto fail) { engine::apiManager->getClan("1", ok, fail); }, convention()},
      {"getClans", "/v1/clans/*", "GET",
       [](FaultMatrix&, auto ok, auto fail) { engine::apiManager->getClans(ok, fail); }, convention()},
      // The crew views' own requests, each failing into its dialog.
      {"ClanView_init", "/v1/clans/*", "GET",
       [](FaultMatrix& t, auto, auto) {
         auto v = std::make_shared<engine::ClanView>();
         // The view is kept in the fixture before init() sends its request, so it is still there
         // when the reply comes. A shared_ptr<void> made from the typed pointer still destroys it
         // as the right type, which lets one member serve several kinds of view.
         t.view = v;
         v->init();
       },
       conventionDialog("Error Getting Clans")},
      {"ClanDetailView_init", "/v1/clans/*", "GET",
       [](FaultMatrix& t, auto, auto) {
         auto v = std::make_shared<engine::ClanDetailView>();
         t.view = v;
         v->init("1");
       },
       conventionDialog("Error Getting Clan")},
      // The older crew calls only tell the server.
      {"ClanManager_getClanMembers", "/api/*", "POST",
       [](FaultMatrix&, auto, auto) { engine::ClanManager::getClanMembers("1"); }, all({Outcome::Silent, ""})},
      {"ClanManager_joinClan", "/api/*", "POST", [](FaultMatrix&, auto, auto) { engine::ClanManager::joinClan("1"); },
       logged("error joining clan")},
      {"ClanManager_leaveClan", "/api/*", "POST", [](FaultMatrix&, auto, auto) { engine::ClanManager::leaveClan(); },
       logged("error leaving clan")},
      {"ClanManager_createClan", "/api/*", "POST",
       [](FaultMatrix&, auto, auto) { engine::ClanManager::createClan("Old Guard", "hello", 5, 2, "public"); },
       logged("can't find clan")},
      {"ClanManager_editClan", "/api/*", "POST",
       [](FaultMatrix&, auto, auto) { engine::ClanManager::editClan("Old Guard", "hi", 5, 2, "public"); },
       logged("can't find clan")},
      {"ClanManager_findClan", "/api/*", "POST", [](FaultMatrix&, auto, auto) { engine::ClanManager::findClan("Old"); },
       logged("can't find clan")},
      {"ClanManager_getClans", "/api/*", "GET", [](FaultMatrix&, auto, auto) { engine::ClanManager::getClans(3); },
       logged("can't find clan")},
      // The turn games.
      {"createGame", "/v1/games/*", "POST",
       [](FaultMatrix& t, auto ok, auto fail) { t.game()->createGameOnServer(ok, fail); }, convention()},
      {"updateGame", "/v1/games/*", "POST", [](FaultMatrix& t, auto ok, auto fail) { t.game()->saveToServer(ok, fail); },
       convention()},
      {"getGames", "/v1/games/*", "GET", [](FaultMatrix&, auto ok, auto fail) { engine::apiManager->getGames(ok, fail); },
       convention()},
      {"createRandomGame", "/v1/games/*", "POST",
       [](FaultMatrix&, auto ok, auto fail) { engine::apiManager->createRandomGame(Value::object(), ok, fail); },
       convention()},
      {"deleteGame", "/v1/games/*", "DELETE",
       [](FaultMatrix& t, auto, auto) { engine::apiManager->deleteGame(*t.game()); }, logged("error deleting game")},
      {"nudgeGame", "/v1/games/*", "POST", [](FaultMatrix& t, auto, auto) { engine::apiManager->nudgeGame(*t.game()); },
       logged("error nudging game")},
      // A turn's save: the device's copy has moved on, the player hears that it did not go.
      {"processTurn", "/api/*", "POST", [](FaultMatrix& t, auto, auto) { t.game()->processTurn(); },
       conventionDialog("Send Error"),
       [](FaultMatrix&, const Outcome&) { EXPECT_TRUE(engine::TransactionManager::isTurnSentError()); }},
      {"saveGameAndImageToServer", "/api/*", "POST",
       [](FaultMatrix& t, auto, auto) {
         // A named pointer keeps the game alive through the call, which takes it by reference. The
         // image is a few plain bytes and not a real PNG: the row is about the reply to the
         // upload.
         auto g = t.game();
         engine::TransactionManager::saveGameAndImageToServer(*g, t.file("turn.png", "png bytes"));
       },
       conventionDialog("Send Error")},
      {"saveProfilePicToServer", "/api/*", "POST",
       [](FaultMatrix& t, auto, auto) { engine::TransactionManager::saveProfilePicToServer(t.file("me.png", "png bytes")); },
       conventionDialog("Send Error"),
       [](FaultMatrix&, const Outcome&) { EXPECT_FALSE(engine::TransactionManager::isTurnSent()); }},
      // The games list: a fault leaves it as it was, and the fetch counts as done.
      {"updateActiveGames", "/api/*", "GET",
       [](FaultMatrix& t, auto, auto) {
         // One game is stored first, so that there is something to lose. With an empty list a
         // fault that wiped it would go unnoticed; here the count must still be 1.
         engine::GameFactory::saveGame(t.game());
         engine::GameFactory::updateActiveGames();
       },
       all({Outcome::Silent, ""}),
       [](FaultMatrix&, const Outcome&) {
         // The fetch has to count as done even after a fault, or whoever waits for this flag would
         // wait on.
         EXPECT_TRUE(engine::GameFactory::gamesRetreived());
         EXPECT_EQ(engine::GameFactory::getGameCount(), 1u) << "the list is kept";
       }},
      {"getAllActiveGames", "/api/*", "GET", [](FaultMatrix&, auto, auto) { engine::GameFactory::getAllActiveGames(); },
       all({Outcome::Silent, ""}), [](FaultMatrix&, const Outcome&) { EXPECT_TRUE(engine::GameFactory::gamesRetreived()); }},
      // The puzzle pictures: a 200 is the picture, whatever its bytes; anything else fails.
      {"getRemotePictureAsync", "/api/*", "GET",
       [](FaultMatrix&, auto, auto) { engine::PictureManager::getRemotePictureAsync("g1"); }, pictureRow(),
       [](FaultMatrix&, const Outcome& o) {
         // The two flags are checked as opposites: for the empty 200 received is true and error
         // false, for a dropped connection the other way round. Both set, or neither, fails.
         EXPECT_EQ(engine::PictureManager::isRemotePictureReceivedAsync(), o.text == "received");
         EXPECT_EQ(engine::PictureManager::isRemotePictureReceivedErrorAsync(), o.text == "failed");
         // The result is not compared. The call is made because the stored bytes may be nothing or
         // an HTML page, and reading them as an image must not crash.
         engine::PictureManager::getLastAsyncImage();  // whatever came, it is shown or nothing
       }},
      {"getFeaturedPictureAsync", "/api/*", "GET",
       [](FaultMatrix&, auto ok, auto) {
         // The callback only notes a reply, which the Silent branch does not look at. The row
         // rests on the error flag checked below.
         engine::PictureManager::getFeaturedPictureAsync("f1", [ok](const engine::Picture&) { ok(Value()); });
       },
       pictureRow(),
       [](FaultMatrix&, const Outcome& o) {
         EXPECT_EQ(engine::PictureManager::isRemotePictureReceivedErrorAsync(), o.text == "failed");
       }},
      // A player's picture: the placeholder stays until a reply with bytes, which is kept.
      {"getKorvanelPictureForId", "/api/*", "GET",
       [](FaultMatrix&, auto, auto) { engine::getKorvanelPictureForId("7", 1); }, pictureWithBytes(),
       [](FaultMatrix&, const Outcome& o) {
         EXPECT_EQ(platform::files::exists(engine::PICTURE_FOLDER, "7.png"), o.text == "received");
       }},
      // The pictures by address and by social id, kept only when a 200 brings bytes; a
      // social id's address comes first, in a reply that must be JSON.
      {"getFacebookPicture", "/ann/picture.png", "GET",
       [](FaultMatrix& t, auto, auto) { engine::getFacebookPicture(t.socialPicture(), 1); }, pictureWithBytes(),
       [](FaultMatrix& t, const Outcome& o) { t.expectKept(*engine::getFilenameFromFacebookURL(t.socialPicture()), o); }},
      {"newProfilePicture", "/ann/picture.png", "GET",
       [](FaultMatrix& t, auto, auto) {
         engine::newProfilePictureWithOptions({.url = t.socialPicture(), .width = 50, .height = 50});
       },
       pictureWithBytes(),
       [](FaultMatrix& t, const Outcome& o) { t.expectKept(*engine::getFilenameFromFacebookURL(t.socialPicture()), o); }},
      {"getPictureForId", "/555", "GET", [](FaultMatrix&, auto, auto) { engine::getPictureForId("555", 1); },
       all({Outcome::Silent, "failed"}),
       [](FaultMatrix& t, const Outcome& o) { t.expectKept(engine::pictureFileNameForId("555"), o); }},
      {"getPictureForIdWithWidthAndHeight", "/555", "GET",
       [](FaultMatrix&, auto, auto) { engine::getPictureForIdWithWidthAndHeight("555", 40, 40); },
       all({Outcome::Silent, "failed"}),
       [](FaultMatrix& t, const Outcome& o) { t.expectKept(engine::pictureFileNameForId("555"), o); }},
      {"fetchRemoteImage", "/avatars/fox.png", "GET",
       [](FaultMatrix&, auto, auto) { engine::fetchRemoteImage("avatars/fox.png", "fallback.png"); }, pictureWithBytes(),
       [](FaultMatrix& t, const Outcome& o) { t.expectKept(*engine::getFilenameFromFacebookURL("avatars/fox.png"), o); }},
      {"checkRemoteImage", "/avatars/fox.png", "GET",
       [](FaultMatrix&, auto, auto) { engine::checkRemoteImage("avatars/fox.png", nullptr); }, pictureWithBytes(),
       [](FaultMatrix& t, const Outcome& o) { t.expectKept(*engine::getFilenameFromFacebookURL("avatars/fox.png"), o); }},
      {"getRemotePictureSync", "/api/*", "GET",
       [](FaultMatrix& t, auto, auto) { engine::getRemotePictureSync(t.serverRoot() + "/api/g1/get_file_from_game_id"); },
       pictureWithBytes(),
       [](FaultMatrix&, const Outcome& o) {
         // This download goes to one fixed file name instead of one derived from the address, so
         // the check names the constant and does not go through expectKept().
         EXPECT_EQ(platform::files::exists(engine::PICTURE_FOLDER, engine::PUZZLE_IMAGE_FILE), o.text == "received");
       }},
      // The other older calls, which only log.
      {"TransactionManager_log", "/api/*", "POST",
       [](FaultMatrix&, auto, auto) { engine::TransactionManager::log({{"event", "fault"}}); }, logged("error logging")},
      {"TransactionManager_reportAbuse", "/api/*", "POST",
       [](FaultMatrix&, auto, auto) { engine::TransactionManager::reportAbuse("spam", Value::object()); },
       logged("error reporting abuse")},
      {"TransactionManager_reportPlayer", "/api/*", "POST",
       [](FaultMatrix&, auto, auto) { engine::TransactionManager::reportPlayer("2"); }, logged("error reporting abuse")},
      {"TransactionManager_like", "/api/*", "POST", [](FaultMatrix&, auto, auto) { engine::TransactionManager::like("f1"); },
       logged("error liking featured")},
      {"TransactionManager_likePlayer", "/api/*", "POST",
       [](FaultMatrix&, auto, auto) { engine::TransactionManager::likePlayer("2"); }, logged("error liking player")},
      {"TransactionManager_updateFeatured", "/api/*", "POST",
       [](FaultMatrix&, auto, auto) { engine::TransactionManager::updateFeatured(Value::object(), "win"); },
       logged("error updating featured")},
      {"TransactionManager_deleteGame", "/api/*", "POST",
       [](FaultMatrix&, auto, auto) { engine::TransactionManager::deleteGame({{"game_id", "g1"}}); },
       logged("error deleting game")},
      {"getUserFromServer", "/api/*", "POST", [](FaultMatrix&, auto, auto) { engine::TransactionManager::getUserFromServer(); },
       logged("error getting user from server"),
       [](FaultMatrix&, const Outcome&) {
         // The time-out flag is expected under every fault of this row, the immediate 500s
         // included, so it stands for "no usable reply" and not for elapsed time alone.
         EXPECT_TRUE(engine::TransactionManager::hasTimeout());
         EXPECT_FALSE(engine::TransactionManager::userLoadedFromServer());
       }},
      {"getTournaments", "/tournament.php", "GET",
       [](FaultMatrix&, auto, auto) { engine::TournamentManager::getTournaments({}); }, logged("failed to get tournaments")},
      {"getTournament", "/tournament.php", "GET",
       [](FaultMatrix&, auto, auto) { engine::TournamentManager::getTournament("1", {}); },
       logged("get tournament failure")},
      {"joinTournament", "/tournament.php", "POST",
       [](FaultMatrix&, auto, auto) { engine::TournamentManager::joinTournament("1"); }, logged("failed to join tournament")},
      {"updateUsername", "/api/*", "POST", [](FaultMatrix&, auto, auto) { engine::updateUsername("someone-else"); },
       conventionDialog("Error changing password:")},
      {"updatePasswordOnServer", "/api/*", "POST",
       [](FaultMatrix&, auto, auto) { engine::updatePasswordOnServer("new secret"); },
       conventionDialog("Error changing password:")},
      {"TransactionManager_buyGift", "/api/*", "POST",
       [](FaultMatrix& t, auto, auto) { engine::TransactionManager::buyGift("1", t.userId); }, logged("error sending gift")},
      {"AddFriendPopup_find", "/api/*", "POST",
       [](FaultMatrix& t, auto, auto) {
         // The popup is stored in the fixture and shown before its search field is used. The text
         // is set on the field itself because find() is called without arguments.
         t.popup = std::make_shared<engine::AddFriendPopup>();
         t.popup->show();
         t.popup->searchInputCell->setText("ABCDEFGH");
         t.popup->find();
       },
       all({Outcome::Dialog, "not found", "Can't find user"})},
      // The other dormant REST calls.
      {"updateProfile", "/v1/users/*", "POST",
       [](FaultMatrix&, auto ok, auto fail) { engine::apiManager->updateProfile(ok, fail); }, convention()},
      {"updateGameData", "/v1/users/*", "POST",
       [](FaultMatrix&, auto ok, auto fail) { engine::apiManager->updateGameData(ok, fail); }, convention()},
      {"updateUser", "/v1/users/*", "POST",
       [](FaultMatrix&, auto ok, auto fail) { engine::apiManager->updateUser(ok, fail); }, convention()},
      {"updateKorvanelData", "/v1/users/*", "POST",
       [](FaultMatrix&, auto ok, auto fail) { engine::apiManager->updateKorvanelData({{"username", "x"}}, ok, fail); },
       convention()},
      {"emailExists", "/v1/emails/*", "GET",
       [](FaultMatrix&, auto ok, auto fail) { engine::apiManager->emailExists("a@b.example", ok, fail); }, convention()},
      {"buyGift", "/v1/users/*", "POST",
       [](FaultMatrix& t, auto ok, auto fail) { engine::apiManager->buyGift("1", t.userId, Value(), ok, fail); },
       convention()},
      {"likePlayer", "/v1/users/*", "POST", [](FaultMatrix& t, auto, auto) { engine::apiManager->likePlayer(t.userId); },
       logged("liked failure")},
      {"slotsBet", "/v1/slots/*", "POST",
       [](FaultMatrix&, auto ok, auto fail) { engine::apiManager->slotsBet("1", {{"bet", 10}}, ok, fail); }, convention()},
      {"submitCasinoOutcome", "/v1/*", "POST",
       [](FaultMatrix&, auto, auto) { engine::apiManager->submitCasinoOutcome(10, "win", 20, 5, false, "slots"); },
       logged("error updated outcome")},
      {"submitBlackjackOutcome", "/v1/*", "POST",
       [](FaultMatrix&, auto, auto) { engine::apiManager->submitBlackjackOutcome(10, "win", 20, 5, false); },
       logged("error updated outcome")},
      {"submitPokerOutcome", "/v1/*", "POST",
       [](FaultMatrix&, auto, auto) { engine::apiManager->submitPokerOutcome(10, "lose", 0, 5, false); },
       logged("error updated outcome")},
      // A gift that does not go out is paid back.
      {"GiftStoreView_buyGift", "/v1/users/*", "POST",
       [](FaultMatrix& t, auto, auto) {
         // The shop gets a single gift at a price of 100 premium coins and 0 game coins, and
         // selectGift(1) below refers to its id. Setting the configuration here keeps the row
         // independent of the gifts the server would offer.
         engine::ConfigManager::setValue(GIFTS_CONFIG, Value::array({{{"id", 1}, {"name", "Rose"},
                                                                      {"premium_currency_price", 100},
                                                                      {"game_currency_price", 0}, {"duration", 60}}}));
         // Tops the player up so that the gift can be paid for. The balance is noted after this
         // and before the purchase, so a debit of 100 followed by a refund of 100 ends exactly at
         // coinsBefore, while a lost refund ends 100 below it.
         engine::globalAppUser->addPremiumCurrency(100);
         t.coinsBefore = engine::globalAppUser->getPremiumCurrency();
         Value to = t.knownPlayer().getUserId();
         auto store = std::make_shared<engine::GiftStoreView>();
         store->display(to);
         store->selectGift(1);
         store->buyGift(to);
       },
       logged("buy gift failure"),
       [](FaultMatrix& t, const Outcome&) { EXPECT_EQ(engine::globalAppUser->getPremiumCurrency(), t.coinsBefore); }},
      // A tournament prize is the player's once collected, whatever the server says.
      {"TournamentResult_collect", "/v1/users/*", "POST",
       [](FaultMatrix& t, auto, auto) {
         // The award of 250 credits is what the checks below count on. The balance is noted just
         // before the collecting, so the expected end is coinsBefore + 250, with no deduction for
         // the failed request.
         Value result{{"result_id", 41}, {"name", "Weekly Coins"}, {"place", 3}, {"award", {{"credits", 250}}}};
         t.coinsBefore = engine::globalAppUser->getPremiumCurrency();
         auto view = std::make_shared<engine::TournamentResult>();
         view->init(result);
         view->collectButtonTouched(result);
       },
       logged("TournamentResult:failure"),
       [](FaultMatrix& t, const Outcome&) {
         EXPECT_EQ(engine::globalAppUser->getPremiumCurrency(), t.coinsBefore + 250);
         // Reads the record back from disk, so a prize that was added only in memory fails here.
         // Without this a restart after the fault could lose it.
         EXPECT_EQ(platform::member(platform::member(t.storedRecord(), "game_data"), "premium_currency"), t.coinsBefore + 250)
             << "the prize is on the device";
       }},
      // The profile popup's buttons on another player: the buttons keep what the press
      // made of them, the record changes only on the server's word.
      {"KorvanelProfileView_getGifts", "/v1/users/*", "GET", [](FaultMatrix& t, auto, auto) { t.openOther(false); },
       conventionDialog("Error Getting Gifts")},
      {"KorvanelProfileView_like", "/v1/users/*", "POST",
       [](FaultMatrix& t, auto, auto) {
         // An ASSERT inside a lambda leaves only the lambda: the test body still waits, compares
         // and runs `after`. The profile pointer is set by then, because open() stores it before
         // the button is looked at.
         ASSERT_TRUE(t.openOther(false).likeButton);
         t.profile->like();
       },
       logged("liked failure"),
       [](FaultMatrix& t, const Outcome&) {
         // The press changes the label and the local record at once, and the failed request takes
         // neither back. The like then goes to the server with the next save.
         EXPECT_EQ(FaultMatrix::label(t.profile->likeButton), "liked");
         EXPECT_TRUE(engine::globalAppUser->isLikedFriend(t.otherId)) << "kept for the next save";
       }},
      {"KorvanelProfileView_addFriend", "/api/add_friend", "POST",
       [](FaultMatrix& t, auto, auto) {
         ASSERT_TRUE(t.openOther(true).friendButton);
         t.profile->addFriend();
       },
       logged("KorvanelProfileView: add friend failed"),
       [](FaultMatrix& t, const Outcome&) {
         // The record and the buttons differ on purpose: the player is no friend, not even a
         // pending one, yet the popup shows the remove button in place of the friend and report
         // buttons.
         EXPECT_FALSE(engine::globalAppUser->isFriend(t.otherId)) << "not pending without the server";
         EXPECT_TRUE(t.profile->removeButton && !t.profile->friendButton && !t.profile->reportButton);
       }},
      {"KorvanelProfileView_removeFriend", "/api/remove_friend", "POST",
       [](FaultMatrix& t, auto, auto) {
         engine::CardPlayer other = t.knownPlayer();
         // The friendship must be in the record before the popup opens, since the remove button
         // asserted below depends on it. The player is fetched once and passed to open();
         // openOther() would register another one, with a different otherId.
         engine::globalAppUser->addPendingFriend(t.otherId);
         ASSERT_TRUE(t.open(other, std::make_shared<engine::CardTable>()).removeButton);
         t.profile->removeFriend();
       },
       logged("KorvanelProfileView: remove friend failed"),
       [](FaultMatrix& t, const Outcome&) {
         // Only a pending friend was added, so this also relies on isFriend() counting pending
         // ones.
         EXPECT_TRUE(engine::globalAppUser->isFriend(t.otherId)) << "still a friend without the server";
         EXPECT_TRUE(!t.profile->removeButton && t.profile->friendButton && t.profile->reportButton);
       }},
      // A report and its withdrawal, both refused.
      {"KorvanelProfileView_report", "/api/*", "POST",
       [](FaultMatrix& t, auto, auto) {
         ASSERT_TRUE(t.openOther(false).reportButton);
         // The first press must switch the label to "undo" before its reply is in, as the next
         // line checks without running the loop. The second press then withdraws the report, so
         // both requests meet the fault.
         t.profile->report();
         EXPECT_EQ(FaultMatrix::label(t.profile->reportButton), "undo");
         t.profile->report();
       },
       logged("error reporting abuse"),
       [](FaultMatrix& t, const Outcome&) {
         EXPECT_EQ(FaultMatrix::label(t.profile->reportButton), "report");
         // value_or(true) makes a missing value fail as well: after the second press the mark has
         // to be present and false.
         EXPECT_FALSE(t.profile->reported.value_or(true));
       }},
      // The own profile's Connect: the reward is the player's, whatever the log-in does.
      {"KorvanelProfileView_facebookLoginButtonTouch", "/dialog/accounts", "GET",
       [](FaultMatrix& t, auto, auto) {
         // With the token from SetUp the player counts as connected. Blanking it before the popup
         // opens is what brings up the Connect button asserted in the next line.
         services::get<services::SocialNetwork>()->setAccessToken("");
         ASSERT_TRUE(t.openOwn().facebookButton);
         t.coinsBefore = engine::globalAppUser->getPremiumCurrency();
         t.profile->facebookLoginButtonTouch();
       },
       logged("social network: no accounts to log in with"),
       [](FaultMatrix& t, const Outcome&) {
         // The balance must be exactly 110 higher although the log-in failed, so the reward does
         // not wait for the server.
         EXPECT_EQ(engine::globalAppUser->getPremiumCurrency(), t.coinsBefore + 110);
         EXPECT_TRUE(engine::playerLoadCanceled);
       }},
      // A new own picture: shown and kept on the device, the record's picture unchanged.
      {"KorvanelProfileView_onImageReady", "/api/*", "POST",
       [](FaultMatrix& t, auto, auto) {
         t.openOwn();
         // Noted before the new picture is handed over, so that the check can show the record
         // still pointing to the old one.
         t.pictureBefore = engine::globalAppUser->getPublicPicture();
         platform::ImageBuffer red(120, 80);
         red.fill(220, 30, 30, 255);
         // Creates an empty file only to learn its path. writePng() then puts a real image there,
         // as onImageReady() is given a picture it can decode.
         std::string picked = t.file("picked.png", "");
         ASSERT_TRUE(platform::writePng(red, picked));
         t.profile->onImageReady(picked);
       },
       conventionDialog("Send Error"),
       [](FaultMatrix& t, const Outcome&) {
         // The two checks separate the server's part from the device's: the record keeps its old
         // picture because the upload failed, while the new one is there as a local file.
         EXPECT_EQ(engine::globalAppUser->getPublicPicture(), t.pictureBefore);
         EXPECT_TRUE(platform::files::exists("", engine::ProfilePictureView::ownPictureFileName()));
       }},
      // The edit view saves on close: on the device at once, on the server later.
      {"KorvanelProfileEditView_close", "/v1/users/*", "POST",
       [](FaultMatrix&, auto, auto) {
         engine::CardPlayer me;
         me.initLocalPlayer();
         auto edit = std::make_shared<engine::KorvanelProfileEditView>();
         edit->init(me);
         // The name field exists only once init() has built the view, and the next line
         // dereferences it.
         ASSERT_TRUE(edit->nameField);
         edit->nameField->setText("Ines");
         edit->close();
       },
       unsaved,
       [](FaultMatrix& t, const Outcome&) {
         EXPECT_EQ(engine::globalAppUser->getDisplayName(), "Ines");
         // The name has to be found in three places: in the user object, among the keys waiting
         // for the next save, and in the file. Without the pending key the server would not hear
         // of the change later.
         EXPECT_EQ(engine::PlayerSaves::pendingKeys().count({engine::Section::Profile, "display_name"}), 1u);
         EXPECT_EQ(platform::member(platform::member(t.storedRecord(), "profile"), "display_name"), "Ines")
             << "the change is on the device";
       }},
      // The betting partner's reads, under the partner's own root.
      {"BetableManager_getAccount", "/betable/account", "GET",
       [](FaultMatrix&, auto ok, auto fail) { engine::BetableManager().getAccount(ok, fail); }, convention()},
      {"BetableManager_getWallet", "/betable/account/wallet", "GET",
       [](FaultMatrix&, auto ok, auto fail) { engine::BetableManager().getWallet(ok, fail); }, convention()},
      {"BetableManager_getProfile", "/betable/account/profile", "GET",
       [](FaultMatrix&, auto ok, auto fail) { engine::BetableManager().getProfile(ok, fail); }, convention()},
  };
}

TEST_P(FaultMatrix, EndsInItsOutcome) {
  // The row is copied out of the temporary vector. `expected` below refers into this copy, so
  // turning `call` into a reference to the element would leave both pointing at freed memory.
  const Call call = calls()[std::get<0>(GetParam())];
  const FaultKind kind = kFaults[std::get<1>(GetParam())];
  const Outcome& expected = call.outcomes[std::get<1>(GetParam())];
  devserver::Fault fault;
  fault.kind = kind;
  fault.path = call.path;
  fault.method = call.method;
  fault.delayMs = kDelayMs;
  // Set only now, after SetUp has created the player and logged in with the same paths. The delay
  // is filled in for every fault but matters only for FaultKind::Delay.
  server->setFault(fault);

  engine::User& u = *engine::globalAppUser;
  // Gives the player an unsaved change. The Unsaved branch needs it: the premium_currency key must
  // still be waiting after the failed save, and the balance must still include these 25 coins.
  u.addPremiumCurrency(25);
  const double coins = u.getPremiumCurrency();
  // A copy, not a reference, as it is compared with the keys after the call.
  const auto pendingBefore = engine::PlayerSaves::pendingKeys();
  // The capture starts after the preparations, so a line found in it comes from the call under
  // test or from what follows it.
  platform::LogCapture log;
  // Counting the replies lets the test catch a callback that fires twice, which the stored result
  // alone would hide, since the later one overwrites the earlier. The callbacks refer to these
  // locals, so they must not fire after the test body has ended; the wait below sees to that.
  int replies = 0;
  Result r;
  call.make(
      *this, [&](const Value& v) { ++replies, r = {true, true, v}; }, [&](const Value& v) { ++replies, r = {true, false, v}; });
  // Every request ends well within the time-out and the delay: nothing hangs.
  ASSERT_TRUE(platform::loop().runUntil([] { return platform::http::transport().inFlight() == 0; }, 60000, 10000));
  // The last request may have ended just now. This lets what its reply has set going, such as a
  // dialog or a log line, happen before the checks look for it.
  platform::loop().advance(100);
  // From here on the server answers normally, so what `after` or the clean-up does is no longer
  // faulted.
  server->clearFaults();

  switch (expected.kind) {
    case Outcome::Failure:
      EXPECT_EQ(replies, 1);
      EXPECT_FALSE(r.success) << r.value.dump();
      // Rows built with got() pass no error value and leave the text empty; for them the count and
      // the failure flag are the whole check.
      if (!expected.text.empty()) {
        EXPECT_EQ(platform::getString(r.value, "error"), expected.text) << r.value.dump();
      }
      break;
    case Outcome::Logged:
      // The line only has to occur somewhere in the captured log. Rows that must rule out a side
      // effect check it in their `after`.
      EXPECT_TRUE(log.contains(expected.text)) << log.text();
      break;
    case Outcome::Unsaved:
      EXPECT_EQ(u.getPremiumCurrency(), coins) << "nothing merged";
      // Each key that was waiting before must still be there, while further keys may have joined:
      // the edit view's row adds display_name.
      for (const auto& key : pendingBefore) EXPECT_EQ(engine::PlayerSaves::pendingKeys().count(key), 1u) << key.second;
      EXPECT_EQ(engine::PlayerSaves::pendingKeys().count({engine::Section::GameData, "premium_currency"}), 1u);
      break;
    case Outcome::Answer:
      // A check that answers "false" still reports through the success callback, so r.success is
      // not looked at here; the value decides.
      EXPECT_EQ(replies, 1);
      EXPECT_EQ(r.value, expected.text);
      break;
    case Outcome::Silent:
      break;
    case Outcome::Dialog:
      // ASSERT, because top() is dereferenced next and would have nothing to point to with no
      // dialog open. It ends the test body at once, so the row's `after` is not run in that case.
      ASSERT_EQ(platform::dialogs::open().size(), 1u);
      EXPECT_EQ(platform::dialogs::top()->title, expected.title);
      EXPECT_EQ(platform::dialogs::top()->message, expected.text);
      // The expected dialog is closed here, so that the check for open dialogs below finds only
      // those the row did not expect.
      platform::dialogs::reset();
      break;
  }
  // An empty function counts as false, so rows without extra checks are skipped. It runs before
  // the dialog check, so a dialog opened by the row's own checks is noticed too.
  if (call.after) call.after(*this, expected);
  EXPECT_TRUE(platform::dialogs::open().empty()) << "no dialog the caller did not ask for";
  // Checked for every row, whatever its outcome: failure paths like to log the request, and the
  // session token is part of many of them.
  EXPECT_FALSE(log.contains(*token)) << "the session stays out of the log";
}

std::string caseName(const ::testing::TestParamInfo<std::tuple<std::size_t, std::size_t>>& info) {
  // Joins call and fault: the pair (0, 5) becomes "createUser_TimedOut". The same two indices pick
  // the row and the fault in the test body, so the name tells which entry failed.
  return std::string(calls()[std::get<0>(info.param)].name) + "_" + faultName(kFaults[std::get<1>(info.param)]);
}

// Combines each row with each fault; the ranges leave out their upper end, so the indices stop at
// size - 1. GoogleTest evaluates this while registering the tests, before a fixture has been set
// up, so calls() must be able to build the table without a player, a server or the modules.
INSTANTIATE_TEST_SUITE_P(EveryCallAndFault, FaultMatrix,
                         ::testing::Combine(::testing::Range<std::size_t>(0, calls().size()),
                                            ::testing::Range<std::size_t>(0, kFaults.size())),
                         caseName);

}  // namespace
