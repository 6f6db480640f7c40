#pragma once
// Base64, standard alphabet, padded.
#include <optional>
#include <string>
#include <string_view>

namespace platform::base64 {

std::string encode(std::string_view bytes);
// nullopt for text that is not padded standard Base64 (line breaks are skipped).
std::optional<std::string> decode(std::string_view text);

}  // namespace platform::base64
