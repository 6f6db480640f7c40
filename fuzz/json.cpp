// Any bytes as JSON: the parser, the number normaliser and the typed readers.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/core/value.h"

// Parses the input and, unless it is discarded, normalises its numbers and tries the typed readers
// on each top-level key, whatever type its value has.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace platform;
  Value v = parseJson(std::string_view(reinterpret_cast<const char*>(data), size));
  if (isDiscarded(v)) return 0;
  normalizeNumbers(v);
  (void)scalarText(v);
  if (v.is_object()) {
    // The keys come from the value itself, so the readers meet present keys only.
    for (auto it = v.begin(); it != v.end(); ++it) {
      (void)getInt(v, it.key(), 0);
      (void)getNumber(v, it.key(), 0);
      (void)getString(v, it.key(), "");
      (void)getArray(v, it.key());
      (void)getObject(v, it.key());
      (void)isPresent(v, it.key());
    }
  }
  (void)v.dump();
  return 0;
}
