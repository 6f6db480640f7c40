#pragma once
// What the targets that reach the engine share: a fresh process state for each input,
// a documents folder and a protected storage of this process's own, the log muted.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "process-state.h"
#include "platform/core/log.h"
#include "platform/system/files.h"
#include "platform/system/settings.h"

namespace fuzzsupport {

inline std::string_view text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The per-process documents folder, in memory where it can be (every save syncs); each
// input starts from an empty one.
inline const std::filesystem::path& folder() {
  static const std::filesystem::path dir =
      (std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                 : std::filesystem::temp_directory_path()) /
      ("tp-fuzz-" + std::to_string(::getpid()));
  // Registered after the path exists, so it runs before the path goes.
  static const bool removedAtExit = (std::atexit([] {
                                       std::error_code ec;
                                       std::filesystem::remove_all(folder(), ec);
                                     }),
                                     true);
  (void)removedAtExit;
  return dir;
}

inline void freshStart() {
  testsupport::resetProcessState();
  std::filesystem::remove_all(folder());
  std::filesystem::create_directories(folder() / "docs");
  platform::files::setDocumentsFolder((folder() / "docs").string());
  platform::settings::set("protected_storage", (folder() / "vault").string());
  platform::setLogMuted(true);
}

// Writes a stored file as bytes, as a crash or another version may have left it.
inline void plantAt(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
inline void plant(const std::string& name, std::string_view bytes) { plantAt(folder() / "docs" / name, bytes); }

}  // namespace fuzzsupport
