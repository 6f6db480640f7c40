/*
 * Builds drop-down and plain popup menus in the fixture's scene and drives them with simulated
 * taps. Both tests start from one set of options with four rows and add their own selection or
 * callback before building. The tap positions rest on the background being 200 high with its
 * bottom edge at y 500: the list spans 300 to 500 and a row is 50 high.
 */
#include "game-engine/ui/popup-menu.h"

#include <utility>
#include <vector>

#include "widget-fixture.h"

namespace {

using platform::Value;

class PopupMenuTest : public enginetest::WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    for (const char* name : {"menu_200x200.png", "line_200x2.png", "toggle_200x40.png"}) addAsset(name, "");
  }
  engine::PopupMenuOptions genders() {
    engine::PopupMenuOptions o;
    o.x = 512, o.y = 500;
    o.background = "menu_200x200.png";
    o.divider = "line_200x2.png";
    o.buttonImage = "toggle_200x40.png";
    o.selections = Value::array();
    for (auto [text, value] : {std::pair{"male", "MALE"}, {"female", "FEMALE"}, {"other", "OTHER"}, {"empty", "EMPTY"}})
      o.selections.push_back({{"text", text}, {"value", value}});
    o.group = scene;
    o.textSize = 14;
    return o;
  }
};

TEST_F(PopupMenuTest, ADropDownShowsItsChoiceAndPicksFromItsList) {
  std::vector<Value> heard;
  auto o = genders();
  o.selection = "male";
  o.callback = [&](const Value& item) { heard.push_back(item); };
  auto menu = engine::newDropDownMenuWithOptions(o);
  EXPECT_EQ(menu->selectedFieldButtonText->text(), "male");
  // Before a pick, getValue() returns the preset string as given, "male"; after a tap it returns
  // the row's value field, "OTHER".
  EXPECT_EQ(menu->getValue(), "male");
  EXPECT_FALSE(menu->shown);
  EXPECT_FALSE(shown(menu->popupMenuGroup));

  tap(512, 530);  // the toggle
  EXPECT_TRUE(menu->shown);
  EXPECT_TRUE(shown(menu->popupMenuGroup));
  // 300 + 2.5 * 50 = 425, the middle of the row between 400 and 450.
  tap(512, 300 + 2.5 * 50);  // the third row: "other"
  EXPECT_EQ(menu->selectedFieldButtonText->text(), "other");
  EXPECT_EQ(menu->getValue(), "OTHER");
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0]["text"], "other");
  EXPECT_FALSE(menu->shown);

  // The first tap reopens the list and the second closes it without a pick, so the callback count
  // must stay at 1.
  tap(512, 530);
  tap(512, 530);
  EXPECT_FALSE(menu->shown);
  tap(512, 325);  // a hidden list takes no touch
  EXPECT_EQ(heard.size(), 1u);
}

TEST_F(PopupMenuTest, APlainMenuOpensUpwardFromItsBottomEdge) {
  Value chosen;
  auto o = genders();
  o.action = [&](const Value& item) { chosen = item; };
  auto menu = engine::newPopupMenuWithOptions(o);
  EXPECT_TRUE(menu->getValue().is_null());
  auto g = menu->popupMenuGroup.lock();
  ASSERT_TRUE(g);
  // Background, then per row its text, its touch target and its divider.
  ASSERT_EQ(g->numChildren(), 1u + 4 * 3);
  auto firstRow = disp().screenBounds(*g->children()[1]);
  ASSERT_TRUE(firstRow);
  EXPECT_EQ(firstRow->y, 300);
  EXPECT_EQ(firstRow->h, 50);

  menu->show();
  tap(512, 310);
  EXPECT_EQ(chosen["value"], "MALE");
  EXPECT_EQ(menu->getValue(), "MALE");

  auto none = genders();
  // With an empty group handle the menu object is still returned, but it has no popupMenuGroup.
  none.group = {};
  EXPECT_FALSE(engine::newPopupMenuWithOptions(none)->popupMenuGroup);
  auto noChoice = engine::newDropDownMenuWithOptions(genders());
  EXPECT_EQ(noChoice->selectedFieldButtonText->text(), "");
  EXPECT_TRUE(noChoice->getValue().is_null());
}

}  // namespace
