// A touch script file as the command line reads it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/system/command-line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto script = platform::parseTouchScript(std::string_view(reinterpret_cast<const char*>(data), size));
  (void)script.ok();
  return 0;
}
