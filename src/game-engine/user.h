#pragma once
// The player record: the least that start-up needs (the record table, its user id and
// the sound setting). The player-record work completes the class.
#include <memory>
#include <optional>
#include <string>

#include "game-engine/modules.h"
#include "platform/core/value.h"

namespace engine {

using platform::Value;

class User {
 public:
  User();
  virtual ~User() = default;

  // The persistent record, saved whole to "user.dat".
  Value user;

  static Value defaultRecord();
  bool userValid();
  std::optional<std::string> getUserId();
  // sound_on; an absent key is stored as true.
  Value getSoundSetting();
};

extern std::unique_ptr<User> globalAppUser;
extern const Module kUserModule;

}  // namespace engine
