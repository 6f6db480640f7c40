#pragma once
// The social network's SDK: its start with the application id (and an optional URL
// scheme suffix on iOS) and the hand-over of a saved access token and its expiry. Its
// log-in, dialogs and listeners come with the social features. Tokens are never logged.
// Graph requests answer on the loop, never inside the call.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/value.h"
#include "services/loop-work.h"
#include "services/recorder.h"

namespace services {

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
  // A Graph request: path under the graph ("me/scores"), method "GET" / "POST" /
  // "DELETE", parameters; the callback gets whether it failed and the reply.
  using GraphCallback = std::function<void(bool isError, const platform::Value& reply)>;
  virtual void request(const std::string& path, const std::string& method, const platform::Value& params,
                       GraphCallback callback) = 0;
  static std::unique_ptr<SocialNetwork> makeSimulator();
};

// A local account: the session is valid while a token is held that has not expired
// (an expiry of 0 or none counts as "does not expire" only with a token).
class SimulatedSocialNetwork : public SocialNetwork {
 public:
  void init(const std::string& appId, const std::optional<std::string>& urlScheme) override;
  void setAccessToken(const std::string& token) override { token_ = token; }
  std::string accessToken() override { return token_; }
  void setExpirationDate(const platform::Value& expiry) override { expiry_ = expiry; }
  platform::Value expirationDate() override { return expiry_; }
  bool sessionValid() override;
  // The local account accepts every post and answers reads with an empty list.
  void request(const std::string& path, const std::string& method, const platform::Value& params,
               GraphCallback callback) override;

  bool initialised = false;

 private:
  std::string token_;
  platform::Value expiry_;
  LoopWork owner_;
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
  // Recorded by path, method and parameter names (values may hold the token); the test
  // answers through the kept callback.
  void request(const std::string& path, const std::string& method, const platform::Value& params,
               GraphCallback callback) override {
    platform::Value names = platform::Value::array();
    if (params.is_object())
      for (auto it = params.begin(); it != params.end(); ++it) names.push_back(it.key());
    record("request", {path, method, names});
    lastParams = params;
    pending.push_back(std::move(callback));
  }

  std::vector<GraphCallback> pending;
  platform::Value lastParams;
  std::string token;
  platform::Value expiry;
  bool valid = false;
};

}  // namespace services
