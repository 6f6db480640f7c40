/*
 * Tests the engine's small helpers for rounding, text, lists, error output and stored files. Most
 * cases pass a value in and compare the result directly. The shuffle test swaps in a scripted
 * random source to fix the order, and the file test writes into the documents folder that the
 * fixture empties for each test.
 */
#include "game-engine/helpers.h"

#include "fresh-start.h"

using namespace engine;
using platform::Value;

class Helpers : public enginetest::FreshStart {};

TEST_F(Helpers, RoundHalvesGoUp) {
  struct Case { double n; int d; double want; };
  // Halves go towards positive infinity, so -2.5 gives -2, not -3. With 1 digit 1.25 becomes 12.5,
  // then 13, then 1.3. A negative digit count rounds left of the point: 9.99 to -1 gives 10.
  for (auto c : {Case{3.14159, 2, 3.14}, Case{1.25, 1, 1.3}, Case{7, 0, 7}, Case{7.5, 0, 8}, Case{2.5, 0, 3},
                 Case{-2.5, 0, -2}, Case{0.125, 2, 0.13}, Case{9.99, -1, 10}})
    EXPECT_DOUBLE_EQ(engine::round(c.n, c.d), c.want) << c.n << " to " << c.d;
}

TEST_F(Helpers, EscapingAndEncoding) {
  EXPECT_EQ(escape("a b&c=d+e"), "a+b%26c%3Dd%2Be");
  EXPECT_EQ(escape("\n"), "%0A");
  // Percent sign, slash, question mark and non-ASCII bytes pass through unchanged, so escape is
  // not a full URL encoding.
  EXPECT_EQ(escape("100%/?\xC3\xA9"), "100%/?\xC3\xA9");
  // url_encode turns a newline into carriage return and line feed first, hence %0D%0A where escape
  // gives %0A.
  EXPECT_EQ(*url_encode(std::string("a b\n")), "a+b%0D%0A");
  EXPECT_FALSE(url_encode(std::nullopt));
  EXPECT_EQ(urlEncode(Value{{"a", "x y"}, {"b", 2}}), "a=x+y&b=2");
}

TEST_F(Helpers, TrimSplitAndNames) {
  EXPECT_EQ(trim(" \t\r\n\v\f "), "");
  EXPECT_EQ(trim("  Ann Lee \n"), "Ann Lee");
  std::regex comma(",");
  EXPECT_EQ(split("a,b,,d", comma), (std::vector<std::string>{"a", "b", "", "d"}));
  // Empty pieces at either end are dropped, while one in the middle is kept, as in the line above.
  EXPECT_EQ(split(",a,", comma), (std::vector<std::string>{"a"}));
  EXPECT_TRUE(split("", comma).empty());

  EXPECT_EQ(*getFirstName(std::string("Mary Ann")), "Mary");
  EXPECT_EQ(*getFirstName(std::string("Jean-Luc")), "Jean");
  EXPECT_EQ(*getFirstName(std::string("Jos\xC3\xA9 Ruiz")), "Jos\xC3\xA9");  // a non-ASCII letter counts
  EXPECT_EQ(*getFirstName(std::string("!!! ???")), "");
  EXPECT_FALSE(getFirstName(std::nullopt));
  EXPECT_EQ(getFormattedName("  _Zoe99 x"), "Zoe99");
}

TEST_F(Helpers, PlaceTextAndTextSize) {
  std::vector<std::pair<int, std::string>> cases{{1, "1st"},   {2, "2nd"},   {3, "3rd"},   {4, "4th"},  {11, "11th"},
                                                  {12, "12th"}, {13, "13th"}, {21, "21st"}, {112, "112th"}};
  for (auto& [n, want] : cases) EXPECT_EQ(getPlaceText(n), want);
  // The sizes match twice the width divided by the length, rounded down and capped at 18: 200 / 19
  // gives 10, 200 / 12 gives 16, and 200 / 5 = 40 is cut to 18.
  EXPECT_EQ(getTextSizeForWidth(std::string(19, 'x'), 100, 18), 10);
  EXPECT_EQ(getTextSizeForWidth("short", 100, 18), 18);
  EXPECT_EQ(getTextSizeForWidth(std::string(12, 'x'), 100, 18), 16);
}

TEST_F(Helpers, ShuffleDrawsFromTheBack) {
  Value empty = Value::array(), one = Value::array({7});
  EXPECT_EQ(shuffleArray(empty), Value::array());
  EXPECT_EQ(shuffleArray(one), Value::array({7}));
  // i = 3 draws j = 1, i = 2 draws j = 2: [a b c] -> [c b a] -> [c b a]
  platform::setRandomSource(std::make_unique<platform::ScriptedRandom>(std::deque<std::int64_t>{1, 2}));
  Value list = Value::array({"a", "b", "c"});
  Value& same = shuffleArray(list);
  // The list is shuffled in place and the same object returned, so no copy is made.
  EXPECT_EQ(&same, &list);
  EXPECT_EQ(list, Value::array({"c", "b", "a"}));
  platform::seedRandom(1);
}

TEST_F(Helpers, TableFindAndRemoveFirstOnly) {
  Value list = Value::array({1, 2, 1});
  EXPECT_EQ(*tableFind(&list, 2), 2);
  EXPECT_FALSE(tableFind(nullptr, 2));
  EXPECT_TRUE(tableRemoveValue(&list, 1));
  EXPECT_EQ(list, Value::array({2, 1}));
  EXPECT_FALSE(tableRemoveValue(&list, 5));
  EXPECT_FALSE(tableRemoveValue(nullptr, 5));
}

TEST_F(Helpers, PrintErrorFramesTheMessage) {
  log.clear();
  printError("track error", Value("svc"));
  // A false second argument adds nothing to the message, where a text is joined on after a space.
  printError("plain", false);
  std::vector<std::string> want{"****************Error****************", "track error svc",
                                "****************Error****************", "****************Error****************",
                                "plain", "****************Error****************"};
  EXPECT_EQ(log.lines(), want);
}

TEST_F(Helpers, StoredFilesReadBackOrCountAsMissing) {
  EXPECT_FALSE(readFromFile("user.dat"));
  EXPECT_TRUE(log.contains("error file does not exist\tuser.dat"));
  ASSERT_TRUE(writeToFile("user.dat", storedForm(Value{{"user_id", 12}, {"long", std::string(200, 'x')}})));
  // The second text is much shorter than the first, so anything left over from the old file would
  // break the read below.
  ASSERT_TRUE(writeToFile("user.dat", storedForm(Value::object())));
  EXPECT_EQ(*readFromFile("user.dat"), Value::object());
  EXPECT_EQ(fileText("user.dat"), "{}");
  // Only a complete JSON object is accepted; valid JSON of another type, such as 42 or "text",
  // counts as missing just like broken text.
  for (const char* bad : {"{\"user_id\": 1", "", "42", "\"text\"", "not json"}) {
    writeToFile("user.dat", bad);
    EXPECT_FALSE(readFromFile("user.dat")) << bad;
  }
  log.clear();
  // A name that leads out of the documents folder is refused and logged.
  EXPECT_FALSE(writeToFile("../escape.dat", "x"));
  EXPECT_TRUE(log.contains("error opening file for write"));
}
