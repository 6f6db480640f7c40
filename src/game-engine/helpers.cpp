/*
 * Supplies small independent routines for numbers, text, lists, logging and stored files. The text
 * routines build a new string, while shuffleArray and tableRemoveValue change the caller's list in
 * place. For the log, printed shortens a nested value to "table" and dump opens it. The file calls
 * log a failure and then report it by their return value. The one variable shared here is
 * minLogLevel, which printLog reads.
 */
#include "game-engine/helpers.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "platform/core/log.h"
#include "platform/system/files.h"

namespace engine {

constinit const Module kHelpersModule{"game-engine/helpers", {}, nullptr};

int minLogLevel = 0;

namespace {
// Plain ranges do not depend on the locale as std::isalnum does, so url_encode gives the same
// result under each one.
bool isAsciiAlnum(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}
bool isSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
void appendHex(std::string& out, unsigned char c) {
  char buf[4];
  std::snprintf(buf, sizeof buf, "%%%02X", c);
  out += buf;
}
std::string printed(const Value& v) {
  if (v.is_object() || v.is_array()) return "table";
  return v.is_null() ? std::string("nil") : platform::scalarText(v);
}
const std::string kErrorLine = "****************Error****************";
}  // namespace

// round(1.237, 2) scales to 123.7, adds 0.5, floors 124.2 to 124 and gives 1.24. Decimals of 0 or
// less round to a whole number.
double round(double number, int decimals) {
  if (decimals > 0) {
    double p = std::pow(10.0, decimals);
    return std::floor(number * p + 0.5) / p;
  }
  return std::floor(number + 0.5);
}

std::string escape(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    // "a b&c" becomes "a+b%26c". A real "+" turns into %2B, so it cannot be taken for a space.
    if (c == '&' || c == '=' || c == '+' || c < 32 || c == 127)
      appendHex(out, c);
    else
      out += c == ' ' ? '+' : static_cast<char>(c);
  }
  return out;
}

std::optional<std::string> url_encode(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string out;
  for (unsigned char c : *text) {
    if (c == '\n') {
      out += "%0D%0A";
    } else if (c == ' ') {
      out += '+';
    } else if (isAsciiAlnum(c)) {
      out += static_cast<char>(c);
    } else {
      appendHex(out, c);
    }
  }
  return out;
}

// Nested values go out as the word "table" and null as "nil", as printed writes them. A value that
// is no object gives "".
std::string urlEncode(const Value& table) {
  std::string out;
  if (!table.is_object()) return out;
  for (auto it = table.begin(); it != table.end(); ++it) {
    if (!out.empty()) out += '&';
    out += escape(it.key()) + "=" + escape(printed(it.value()));
  }
  return out;
}

std::string trim(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && isSpace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && isSpace(static_cast<unsigned char>(text[e - 1]))) --e;
  return std::string(text.substr(b, e - b));
}

std::optional<std::string> findpattern(const std::optional<std::string>& text, const std::regex& pattern,
                                       std::size_t start) {
  // start may equal the length, where only an empty match is possible. The search takes start as
  // the beginning of the text, so ^ matches there.
  if (!text || start > text->size()) return std::nullopt;
  std::smatch m;
  auto from = text->cbegin() + static_cast<std::ptrdiff_t>(start);
  if (!std::regex_search(from, text->cend(), m, pattern)) return std::nullopt;
  return m.str(0);
}

std::optional<std::string> getFirstName(const std::optional<std::string>& name) {
  platform::log("getFirstName", name ? *name : std::string("nil"));
  if (!name) return std::nullopt;
  return getFormattedName(*name);
}

std::string getFormattedName(std::string_view name) {
  // Every byte of a non-ASCII character counts as a letter, so a run never splits one.
  auto isNameByte = [](unsigned char c) { return c >= 0x80 || std::isalnum(c); };
  // Skips what stands before the first run: " Ann Lee" gives "Ann".
  auto begin = std::find_if(name.begin(), name.end(), isNameByte);
  auto end = std::find_if_not(begin, name.end(), isNameByte);
  return std::string(begin, end);
}

std::vector<std::string> split(std::string_view text, const std::regex& separator) {
  std::vector<std::string> pieces;
  std::string s(text);
  // The -1 picks the text between the matches. With a comma as separator, ",a,,b," ends as "a",
  // "", "b": inner empty pieces stay.
  auto it = std::sregex_token_iterator(s.begin(), s.end(), separator, -1);
  for (; it != std::sregex_token_iterator(); ++it) pieces.push_back(it->str());
  // regex_token_iterator keeps a leading empty piece and drops a trailing one.
  if (!pieces.empty() && pieces.front().empty()) pieces.erase(pieces.begin());
  return pieces;
}

// Counts bytes, not characters: 15 bytes at a largest size of 24 give 20. The floor of 10 holds
// even when largestSize is smaller.
int getTextSizeForWidth(std::string_view text, double width, int largestSize) {
  std::size_t len = text.size();
  int size = len < 12 ? largestSize
             : len < 14 ? largestSize - 2
             : len < 16 ? largestSize - 4
             : len < 18 ? largestSize - 6
             : len < 20 ? largestSize - 8
                        : largestSize - 10;
  if (size < 10) size = 10;
  platform::log("getTextSizeForWidth size", size, largestSize, width, len);
  return size;
}

std::string getPlaceText(long long number) {
  long long n = number < 0 ? -number : number;
  const char* suffix = "th";
  // 11, 12 and 13 keep "th" despite their last digit, and so does 112, as 112 % 100 is 12; 22
  // gives "22nd".
  if (n % 100 < 11 || n % 100 > 13) {
    switch (n % 10) {
      case 1: suffix = "st"; break;
      case 2: suffix = "nd"; break;
      case 3: suffix = "rd"; break;
      default: break;
    }
  }
  return std::to_string(number) + suffix;
}

Value& shuffleArray(Value& list) {
  if (!list.is_array()) return list;
  // Both i and j count from 1, hence the - 1. Each pass settles the last open place; fewer than
  // two items need no pass.
  for (std::size_t i = list.size(); i >= 2; --i) {
    auto j = platform::randomInt(1, static_cast<std::int64_t>(i));
    std::swap(list[i - 1], list[static_cast<std::size_t>(*j) - 1]);
  }
  return list;
}

// Returns a copy of the first equal item and logs each item it looks at on the way.
std::optional<Value> tableFind(const Value* list, const Value& value) {
  if (!list || !list->is_array()) return std::nullopt;
  for (std::size_t i = 0; i < list->size(); ++i) {
    platform::log("table.find", i + 1, printed((*list)[i]));
    if ((*list)[i] == value) return (*list)[i];
  }
  return std::nullopt;
}

bool tableRemoveValue(Value* list, const Value& value) {
  if (!list || !list->is_array()) return false;
  for (std::size_t i = 0; i < list->size(); ++i) {
    if ((*list)[i] == value) {
      // Leaves right after the erase, which shifts the later items; further duplicates stay in the
      // list.
      list->erase(i);
      return true;
    }
  }
  return false;
}

std::size_t mapLength(const Value& table) { return table.is_structured() ? table.size() : 0; }

void printError(std::string_view message, const Value& value) {
  platform::log(kErrorLine);
  if (platform::isPresent(value))
    platform::log(std::string(message) + " " + (value.is_string() ? value.get<std::string>() : value.dump()));
  else
    platform::log(message);
  platform::log(kErrorLine);
}

namespace {
// open holds the addresses of the values on the way down from the root; one already there is
// logged but not entered again. The push and pop must stay paired, or a finished value would still
// count as open.
void dump(const Value& t, int depth, std::vector<const Value*>& open) {
  open.push_back(&t);
  std::string indent(static_cast<std::size_t>(depth), '\t');
  auto line = [&](const std::string& key, const Value& v) {
    platform::log(indent + key, printed(v));
    if (v.is_structured() && std::find(open.begin(), open.end(), &v) == open.end()) dump(v, depth + 1, open);
  };
  if (t.is_object()) {
    for (auto it = t.begin(); it != t.end(); ++it) line(it.key(), it.value());
  } else if (t.is_array()) {
    for (std::size_t i = 0; i < t.size(); ++i) line(std::to_string(i + 1), t[i]);
  }
  open.pop_back();
}
}  // namespace

void printTable(const Value* table) {
  if (!table || table->is_null()) {
    platform::log("nil table");
    return;
  }
  std::vector<const Value*> open;
  dump(*table, 0, open);
}

void printArray(const Value* list) {
  if (!list || list->is_null()) {
    platform::log("nil table");
    return;
  }
  if (!list->is_array()) return;
  for (std::size_t i = 0; i < list->size(); ++i) {
    const Value& v = (*list)[i];
    platform::log("", i + 1, printed(v));
    // Starts a fresh dump, so the nested lines are indented from 0 again.
    if (v.is_structured()) printTable(&v);
  }
}

void printLog(std::string_view message, int level) {
  if (level >= minLogLevel) platform::log(message);
}

std::string storedForm(const Value& table) { return table.dump(); }

bool writeToFile(std::string_view name, std::string_view data) {
  auto path = platform::files::pathOf("", name);
  platform::log("about to write to file", path.value_or(std::string(name)));
  if (!path || !platform::files::write("", name, data)) {
    printError("error opening file for write", path.value_or(std::string(name)));
    return false;
  }
  return true;
}

std::optional<Value> readFromFile(std::string_view name) {
  auto path = platform::files::pathOf("", name);
  if (!path || !platform::files::exists("", name)) {
    platform::log("error file does not exist", name);
    return std::nullopt;
  }
  platform::log("readFromFile", *path);
  auto bytes = platform::files::read("", name);
  // A failed read becomes a discarded value and so takes the same way out as damaged text. A lone
  // number or string is refused too.
  Value v = bytes ? platform::parseJson(*bytes) : Value(Value::value_t::discarded);
  if (platform::isDiscarded(v) || !v.is_structured()) {
    platform::log("damaged file; not read", name);
    return std::nullopt;
  }
  return v;
}

}  // namespace engine
