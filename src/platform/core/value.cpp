/*
 * Reads JSON of uncertain shape and converts its scalars. The getters share one lookup that gives
 * null for a non-object or a missing key, and they fall back to a default when the type does not
 * fit. The rest turns whole floats into integers, copies one value over another while reusing its
 * storage, and parses text into a value that marks failure instead of throwing.
 */
#include "platform/core/value.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/core/json-depth.h"

namespace platform {

namespace {
// member returns a reference, so a miss needs a null that outlives the call.
const Value& nullValue() {
  static const Value kNull;
  return kNull;
}

// The pointer aims into obj, so it holds only while obj lives and keeps that entry.
const Value* find(const Value& obj, std::string_view key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

bool wholeInRange(double d) {
  // Both bounds lie inside the int64 range of about 9.22e18 either way, so a cast after a true
  // result cannot overflow. 3.0 passes; 3.5 and infinity do not.
  return std::isfinite(d) && std::floor(d) == d && d >= -9.0e18 && d <= 9.0e18;
}
}  // namespace

bool isPresent(const Value& v) {
  if (v.is_null() || v.is_discarded()) return false;
  // A stored false counts as absent, while 0, an empty string and an empty array count as present.
  if (v.is_boolean()) return v.get<bool>();
  return true;
}

bool isPresent(const Value& obj, std::string_view key) {
  const Value* v = find(obj, key);
  return v && isPresent(*v);
}

bool notAbsent(const Value& obj, std::string_view key) {
  const Value* v = find(obj, key);
  // Unlike isPresent, this accepts a stored false.
  return v && !v->is_null();
}

std::int64_t getInt(const Value& obj, std::string_view key, std::int64_t def) {
  const Value* v = find(obj, key);
  if (!v) return def;
  if (v->is_number_integer()) return v->get<std::int64_t>();
  if (v->is_number_unsigned()) {
    auto u = v->get<std::uint64_t>();
    return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ? def
                                                                                    : static_cast<std::int64_t>(u);
  }
  if (v->is_number_float()) {
    double d = v->get<double>();
    // Cuts toward zero: 2.9 gives 2 and -2.9 gives -2. NaN, infinities and magnitudes from 9.0e18
    // up give def, as casting a value outside the int64 range is undefined.
    return std::isfinite(d) && std::fabs(d) < 9.0e18 ? static_cast<std::int64_t>(d) : def;
  }
  return def;
}

double getNumber(const Value& obj, std::string_view key, double def) {
  const Value* v = find(obj, key);
  return v && v->is_number() ? v->get<double>() : def;
}

bool getBool(const Value& obj, std::string_view key, bool def) {
  const Value* v = find(obj, key);
  return v && v->is_boolean() ? v->get<bool>() : def;
}

std::string getString(const Value& obj, std::string_view key, std::string_view def) {
  const Value* v = find(obj, key);
  return v && v->is_string() ? v->get<std::string>() : std::string(def);
}

Value getArray(const Value& obj, std::string_view key) {
  const Value* v = find(obj, key);
  return v && v->is_array() ? *v : Value::array();
}

Value getObject(const Value& obj, std::string_view key) {
  const Value* v = find(obj, key);
  return v && v->is_object() ? *v : Value::object();
}

const Value& member(const Value& obj, std::string_view key) {
  const Value* v = find(obj, key);
  return v ? *v : nullValue();
}

void normalizeNumbers(Value& v) {
  if (v.is_number_float()) {
    double d = v.get<double>();
    // 3.0 becomes the integer 3, which dump writes without a decimal point; 3.5 stays a float.
    if (wholeInRange(d)) v = static_cast<std::int64_t>(d);
  } else if (v.is_structured()) {
    for (auto& child : v) normalizeNumbers(child);
  }
}

Value normalized(Value v) {
  normalizeNumbers(v);
  return v;
}

void assignReusing(Value& to, const Value& from) {
  // Only the very same object is caught here. from must not be a part nested inside to, because
  // trimming or overwriting to could destroy it during the copy.
  if (&to == &from) return;
  if (to.type() != from.type()) {
    to = from;
  } else if (from.is_array()) {
    auto& a = *to.get_ptr<Value::array_t*>();
    const auto& b = *from.get_ptr<const Value::array_t*>();
    // Trims the surplus, assigns over the common part, then appends the rest: [1,2] taking [5,6,7]
    // overwrites two elements and inserts one.
    if (a.size() > b.size()) a.erase(a.begin() + static_cast<std::ptrdiff_t>(b.size()), a.end());
    std::size_t kept = a.size();
    for (std::size_t i = 0; i < kept; ++i) assignReusing(a[i], b[i]);
    a.insert(a.end(), b.begin() + static_cast<std::ptrdiff_t>(kept), b.end());
  } else if (from.is_object()) {
    auto& a = *to.get_ptr<Value::object_t*>();
    const auto& b = *from.get_ptr<const Value::object_t*>();
    // Keys are fixed once stored, so only the same keys in the same order are reused.
    bool sameKeys = a.size() == b.size() &&
                    std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) { return x.first == y.first; });
    if (!sameKeys) {
      to = from;
      return;
    }
    auto y = b.begin();
    for (auto x = a.begin(); x != a.end(); ++x, ++y) assignReusing(x->second, y->second);
  } else if (from.is_string()) {
    *to.get_ptr<std::string*>() = *from.get_ptr<const std::string*>();
  } else {
    to = from;
  }
}

Value parseJson(std::string_view text) {
  // Text that fails the depth check and malformed text both come back discarded, so callers test
  // isDiscarded.
  if (!jsonDepthWithin(text)) return Value(Value::value_t::discarded);
  return Value::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
}

std::optional<double> numberOrNumericText(const Value& v) {
  double d;
  if (v.is_number()) {
    d = v.get<double>();
  } else if (v.is_string() && !v.get_ref<const std::string&>().empty()) {
    const std::string& s = v.get_ref<const std::string&>();
    char* end = nullptr;
    d = std::strtod(s.c_str(), &end);
    // strtod skips leading white space and stops at the first character it cannot use, so both
    // ends are checked: "12" gives 12, but " 12" and "12px" give nullopt.
    if (end != s.c_str() + s.size() || std::isspace(static_cast<unsigned char>(s[0]))) return std::nullopt;
  } else {
    return std::nullopt;
  }
  // strtod also reads "inf" and "nan" and turns "1e999" into infinity; these end as nullopt.
  return std::isfinite(d) ? std::optional(d) : std::nullopt;
}

std::int64_t clampedInteger(double d) {
  if (std::isnan(d)) return 0;
  // Just below the int64 maximum, so the cast stays defined: 1e30 becomes 9200000000000000000. NaN
  // has to be handled before, since clamp cannot order it.
  constexpr double kLimit = 9.2e18;
  return static_cast<std::int64_t>(std::clamp(d, -kLimit, kLimit));
}

std::string integerText(double d) { return std::to_string(clampedInteger(d)); }

bool isDiscarded(const Value& v) { return v.is_discarded(); }

std::string scalarText(const Value& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null() || v.is_discarded()) return "";
  if (v.is_number_float()) {
    double d = v.get<double>();
    // A whole float prints as an integer, 5.0 as "5"; other floats go to dump.
    if (wholeInRange(d)) return std::to_string(static_cast<std::int64_t>(d));
  }
  return v.dump();
}

}  // namespace platform
