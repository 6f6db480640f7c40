#include "game-engine/facebook-manager.h"

#include "fresh-start.h"
#include "game-engine/achievement-manager.h"
#include "game-engine/user.h"
#include "services/social-network.h"

using platform::Value;

namespace {

class FacebookManager : public enginetest::FreshStart {
 protected:
  void SetUp() override {
    FreshStart::SetUp();
    sdk = services::set<services::SocialNetwork>(std::make_unique<services::FakeSocialNetwork>());
    sdk->valid = true;
    sdk->token = "SECRET-ACCESS-TOKEN";
    engine::globalAppUser = std::make_unique<engine::User>();
    engine::AchievementManager::reset();
  }
  void TearDown() override {
    engine::AchievementManager::reset();
    engine::globalAppUser.reset();
    FreshStart::TearDown();
  }
  // The path and method of every graph request made so far.
  std::vector<std::pair<std::string, std::string>> requests() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& c : sdk->calls())
      if (c.name == "request") out.emplace_back(c.args[0].get<std::string>(), c.args[1].get<std::string>());
    return out;
  }
  services::FakeSocialNetwork* sdk = nullptr;
};

TEST_F(FacebookManager, PostsGoToThePlayersSocialIdWithTheTokenOnlyWhileTheSessionIsValid) {
  engine::FacebookManager::postAchievement("https://graph.example/achievement/1");
  engine::globalAppUser->getProfile()["facebook_id"] = "10042";
  engine::FacebookManager::postScoreToOpenGraph(250.0);
  sdk->valid = false;
  engine::FacebookManager::postAchievement("https://graph.example/achievement/2");

  using Req = std::pair<std::string, std::string>;
  EXPECT_EQ(requests(), (std::vector<Req>{{"me/achievements", "POST"}, {"10042/scores", "POST"}}));
  EXPECT_EQ(sdk->lastParams, (Value{{"score", 250}, {"access_token", "SECRET-ACCESS-TOKEN"}}));

  sdk->pending[0](true, Value{{"error", "nope"}});
  sdk->pending[1](true, Value{{"error", "nope"}});
  EXPECT_TRUE(log.contains("error posting achievement"));
  EXPECT_TRUE(log.contains("error posting score to open graph"));
  EXPECT_FALSE(log.contains("SECRET-ACCESS-TOKEN"));
}

TEST_F(FacebookManager, LogoutForgetsTheTokenAndKeepsTheStoredExpiry) {
  engine::UserDefaults::setValue(engine::UserDefaults::FACEBOOK_TOKEN_KEY, "SECRET-ACCESS-TOKEN");
  engine::UserDefaults::setValue("FACEBOOK_EXPIRATION_DATE", 1900000000);
  engine::UserDefaults::sync();
  ASSERT_TRUE(vault(engine::UserDefaults::FACEBOOK_TOKEN_KEY).has_value());

  engine::FacebookManager::logoutFacebook();

  EXPECT_FALSE(engine::UserDefaults::exists(engine::UserDefaults::FACEBOOK_TOKEN_KEY));
  EXPECT_FALSE(vault(engine::UserDefaults::FACEBOOK_TOKEN_KEY).has_value());
  EXPECT_EQ(engine::UserDefaults::getValue("FACEBOOK_EXPIRATION_DATE"), 1900000000);
  EXPECT_EQ(sdk->token, "");
  EXPECT_EQ(sdk->expiry, 0);
}

TEST_F(FacebookManager, AchievementsPostTheirUrlWhenCompletedAndScoresFollowReportScore) {
  engine::AchievementManager::init(Value::array(
      {{{"id", "cards"}, {"requirement", 10}, {"facebook_url", "https://graph.example/achievement/cards"}},
       {{"id", "quiet"}, {"requirement", 1}}}));
  EXPECT_FALSE(engine::AchievementManager::addAchievementProgress("cards", 4));
  EXPECT_TRUE(requests().empty());
  EXPECT_TRUE(engine::AchievementManager::addAchievementProgress("cards", 6));
  EXPECT_TRUE(engine::AchievementManager::addAchievementProgress("quiet", 1));  // no url: nothing posted
  EXPECT_FALSE(engine::AchievementManager::addAchievementProgress("cards", 1));  // already complete
  EXPECT_EQ(requests().size(), 1u);
  EXPECT_EQ(sdk->lastParams["achievement"], "https://graph.example/achievement/cards");

  engine::AchievementManager::reportScore(77);
  ASSERT_EQ(requests().size(), 2u);
  EXPECT_EQ(requests()[1].first, "me/scores");
  EXPECT_TRUE(log.contains("report score to open graph"));
}

}  // namespace
