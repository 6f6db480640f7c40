#pragma once
// The social network's SDK (the phone's bridge): its start with the application id (and
// an optional URL scheme suffix on iOS), the access token and its expiry, the log-in
// with permissions, the request and feed dialogs, and one listener for each of its four
// events. Setting a listener replaces the one before; events reach the listener that is
// set when they are delivered, on the loop, never inside the call that caused them.
// Tokens are never logged. The Graph reads and posts are plain HTTP (the game's own).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/value.h"
#include "platform/system/http.h"
#include "services/loop-work.h"
#include "services/recorder.h"

namespace services {

enum class SocialEvent { DidLogIn, DidNotLogIn, DialogDidComplete, DialogDidNotComplete };

class SocialNetwork {
 public:
  virtual ~SocialNetwork() = default;
  virtual void init(const std::string& appId, const std::optional<std::string>& urlScheme = std::nullopt) = 0;
  virtual void setAccessToken(const std::string& token) = 0;
  virtual std::string accessToken() = 0;
  // The expiry as the SDK gives it (a number or a text).
  virtual void setExpirationDate(const platform::Value& expiry) = 0;
  virtual platform::Value expirationDate() = 0;
  virtual bool sessionValid() = 0;
  // Shows the network's log-in; the outcome reaches DidLogIn or DidNotLogIn.
  virtual void login(const std::vector<std::string>& permissions) = 0;
  // A further permission (iOS); the outcome reaches the log-in listeners.
  virtual void requestWritePermissions(const std::vector<std::string>& permissions) = 0;
  // The app-request dialog: a message and an optional recipient's social id (without
  // one the player picks); the outcome reaches the dialog listeners.
  virtual void showRequestDialog(const std::string& message, const std::optional<std::string>& recipient) = 0;
  // The feed dialog with its fields (name, caption, description, link, picture).
  virtual void showFeedDialog(const platform::Value& fields) = 0;

  void setListener(SocialEvent event, std::function<void()> listener);
  static std::unique_ptr<SocialNetwork> makeSimulator();

 protected:
  void report(SocialEvent event);
  LoopWork owner_;

 private:
  std::function<void()> listeners_[4];
};

// The desktop's SDK: its log-in is an account chooser over the accounts that the social
// stand-in at the setting FACEBOOK_GRAPH_API_ROOT offers (engine dialogs: at most two
// accounts and "Cancel"), and its tokens come from that stand-in, given the account's
// proof from the stand-in's account file (the setting SOCIAL_ACCOUNTS_FILE). The session
// is valid while a token is held that has not expired (an expiry of 0 or none counts as
// "does not expire" only with a token). Without a reachable stand-in, or without the
// account's proof, a log-in does not succeed.
class SimulatedSocialNetwork : public SocialNetwork {
 public:
  void init(const std::string& appId, const std::optional<std::string>& urlScheme) override;
  void setAccessToken(const std::string& token) override { token_ = token; }
  std::string accessToken() override { return token_; }
  void setExpirationDate(const platform::Value& expiry) override { expiry_ = expiry; }
  platform::Value expirationDate() override { return expiry_; }
  bool sessionValid() override;
  void login(const std::vector<std::string>& permissions) override;
  void requestWritePermissions(const std::vector<std::string>& permissions) override;
  void showRequestDialog(const std::string& message, const std::optional<std::string>& recipient) override;
  void showFeedDialog(const platform::Value& fields) override;

  bool initialised = false;

 private:
  void chooseAccount(const platform::Value& accounts, const std::string& scope);
  void takeToken(const platform::http::Response& r);
  // Sends a dialog's form to the stand-in; the dialog listeners hear how it went.
  void sendDialog(const std::string& path, std::string form);
  std::string root() const;

  std::string appId_;
  std::string token_;
  platform::Value expiry_;
  bool loggingIn_ = false;
};

class FakeSocialNetwork : public SocialNetwork, public Recorder {
 public:
  void init(const std::string& appId, const std::optional<std::string>& urlScheme) override {
    record("init", {appId, urlScheme ? platform::Value(*urlScheme) : platform::Value()});
  }
  // The token itself is kept for the test, not in the record.
  void setAccessToken(const std::string& t) override { record("setAccessToken"), token = t; }
  std::string accessToken() override { return token; }
  void setExpirationDate(const platform::Value& e) override { record("setExpirationDate", {e}), expiry = e; }
  platform::Value expirationDate() override { return expiry; }
  bool sessionValid() override { return valid; }
  void login(const std::vector<std::string>& permissions) override { record("login", platform::Value::array({platform::Value(permissions)})); }
  void requestWritePermissions(const std::vector<std::string>& permissions) override {
    record("requestWritePermissions", platform::Value::array({platform::Value(permissions)}));
  }
  void showRequestDialog(const std::string& message, const std::optional<std::string>& recipient) override {
    record("showRequestDialog", {message, recipient ? platform::Value(*recipient) : platform::Value()});
  }
  void showFeedDialog(const platform::Value& fields) override { record("showFeedDialog", {fields}); }

  // What the real SDK does after its log-in: a valid session with this token.
  void logIn(const std::string& t = "SOCIAL-TOKEN") {
    token = t;
    valid = true;
    report(SocialEvent::DidLogIn);
  }
  using SocialNetwork::report;

  std::string token;
  platform::Value expiry;
  bool valid = false;
};

}  // namespace services
