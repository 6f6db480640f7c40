#pragma once
// General helpers used all over the engine and the game: numbers, text, lists, the log,
// and whole stored files in the documents folder. They hold no state.
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "game-engine/modules.h"
#include "platform/core/random.h"
#include "platform/core/value.h"

namespace engine {

using platform::Value;

extern const Module kHelpersModule;

// Halves go up: round(2.5) is 3, round(-2.5) is -2.
double round(double number, int decimals = 0);

// "&", "=", "+" and control bytes become %XX, then spaces become "+".
std::string escape(std::string_view text);
// Line feeds become CR LF, every byte but letters, digits and space becomes %XX, spaces "+".
std::optional<std::string> url_encode(const std::optional<std::string>& text);
// key=value pairs of a table joined by "&", both escaped.
std::string urlEncode(const Value& table);
std::string trim(std::string_view text);
// The part of the text that the first match of the pattern from start covers (0-based).
std::optional<std::string> findpattern(const std::optional<std::string>& text, const std::regex& pattern,
                                       std::size_t start = 0);
// The first run of ASCII letters and digits; a name without any gives "".
std::optional<std::string> getFirstName(const std::optional<std::string>& name);
std::string getFormattedName(std::string_view name);
std::vector<std::string> split(std::string_view text, const std::regex& separator);
int getTextSizeForWidth(std::string_view text, double width, int largestSize);
std::string getPlaceText(long long number);

// Fisher-Yates from the back with the one random generator; returns the same list.
Value& shuffleArray(Value& list);
template <typename T>
std::vector<T>& shuffleArray(std::vector<T>& list) {
  for (std::size_t i = list.size(); i >= 2; --i) {
    auto j = platform::randomInt(1, static_cast<std::int64_t>(i));
    std::swap(list[i - 1], list[static_cast<std::size_t>(*j) - 1]);
  }
  return list;
}
// Values are copied whole; kept as a name the callers share.
inline Value deepCopy(const Value& v) { return v; }

// table.find / table.removeValue / table.map_length
std::optional<Value> tableFind(const Value* list, const Value& value);
bool tableRemoveValue(Value* list, const Value& value);
std::size_t mapLength(const Value& table);

// The log.
extern int minLogLevel;
void printError(std::string_view message, const Value& value = Value());
void printTable(const Value* table);
void printArray(const Value* list);
void printLog(std::string_view message, int level);

// Whole files of the documents folder. A stored table is data only (JSON); a file that
// does not read back as one table counts as missing.
std::string storedForm(const Value& table);
// False when nothing could be stored (already logged).
bool writeToFile(std::string_view name, std::string_view data);
std::optional<Value> readFromFile(std::string_view name);

}  // namespace engine
