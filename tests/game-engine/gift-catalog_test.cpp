/*
 * Tests finding gifts by id in a configured list and loading the picture a gift names. A test puts
 * the list in place through configure, which hands it to the config manager, and then queries the
 * catalogue's static methods. Picture lookups work on the list already read, so getGifts or
 * setGifts has to come before getImage.
 */
#include "game-engine/gift-catalog.h"

#include "game-engine/config-manager.h"
#include "ui/widget-fixture.h"

namespace {

using engine::GiftCatalog;
using platform::Value;

class GiftCatalogTest : public enginetest::WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    engine::requireModule(engine::kGiftCatalogModule);
    addAsset("gifts/rose_200x120.png", "");
  }
  // A null argument leaves the gifts key out of the configuration entirely, which is a different
  // case from an empty array.
  static void configure(const Value& gifts) {
    engine::ConfigManager::reset();
    if (!gifts.is_null()) engine::ConfigManager::processParams({{"gifts", gifts}});
  }
};

TEST_F(GiftCatalogTest, LookupsCompareIdsExactlyAndTheFirstWins) {
  // The number 3, the text "3" and 3.5 are three separate ids. Two entries share the number 3, and
  // Rose wins by coming first.
  configure(Value::array({{{"id", 3}, {"name", "Rose"}, {"image", "gifts/rose_200x120.png"}},
                          {{"id", "3"}, {"name", "Text Three"}},
                          {{"id", 3}, {"name", "Second Rose"}},
                          {{"id", 3.5}, {"name", "Half"}}}));
  EXPECT_EQ(GiftCatalog::getGifts().size(), 4u);
  EXPECT_EQ((*GiftCatalog::getGift(3))["name"], "Rose");
  EXPECT_EQ((*GiftCatalog::getGift("3"))["name"], "Text Three");
  EXPECT_EQ((*GiftCatalog::getGift(3.5))["name"], "Half");
  EXPECT_TRUE(log.contains("found gift in catalog"));
  EXPECT_FALSE(GiftCatalog::getGift(4));
  EXPECT_TRUE(log.contains("did not find the gift"));

  auto image = GiftCatalog::getImage(3, nullptr).lock();
  ASSERT_TRUE(image);
  // The 200 by 120 picture comes out at a quarter of its size: 200 / 4 = 50 and 120 / 4 = 30.
  EXPECT_EQ(image->width(), 50);
  EXPECT_EQ(image->height(), 30);
  EXPECT_FALSE(GiftCatalog::getImage("3", nullptr));  // no picture named
  EXPECT_TRUE(log.contains("gift image not found"));
  EXPECT_FALSE(GiftCatalog::getImage(9, nullptr));
  EXPECT_TRUE(log.contains("gift image not found for id"));
}

TEST_F(GiftCatalogTest, NoListOrAnEmptyOneFindsNothing) {
  configure(Value::array({{{"id", 3}, {"image", "gifts/rose_200x120.png"}}}));
  EXPECT_FALSE(GiftCatalog::getImage(3, nullptr));  // nothing read yet in this run
  configure(Value());
  EXPECT_TRUE(GiftCatalog::getGifts().is_null());
  EXPECT_FALSE(GiftCatalog::getGift(3));
  EXPECT_FALSE(GiftCatalog::getImage(3, nullptr));
  configure(Value::array());
  EXPECT_TRUE(GiftCatalog::getGifts().empty());
  EXPECT_FALSE(GiftCatalog::getGift(3));
  GiftCatalog::setGifts(Value::array({{{"id", 1}, {"image", "gifts/rose_200x120.png"}}}));
  EXPECT_TRUE(GiftCatalog::getImage(1, nullptr));
}

}  // namespace
