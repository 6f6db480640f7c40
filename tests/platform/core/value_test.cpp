/*
 * Checks the helpers around JSON values: readers with fallbacks, number clean-up and printing,
 * parsing that reports bad input by a discarded value, and an assignment that reuses the target's
 * storage. Several tests are tables of cases that print the key or input that failed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/core/value.h"
#include "platform/core/json-depth.h"

using namespace platform;

TEST(Value, PresenceTable) {
  Value v = Value::parse(R"({"zero":0,"empty":"","f":false,"t":true,"n":null,"o":{},"a":[]})");
  struct Case { const char* key; bool present; bool notAbsentV; };
  // Only false separates the two questions: isPresent says no to it, notAbsent says yes. Zero,
  // empty text and empty containers pass both; null and a missing key fail both.
  for (auto c : {Case{"zero", true, true}, Case{"empty", true, true}, Case{"f", false, true},
                 Case{"t", true, true}, Case{"n", false, false}, Case{"o", true, true},
                 Case{"a", true, true}, Case{"missing", false, false}}) {
    EXPECT_EQ(isPresent(v, c.key), c.present) << c.key;
    EXPECT_EQ(notAbsent(v, c.key), c.notAbsentV) << c.key;
  }
  EXPECT_FALSE(isPresent(Value(), "x"));  // not an object
}

TEST(Value, TypedReadersFallBackOnWrongKinds) {
  Value v = Value::parse(R"({"i":7,"f":2.9,"s":"12","b":true,"arr":[1],"obj":{"k":1}})");
  EXPECT_EQ(getInt(v, "i", -1), 7);
  EXPECT_EQ(getInt(v, "f", -1), 2);
  EXPECT_EQ(getInt(v, "s", -1), -1);
  EXPECT_EQ(getNumber(v, "i"), 7.0);
  EXPECT_EQ(getString(v, "i", "d"), "d");
  EXPECT_EQ(getString(v, "s"), "12");
  EXPECT_TRUE(getBool(v, "b"));
  EXPECT_TRUE(getBool(v, "i", true));
  EXPECT_EQ(getArray(v, "obj"), Value::array());
  EXPECT_EQ(getObject(v, "obj")["k"], 1);
  EXPECT_TRUE(member(v, "nope").is_null());
}

TEST(Value, WholeNumbersPrintAsIntegers) {
  Value v = Value::parse(R"({"a":10.0,"b":[2.5,3.0],"c":{"d":-4.0}})");
  // Works in place and through nested containers. Without it the whole numbers would dump with
  // their ".0"; 2.5 has a fraction and stays as it is.
  normalizeNumbers(v);
  EXPECT_EQ(v.dump(), R"({"a":10,"b":[2.5,3],"c":{"d":-4}})");
  EXPECT_EQ(scalarText(Value(10.0)), "10");
  EXPECT_EQ(scalarText(Value("x y")), "x y");
  EXPECT_EQ(scalarText(Value(true)), "true");
}

TEST(Value, ParseNeverThrows) {
  EXPECT_TRUE(isDiscarded(parseJson("<html>")));
  EXPECT_TRUE(isDiscarded(parseJson("")));
  EXPECT_EQ(parseJson(R"({"a":1})")["a"], 1);
}

TEST(Value, JsonNestedBeyondTheLimitIsMalformed) {
  // Alternates arrays and objects around inner: depth 3 gives [{"k":[1]}]. Closing runs backwards
  // so that each bracket meets its partner.
  auto nested = [](int depth, const std::string& inner = "1") {
    std::string t;
    for (int i = 0; i < depth; ++i) t += i % 2 ? "{\"k\":" : "[";
    t += inner;
    for (int i = depth - 1; i >= 0; --i) t += i % 2 ? "}" : "]";
    return t;
  };
  EXPECT_FALSE(platform::isDiscarded(platform::parseJson(nested(platform::kMaxJsonDepth))));
  EXPECT_TRUE(platform::isDiscarded(platform::parseJson(nested(platform::kMaxJsonDepth + 1))));
  EXPECT_TRUE(platform::isDiscarded(platform::parseJson(nested(100000))));
  // Brackets inside strings, escaped quotes included, are text.
  EXPECT_FALSE(platform::isDiscarded(platform::parseJson(nested(2, "\"\\\"[[[[\"") + std::string())));
  // 300 openings break the limit of 256 even though none is closed; within quotes they count as
  // none.
  EXPECT_FALSE(platform::jsonDepthWithin(std::string(300, '['), 256));
  EXPECT_TRUE(platform::jsonDepthWithin("\"" + std::string(300, '[') + "\"", 256));
}

TEST(Value, IntegerTextHoldsAnyNumber) {
  // The fraction is dropped towards zero, so -2.7 gives -2. Values beyond the 64-bit range stop at
  // 9.2e18 either way, positive infinity included, and NaN becomes 0.
  struct Case {
    double in;
    const char* text;
  } cases[] = {{1250, "1250"}, {-2.7, "-2"}, {1e308, "9200000000000000000"}, {-1e308, "-9200000000000000000"},
               {std::numeric_limits<double>::infinity(), "9200000000000000000"}, {std::nan(""), "0"}};
  for (const auto& c : cases) EXPECT_EQ(platform::integerText(c.in), c.text) << c.in;
}

namespace {
// Equal and of the same kinds all the way down (== counts 1, 1u and 1.0 equal).
bool sameKinds(const Value& a, const Value& b) {
  // Comparing sizes first also keeps std::equal within b, as it is given no end for the second
  // range.
  if (a.type() != b.type() || a.size() != b.size()) return false;
  if (a.is_object())
    return std::equal(a.items().begin(), a.items().end(), b.items().begin(),
                      [](const auto& x, const auto& y) { return x.key() == y.key() && sameKinds(x.value(), y.value()); });
  if (a.is_array()) return std::equal(a.begin(), a.end(), b.begin(), sameKinds);
  return a == b;
}
}  // namespace

TEST(Value, AssignReusingEndsEqualToAPlainCopy) {
  struct Case { const char* to; const char* from; };
  // The pairs make the target grow, shrink, empty out, gain and lose keys, and change kind. In 1
  // <- 1.0 the values are equal, so only the kind check would notice an integer left in place.
  for (auto c : {Case{"[1,2]", "[1,2,3]"}, Case{"[1,2,3]", "[4]"}, Case{"[1]", "[]"},
                 Case{R"({"a":1,"b":"x"})", R"({"a":2.5,"b":"a text longer than the short buffer"})"},
                 Case{R"({"a":1,"b":2})", R"({"b":2,"a":1})"}, Case{R"({"a":1})", R"({"a":1,"b":2})"},
                 Case{R"({"a":1,"b":2})", R"({"a":1})"}, Case{R"("s")", "[1]"}, Case{"[1]", "null"},
                 Case{"1", "18446744073709551615"}, Case{"1", "1.0"}, Case{"true", "false"},
                 Case{R"([{"k":[1,{"x":"y"}]}])", R"([{"k":[2]},{"z":null}])"}}) {
    Value to = Value::parse(c.to), from = Value::parse(c.from);
    assignReusing(to, from);
    EXPECT_TRUE(sameKinds(to, from)) << c.to << " <- " << c.from << ": " << to.dump();
  }
  Value self = Value::parse(R"({"a":[1,2]})");
  // Source and target are one object here, so nothing may be cleared before it has been read.
  assignReusing(self, self);
  EXPECT_EQ(self.dump(), R"({"a":[1,2]})");
}

TEST(Value, AssignReusingKeepsStorageWhereTheShapesAgree) {
  Value to = Value::parse(R"([{"rows":[1,2,3],"name":"a name longer than the short buffer"}])");
  // Addresses taken before the assignment. Two rows fit where three were, and 32 characters fit
  // where 35 were, so neither buffer needs replacing. The names are long because a short string
  // usually sits inside the string object itself.
  const auto* rows = to[0]["rows"].get_ptr<Value::array_t*>()->data();
  const auto* name = to[0]["name"].get_ptr<std::string*>()->data();
  assignReusing(to, Value::parse(R"([{"rows":[4,5],"name":"another name, not longer than it"}])"));
  EXPECT_EQ(to.dump(), R"([{"rows":[4,5],"name":"another name, not longer than it"}])");
  EXPECT_EQ(to[0]["rows"].get_ptr<Value::array_t*>()->data(), rows);
  EXPECT_EQ(to[0]["name"].get_ptr<std::string*>()->data(), name);
}
