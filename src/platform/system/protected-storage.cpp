/*
 * Keeps credentials as one JSON object in a file chosen by the current documents folder. Nothing
 * is cached: each operation works out path() afresh and reads the whole object, and a change
 * writes the whole object back. A switch of documents folder therefore takes effect on the next
 * call.
 */
#include "platform/system/protected-storage.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <cstdio>

#include "platform/core/log.h"
#include "platform/core/value.h"
#include "platform/system/files.h"
#include "platform/system/settings.h"

namespace fs = std::filesystem;

namespace platform::protected_storage {

namespace {
std::string baseFolder() {
  std::string set = settings::getString("protected_storage");
  if (!set.empty()) return set;
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg) return std::string(xdg) + "/tinselpark";
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/state/tinselpark";
  // Last resort, relative to the working directory.
  return "tinselpark-state";
}

// Gives 16 lower-case hex digits, zero-padded; the buffer's 17th byte is the terminator. The
// result is part of the file name, so changing the arithmetic would leave existing files unfound.
std::string hashHex(std::string_view s) {
  std::uint64_t h = 1469598103934665603ULL;  // FNV-1a
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ULL;
  }
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

// Different spellings of one folder must give one key: "/a/b/../docs" and "/a/docs" both end as
// "/a/docs" when b is a plain folder. The weak form also accepts a folder that doesn't exist yet.
std::string documentsKey() {
  std::error_code ec;
  fs::path docs = fs::weakly_canonical(fs::absolute(files::documentsFolder(), ec), ec);
  return docs.lexically_normal().string();
}

// Returns an object in every case, so callers can look up and assign without checking the type.
Value readAll() {
  auto text = files::readPath(path());
  if (!text) {
    std::error_code ec;
    log(fs::exists(path(), ec) ? "protected storage unreadable" : "protected storage file missing", path());
    return Value::object();
  }
  Value v = parseJson(*text);
  if (isDiscarded(v) || !v.is_object()) {
    log("protected storage unreadable", path());
    return Value::object();
  }
  return v;
}

bool writeAll(const Value& v) {
  std::string file = path();
  std::error_code ec;
  fs::path dir = fs::path(file).parent_path();
  if (!dir.empty() && !fs::exists(dir, ec)) {
    // The mode is set just on the innermost folder and just when it is created here; an existing
    // folder keeps its own.
    fs::create_directories(dir, ec);
    ::chmod(dir.c_str(), 0700);
  }
  return files::writeAtomic(file, v.dump(), 0600);
}
}  // namespace

std::string path() { return baseFolder() + "/credentials-" + hashHex(documentsKey()) + ".json"; }

bool store(std::string_view key, std::string_view text) {
  Value v = readAll();
  v[std::string(key)] = std::string(text);
  return writeAll(v);
}

std::optional<std::string> read(std::string_view key) {
  Value v = readAll();
  auto it = v.find(key);
  // A value that isn't text reads as absent, since get would throw on it.
  if (it == v.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

bool remove(std::string_view key) {
  Value v = readAll();
  auto it = v.find(key);
  if (it == v.end()) return true;
  v.erase(it);
  return writeAll(v);
}

}  // namespace platform::protected_storage
