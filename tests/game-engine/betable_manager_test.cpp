/*
 * Checks the betting manager's sign-in through a fake partner SDK and its account reads through a
 * fake transport. Sign-in events from the partner end in the success or failure callback, and the
 * token is stored with the partner. Reads need that token and an https root, and report their
 * outcome once the loop advances.
 */
#include "game-engine/betable-manager.h"

#include "progression-fixture.h"
#include "services/betting-partner.h"
#include "services/registry.h"

using platform::Value;
namespace http = platform::http;

namespace {

class BetableManager : public progressiontest::Fixture {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    engine::requireModule(engine::kBetableManagerModule);
    partner = services::set<services::BettingPartner>(std::make_unique<services::FakeBettingPartner>());
    // Set after the module is loaded, so that loading cannot replace it.
    engine::BETABLE_ROOT = "https://api.partner.test/1.0/";
  }
  struct Heard {
    int ok = 0, failed = 0;
    Value last;
  };
  // Returns the success callback first, then the failure one. Both refer to h, which must outlive
  // any pending reply, and either one overwrites last.
  std::pair<engine::ReplyCallback, engine::ReplyCallback> note(Heard& h) {
    return {[&h](const Value& v) { ++h.ok, h.last = v; }, [&h](const Value& v) { ++h.failed, h.last = v; }};
  }
  services::FakeBettingPartner* partner = nullptr;
  engine::BetableManager manager;
};

TEST_F(BetableManager, AuthorizeRoutesTheSdkEventsAndKeepsTheTokenThere) {
  manager.init("id", "secret", "app://back");
  // The recorded arguments hold true in the secret's place, not its text.
  EXPECT_EQ(partner->last("init")->args, Value::array({"id", true, "app://back"}));
  Heard h;
  auto [ok, fail] = note(h);
  manager.authorize(ok, fail);
  EXPECT_EQ(partner->count("authorize"), 1);
  partner->notLoggedIn({{"reason", "cancelled"}});
  EXPECT_EQ(h.failed, 1);
  EXPECT_EQ(h.last["reason"], "cancelled");
  partner->loggedIn(Value::object());
  EXPECT_EQ(h.ok, 1);
  manager.setToken("t1");
  EXPECT_EQ(manager.getToken(), "t1");
  EXPECT_EQ(partner->token, "t1");
}

TEST_F(BetableManager, ReadsSendOnlyTheTokenAndFollowTheReplyRule) {
  manager.setToken("a b");
  struct Case {
    void (engine::BetableManager::*read)(engine::ReplyCallback, engine::ReplyCallback);
    std::string path;
    http::Response reply;
    bool success;
    std::string error;
  } cases[] = {
      {&engine::BetableManager::getAccount, "account", http::FakeTransport::reply(200, R"({"id":"p"})"), true, ""},
      {&engine::BetableManager::getWallet, "account/wallet", http::FakeTransport::reply(200, R"({"error":"x"})"),
       false, "x"},
      {&engine::BetableManager::getProfile, "account/profile", http::FakeTransport::reply(200, "<html>"), false,
       engine::PARSE_ERROR},
      {&engine::BetableManager::getAccount, "account", http::FakeTransport::noReply(), false,
       engine::NO_CONNECTION_ERROR},
  };
  for (const auto& c : cases) {
    transport->queue(c.reply);
    Heard h;
    auto [ok, fail] = note(h);
    (manager.*c.read)(ok, fail);
    platform::loop().advance(20);
    const auto& req = transport->last()->request;
    // The token "a b" is form-encoded in the query, hence the plus.
    EXPECT_EQ(req.url, engine::BETABLE_ROOT + c.path + "?access_token=a+b");
    EXPECT_TRUE(req.headers.empty());  // nothing of the maker's
    EXPECT_EQ(h.ok, c.success ? 1 : 0) << c.path;
    if (!c.success) {
      EXPECT_EQ(platform::getString(h.last, "error"), c.error) << c.path;
    }
  }
  EXPECT_FALSE(log.contains("a+b"));
}

TEST_F(BetableManager, NoTokenOrAPlainHttpRootSendsNothing) {
  Heard h;
  auto [ok, fail] = note(h);
  manager.getAccount(ok, fail);
  manager.setToken("t");
  // The token is present by now, so the second failure comes from the http root alone, as the
  // first came from the missing token.
  engine::BETABLE_ROOT = "http://api.partner.test/";
  manager.getWallet(ok, fail);
  platform::loop().advance(20);
  EXPECT_EQ(h.failed, 2);
  EXPECT_TRUE(transport->sent().empty());
}

}  // namespace
