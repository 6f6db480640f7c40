/*
 * Logs the player in through the social SDK, links that profile to the game account, and handles
 * friends, app requests and graph posts. A log-in moves stage_ from Idle to Bridge while the SDK
 * is asked, then to Linking while the profile is fetched and sent to the game server, and back to
 * Idle at the end or on failure. The server's reply decides whether the current account is kept,
 * replaced after a question, or the link refused. State is static and shared by the callbacks, so
 * reset must run before a fresh start. Friends and requests are read straight from the graph with
 * the SDK's token.
 */
#include "game-engine/facebook-manager.h"

#include <algorithm>
#include <cctype>

#include "game-engine/api-manager.h"
#include "game-engine/loading-player-scene.h"
#include "game-engine/application.h"
#include "game-engine/device-helpers.h"
#include "game-engine/friend-manager.h"
#include "game-engine/helpers.h"
#include "game-engine/korvanel-api.h"
#include "game-engine/player-saves.h"
#include "game-engine/request-manager.h"
#include "game-engine/smartfox-manager.h"
#include "game-engine/track.h"
#include "game-engine/ui/loading-screen.h"
#include "game-engine/ui/ui.h"
#include "game-engine/user-defaults.h"
#include "game-engine/user.h"
#include "platform/core/log.h"
#include "platform/system/device.h"
#include "platform/system/dialogs.h"
#include "platform/system/settings.h"
#include "services/registry.h"
#include "services/social-network.h"

namespace engine {

namespace http = platform::http;
using services::SocialEvent;

std::string FACEBOOK_OPEN_GRAPH_NAME, FACEBOOK_OPEN_GRAPH_ROOT_URL;

std::unique_ptr<LoadingScreen> FacebookManager::loadingScreen;
// Unset until login is called; onLinkReply takes unset as false and then just removes the loading
// screen.
std::optional<bool> FacebookManager::returnToLobby;
// Empty means not fetched yet, which is what lets retrieveAppRequests send its request.
std::optional<Value> FacebookManager::appRequests;
std::function<void(bool)> FacebookManager::appRequestCallback;
std::optional<Value> FacebookManager::installedFriends;
Value FacebookManager::activeFriendList = Value::array();
// Anything but Idle holds off a new log-in, so each path that ends one has to reach endLogin.
FacebookManager::Stage FacebookManager::stage_ = FacebookManager::Stage::Idle;
double FacebookManager::bridgeStartedMs_ = 0;

namespace {
// Loaded first; it holds no state of its own yet.

constexpr char kExpiryKey[] = "FACEBOOK_EXPIRATION_DATE";
// The player record's ids of requests accepted whose delete is not yet known done.
constexpr char kAcceptedRequestsKey[] = "accepted_app_requests";
// The fixed client identifier of the direct Graph reads.
constexpr char kClientAgent[] = "TinselPark-Graph/1.0";
// The permissions asked for at log-in.
const std::vector<std::string> kPermissions = {"email", "publish_actions"};

// Brings the manager's static state, the log-in flags and the open graph names to their starting
// values.
void load() {
  FacebookManager::reset();
  // The run-wide flags its log-in sets: a fresh manager has seen no log-in.
  playerLoginComplete = false;
  playerLoadCanceled = false;
  FACEBOOK_OPEN_GRAPH_NAME = "tinselpark";
  FACEBOOK_OPEN_GRAPH_ROOT_URL = "https://tinselpark.example/opengraph/game";
}

services::SocialNetwork* sdk() { return services::get<services::SocialNetwork>(); }
// Empty when no social service is registered, so requests can still be built without testing for
// the service.
std::string accessToken() {
  auto* s = sdk();
  return s ? s->accessToken() : std::string();
}
std::string enc(std::string_view text) { return http::percentEncode(text, true); }

// The query of the Graph reads, ending in the token and the format.
std::string graphQuery(const std::string& before = "") {
  // Nothing is put between the two parts, so a non-empty prefix must end in "&": "fields=name&"
  // gives "fields=name&sdk=ios" and so on.
  return before + "sdk=ios&sdk_version=3&access_token=" + enc(accessToken()) + "&format=json";
}

// Goes to the transport itself, past RequestManager, so the callback gets the raw response and
// must check the status. The form content type is added only when there is a body.
void sendDirect(http::Method method, const std::string& url, std::string body, http::Completion done) {
  http::Request req;
  req.method = method;
  req.url = url;
  req.userAgent = kClientAgent;
  if (!body.empty()) {
    req.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    req.body = std::move(body);
  }
  http::transport().send(std::move(req), std::move(done));
}

std::string text(const Value& v) { return v.is_string() ? v.get<std::string>() : platform::scalarText(v); }

std::string lowerCase(std::string s) {
  // The cast to unsigned char is needed: tolower is undefined for negative values, which bytes
  // above 127 have where char is signed.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The picture URL of a profile or picture reply: data.url when there is data, else the
// value itself.
Value pictureUrlOf(const Value& picture) {
  if (picture.is_object() && picture.contains("data")) return platform::member(picture["data"], "url");
  return picture;
}

// Gives a reference into the player's record, creating the list when it is absent or not an array,
// so assigning to it changes the record. globalAppUser must be set; the callers test it.
Value& acceptedIds() {
  Value& ids = globalAppUser->getUserData()[kAcceptedRequestsKey];
  if (!ids.is_array()) ids = Value::array();
  return ids;
}
}  // namespace

constinit const Module kFacebookManagerModule{"game-engine/facebook-manager",
                                              {&kLoadingPlayerSceneModule, &kFriendManagerModule, &kApplicationModule,
                                               &kUserDefaultsModule},
                                              &load};

void FacebookManager::reset() {
  loadingScreen.reset();
  returnToLobby.reset();
  appRequests.reset();
  appRequestCallback = nullptr;
  installedFriends.reset();
  activeFriendList = Value::array();
  stage_ = Stage::Idle;
  bridgeStartedMs_ = 0;
}

std::string FacebookManager::graphApiRoot() {
  // Trailing slashes are cut because callers append paths that start with one: a setting ending in
  // "v1//" comes back ending in "v1".
  std::string root = platform::settings::getString("FACEBOOK_GRAPH_API_ROOT");
  while (!root.empty() && root.back() == '/') root.pop_back();
  return root;
}

// ---------------------------------------------------------------- start-up

void FacebookManager::init() {
  auto* s = sdk();
  if (!s) return;
  std::optional<std::string> scheme;
  // A URL scheme is passed only on iOS and only when one is configured; otherwise the SDK gets
  // none.
  if (platform::device::isIOS() && !FACEBOOK_URL_SCHEME.empty()) scheme = FACEBOOK_URL_SCHEME;
  s->init(FACEBOOK_APP_ID, scheme);
  // A session saved by storeFacebookData is handed back, so a player need not log in at each
  // start. The expiry is looked at only when there is a saved token.
  if (UserDefaults::exists(UserDefaults::FACEBOOK_TOKEN_KEY)) {
    Value token = UserDefaults::getValue(UserDefaults::FACEBOOK_TOKEN_KEY);
    if (token.is_string()) s->setAccessToken(token.get<std::string>());
    Value expiry = UserDefaults::getValue(kExpiryKey);
    if (!expiry.is_null()) s->setExpirationDate(expiry);
    platform::log("FacebookManager:init - saved session handed back");
  }
  // The listeners are set whether or not a session was saved, since a log-in may come later.
  initCallbacks();
}

void FacebookManager::initCallbacks() {
  auto* s = sdk();
  if (!s) return;
  s->setListener(SocialEvent::DidLogIn, &FacebookManager::onDidLogIn);
  s->setListener(SocialEvent::DidNotLogIn, &FacebookManager::onDidNotLogIn);
  s->setListener(SocialEvent::DialogDidComplete, [] { platform::log("FacebookManager: dialog did complete"); });
  s->setListener(SocialEvent::DialogDidNotComplete, [] { platform::log("FacebookManager: dialog did not complete"); });
}

bool FacebookManager::sessionValid() {
  auto* s = sdk();
  return s && s->sessionValid();
}

bool FacebookManager::isPlayerLoadCanceled() { return playerLoadCanceled; }

// ---------------------------------------------------------------- log-in

bool FacebookManager::loginUnderWay() {
  // Asking also changes state: a log-in that the SDK has left unanswered for the full patience
  // time is given up here, so it cannot block new ones for good. The Linking stage has no such
  // limit.
  if (stage_ == Stage::Bridge && platform::loop().nowMs() - bridgeStartedMs_ >= kBridgeLoginPatienceMs) {
    platform::log("FacebookManager: the bridge never answered the last log-in; a new one may start");
    stage_ = Stage::Idle;
  }
  return stage_ != Stage::Idle;
}

void FacebookManager::login(bool toLobby) {
  if (loginUnderWay()) {
    platform::log("FacebookManager:login - a log-in is under way");
    return;
  }
  // Set only once no other log-in is under way, so a second tap cannot change where the running
  // one ends.
  returnToLobby = toLobby;
  playerLoadCanceled = false;
  bridgeLogin();
}

void FacebookManager::bridgeLogin() {
  auto* s = sdk();
  // Tested here as well as in login, for callers that come here directly. Without a service the
  // stage stays Idle.
  if (!s || loginUnderWay()) return;
  // The stage and its start time are set before the SDK is called, so that an answer given during
  // the call finds them in place.
  stage_ = Stage::Bridge;
  bridgeStartedMs_ = platform::loop().nowMs();
  s->login(kPermissions);
}

void FacebookManager::endLogin() { stage_ = Stage::Idle; }

void FacebookManager::onDidLogIn() {
  // A report without a valid session is ignored and leaves the stage as it was. One that comes
  // after the patience time ran out, with the stage back at Idle, still starts the link.
  if (!sessionValid()) return;
  // A second report while the link runs starts nothing more.
  if (stage_ == Stage::Linking) return;
  // Set before any request goes out, which is what makes a second report return above.
  stage_ = Stage::Linking;
  removeLoadingScreen();
  platform::Handle<platform::Group> group = sceneManager ? sceneManager->currentGroup() : platform::Handle<platform::Group>();
  // The cover is shown only when the UI can make one and a scene group exists to hold it; the link
  // goes on without it.
  if (ui.newLoadingScreen && group.alive()) {
    LoadingScreenOptions o;
    o.image = application ? application->loadingImage() : std::string();
    o.group = group;
    o.message = "Logging In...";
    loadingScreen = ui.newLoadingScreen(o);
  }
  getFacebookProfile();
}

void FacebookManager::onDidNotLogIn() {
  playerLoadCanceled = true;
  // Only the waiting stage is ended. A link already running is left to finish through its own
  // callbacks.
  if (stage_ == Stage::Bridge) endLogin();
}

void FacebookManager::removeLoadingScreen() {
  if (loadingScreen) loadingScreen->remove();
  loadingScreen.reset();
}

void FacebookManager::getFacebookProfile() {
  // A call that did not come through onDidLogIn also marks the link as running, so login is held
  // off meanwhile.
  if (stage_ == Stage::Idle) stage_ = Stage::Linking;
  Value params = {{"fields", "picture,name,id,email,gender"},
                  {"width", 100},
                  {"height", 100},
                  {"sdk", "ios"},
                  {"sdk_version", 3},
                  {"access_token", accessToken()},
                  {"format", "json"}};
  RequestManager::sendGetRequest(
      graphApiRoot() + "/me", std::move(params), [](const Value& profile) { sendLink(profile, true); },
      [](const Value&) { profileError("Connection Error", "There was an error parsing your profile from Facebook"); });
}

void FacebookManager::profileError(const char* title, const char* message) {
  platform::dialogs::show(title, message, {"Cancel", "Retry"}, false, [](const platform::dialogs::Result& r) {
    // Buttons are counted from 1, so 2 is "Retry". The stage is not touched while the dialog is
    // open, nor on a retry; only giving up ends the log-in.
    if (r.index == 2) {
      getFacebookProfile();
      return;
    }
    removeLoadingScreen();
    playerLoadCanceled = true;
    endLogin();
  });
}

void FacebookManager::sendLink(const Value& profile, bool lowerCaseEmail) {
  // The picture may be a plain value or an object holding data.url; either way the same URL goes
  // into both picture fields of the record below.
  Value picture = pictureUrlOf(platform::member(profile, "picture"));
  std::string name = text(platform::member(profile, "name"));
  Value record = {{"facebook_name", platform::member(profile, "name")}, {"facebook_id", platform::member(profile, "id")}};
  // Email and gender are added only when the profile has them, so a missing one is left out of the
  // record instead of being sent empty.
  if (platform::isPresent(profile, "email")) {
    std::string email = text(profile["email"]);
    if (lowerCaseEmail) email = lowerCase(email);
    record["facebook_email"] = email;
  }
  record["facebook_picture"] = picture;
  if (record.contains("facebook_email")) record["email"] = record["facebook_email"];
  // A name without a letter or digit gives none: an empty one would replace the player's.
  if (std::string shown = getFormattedName(name); !shown.empty()) record["display_name"] = shown;
  record["facebook_token"] = accessToken();
  record["public_picture"] = picture;
  if (platform::isPresent(profile, "gender")) record["gender"] = profile["gender"];
  // Without an API manager the link fails as it does when the request fails: the player sees the
  // error, but no failure event is tracked.
  if (!apiManager) {
    linkFailed(false);
    return;
  }
  apiManager->updateFacebookData(record, &FacebookManager::onLinkReply, [](const Value&) { linkFailed(false); });
}

void FacebookManager::linkFailed(bool reportEvent) {
  removeLoadingScreen();
  playerLoadCanceled = true;
  if (reportEvent) trackEvent(FACEBOOK_LOGIN_FAILURE_EVENT);
  // The log-in ends when the dialog is closed, not when it opens, so no new one starts behind it.
  platform::dialogs::show("Facebook Login Error", "Please try again", {"OK"}, false,
                          [](const platform::dialogs::Result&) { endLogin(); });
}

// Settles the link in one of three ways: refuse it, store the record at once, or ask the player
// first when the server reports existing data.
void FacebookManager::onLinkReply(const Value& reply) {
  // A `user` that is no record is a reply without one.
  if (!platform::member(reply, "user").is_object()) {
    linkFailed(true);
    return;
  }
  const Value& user = reply["user"];
  // The flag counts only as the string "true".
  bool existing = platform::member(reply, "existing_data") == "true";
  std::optional<std::string> mine = globalAppUser ? globalAppUser->getUserId() : std::nullopt;
  Value theirs = platform::member(user, "user_id");
  // Ids are compared as text, so the number 42 and the string "42" are the same player. If ours is
  // "42" and the reply's is 57, it is another player even without the existing-data flag.
  bool otherPlayer = existing || (platform::isPresent(theirs) && mine && text(theirs) != *mine);
  const Value& session = platform::member(reply, "session");
  bool hasSession = session.is_string() && !session.get<std::string>().empty();
  // Another player's record without its session would be sent with ours.
  if (otherPlayer && !hasSession) {
    platform::log("FacebookManager: a link to another account came without its session");
    linkFailed(true);
    return;
  }
  if (!existing) {
    storeFacebookData(reply);
    // Either the lobby takes over the screen or the cover is lifted; the friends are fetched after
    // the log-in has ended.
    if (returnToLobby.value_or(false))
      showLobby();
    else
      removeLoadingScreen();
    endLogin();
    loadFacebookFriends();
    return;
  }
  Value level = platform::member(platform::member(user, "game_data"), "level_number");
  platform::dialogs::show("We've found an existing account for you at level " + text(level),
                          "Would you like to use that account instead?", {"Cancel", "Overwrite"}, false,
                          [reply](const platform::dialogs::Result& r) {
                            // Any answer but "Overwrite" keeps the current account: the social
                            // session is dropped too, and nothing from the reply is stored.
                            if (r.index != 2) {
                              removeLoadingScreen();
                              logout();
                              playerLoadCanceled = true;
                              endLogin();
                              return;
                            }
                            // The record is stored before the lobby is shown, so the lobby opens
                            // with the chosen account's data. The reply was captured by value
                            // because the answer comes after onLinkReply has returned.
                            storeFacebookData(reply);
                            loadFacebookFriends();
                            if (application && application->smartFoxEnabled()) SmartFoxManager::logout();
                            showLobby();
                            // The cover goes with the scene that holds it.
                            loadingScreen.reset();
                            endLogin();
                          });
}

void FacebookManager::storeFacebookData(const Value& reply) {
  const Value& session = platform::member(reply, "session");
  // The token first: saves that the merge starts go with the player they belong to.
  if (session.is_string() && !session.get<std::string>().empty())
    UserDefaults::setValue(UserDefaults::SESSION_TOKEN_KEY, session);
  // A record of another player replaces ours whole, its unsent keys dropped; our own
  // keeps what is not yet sent.
  PlayerSaves::mergeStartupFetch(reply["user"]);
  // The player the token now belongs to is kept with it.
  const Value& id = platform::member(platform::member(reply, "user"), "user_id");
  // The id is saved only together with a new session token, so the stored pair belongs to one
  // player. An id that is neither a string nor an integer is not saved.
  if (session.is_string() && !session.get<std::string>().empty() && (id.is_string() || id.is_number_integer()))
    UserDefaults::setValue(UserDefaults::USER_ID_KEY, platform::scalarText(id));
  // These are the keys that init reads at the next start to restore the social session.
  if (auto* s = sdk()) {
    UserDefaults::setValue(UserDefaults::FACEBOOK_TOKEN_KEY, s->accessToken());
    UserDefaults::setValue(kExpiryKey, s->expirationDate());
  }
  UserDefaults::sync();
  playerLoginComplete = true;
  loadFacebookPicture(100, 100);
  // The merged record is written to disk once the keys above have been synced.
  PlayerSaves::saveUserToDisk(globalAppUser.get());
  trackEvent(FACEBOOK_LOGIN_SUCCESS_EVENT);
}

void FacebookManager::loadFacebookPicture(int width, int height) {
  // With redirect set to false the graph answers with JSON holding the picture's URL, not with the
  // image itself.
  Value params = {{"width", width}, {"height", height}, {"redirect", "false"}, {"access_token", accessToken()}};
  RequestManager::sendGetRequest(
      graphApiRoot() + "/me/picture", std::move(params),
      [](const Value& reply) {
        Value url = reply.is_object() && reply.contains("data") ? platform::member(reply["data"], "url")
                                                                 : platform::member(reply, "picture");
        // The user is tested again because the reply can come later than the call. An unusable URL
        // leaves the present pictures as they are.
        if (!url.is_string() || url.get<std::string>().empty() || !globalAppUser) {
          printError("error getting facebook picture URL is nil");
          return;
        }
        globalAppUser->setFacebookPicture(url);
        globalAppUser->setPublicPicture(url);
        PlayerSaves::saveProfileToServer();
      },
      [](const Value&) { platform::log("FacebookManager: the social picture could not be fetched"); });
}

void FacebookManager::logout() { logoutFacebook(); }

void FacebookManager::logoutFacebook() {
  // Removing the token key is enough to stop init from restoring the session, since it reads the
  // saved expiry only when that key exists. The running SDK is cleared separately below.
  UserDefaults::remove(UserDefaults::FACEBOOK_TOKEN_KEY);
  UserDefaults::sync();
  if (auto* s = sdk()) {
    s->setAccessToken("");
    s->setExpirationDate(0);
  }
}

void FacebookManager::onGetProfileFinish(const http::Response& response) {
  const char* title = "Connection Error";
  const char* message = nullptr;
  Value profile;
  // Each failed check picks its own message, and message stays null only for a 200 reply whose
  // body is a JSON object. The failures end in the same Cancel and Retry dialog.
  if (response.status != 200) {
    title = "Response Error";
    message = "There was an error returned getting your profile from Facebook";
  } else if (response.body.empty()) {
    message = "There was an error getting your profile from Facebook";
  } else {
    profile = platform::parseJson(response.body);
    if (!profile.is_object()) message = "There was an error parsing your profile from Facebook";
  }
  if (message) {
    profileError(title, message);
    return;
  }
  // Here the email keeps its case, unlike on the path from getFacebookProfile.
  sendLink(profile, false);
  loadFacebookFriends();
}

// ---------------------------------------------------------------- friends

void FacebookManager::loadFacebookFriends() {
  // Cleared at each attempt, so a retry after "Cancel" does not still look cancelled to
  // isLoadCanceled.
  friendLoadCanceled = false;
  sendDirect(http::Method::Get, graphApiRoot() + "/me/friends?" + graphQuery("fields=installed,name,picture&"), "",
             &FacebookManager::onFriendList);
}

void FacebookManager::loadFacebookFriendsDetails(const Value&) {
  std::string root = platform::settings::getString("FACEBOOK_REST_API_ROOT");
  while (!root.empty() && root.back() == '/') root.pop_back();
  // The answer goes to the same handler as the graph list, so it too must be an object with a
  // "data" array or the error dialog appears.
  sendDirect(http::Method::Get, root + "/method/users.getInfo?access_token=" + enc(accessToken()) + "&format=json", "",
             &FacebookManager::onFriendList);
}

void FacebookManager::onFriendList(const http::Response& response) {
  // A status other than 200 becomes a null value, so a failed request and an unusable body meet in
  // the same error branch.
  Value reply = response.status == 200 ? platform::parseJson(response.body) : Value();
  if (!reply.is_object() || !platform::member(reply, "data").is_array()) {
    platform::dialogs::show("Connection Error", "There was an error getting your friends from Facebook",
                            {"Cancel", "Retry"}, false, [](const platform::dialogs::Result& r) {
                              if (r.index == 2)
                                loadFacebookFriends();
                              else
                                friendLoadCanceled = true;
                            });
    return;
  }
  Value& data = reply["data"];
  // Nameless friends get a name before sorting, so they are ordered under "Private" and do not
  // gather at the top.
  for (Value& f : data)
    if (f.is_object() && !platform::isPresent(f, "name")) f["name"] = "Private";
  auto nameOf = [](const Value& f) { return f.is_object() ? text(platform::member(f, "name")) : std::string(); };
  // Names are compared byte by byte, so capitals come before small letters: "Zoe" stands before
  // "adam". Friends with equal names keep the order of the reply.
  std::stable_sort(data.begin(), data.end(), [&](const Value& a, const Value& b) { return nameOf(a) < nameOf(b); });
  activeFriendList = Value::array();
  // Only the boolean true counts as installed. The list is filled after sorting and so has the
  // same order.
  for (const Value& f : data)
    if (platform::member(f, "installed") == true) activeFriendList.push_back(f);
  friendListJson = reply;
  writeToFile(FACEBOOK_FRIEND_DATA_FILENAME, storedForm(reply));
  // Must come after activeFriendList is filled, since the ids it sends to the game server are
  // taken from there.
  getInstalledFacebookFriends();
}

void FacebookManager::getInstalledFacebookFriends() {
  Value params = getDefaultParams();
  Value ids = Value::array();
  for (const Value& f : activeFriendList) ids.push_back(platform::member(f, "id"));
  platform::log("FacebookManager: installed friends", ids.dump());
  params["ids"] = ids;
  RequestManager::sendPost(
      KORVANEL_API_ADD_FRIENDS, std::move(params),
      [](const Value& reply) {
        // A reply without a "friends" field leaves the player's present friends untouched.
        if (globalAppUser && reply.is_object() && reply.contains("friends")) globalAppUser->setFriends(reply["friends"]);
      },
      [](const Value& reply) { printError("can't get friends from server", reply); });
}

bool FacebookManager::isLoadCanceled() { return friendLoadCanceled; }

const Value& FacebookManager::getInstallFacebookFriends() {
  // Built from friendListJson on the first call and then kept until reset; later calls return the
  // same list.
  if (!installedFriends) {
    installedFriends = Value::array();
    for (const Value& f : platform::member(friendListJson, "data"))
      if (platform::member(f, "installed") == true) {
        platform::log("installed friend", text(platform::member(f, "name")));
        installedFriends->push_back(f);
      }
  }
  return *installedFriends;
}

// ---------------------------------------------------------------- app requests

void FacebookManager::retrieveAppRequests(std::function<void(bool)> callback, const platform::Handle<platform::Group>& group) {
  // Once a reply is stored, further calls return at once without running their callback. After a
  // failure nothing is stored, so a later call asks again.
  if (appRequests) return;
  appRequestCallback = std::move(callback);
  RequestManager::sendGetWithUrlSynchronous(
      graphApiRoot() + "/me/apprequests?" + graphQuery(),
      [](const Value& reply) {
        appRequests = reply;
        // Requests accepted before a delete was known done: accepted, and deleted again.
        // Only a list says which are gone; without one every id is kept.
        if (globalAppUser && appRequests->is_object() && platform::member(*appRequests, "data").is_array()) {
          Value& data = (*appRequests)["data"];
          // With saved ids A and B and a list holding A and C, A is marked accepted and kept, B is
          // dropped because the server no longer has it, and C stays open. The record is written
          // to disk only when the kept ids differ.
          Value kept = Value::array();
          for (const Value& id : acceptedIds()) {
            bool listed = false;
            for (Value& r : data)
              if (r.is_object() && platform::member(r, "id") == id) listed = true, r["accepted"] = true;
            if (listed) kept.push_back(id);
          }
          if (kept != acceptedIds()) {
            acceptedIds() = kept;
            PlayerSaves::saveUserToDisk(globalAppUser.get());
          }
          // The loop runs over the local copy, since a finished delete edits the saved list
          // through rememberAccepted.
          for (const Value& id : kept) cancelRequest(text(id));
        }
        // A copy is called, so the callback may itself replace or clear appRequestCallback while
        // it runs.
        if (auto cb = appRequestCallback) cb(true);
      },
      [](const Value&) {
        if (auto cb = appRequestCallback) cb(false);
      },
      group);
}

// Null until the requests have been fetched. The pointer leads into the manager's own value, so
// marks set by acceptRequest show through it; reset ends its use.
Value* FacebookManager::getReceivedAppRequests() { return appRequests ? &*appRequests : nullptr; }

void FacebookManager::rememberAccepted(const std::string& id, bool keep) {
  if (!globalAppUser) return;
  Value& ids = acceptedIds();
  // The list is rebuilt without the id, which is then added at the end if it is to be kept, so no
  // id stands in it twice. An unchanged list, such as when forgetting an unknown id, causes no
  // write to disk.
  Value next = Value::array();
  for (const Value& v : ids)
    if (v != id) next.push_back(v);
  if (keep) next.push_back(id);
  if (next == ids) return;
  ids = next;
  PlayerSaves::saveUserToDisk(globalAppUser.get());
}

void FacebookManager::acceptRequest(const std::string& id) {
  if (appRequests && platform::member(*appRequests, "data").is_array())
    for (Value& r : (*appRequests)["data"])
      if (r.is_object() && platform::member(r, "id") == id) r["accepted"] = true;
  // Remembered on disk before the delete is sent: if the delete is lost, the next
  // retrieveAppRequests finds the id, marks the request as accepted and tries the delete again.
  rememberAccepted(id, true);
  cancelRequest(id);
}

void FacebookManager::cancelRequest(const std::string& id) {
  // A GET with "method=delete" in the query, which the graph treats as a DELETE.
  sendDirect(http::Method::Get,
             graphApiRoot() + "/" + RequestManager::pathSegment(id) + "?" + graphQuery() + "&method=delete", "",
             [id](const http::Response& r) {
               // The id is forgotten only on status 200; after any other status an accepted
               // request stays remembered for the next try.
               if (r.status == 200) {
                 platform::log("FacebookManager: request deleted", r.body);
                 rememberAccepted(id, false);
               } else {
                 platform::log("error posting to cancel request", r.body);
               }
             });
}

// ---------------------------------------------------------------- dialogs and posts

void FacebookManager::postRequest(const std::string& message, const std::optional<std::string>& user) {
  if (auto* s = sdk()) s->showRequestDialog(message, user);
}

void FacebookManager::setDialogCallbacks(std::function<void()> complete, std::function<void()> notComplete) {
  auto* s = sdk();
  if (!s) return;
  // These are the same two dialog events for which initCallbacks sets listeners that merely log.
  s->setListener(SocialEvent::DialogDidComplete, std::move(complete));
  s->setListener(SocialEvent::DialogDidNotComplete, std::move(notComplete));
}

namespace {
// The player's own graph id when the record has one; otherwise "me", which the graph resolves from
// the access token.
std::string graphOwner() {
  Value id = globalAppUser ? globalAppUser->getFacebookId() : Value();
  std::string t = platform::scalarText(id);
  return platform::isPresent(id) && !t.empty() ? RequestManager::pathSegment(t) : "me";
}

// A form post to the player's own edge of the graph; only the outcome is logged. The
// fields are percent-encoded, so that a link holding "&" stays one field.
void postToPlayer(const std::string& edge, const std::string& field, const std::string& value, const char* failureLine) {
  // Without a valid session nothing is sent or reported. For a score of 1200 the body ends in
  // "&score=1200".
  if (!FacebookManager::sessionValid()) return;
  std::string body = "access_token=" + enc(accessToken()) + "&" + field + "=" + enc(value);
  sendDirect(http::Method::Post, FacebookManager::graphApiRoot() + "/" + graphOwner() + "/" + edge, std::move(body),
             [failureLine](const http::Response& r) {
               if (r.status == 200)
                 platform::log("graph post done", r.body);
               else
                 platform::log(failureLine, r.body);
             });
}
}  // namespace

void FacebookManager::postAchievement(const std::string& achievementUrl) {
  postToPlayer("achievements", "achievement", achievementUrl, "error posting achievement");
}

void FacebookManager::postScoreToOpenGraph(double score) {
  postToPlayer("scores", "score", platform::scalarText(platform::normalized(score)), "error posting score to open graph");
}

void FacebookManager::postToOpenGraph() {
  // The action is the open graph name followed by ":play", here "tinselpark:play"; the colon is
  // added outside pathSegment. The fields go in the URL, so the body is empty and no content type
  // is set.
  std::string url = graphApiRoot() + "/me/" + RequestManager::pathSegment(FACEBOOK_OPEN_GRAPH_NAME) + ":play?" +
                    graphQuery() + "&game=" + enc(FACEBOOK_OPEN_GRAPH_ROOT_URL);
  sendDirect(http::Method::Post, url, "", [](const http::Response& r) {
    if (r.status == 200)
      platform::log("graph post done", r.body);
    else
      platform::log("error posting to open graph", r.body);
  });
}

void FacebookManager::requestWritePermissions() {
  // The separate request for write access is made only on iOS; elsewhere the call does nothing.
  if (!platform::device::isIOS()) return;
  if (auto* s = sdk()) s->requestWritePermissions({"publish_actions"});
}

}  // namespace engine
