#pragma once
// The nesting limit for JSON from outside. Parsing, copying, printing and walking a
// value recurse once per level, so a document nested a few ten thousand deep would
// overflow the stack; nothing the game or its servers write comes near this limit.
// Header-only, so that the development server checks its request bodies the same way.
#include <cstddef>
#include <string_view>

namespace platform {

inline constexpr int kMaxJsonDepth = 256;

// True when no array or object in the text is nested deeper than maxDepth. A plain
// scan (strings and their escapes skipped), done before anything is built.
inline bool jsonDepthWithin(std::string_view text, int maxDepth = kMaxJsonDepth) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > maxDepth) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

}  // namespace platform
