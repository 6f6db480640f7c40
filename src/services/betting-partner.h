#pragma once
// The betting partner's SDK: started with a client id, a secret and a redirect URL;
// authorisation and its access token. Secrets are never logged.
#include <memory>
#include <string>

#include "services/recorder.h"

namespace services {

class BettingPartner {
 public:
  virtual ~BettingPartner() = default;
  virtual void init(const std::string& clientId, const std::string& clientSecret, const std::string& redirectUri) = 0;
  virtual void authorize() = 0;
  virtual std::string accessToken() = 0;
  static std::unique_ptr<BettingPartner> makeSimulator();
};

class SimulatedBettingPartner : public BettingPartner {
 public:
  void init(const std::string& clientId, const std::string& clientSecret, const std::string& redirectUri) override;
  void authorize() override;
  std::string accessToken() override { return token_; }
  bool initialised = false;

 private:
  std::string token_;
};

class FakeBettingPartner : public BettingPartner, public Recorder {
 public:
  void init(const std::string& id, const std::string& secret, const std::string& redirect) override {
    record("init", {id, !secret.empty(), redirect});
  }
  void authorize() override { record("authorize"); }
  std::string accessToken() override { return token; }
  std::string token;
};

}  // namespace services
