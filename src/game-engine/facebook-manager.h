#pragma once
// The social-network manager: the bridge's start and listeners, the log-in and the link
// of the social account to the player's server account, the social picture and
// log-out; the friend list, the received app requests (fetched once per run and
// cached), the request dialog, the dialog listeners and the Graph posts.
//
// The Graph requests go over HTTP to the setting FACEBOOK_GRAPH_API_ROOT and never
// carry the maker's headers or session; the access token travels only in them and
// never reaches the log.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "game-engine/modules.h"
#include "platform/core/value.h"
#include "platform/display/object.h"
#include "platform/system/http.h"

namespace engine {

using platform::Value;
class LoadingScreen;

extern const Module kFacebookManagerModule;

// Wire values of the open-graph play action.
extern std::string FACEBOOK_OPEN_GRAPH_NAME, FACEBOOK_OPEN_GRAPH_ROOT_URL;

// One request the player received, as a view over its record in the cached list: `id`
// (what cancelRequest deletes), the sender `from` (`id`, `name`) and `accepted`, set on
// the device when the player took the gift and never sent.
struct AppRequest {
  const Value& record;
  std::string id() const { return platform::scalarText(platform::member(record, "id")); }
  std::string fromId() const { return platform::scalarText(platform::member(platform::member(record, "from"), "id")); }
  std::string fromName() const {
    return platform::scalarText(platform::member(platform::member(record, "from"), "name"));
  }
  bool accepted() const { return platform::member(record, "accepted") == true; }
};

class FacebookManager {
 public:
  // --- start, log-in and link ---
  // Starts the social network's SDK, hands it the saved token and expiry, and
  // registers the four listeners.
  static void init();
  static void initCallbacks();
  // One log-in at a time: while one is under way (its bridge log-in not yet answered,
  // for at most kBridgeLoginPatienceMs, or its link not yet ended) this does nothing.
  static void login(bool returnToLobby);
  // The bridge's own log-in, as the settings scene and the level-up Share start it:
  // the same listener and link follow, and neither returnToLobby nor
  // playerLoadCanceled is touched.
  static void bridgeLogin();
  static bool loginUnderWay();
  // Fetches the social profile and sends the link when it arrives.
  static void getFacebookProfile();
  static void loadFacebookPicture(int width, int height);
  static bool sessionValid();
  static bool isPlayerLoadCanceled();
  // Both end the social session: the access token goes from the defaults (written at
  // once) and from the SDK; the stored expiry, the player record and the server
  // session stay.
  static void logout();
  static void logoutFacebook();

  // --- friends ---
  static void loadFacebookFriends();
  static void getInstalledFacebookFriends();
  static bool isLoadCanceled();
  // Built once per run from the last friend list.
  static const Value& getInstallFacebookFriends();
  static void loadFacebookFriendsDetails(const Value& ids);

  // --- app requests ---
  // With a cached reply nothing happens (the callback is not called); otherwise one
  // fetch with the "Loading" spinner in the group, cached whole on success.
  static void retrieveAppRequests(std::function<void(bool)> callback, const platform::Handle<platform::Group>& group);
  // The cached reply, which callers read and edit in place; nullptr before a fetch.
  static Value* getReceivedAppRequests();
  static void cancelRequest(const std::string& id);
  // Marks the cached request accepted and deletes it at the network. Its id is kept
  // with the player until the delete is known done, so that after a failed delete and
  // a restart the same request is shown accepted and its delete is sent again.
  static void acceptRequest(const std::string& id);

  // --- dialogs and posts ---
  static void postRequest(const std::string& message, const std::optional<std::string>& user = std::nullopt);
  static void setDialogCallbacks(std::function<void()> complete, std::function<void()> notComplete);
  static void postAchievement(const std::string& achievementUrl);
  static void postScoreToOpenGraph(double score);
  static void postToOpenGraph();
  static void requestWritePermissions();
  // A profile reply read without the shared reply rule: links and loads the friends.
  static void onGetProfileFinish(const platform::http::Response& response);

  // The Graph API's root without a trailing "/" (the setting FACEBOOK_GRAPH_API_ROOT).
  static std::string graphApiRoot();

  static constexpr double kBridgeLoginPatienceMs = 120000;

  // Fields.
  static std::unique_ptr<LoadingScreen> loadingScreen;
  static std::optional<bool> returnToLobby;
  static std::optional<Value> appRequests;
  static std::function<void(bool)> appRequestCallback;
  static std::optional<Value> installedFriends;
  // The installed friends of the last list, in sorted order.
  static Value activeFriendList;

  static void reset();

 private:
  enum class Stage { Idle, Bridge, Linking };
  static void onDidLogIn();
  static void onDidNotLogIn();
  static void sendLink(const Value& profile, bool lowerCaseEmail);
  // The profile error dialog: "Retry" fetches again, "Cancel" ends the log-in.
  static void profileError(const char* title, const char* message);
  static void onLinkReply(const Value& reply);
  static void linkFailed(bool reportEvent);
  static void storeFacebookData(const Value& reply);
  static void removeLoadingScreen();
  static void endLogin();
  static void onFriendList(const platform::http::Response& response);
  static void rememberAccepted(const std::string& id, bool keep);

  static Stage stage_;
  static double bridgeStartedMs_;
};

}  // namespace engine
