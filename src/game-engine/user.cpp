#include "game-engine/user.h"

#include "game-engine/helpers.h"
#include "platform/core/log.h"

namespace engine {

std::unique_ptr<User> globalAppUser;

namespace {
void load() { globalAppUser.reset(); }
}  // namespace

constinit const Module kUserModule{"game-engine/user", {&kHelpersModule}, &load};

User::User() : user(defaultRecord()) {}

Value User::defaultRecord() {
  return Value{{"profile", Value::object()},
               {"game_data",
                {{"level_number", 1}, {"xp", 0}, {"premium_currency", 0}, {"game_currency", 0}, {"sound_on", true},
                 {"music_on", true}}}};
}

bool User::userValid() { return getUserId().has_value(); }

std::optional<std::string> User::getUserId() {
  const Value& id = platform::member(user, "user_id");
  if (!platform::isPresent(id)) return std::nullopt;
  return platform::scalarText(id);
}

Value User::getSoundSetting() {
  if (!user.is_object()) user = Value::object();
  Value& gd = user["game_data"];
  if (!gd.is_object()) gd = Value::object();
  if (!gd.contains("sound_on")) gd["sound_on"] = true;
  platform::log("sound setting", platform::scalarText(gd["sound_on"]));
  return gd["sound_on"];
}

}  // namespace engine
