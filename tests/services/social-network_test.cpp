// The desktop SDK's simulator: the account chooser and the dialogs, against a scripted
// stand-in.
#include "services/social-network.h"

#include <gtest/gtest.h>

#include "platform/core/loop.h"
#include "platform/core/log.h"
#include "platform/system/dialogs.h"
#include "platform/system/files.h"
#include "platform/system/settings.h"
#include "process-state.h"
#include "services/registry.h"
#include "temp-folder.h"

using platform::Value;
namespace http = platform::http;
namespace dialogs = platform::dialogs;
using services::SocialEvent;

namespace {

// Has no trailing slash, so the scripted addresses are built as kRoot + "/dialog/...", while SetUp
// hands the SDK the same root with one.
const std::string kRoot = "http://127.0.0.2:9";

// Settings, transport, dialogs and the loop belong to the process, not to the fixture, so both
// SetUp and TearDown reset them. Otherwise one test's scripted replies or open dialog could reach
// the next.
class SimulatedSocialNetwork : public ::testing::Test {
 public:
  void SetUp() override {
    testsupport::resetServicesAndPlatform();
    platform::settings::set("FACEBOOK_GRAPH_API_ROOT", kRoot + "/");
    auto fake = std::make_unique<http::FakeTransport>();
    // Taken before the move, which leaves `fake` null. The pointer doesn't own the transport and
    // is good only while that transport stays installed.
    transport = fake.get();
    http::setTransport(std::move(fake));
    sdk.init("app-1", std::nullopt);
    // `e` is captured by value because it ends with each pass of the loop. `heard` keeps the
    // events in order, so a test can check both which came and how many.
    for (auto e : {SocialEvent::DidLogIn, SocialEvent::DidNotLogIn, SocialEvent::DialogDidComplete,
                   SocialEvent::DialogDidNotComplete})
      sdk.setListener(e, [this, e] { heard.push_back(e); });
    transport->answer(kRoot + "/dialog/accounts",
                      reply({{"data", {{{"id", "1"}, {"name", "Ann"}}, {{"id", "2"}, {"name", "Ben"}}, {{"id", "3"}, {"name", "Cy"}}}}}));
    // The stand-in's account file: Ann's and Ben's proofs.
    std::filesystem::create_directories(folder.path);
    // Cy is left out on purpose: he is the account without a proof. Ben's proof holds an "&" so
    // that the log-in test can see it escaped.
    platform::files::writeAtomic(folder / "accounts.json",
                                 Value{{"accounts", {{{"id", "1"}, {"secret", "ann-proof"}}, {{"id", "2"}, {"secret", "ben&proof"}}}}}.dump());
    platform::settings::set("SOCIAL_ACCOUNTS_FILE", folder / "accounts.json");
  }
  void TearDown() override { testsupport::resetServicesAndPlatform(); }
  static http::Response reply(const Value& v) { return http::FakeTransport::reply(200, v.dump()); }
  // Requests and dialog answers take effect as the loop runs, so tests settle after each step
  // before checking its outcome.
  void settle() {
    for (int i = 0; i < 4; ++i) platform::loop().runFrame(16);
  }
  // Labels in dialog order, or an empty list with no dialog open. dialogs::answer counts from 1,
  // so the label at index 1 is answer 2.
  std::vector<std::string> buttons() const {
    std::vector<std::string> out;
    if (dialogs::top())
      for (const auto& b : dialogs::top()->buttons) out.push_back(b.label);
    return out;
  }

  TempFolder folder{"social-sdk"};
  // The qualifier is needed: inside this class the bare name means the fixture itself.
  services::SimulatedSocialNetwork sdk;
  http::FakeTransport* transport = nullptr;
  std::vector<SocialEvent> heard;
};

TEST_F(SimulatedSocialNetwork, TheAccountChooserLogsInAsTheChosenAccount) {
  platform::LogCapture log;
  transport->answer(kRoot + "/dialog/oauth", reply({{"access_token", "TOKEN-1"}, {"expires_in", 7200}}));
  sdk.login({"email", "publish_actions"});
  sdk.login({"email"});  // one log-in at a time
  settle();
  EXPECT_EQ(buttons(), (std::vector<std::string>{"Log in as Ann", "Log in as Ben", "Cancel"}));
  EXPECT_FALSE(sdk.sessionValid());
  dialogs::answer(2);
  settle();
  EXPECT_EQ(heard, std::vector<SocialEvent>{SocialEvent::DidLogIn});
  EXPECT_TRUE(sdk.sessionValid());
  EXPECT_EQ(sdk.accessToken(), "TOKEN-1");
  ASSERT_TRUE(sdk.expirationDate().is_number());
  // The reply gives a lifetime of 7200 seconds, but the SDK holds a point in time in seconds since
  // 1970. A lifetime stored unconverted would fail here.
  EXPECT_GT(sdk.expirationDate().get<double>(), 1.7e9);
  // The body is form-encoded: a bare "&" in the proof would end the field after "ben".
  EXPECT_EQ(transport->last()->request.body,
            "account_id=2&client_id=app-1&scope=email%2Cpublish_actions&proof=ben%26proof");
  EXPECT_FALSE(log.contains("ben&proof") || log.contains("ben%26proof")) << "the proof is never logged";
  // The account list and the token request; the second login call sent nothing.
  EXPECT_EQ(transport->sent().size(), 2u);

  // An expiry in the past ends the session.
  sdk.setExpirationDate(1000);
  EXPECT_FALSE(sdk.sessionValid());
}

TEST_F(SimulatedSocialNetwork, CancelRefusalAndAnUnreachableNetworkDoNotLogIn) {
  struct Case {
    const char* name;
    std::function<void(SimulatedSocialNetwork&)> script;
  } cases[] = {
      {"Cancel", [](SimulatedSocialNetwork&) { dialogs::answer(3); }},
      {"back key", [](SimulatedSocialNetwork&) { dialogs::cancel(); }},
      {"refused",
       [](SimulatedSocialNetwork& t) {
         t.transport->answer(kRoot + "/dialog/oauth", http::FakeTransport::reply(400, "{\"error\":{}}"));
         dialogs::answer(1);
       }},
  };
  // All cases share one SDK, so each also shows that the failed log-in before it no longer blocks
  // a new one. If it did, `heard` would stay empty.
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    heard.clear();
    sdk.login({"email"});
    settle();
    c.script(*this);
    settle();
    EXPECT_EQ(heard, std::vector<SocialEvent>{SocialEvent::DidNotLogIn});
    EXPECT_FALSE(sdk.sessionValid());
    EXPECT_EQ(dialogs::top(), nullptr);
  }
  // Neither a missing reply nor an empty list leaves an account to choose, so the log-in ends
  // without any dialog being answered.
  for (auto accounts : {http::FakeTransport::noReply(), reply({{"data", Value::array()}})}) {
    heard.clear();
    transport->answer(kRoot + "/dialog/accounts", accounts);
    sdk.login({"email"});
    settle();
    EXPECT_EQ(heard, std::vector<SocialEvent>{SocialEvent::DidNotLogIn});
    EXPECT_FALSE(sdk.sessionValid());
    EXPECT_EQ(dialogs::top(), nullptr);
  }
}

// Without the account's proof the chooser asks the stand-in for nothing.
TEST_F(SimulatedSocialNetwork, AnAccountWithoutItsProofDoesNotLogIn) {
  // The token request would succeed if it were sent, so the failures below can't come from a
  // refusal.
  transport->answer(kRoot + "/dialog/oauth", reply({{"access_token", "TOKEN-1"}, {"expires_in", 7200}}));
  struct Case {
    const char* name;
    std::function<void(SimulatedSocialNetwork&)> before;
    int answer;  // 1 Ann, 2 Cy
  } cases[] = {
      {"no proof for the account", [](SimulatedSocialNetwork&) {}, 2},
      {"no account file", [](SimulatedSocialNetwork&) { platform::settings::set("SOCIAL_ACCOUNTS_FILE", ""); }, 1},
      {"an unreadable file",
       [](SimulatedSocialNetwork& t) {
         platform::files::writeAtomic(t.folder / "accounts.json", "{\"accounts\": [");
         // Set again because the case before pointed the setting away from this file.
         platform::settings::set("SOCIAL_ACCOUNTS_FILE", t.folder / "accounts.json");
       },
       1},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    heard.clear();
    c.before(*this);
    // Replaces SetUp's list, where the second account is Ben, who has a proof.
    transport->answer(kRoot + "/dialog/accounts",
                      reply({{"data", {{{"id", "1"}, {"name", "Ann"}}, {{"id", "3"}, {"name", "Cy"}}}}}));
    sdk.login({"email"});
    settle();
    dialogs::answer(c.answer);
    settle();
    EXPECT_EQ(heard, std::vector<SocialEvent>{SocialEvent::DidNotLogIn});
    // Looks through the requests of the earlier cases too, as the transport's list is not cleared
    // between them.
    for (const auto& sent : transport->sent()) EXPECT_EQ(sent.request.url.find("/dialog/oauth"), std::string::npos);
    EXPECT_FALSE(sdk.sessionValid());
    EXPECT_EQ(dialogs::top(), nullptr);
  }
}

TEST_F(SimulatedSocialNetwork, TheRequestAndFeedDialogsReportHowTheyEnded) {
  transport->answer(kRoot + "/dialog/apprequests", reply({{"request", "1"}}));
  transport->answer(kRoot + "/dialog/feed", reply({{"post_id", "1"}}));
  sdk.showRequestDialog("Hi", std::nullopt);  // no session: not sent
  settle();
  dialogs::answer(1);
  settle();
  // A token without an expiry date is enough for the dialog to be sent.
  sdk.setAccessToken("TOKEN");
  sdk.showRequestDialog("Have a gift", std::string("100003"));
  settle();
  EXPECT_EQ(dialogs::top()->message, "Have a gift");
  dialogs::answer(1);
  settle();
  EXPECT_EQ(transport->last()->request.body, "access_token=TOKEN&message=Have+a+gift&to=100003");
  sdk.showFeedDialog({{"name", "Level 5!"}, {"link", "https://x.example/?a=1&b=2"}});
  settle();
  EXPECT_EQ(dialogs::top()->message, "Level 5!");
  dialogs::answer(2);  // Cancel
  settle();
  // In order: no session, sent, cancelled. The feed's scripted reply is not used, since Cancel
  // ends that dialog first.
  EXPECT_EQ(heard, (std::vector<SocialEvent>{SocialEvent::DialogDidNotComplete, SocialEvent::DialogDidComplete,
                                             SocialEvent::DialogDidNotComplete}));
}

}  // namespace
