/*
 * Drives the add-friend popup and its friend-requests variant much as a player would: text goes
 * into the input cell, a tap lands on the button, and the test looks at the request sent, the
 * dialog on top and whether the popup is still there. Replies are queued on a fake transport and
 * arrive when the loop is advanced. The second fixture inherits the first, so both popups run with
 * the same server root, session and friend code.
 */
#include "game-engine/ui/add-friend-popup.h"

#include "game-engine/application.h"
#include "game-engine/korvanel-api.h"
#include "game-engine/request-manager.h"
#include "platform/scene/scene-manager.h"
#include "platform/system/dialogs.h"
#include "platform/system/http.h"
#include "../test-app.h"
#include "reward-fixture.h"

namespace {

using engine::AddFriendPopup;
using platform::Value;
namespace http = platform::http;
namespace dialogs = platform::dialogs;

const std::string kServerRoot = "https://game.maker.test";

class AddFriendPopupTest : public enginetest::RewardTest {
 protected:
  void SetUp() override {
    RewardTest::SetUp();
    engine::requireModule(engine::kFriendRequestsPopupModule);
    engine::requireModule(engine::kRequestManagerModule);  // and the user defaults
    auto fake = std::make_unique<http::FakeTransport>();
    // Ownership moves to the http layer on the next line, so a plain pointer is kept for queueing
    // replies and reading what was sent.
    transport = fake.get();
    http::setTransport(std::move(fake));
    engine::RequestManager::serverRoot = [](std::string_view name) {
      return name == "SERVER_ROOT" ? kServerRoot : std::string();
    };
    engine::RequestManager::sessionToken = [] { return std::optional<std::string>("tok"); };
    // The token is given both here and through the hook above, with the same value, so the session
    // expected in the form is tok from either source.
    engine::UserDefaults::setValue("KORVANEL_SESSION_TOKEN", "tok");
    user().getProfile()["friend_code"] = "ab12";
    engine::KORVANEL_PROFILE_EDIT_BACKGROUND_FILE = "panel_600x400.png";
  }
  void TearDown() override {
    // Only the test that starts the card scene fills these two; for the others the resets do
    // nothing.
    engine::sceneManager.reset();
    engine::application.reset();
    RewardTest::TearDown();
  }
  template <class P>
  std::shared_ptr<P> open() {
    // The shared pointer keeps the popup object itself after it closes, so a test can still ask
    // whether its group is alive.
    auto popup = std::make_shared<P>();
    popup->show(scene);
    return popup;
  }
  void submit(AddFriendPopup& p) { tap(p.button->x, p.button->y); }
  // The fields of the form body of the last request.
  std::map<std::string, std::string> lastForm() {
    // Cuts the body at each ampersand and each pair at its first equals sign, so
    // q=a%26b&session=tok gives q as a%26b and session as tok. Values stay encoded, and a repeated
    // name keeps the last value.
    std::map<std::string, std::string> out;
    std::string body = transport->last()->request.body;
    std::size_t start = 0;
    while (start < body.size()) {
      auto amp = body.find('&', start);
      std::string pair = body.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
      auto eq = pair.find('=');
      out[pair.substr(0, eq)] = pair.substr(eq + 1);
      if (amp == std::string::npos) break;
      start = amp + 1;
    }
    return out;
  }
  std::string topTitle() { return dialogs::top() ? dialogs::top()->title : std::string(); }
  http::FakeTransport* transport = nullptr;
};

TEST_F(AddFriendPopupTest, ShortCodesAreRefusedAndLongerOnesSentAsTyped) {
  auto popup = open<AddFriendPopup>();
  auto shown = texts(popup->group);
  for (const char* t : {"Add Friend", "Your Friend Code: ab12", "SUBMIT"}) EXPECT_TRUE(has(shown, t)) << t;

  // Four characters are still too short, while the five of zz999 in the next test are accepted.
  for (const char* code : {"", "abcd"}) {
    popup->searchInputCell->setText(code);
    submit(*popup);
    EXPECT_EQ(topTitle(), "Code too short") << code;
    // Closes the dialog, so that the next round's title can't be left over from this one.
    dialogs::answer(1);
  }
  EXPECT_TRUE(transport->sent().empty());

  // The spaces at both ends must survive, and the ampersand and equals sign must not split the
  // form.
  popup->searchInputCell->setText(" a&b=c ");
  submit(*popup);
  ASSERT_EQ(transport->sent().size(), 1u);
  EXPECT_EQ(transport->last()->request.url, kServerRoot + "/api/" + KORVANEL_API_ADD_USER_BY_CODE);
  auto form = lastForm();
  EXPECT_EQ(form["session"], "tok");
  // The typed text stays inside its own JSON string: no field of its own.
  EXPECT_EQ(form.count("b"), 0u);
  // Compared in encoded form because lastForm doesn't decode.
  EXPECT_EQ(form["q"], engine::RequestManager::formEncode(Value{{"search", " a&b=c "}, {"session", "tok"}}.dump()));
  submit(*popup);  // no spinner: every press sends again
  EXPECT_EQ(transport->sent().size(), 2u);
}

TEST_F(AddFriendPopupTest, RepliesShowTheirDialogsAndSuccessCloses) {
  auto popup = open<AddFriendPopup>();
  int closings = 0;
  popup->callback = [&] { ++closings; };
  popup->searchInputCell->setText("zz999");
  transport->queue(http::FakeTransport::reply(200, R"({"error": "not found"})"));
  submit(*popup);
  loop().advance(20);
  EXPECT_EQ(topTitle(), "Can't find user");
  dialogs::answer(1);
  // After a failed search the popup stays open with its text, so the player can correct the code.
  EXPECT_TRUE(popup->group.alive());
  EXPECT_EQ(popup->searchInputCell->getText(), "zz999");

  transport->queue(http::FakeTransport::reply(200, R"({"user": {"user_id": "9"}})"));
  transport->queue(http::FakeTransport::reply(200, R"({"user": {"user_id": "9"}})"));
  // Both presses happen before the loop runs, so the second reply reaches a popup that the first
  // has already closed.
  submit(*popup);
  submit(*popup);
  loop().advance(20);
  EXPECT_EQ(topTitle(), "Friend added");
  EXPECT_FALSE(popup->group.alive());
  EXPECT_EQ(closings, 1);  // the second reply closes nothing again
}

TEST_F(AddFriendPopupTest, PlayNowClosesAndStartsTheCardScene) {
  int cardScenes = 0;
  engine::application = std::make_unique<enginetest::TestApp>();
  // Counting inside the factory shows that the card scene was really built, and only once.
  platform::SceneRegistry::add(enginetest::TestApp::kCard, [&] {
    ++cardScenes;
    return std::make_unique<platform::Scene>();
  });
  engine::sceneManager = std::make_unique<platform::SceneManager>(0);
  auto popup = open<AddFriendPopup>();
  popup->playNow(Value{{"id", "c1"}});
  // The scene is started by way of the loop, so the checks wait until it has advanced.
  loop().advance(20);
  EXPECT_FALSE(popup->group.alive());
  EXPECT_EQ(engine::currentCard, (Value{{"id", "c1"}}));
  EXPECT_EQ(cardScenes, 1);
  popup->rotateSomeMore();  // no burst images: nothing
}


}  // namespace

namespace {

// Adds nothing of its own; it gives these tests their own suite name over the same set-up.
class FriendRequestsPopupTest : public AddFriendPopupTest {};

TEST_F(FriendRequestsPopupTest, ThePromptCountsAsTypedAndThePopupGoesIntoTheGroup) {
  auto popup = open<engine::FriendRequestsPopup>();
  EXPECT_EQ(popup->group->parent().lock(), scene.lock());
  EXPECT_TRUE(has(texts(popup->group), "Submit"));
  // Nothing was typed, but the prompt is the cell's text and long enough to pass the length check,
  // so it is sent as the search. In the form its spaces appear as plus signs.
  submit(*popup);
  ASSERT_EQ(transport->sent().size(), 1u);
  EXPECT_NE(lastForm()["q"].find("Enter+Friends+Code"), std::string::npos);
}

}  // namespace
