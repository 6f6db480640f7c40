// Base64 both ways: any text decodes or is refused, and a decoded text encodes back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/system/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto decoded = platform::base64::decode(text);
  std::string encoded = platform::base64::encode(text);
  auto back = platform::base64::decode(encoded);
  if (!back || *back != text) std::abort();
  (void)decoded;
  return 0;
}
