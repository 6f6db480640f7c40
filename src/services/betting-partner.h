#pragma once
// The betting partner's SDK: started with a client id, a secret and a redirect URL;
// a listener for each of its logged-in and not-logged-in events (setting them replaces
// the previous pair), the authorisation, and its access token. Secrets are never logged.
#include <functional>
#include <memory>
#include <string>

#include "services/recorder.h"

namespace services {

class BettingPartner {
 public:
  using Listener = std::function<void(const platform::Value& event)>;
  virtual ~BettingPartner() = default;
  virtual void init(const std::string& clientId, const std::string& clientSecret, const std::string& redirectUri) = 0;
  virtual void setLoginListeners(Listener loggedIn, Listener notLoggedIn) = 0;
  virtual void authorize() = 0;
  virtual std::string accessToken() = 0;
  virtual void setAccessToken(const std::string& token) = 0;
  static std::unique_ptr<BettingPartner> makeSimulator();
};

// Authorises at once on the next frame when started; unstarted, it reports not logged in.
class SimulatedBettingPartner : public BettingPartner {
 public:
  void init(const std::string& clientId, const std::string& clientSecret, const std::string& redirectUri) override;
  void setLoginListeners(Listener loggedIn, Listener notLoggedIn) override;
  void authorize() override;
  std::string accessToken() override { return state_->token; }
  void setAccessToken(const std::string& token) override { state_->token = token; }

 private:
  // Shared with a pending event, which may outlive the simulator.
  struct State {
    bool initialised = false;
    std::string token;
    Listener loggedIn, notLoggedIn;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

class FakeBettingPartner : public BettingPartner, public Recorder {
 public:
  void init(const std::string& id, const std::string& secret, const std::string& redirect) override {
    record("init", {id, !secret.empty(), redirect});
  }
  void setLoginListeners(Listener in, Listener out) override {
    loggedIn = std::move(in);
    notLoggedIn = std::move(out);
  }
  void authorize() override { record("authorize"); }
  std::string accessToken() override { return token; }
  void setAccessToken(const std::string& t) override { token = t; }
  std::string token;
  Listener loggedIn, notLoggedIn;
};

}  // namespace services
