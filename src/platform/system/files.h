#pragma once
// Files of the documents folder. Callers name a folder inside it ("" for the folder
// itself) and a plain file name: a name or folder with a separator or ".." is refused.
// Every write replaces the whole file atomically (temp file NAME.tmpPID, fsync, rename,
// fsync of the folder); files are created 0600 (the record holds personal data), whatever
// the umask; a failure is logged with its reason. Reads
// refuse a file larger than kMaxFileBytes (logged by name): nothing the game writes
// comes near it, and a damaged file must not cost the start-up its memory.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::files {

inline constexpr std::size_t kMaxFileBytes = 16u << 20;

// The documents folder (a setting). Default: $XDG_DATA_HOME/tinselpark, else
// ~/.local/share/tinselpark. Created on first write.
void setDocumentsFolder(const std::string& path);
std::string documentsFolder();

bool isSafeName(std::string_view name);

// The full path of a file, or nullopt (logged) when folder or name is unsafe.
std::optional<std::string> pathOf(std::string_view folder, std::string_view name);

bool write(std::string_view folder, std::string_view name, std::string_view bytes);
// Adds bytes at the end (a log that only grows), the file created 0600 like every other.
bool append(std::string_view folder, std::string_view name, std::string_view bytes);
std::optional<std::string> read(std::string_view folder, std::string_view name);
bool exists(std::string_view folder, std::string_view name);
bool remove(std::string_view folder, std::string_view name);
std::vector<std::string> list(std::string_view folder);

// The same for any path the caller already owns (protected storage, settings).
bool writeAtomic(const std::string& path, std::string_view bytes, unsigned mode = 0600);
std::optional<std::string> readPath(const std::string& path, std::size_t maxBytes = kMaxFileBytes);

// Removes the temp files (NAME.tmpPID, and only those) that a write cut short left in the
// folder at this path and its subfolders, unless their writer still runs; for the start.
void removeStaleTemps(const std::string& dir);

}  // namespace platform::files
