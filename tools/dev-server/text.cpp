// Small text helpers: splitting, form decoding, Base64, ids and versions.
#include <cstdlib>

#include "server-state.h"

namespace devserver {

// Empty pieces are kept: "a&&b" gives "a", "" and "b", and a text without the separator comes back
// whole, so the result has at least one piece.
std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    size_t at = text.find(sep, start);
    out.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return out;
    start = at + 1;
  }
}

// A '%' without two hex digits after it is copied as it stands, so malformed input never fails
// here. "%2F" gives 2 * 16 + 15 = 47, a slash.
std::string percentDecode(const std::string& text, bool plusIsSpace) {
  auto hexValue = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+' && plusIsSpace) {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// Splitting comes before decoding, so an encoded "%26" or "%3D" stays part of its name or value.
// Order and repeated names are kept, and an item without '=' gets an empty value.
std::vector<std::pair<std::string, std::string>> parseForm(const std::string& body) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& item : split(body, '&')) {
    if (item.empty()) continue;
    size_t eq = item.find('=');
    out.emplace_back(percentDecode(item.substr(0, eq), true),
                     eq == std::string::npos ? std::string() : percentDecode(item.substr(eq + 1), true));
  }
  return out;
}

// Line breaks are skipped and missing padding is accepted; any other foreign character, or a digit
// after a '=', refuses the whole text.
std::optional<std::vector<unsigned char>> base64Decode(const std::string& text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::vector<unsigned char> out;
  unsigned bits = 0;
  int count = 0;
  size_t padding = 0;
  for (char c : text) {
    if (c == '\r' || c == '\n') continue;
    if (c == '=') {
      ++padding;
      continue;
    }
    int v = value(c);
    if (v < 0 || padding > 0) return std::nullopt;
    bits = (bits << 6) | static_cast<unsigned>(v);
    if (++count == 4) {
      out.push_back(static_cast<unsigned char>(bits >> 16));
      out.push_back(static_cast<unsigned char>(bits >> 8));
      out.push_back(static_cast<unsigned char>(bits));
      bits = 0;
      count = 0;
    }
  }
  // One leftover digit carries six bits, too few for a byte.
  if (count == 1 || padding > 2) return std::nullopt;
  // Two digits hold 12 bits and the low four are dropped: "QQ" is 16 * 64 + 16 = 1040, and 1040 >>
  // 4 = 65, the letter A.
  if (count == 2) out.push_back(static_cast<unsigned char>(bits >> 4));
  if (count == 3) {
    out.push_back(static_cast<unsigned char>(bits >> 10));
    out.push_back(static_cast<unsigned char>(bits >> 2));
  }
  return out;
}

std::optional<std::int64_t> parseUserId(const std::string& text) {
  // Canonical only: "01" or "+1" is no name of record 1.
  if (text.empty() || text.size() > 18 || text[0] == '0') return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  // Eighteen digits stay well below the limit of 64 bits, so the conversion cannot overflow and
  // throw.
  return std::stoll(text);
}

std::string userIdText(std::int64_t id) { return std::to_string(id); }

std::optional<std::int64_t> canonicalId(const Json& v) {
  if (v.is_number_unsigned() || v.is_number_integer()) {
    // The bound is the largest number of eighteen digits, the same limit that parseUserId sets for
    // text.
    if (v.is_number_unsigned() ? v.get<std::uint64_t>() > 999'999'999'999'999'999ULL : v.get<std::int64_t>() < 1)
      return std::nullopt;
    return v.get<std::int64_t>();
  }
  return v.is_string() ? parseUserId(v.get<std::string>()) : std::nullopt;
}

// A string that is no canonical id, such as "01", counts as Other; WrongType is kept for values
// that are neither string nor integer.
IdMatch compareId(const Json& claimed, std::int64_t id) {
  if (!claimed.is_string() && !claimed.is_number_integer()) return IdMatch::WrongType;
  auto c = canonicalId(claimed);
  return c && *c == id ? IdMatch::Same : IdMatch::Other;
}

std::optional<double> versionNumber(const Json& v) {
  if (v.is_number()) return v.get<double>();
  if (!v.is_string()) return std::nullopt;
  const std::string& t = v.get_ref<const std::string&>();
  if (t.empty()) return std::nullopt;
  char* end = nullptr;
  double d = std::strtod(t.c_str(), &end);
  // The number must fill the whole string: "1.2" passes, but "1.2.3" stops after "1.2" and gives
  // nothing.
  if (end != t.c_str() + t.size()) return std::nullopt;
  return d;
}

}  // namespace devserver
