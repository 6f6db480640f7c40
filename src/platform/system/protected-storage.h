#pragma once
// Protected storage for credentials: a text under a key, kept in a 0600 file outside
// the documents folder. Each documents folder has its own file (its name is derived
// from the folder's absolute path), so two players' folders never share a token.
// The file lies in the folder of the setting "protected_storage", else
// $XDG_STATE_HOME/tinselpark, else ~/.local/state/tinselpark (made 0700), named
// "credentials-<hash of the documents path>.json". Writes are atomic. Values are never
// logged.
#include <optional>
#include <string>
#include <string_view>

namespace platform::protected_storage {

bool store(std::string_view key, std::string_view text);
std::optional<std::string> read(std::string_view key);
// Removing an absent key is fine (true).
bool remove(std::string_view key);

// The file for the current documents folder.
std::string path();

}  // namespace platform::protected_storage
