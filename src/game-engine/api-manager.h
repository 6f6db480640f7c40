#pragma once
// The catalogue of server operations. This is the part of it that the application core
// calls; the server-communication work fills in the calls and adds the rest. The base
// versions send nothing.
#include <functional>
#include <memory>
#include <string>

#include "game-engine/modules.h"
#include "platform/core/value.h"

namespace engine {

using platform::Value;
using ReplyCallback = std::function<void(const Value& reply)>;

class ApiManager {
 public:
  virtual ~ApiManager() = default;
  // The configuration of this application at CONFIG_VERSION.
  virtual void getConfig(ReplyCallback success, ReplyCallback failure) {
    (void)success;
    (void)failure;
  }
  // Reports a completed purchase; the reply is only logged.
  virtual void createPurchase(const Value& productId, const Value& quantity, const Value& price,
                              const Value& currency) {
    (void)productId, (void)quantity, (void)price, (void)currency;
  }
  // Reports the device's push token ("" when unregistered); the reply is only logged.
  virtual void setToken(const std::string& token) { (void)token; }
};

extern std::unique_ptr<ApiManager> apiManager;
extern const Module kApiManagerModule;

}  // namespace engine
