// The reply convention: any status and body end in exactly one outcome, and a failure
// always carries an error text for its dialog.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "game-engine/request-manager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static const int statuses[] = {200, 200, 200, 201, 204, 301, 400, 401, 403, 404, 426, 500, 502, 0};
  int status = statuses[data[0] % (sizeof statuses / sizeof statuses[0])];
  std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
  auto outcome = engine::RequestManager::classifyReply(status, body);
  if (!outcome.success && !outcome.value.is_structured()) std::abort();
  return 0;
}
