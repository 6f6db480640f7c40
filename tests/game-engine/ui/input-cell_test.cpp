/*
 * Types into form fields through simulated touches and a simulated keyboard, and checks text,
 * colours, cursor and focus. Selecting a cell opens the keyboard with the cell's text, starts the
 * cursor's blinking and records the cell in engine::currentlySelectedCell. Return, endInput() or a
 * touch on another cell ends the editing. That record is global and can outlast a test, so the
 * fixture resets it before each one.
 */
#include "game-engine/ui/input-cell.h"

#include "widget-fixture.h"

namespace {

using engine::InputCell;
namespace keyboard = platform::keyboard;

class InputCellTest : public enginetest::WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    engine::currentlySelectedCell.reset();
    addAsset("field_300x60.png", "");
    form = platform::display::newGroup(scene);
  }
  // The options come by value, so a test sets just what it cares about; group falls back to form,
  // while background, value, font size and position are overwritten here.
  std::shared_ptr<InputCell> field(double y, std::optional<std::string> value, engine::FormFieldOptions o = {}) {
    o.group = o.group.empty() ? form : o.group;
    o.backgroundImage = "field_300x60.png";
    o.value = std::move(value);
    o.fontSize = 16;
    o.x = 512, o.y = y;
    return engine::newInputFieldWithOptions(o);
  }
  static std::string shownText(const InputCell& c) { return c.textField->text(); }
  platform::Handle<platform::Group> form;
};

TEST_F(InputCellTest, TypingBackspaceAndReturnWithTheCursorKeptApartFromTheText) {
  int returns = 0;
  engine::FormFieldOptions o;
  o.onReturn = [&] { ++returns; };
  auto cell = field(300, "Bob", o);
  EXPECT_EQ(cell->textField->color(), (platform::Color{50, 50, 50, 255}));
  EXPECT_FALSE(shown(cell->cursor));

  tap(512, 300);
  EXPECT_TRUE(cell->selected);
  EXPECT_TRUE(keyboard::visible());
  EXPECT_EQ(keyboard::text(), "Bob");
  EXPECT_TRUE(shown(cell->cursor));
  // The text starts at the left edge of a 300 wide field, 150 left of its centre, so the cursor
  // must lie past that edge plus the text's width.
  EXPECT_GT(cell->cursor->x(), cell->textField->x() - 150 + cell->textField->measured().width);
  EXPECT_EQ(cell->getText(), "Bob");

  keyboard::type("<foo>x</>");
  EXPECT_EQ(cell->getText(), "Bob<foo>x</>");
  EXPECT_EQ(cell->textField->plainText(), "Bob<foo>x</>");  // no markup: typed as typed
  keyboard::backspace();
  EXPECT_EQ(cell->getValue(), "Bob<foo>x</");

  // Steady while typing, blinking again a second after the last input.
  bool steady = true;
  // Nine steps make 900 ms, inside the one second of steady cursor. The checks after it, at 1500
  // and 2000 ms, find it off and then on again.
  for (int i = 0; i < 9; ++i) loop().advance(100), steady = steady && shown(cell->cursor);
  EXPECT_TRUE(steady);
  loop().advance(600);
  EXPECT_FALSE(shown(cell->cursor));
  loop().advance(500);
  EXPECT_TRUE(shown(cell->cursor));

  keyboard::pressReturn();
  EXPECT_EQ(returns, 1);
  EXPECT_FALSE(cell->selected);
  EXPECT_FALSE(shown(cell->cursor));
  // Two more seconds would reveal a blink timer that survived the end of editing.
  loop().advance(2000);
  EXPECT_FALSE(shown(cell->cursor));
  EXPECT_EQ(cell->getText(), "Bob<foo>x</");
  EXPECT_FALSE(log.contains("foo"));  // typed text never reaches the log
}

TEST_F(InputCellTest, TheEmptyLabelCountsAsNoValue) {
  engine::FormFieldOptions o;
  o.emptyLabel = "Your name";
  o.isEmpty = true;
  // The value equals the label and isEmpty is set, so the label is drawn in grey but read back as
  // no value. The tap clears it, which keeps the label out of the typed text.
  auto cell = field(300, "Your name", o);
  EXPECT_EQ(cell->textField->color(), (platform::Color{180, 180, 180, 255}));
  EXPECT_EQ(cell->getText(), "");
  EXPECT_EQ(cell->getValue(), std::nullopt);

  tap(512, 300);
  EXPECT_EQ(keyboard::text(), "");
  EXPECT_EQ(shownText(*cell), "");
  EXPECT_TRUE(shown(cell->cursor));
  EXPECT_EQ(cell->textField->color(), (platform::Color{50, 50, 50, 255}));
  keyboard::type("Ann");
  EXPECT_EQ(cell->getValue(), "Ann");
}

TEST_F(InputCellTest, TheGroupShiftsWhileEditedAndOnlyReturnMovesItBack) {
  struct Case {
    const char* name;
    std::function<void(InputCell& cell)> end;
    double groupY;
  } cases[] = {
      {"return", [](InputCell&) { keyboard::pressReturn(); }, 0},
      {"endInput", [](InputCell& c) { c.endInput(); }, -200},
      {"another cell", [this](InputCell&) { tap(512, 600); }, -200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto group = platform::display::newGroup(scene);
    engine::FormFieldOptions o;
    o.group = group;
    o.shiftYOnTouch = 200;
    auto cell = field(300, "x", o);
    // This cell sits in form, outside the shifted group, so it stays at y 600, where the last case
    // taps it.
    auto other = field(600, "y");
    tap(512, 300);
    EXPECT_EQ(group->y(), -200);
    c.end(*cell);
    EXPECT_EQ(group->y(), c.groupY);
    group->remove();
    // Together with removing the group, this keeps the next case's taps from reaching this one's
    // cells.
    form->removeChildren();
    engine::currentlySelectedCell.reset();
  }
}

TEST_F(InputCellTest, OneCellIsEditedAtATime) {
  auto first = field(200, "one");
  auto second = field(400, "two");
  auto hidden = field(600, "three");
  hidden->background->setVisible(false);

  tap(512, 200);
  tap(512, 400);
  EXPECT_FALSE(first->selected);
  EXPECT_FALSE(shown(first->cursor));
  EXPECT_EQ(first->timer, 0u);
  EXPECT_TRUE(second->selected);
  EXPECT_EQ(engine::currentlySelectedCell.lock(), second);
  keyboard::type("!");
  EXPECT_EQ(first->getText(), "one");
  EXPECT_EQ(second->getText(), "two!");

  tap(512, 600);  // a hidden cell ends the other's editing and starts none
  EXPECT_FALSE(second->selected);
  EXPECT_FALSE(hidden->selected);
  keyboard::type("?");
  EXPECT_EQ(second->getText(), "two!");

  // Selects the cell without a touch, so that endInput() has an edit to end; it must hide the
  // keyboard and clear the global record.
  second->setActive();
  second->endInput();
  EXPECT_FALSE(keyboard::visible());
  EXPECT_TRUE(engine::currentlySelectedCell.expired());
}

}  // namespace

TEST_F(InputCellTest, RemovingTheScreenWhileEditingEndsTheBlinking) {
  std::size_t before = loop().timerCount();
  // In one pass the caller lets go of the cell before the screen is removed, in the other it still
  // holds it. Either way the blinking must end and the timer count return to its starting value.
  for (bool keepCell : {false, true}) {
    auto cell = field(300, "Bob");
    tap(512, 300);
    ASSERT_TRUE(cell->selected);
    keyboard::type("Bobby");
    if (!keepCell) cell.reset();
    form->remove();
    loop().advance(3000);
    EXPECT_EQ(loop().timerCount(), before) << (keepCell ? "cell kept by its caller" : "cell let go");
    form = platform::display::newGroup(scene);
    keyboard::reset();
    engine::currentlySelectedCell.reset();
  }
}
