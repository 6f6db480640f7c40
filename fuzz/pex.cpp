// A particle file: the reader, then the rates and bursts an emitter derives from it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/display/particles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto config = platform::ParticleConfig::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!config) return 0;
  (void)config->rate();
  (void)config->frequency();
  (void)config->emission();
  (void)config->emitterRect();
  return 0;
}
