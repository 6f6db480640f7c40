// "defaults.dat" (first byte even) or the protected storage's file (odd) as a start-up
// finds it: the store restored, read, changed, synced and restored again. What a sync
// wrote must restore as it was, and a credential stored over a damaged file must read
// back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "game-engine/application-globals.h"
#include "game-engine/user-defaults.h"
#include "platform/system/protected-storage.h"
#include "support.h"

using engine::UserDefaults;
using platform::Value;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  fuzzsupport::freshStart();
  engine::requireModule(engine::kUserDefaultsModule);
  auto body = fuzzsupport::text(data + 1, size - 1);
  if (data[0] % 2 == 0) {
    fuzzsupport::plant(engine::USER_DEFAULTS_FILENAME, body);
  } else {
    std::filesystem::create_directories(fuzzsupport::folder() / "vault");
    fuzzsupport::plantAt(platform::protected_storage::path(), body);
  }
  UserDefaults::restore();
  for (const char* key : {UserDefaults::SESSION_TOKEN_KEY, UserDefaults::FACEBOOK_TOKEN_KEY, UserDefaults::USER_ID_KEY,
                          "sound", "music", "lastLogin"})
    (void)UserDefaults::exists(key), (void)UserDefaults::getValue(key);
  UserDefaults::setValue("sound", true);
  UserDefaults::setValue(UserDefaults::SESSION_TOKEN_KEY, "tok-1");
  UserDefaults::sync();

  // Credentials come back from the storage, as text and after the file's keys.
  auto plain = [] {
    Value v = Value::object();
    for (const auto& [k, item] : UserDefaults::defaults().items())
      if (!UserDefaults::isCredential(k)) v[k] = item;
    return v;
  };
  Value synced = plain();
  UserDefaults::reset();
  UserDefaults::restore();
  if (plain() != synced) std::abort();  // a sync lost or changed a key
  if (UserDefaults::getValue(UserDefaults::SESSION_TOKEN_KEY) != "tok-1") std::abort();
  if (!platform::protected_storage::store("probe", "x") || platform::protected_storage::read("probe") != "x")
    std::abort();
  return 0;
}
