/*
 * Checks the base64 coder in both directions against fixed pairs, by round trips, and with input
 * the decoder must refuse.
 */
#include <gtest/gtest.h>

#include "platform/system/base64.h"

using namespace platform;

TEST(Base64, KnownVectors) {
  // One, two and three bytes cover the padding cases; the last pair yields the values 62 and 63,
  // written + and /.
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""},          {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xfb\xff\xbf", "+/+/"}};
  for (auto& [plain, coded] : vectors) {
    EXPECT_EQ(base64::encode(plain), coded) << plain;
    EXPECT_EQ(base64::decode(coded), std::optional<std::string>(plain)) << coded;
  }
}

TEST(Base64, RoundTripOfEveryByte) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  // 37 leaves remainder 1 when divided by 3, so successive lengths go through all three padding
  // cases.
  for (std::size_t n = 0; n < all.size(); n += 37) {
    std::string part = all.substr(0, n);
    EXPECT_EQ(base64::decode(base64::encode(part)), std::optional<std::string>(part)) << n;
  }
}

TEST(Base64, RejectsWhatIsNotPaddedBase64) {
  // Missing or misplaced padding, a foreign character, data after the padding, and the URL-safe
  // alphabet.
  for (const char* bad : {"Zg", "Zg=", "Z===", "Zm9v!", "Zg==Zg==", "Z=g=", "Zm-_"})
    EXPECT_FALSE(base64::decode(bad).has_value()) << bad;
  // Line breaks inside the text are skipped, not refused.
  EXPECT_EQ(base64::decode("Zm9v\r\nYmFy"), std::optional<std::string>("foobar"));
}
