#pragma once
// The crew operations over the server's older form-encoded calls. They only tell the
// server: no reply is used, nothing is shown and the player record does not change. The
// session token identifies the player; the device fields go with every call. The crew
// views use the REST calls of ApiManager instead.
#include <optional>

#include "game-engine/modules.h"
#include "platform/core/value.h"

namespace engine {

extern const Module kClanManagerModule;

class ClanManager {
 public:
  // Kept as the class's config; no operation reads it.
  static void init(const platform::Value& config) { ClanManager::config = config; }
  static void getClanMembers(const platform::Value& clanId);
  static void joinClan(const platform::Value& clanId);
  // Names the player's own crew, the one there is to leave.
  static void leaveClan();
  static void createClan(const platform::Value& name, const platform::Value& message,
                         const platform::Value& requirement, const platform::Value& shield,
                         const platform::Value& type);
  static void editClan(const platform::Value& name, const platform::Value& message,
                       const platform::Value& requirement, const platform::Value& shield,
                       const platform::Value& type);
  // The name goes under `name`.
  static void findClan(const platform::Value& name);
  static void getClans(const std::optional<platform::Value>& level = std::nullopt);

  static inline platform::Value config;
};

}  // namespace engine
