#pragma once
// The one dynamic value type for records from outside (configuration, player record,
// REST bodies) and the few helpers every caller reads them through.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace platform {

using Value = nlohmann::ordered_json;

// Exists, is not null and is not false. 0 and "" are present.
bool isPresent(const Value& v);
bool isPresent(const Value& obj, std::string_view key);
// Exists and is not null (false counts).
bool notAbsent(const Value& obj, std::string_view key);

// Typed readers: the default when the key is missing or of another kind.
// Numbers read across integer and floating kinds; a number never reads as text.
std::int64_t getInt(const Value& obj, std::string_view key, std::int64_t def = 0);
double getNumber(const Value& obj, std::string_view key, double def = 0.0);
bool getBool(const Value& obj, std::string_view key, bool def = false);
std::string getString(const Value& obj, std::string_view key, std::string_view def = "");
// A copy of an array or object member, or an empty one of that kind.
Value getArray(const Value& obj, std::string_view key);
Value getObject(const Value& obj, std::string_view key);
// The member or a null value that lives for the program (never a dangling reference).
const Value& member(const Value& obj, std::string_view key);

// Whole floating values become integers, in place and all the way down, so that a
// query or a stored record prints 10 rather than 10.0.
void normalizeNumbers(Value& v);
Value normalized(Value v);

// to = from, reusing the containers and strings to already has where the two agree in
// kind (and objects in their keys): a reload of a large table then frees and allocates
// only what changed shape. from must not lie inside to.
void assignReusing(Value& to, const Value& from);

// Parse without throwing: a discarded value when the text is not JSON, or nests deeper
// than kMaxJsonDepth (platform/core/json-depth.h).
Value parseJson(std::string_view text);
bool isDiscarded(const Value& v);

// Text of a scalar as a query or log would show it: strings bare, whole numbers without
// a fraction, booleans as true/false, null as "".
std::string scalarText(const Value& v);

// A finite number, or text that is wholly one ("250", "1.5"); nullopt for anything else.
std::optional<double> numberOrNumericText(const Value& v);

// A number as a whole count for a label or a counter: rounded toward zero and held
// within +-9.2e18 (never an out-of-range conversion); not a number counts as 0.
std::int64_t clampedInteger(double d);
std::string integerText(double d);

}  // namespace platform
