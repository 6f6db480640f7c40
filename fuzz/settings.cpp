// A settings file: parsed as the start-up parses it and merged over the defaults.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/core/value.h"
#include "platform/system/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace platform;
  settings::reset();
  Value v = parseJson(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!isDiscarded(v)) settings::merge(v);
  (void)settings::getString("system");
  (void)settings::getInt("viewWidth");
  (void)settings::getBool("kindle");
  return 0;
}
