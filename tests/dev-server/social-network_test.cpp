// The social network's stand-in over raw HTTP on 127.0.0.2, beside the maker's server.
#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <sstream>
#include <string>

#include "build-paths.h"
#include "dev-server.h"

namespace {

using Json = nlohmann::ordered_json;

// Google Test builds a new fixture object for each test, so every test gets its own server and
// client; issued tokens, deleted requests, a moved clock or a set fault never carry over. The
// client is declared after the server and is therefore destroyed first.
class SocialNetworkStandIn : public ::testing::Test {
 protected:
  void SetUp() override {
    devserver::Options o;
    // proofOf reads this same file, which is what makes its proofs match the ones the server
    // checks.
    o.socialFixturePath = std::string(TP_SOURCE_DIR) + "/data/social-network.json";
    server = std::make_unique<devserver::DevServer>(o);
    // The port is read only after start() has succeeded. A fatal failure here makes Google Test
    // skip the test body, so no test runs with a null client.
    ASSERT_TRUE(server->start());
    ASSERT_GT(server->socialPort(), 0);
    client = std::make_unique<httplib::Client>("127.0.0.2", server->socialPort());
  }
  // No response gives a null value, and an unparsable body gives a discarded value instead of an
  // exception. contains() is false on both, so a check that a key is absent needs a status check
  // beside it.
  static Json json(const httplib::Result& r) { return r ? Json::parse(r->body, nullptr, false) : Json(); }
  httplib::Result get(const std::string& path) { return client->Get(path.c_str()); }
  // The account's proof, as the client's chooser reads it from the fixture.
  static std::string proofOf(const std::string& account) {
    std::ifstream in(std::string(TP_SOURCE_DIR) + "/data/social-network.json");
    std::stringstream text;
    text << in.rdbuf();
    Json fixture = Json::parse(text.str());
    // Each account must have an id, because a const lookup may not miss. An unknown account or one
    // without a secret gives an empty string.
    for (const Json& a : fixture["accounts"])
      if (a["id"] == account) return a.value("secret", "");
    return "";
  }
  // The form is sent as it stands, so callers must pass it already URL-encoded.
  httplib::Result oauth(const std::string& form) {
    return client->Post("/dialog/oauth", form, "application/x-www-form-urlencoded");
  }
  // Uses EXPECT because ASSERT can't be used in a function that returns a value; a failed log-in
  // is recorded and the function carries on.
  std::string login(const std::string& account) {
    auto r = oauth("account_id=" + account + "&client_id=app&scope=email&proof=" + proofOf(account));
    EXPECT_TRUE(r && r->status == 200);
    return json(r).value("access_token", "");
  }

  std::unique_ptr<devserver::DevServer> server;
  std::unique_ptr<httplib::Client> client;
};

TEST_F(SocialNetworkStandIn, TheChooserOffersTheFixturesAccountsAndItsLogInIssuesAnExpiringToken) {
  Json accounts = json(get("/dialog/accounts"));
  ASSERT_EQ(accounts["data"].size(), 2u);
  // The whole object is compared, so any extra field, such as the secret, would fail here.
  EXPECT_EQ(accounts["data"][0], (Json{{"id", "100001"}, {"name", "Ann Example"}}));

  std::string token = login("100001");
  ASSERT_EQ(token.size(), 48u);
  // A second log-in yields a different token and leaves the first one valid, since the reads below
  // still use the first.
  EXPECT_NE(token, login("100001"));
  Json me = json(get("/me?fields=picture,name,id,email,gender&access_token=" + token + "&format=json"));
  EXPECT_EQ(me["id"], "100001");
  EXPECT_EQ(me["email"], "Ann.Example@Example.COM");
  std::string picture = me["picture"]["data"]["url"];
  EXPECT_EQ(picture, "http://127.0.0.2:" + std::to_string(server->socialPort()) + "/pictures/100001.png");
  EXPECT_EQ(json(get("/me/picture?width=100&height=100&redirect=false&access_token=" + token))["data"]["url"], picture);
  auto png = get("/pictures/100001.png");
  ASSERT_TRUE(png && png->status == 200);
  // A PNG begins with a non-letter byte followed by the letters PNG, hence the offset of 1.
  EXPECT_EQ(png->body.substr(1, 3), "PNG");

  // Moving the server's clock forward by 7200 ages the token without a real wait; the same /me
  // read that worked above must now give 401.
  server->advanceClock(2 * 3600);
  auto expired = get("/me?access_token=" + token);
  ASSERT_TRUE(expired);
  EXPECT_EQ(expired->status, 401);
  EXPECT_TRUE(json(expired)["error"].contains("message"));
}

// Only the accounts the chooser offers, and only with the proof the chooser holds: an
// account id alone would let any local client take over the player linked to it.
TEST_F(SocialNetworkStandIn, TheLogInRefusesAnAccountTheChooserDoesNotOfferOrAMissingProof) {
  // A bad account gives 400 and a bad proof gives 401. The account cases carry a real proof, so
  // the account alone is the reason for the refusal.
  struct Case {
    const char* name;
    std::string form;
    int status;
  } cases[] = {
      {"an unknown account", "account_id=999&proof=" + proofOf("100001"), 400},
      {"an account the chooser does not offer", "account_id=100003&proof=" + proofOf("100001"), 400},
      {"no proof", "account_id=100001&client_id=app&scope=email", 401},
      {"an empty proof", "account_id=100001&proof=", 401},
      {"another account's proof", "account_id=100001&proof=" + proofOf("100002"), 401},
      {"no account", "proof=" + proofOf("100001"), 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = oauth(c.form);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status);
    EXPECT_FALSE(json(r).contains("access_token"));
  }
  // The direct call must refuse this account as the HTTP route does, although 100003 exists and
  // can be read publicly.
  EXPECT_FALSE(server->socialLogin("100003").has_value());
  // Shows that 100002 can log in with its own proof, so the 401 above came from pairing that proof
  // with another account.
  EXPECT_FALSE(login("100002").empty());
  // No route serves a proof.
  for (const char* path : {"/dialog/accounts", "/100001", "/100002?fields=name,picture"})
    EXPECT_EQ(get(path)->body.find(proofOf("100001")), std::string::npos) << path;
}

TEST_F(SocialNetworkStandIn, EveryReadRefusesAMissingOrUnknownToken) {
  for (const char* path : {"/me", "/me/friends", "/me/apprequests", "/me/picture?redirect=false",
                           "/9001_100001?method=delete"})
    for (const std::string& token : {std::string(), std::string("not-a-token")}) {
      // Paths that already have a query take an ampersand: /me becomes /me?access_token=, while
      // /me/picture?redirect=false gets &access_token= appended. The empty token thus arrives as a
      // present but blank parameter.
      auto r = get(std::string(path) + (std::string(path).find('?') == std::string::npos ? "?" : "&") +
                   "access_token=" + token);
      ASSERT_TRUE(r) << path;
      // Any error status will do; the routes need not agree on one code.
      EXPECT_GE(r->status, 400) << path;
      EXPECT_TRUE(json(r).contains("error")) << path;
    }
}

TEST_F(SocialNetworkStandIn, FriendsRequestsAndTheirDelete) {
  // The steps below build on each other's changes to the request list, so their order matters.
  std::string ann = login("100001"), ben = login("100002");
  Json friends = json(get("/me/friends?fields=installed,name,picture&access_token=" + ann))["data"];
  ASSERT_EQ(friends.size(), 4u);
  // Ben's log-in just above does not count as linking.
  EXPECT_FALSE(friends[0].contains("installed"));  // Ben has not linked yet
  EXPECT_EQ(friends[1]["installed"], true);        // the fixture's player
  EXPECT_FALSE(friends[3].contains("name"));       // a private name

  Json requests = json(get("/me/apprequests?sdk=ios&access_token=" + ann))["data"];
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]["from"], (Json{{"id", "100003"}, {"name", "zoë Fischer"}}));
  // Ben may not delete Ann's request; Ann may, once.
  auto foreign = get("/9001_100001?method=delete&access_token=" + ben);
  ASSERT_TRUE(foreign);
  // Ben tries while the request still exists, so the refusal is about ownership (403) and not
  // absence (404).
  EXPECT_EQ(foreign->status, 403);
  EXPECT_EQ(get("/9001_100001?method=delete&access_token=" + ann)->status, 200);
  EXPECT_EQ(get("/9001_100001?method=delete&access_token=" + ann)->status, 404);
  // Two requests less the deleted one leaves one.
  EXPECT_EQ(json(get("/me/apprequests?access_token=" + ann))["data"].size(), 1u);

  // A request sent from the dialog reaches the friend.
  auto sent = client->Post("/dialog/apprequests", "access_token=" + ben + "&message=Hi+Ann&to=100001",
                           "application/x-www-form-urlencoded");
  ASSERT_TRUE(sent && sent->status == 200);
  Json now = json(get("/me/apprequests?access_token=" + ann))["data"];
  ASSERT_EQ(now.size(), 2u);
  // The new request comes after the remaining one, at index 1, and the plus sign in the form has
  // been decoded to a space.
  EXPECT_EQ(now[1]["message"], "Hi Ann");
  EXPECT_EQ(client->Post("/dialog/apprequests", "access_token=" + ben + "&to=100005", "application/x-www-form-urlencoded")->status,
            400);  // not a friend of Ben's

  // Posts go to the token's own user only.
  EXPECT_EQ(client->Post("/me/achievements", "access_token=" + ann + "&achievement=x", "application/x-www-form-urlencoded")->status, 200);
  // Ann's token is valid, but the path names Ben's id, so the answer is 403.
  EXPECT_EQ(client->Post("/100002/scores", "access_token=" + ann + "&score=5", "application/x-www-form-urlencoded")->status, 403);
  // A public read of an id needs no token.
  EXPECT_EQ(json(get("/100003?fields=name,picture"))["name"], "zoë Fischer");
}

TEST_F(SocialNetworkStandIn, TheServersFaultsReachItsPathsToo) {
  // The fault matches the log-in's path and method. The form sent next is otherwise valid, so the
  // 500 can only come from the fault.
  server->setFault({devserver::FaultKind::Error500Json, "/dialog/oauth", "POST", 0, 0, "", 1});
  auto refused = oauth("account_id=100001&proof=" + proofOf("100001"));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 500);
  EXPECT_FALSE(login("100001").empty());  // the fault was for one request
}

}  // namespace
