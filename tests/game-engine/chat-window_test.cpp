/*
 * Drives a chat window from showing to hiding. It displays recent lines, offers canned messages as
 * buttons and takes typed text; a chosen line goes out as JSON through the multiplayer service,
 * and sending closes the window. The tests work through taps and the keyboard and judge the result
 * by the calls that the fake multiplayer and analytics services recorded.
 */
#include "game-engine/chat-window.h"

#include "game-engine/config-keys.h"
#include "game-engine/config-manager.h"
#include "game-engine/smartfox-manager.h"
#include "game-engine/track.h"
#include "platform/system/keyboard.h"
#include "ui/reward-fixture.h"
#include "services/analytics.h"
#include "services/multiplayer.h"

namespace {

using engine::ChatLine;
using engine::ChatWindow;
using platform::Value;

class ChatWindowTest : public enginetest::RewardTest {
 protected:
  void SetUp() override {
    RewardTest::SetUp();
    engine::requireModule(engine::kChatWindowModule);
    engine::globalAppUser = std::make_unique<engine::User>();
    user().setUserId("u7");
    user().setDisplayName("Ann Lee");
    multiplayer = services::set<services::MultiplayerBinding>(std::make_unique<services::FakeMultiplayer>());
    analytics = services::set<services::Analytics>(std::make_unique<services::FakeAnalytics>());
    engine::track = std::make_unique<engine::Track>();
  }
  void TearDown() override {
    engine::track.reset();
    RewardTest::TearDown();
  }
  // Builds a new window on each call. The returned pointer keeps the object alive after it hides,
  // so a test can still look at its group.
  std::shared_ptr<ChatWindow> open(const std::vector<ChatLine>& lines = {}, ChatWindow::Callback cb = {}) {
    auto w = std::make_shared<ChatWindow>();
    w->show(scene, lines, std::move(cb));
    return w;
  }
  std::vector<std::string> labels(const ChatWindow& w) {
    std::vector<std::string> out;
    for (auto& b : w.chatButtons) out.push_back(b->getButtonText()->text());
    return out;
  }
  std::vector<std::string> sent() {
    std::vector<std::string> out;
    for (auto& c : multiplayer->calls())
      if (c.name == "publicMessage") out.push_back(c.args[0].get<std::string>());
    return out;
  }
  // Matches the call name by its prefix, so each logging call that starts with logEvent counts,
  // provided its first argument is the wanted event.
  int events(const char* name) {
    int n = 0;
    for (auto& c : analytics->calls())
      if (c.name.rfind("logEvent", 0) == 0 && c.args[0] == name) ++n;
    return n;
  }
  // The tap comes first so that the input field has the keyboard when the text arrives.
  void typeInField(ChatWindow& w, const std::string& text) {
    tap(w.chatInputCell->x, w.chatInputCell->y);
    platform::keyboard::type(text);
  }
  // Both fakes belong to the service registry; these pointers only borrow them.
  services::FakeMultiplayer* multiplayer = nullptr;
  services::FakeAnalytics* analytics = nullptr;
};

TEST_F(ChatWindowTest, CannedLinesComeFromTheConfigurationOrTheDefaults) {
  EXPECT_EQ(labels(*open()), (std::vector<std::string>{"Nice Hand", "You're Hot"}));
  engine::ConfigManager::setValue(CANNED_CHAT_MESSAGES_CONFIG, Value::array({"GG", "Wow", "Bye"}));
  EXPECT_EQ(labels(*open()), (std::vector<std::string>{"GG", "Wow", "Bye"}));
  EXPECT_EQ(events(engine::CHAT_WINDOW_SHOW), 2);
}

TEST_F(ChatWindowTest, ACannedLineGoesOutOnceAndReachesTheCallbackOnce) {
  std::vector<std::pair<Value, std::string>> heard;
  auto w = open({}, [&](const Value& id, const std::string& json) { heard.emplace_back(id, json); });
  // Text left in the field must not go out with the canned line, which is why exactly one message
  // is expected below.
  typeInField(*w, "typed text");
  auto& button = *w->chatButtons[1];
  // The rows sit in the list's scrolling group.
  auto row = w->cannedList->row(1);
  auto content = w->cannedList->content();
  // A button is placed relative to its row and the row relative to the scrolling content, so the
  // three offsets add up to the point to tap.
  tap(content->x() + row->x() + button.x, content->y() + row->y() + button.y);
  loop().advance(400);  // a list press waits to tell a tap from a scroll
  const std::string expected = R"({"text":"You're Hot","display_name":"Ann Lee"})";
  EXPECT_EQ(sent(), std::vector<std::string>{expected});
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0], (std::pair<Value, std::string>{"u7", expected}));
  EXPECT_EQ(events(engine::CHAT_WINDOW_CANNED_MESSAGE), 1);
  for (auto& c : analytics->calls()) {
    if (c.args[0] == engine::CHAT_WINDOW_CANNED_MESSAGE) {
      // The event carries the plain label, not the JSON that went over the wire.
      EXPECT_EQ(c.args[1], Value({{"param", "You're Hot"}}));
    }
  }
  EXPECT_FALSE(w->group.alive());
  EXPECT_FALSE(platform::keyboard::visible());
}

// Pressing return on an empty field closes the window without sending, while three blanks count as
// text. Typed quotes are escaped, so a typed display_name stays inside the text value and does not
// become a key of its own. A user without a display name sends a message without that key.
TEST_F(ChatWindowTest, TypedLinesAreEncodedNotSpliced) {
  struct Case {
    const char* typed;
    bool named;
    std::vector<std::string> wire;
  } cases[] = {
      {"", true, {}},
      {"   ", true, {R"({"text":"   ","display_name":"Ann Lee"})"}},
      {R"(hi","display_name":"Boss)", true, {R"({"text":"hi\",\"display_name\":\"Boss","display_name":"Ann Lee"})"}},
      {"no name", false, {R"({"text":"no name"})"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    multiplayer->clearCalls();
    analytics->clearCalls();
    // SetUp gave the user a name, so it is erased first and put back only for the cases that want
    // one.
    user().getProfile().erase("display_name");
    if (c.named) user().setDisplayName("Ann Lee");
    auto w = open();
    typeInField(*w, c.typed);
    platform::keyboard::pressReturn();
    EXPECT_EQ(sent(), c.wire);
    EXPECT_EQ(events(engine::CHAT_WINDOW_CUSTOM_MESSAGE), c.wire.empty() ? 0 : 1);
    EXPECT_EQ(events(engine::CHAT_WINDOW_HIDE), 1);
    EXPECT_FALSE(w->group.alive());
  }
}

TEST_F(ChatWindowTest, CloseSendsNothingAndHideWorksOncePerShowing) {
  auto w = open();
  typeInField(*w, "unsent");
  tap(w->closeButton->x, w->closeButton->y);
  EXPECT_TRUE(sent().empty());
  EXPECT_FALSE(w->group.alive());
  EXPECT_FALSE(platform::keyboard::visible());
  // The close button has already hidden the window, so this second call must log nothing more.
  w->hide();
  EXPECT_EQ(events(engine::CHAT_WINDOW_HIDE), 1);

  // The same window shown again goes again with its hide.
  w->show(scene);
  ASSERT_TRUE(w->group.alive());
  w->hide();
  EXPECT_FALSE(w->group.alive());
  EXPECT_EQ(events(engine::CHAT_WINDOW_HIDE), 2);
}

TEST_F(ChatWindowTest, TheLastFourLinesFillRowsOneToFour) {
  std::vector<ChatLine> lines;
  for (int i = 1; i <= 6; ++i) lines.push_back({"p" + std::to_string(i), "m" + std::to_string(i)});
  lines[4].name = "";
  auto w = open(lines);
  // A text is built for each of the six lines, including the two that are older than the last
  // four.
  ASSERT_EQ(w->lineTexts.size(), 6u);
  const double h = ChatWindow::kLineHeight;
  EXPECT_EQ(w->lineTexts[0]->text(), "p1: m1");
  EXPECT_EQ(w->lineTexts[4]->text(), ": m5");
  // y() is the middle of the text, so half the height comes off to reach its top edge. With six
  // lines, index i sits at row i - 1, which puts its top at (i - 1) * h - 10.
  auto top = [&](int i) { return w->lineTexts[i]->y() - w->lineTexts[i]->contentHeight() / 2; };
  EXPECT_DOUBLE_EQ(top(1), -10);      // line 2 at row 0
  EXPECT_DOUBLE_EQ(top(0), -h - 10);  // line 1 at row -1
  EXPECT_DOUBLE_EQ(top(2), h - 10);   // line 3 at row 1
  EXPECT_DOUBLE_EQ(top(5), 4 * h - 10);
}

}  // namespace
