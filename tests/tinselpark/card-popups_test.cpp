// The card scene's popups over a shown card scene: the level-up popup's Share, logged in
// and out, the unlock popup's Play Now and Continue, and what the collection's start and
// fail popups show.
#include "tinselpark/card-popups.h"

#include <gtest/gtest.h>

#include "card-scene-fixture.h"
#include "display-texts.h"
#include "game-engine/config-keys.h"
#include "services/social-network.h"
#include "tinselpark/quintarels-application.h"

using gametest::CardSceneTest;
using platform::Value;

namespace {

// Five items, none owned until a test says so.
Value fiveItems() {
  Value items = Value::array();
  for (int i = 1; i <= 5; ++i)
    items.push_back({{"id", "fruit_" + std::to_string(i)},
                     {"texture", "assets/quintarels/collections/lucky_fruit/item_" + std::to_string(i) + ".png"},
                     {"dropRate", 100}});
  return Value::array({{{"id", "fruit"}, {"items", items}, {"collectionDropRate", 0}, {"timeLimit", 3600},
                        {"initialBonusPool", 500}}});
}

class CardPopupTest : public CardSceneTest {
 protected:
  void SetUp() override {
    CardSceneTest::SetUp();
    social = services::set<services::SocialNetwork>(std::make_unique<services::FakeSocialNetwork>());
    engine::collectionManager = std::make_unique<engine::CollectionManager>();
    engine::collectionManager->setCollections(fiveItems());
    tinselpark::CARD_SCENE_PATH = "tinselpark/card-scene";
  }
  std::shared_ptr<tinselpark::LevelUpPopup> levelUp() {
    auto popup = std::make_shared<tinselpark::LevelUpPopup>();
    popup->show("Level Up!!", engine::globalAppUser->getLevelNumber(), tinselpark::LEVEL_UP_PANEL_IMAGE,
                tinselpark::POPUP_YELLOW_BUTTON_IMAGE, show().group());
    return popup;
  }
  template <class T>
  std::shared_ptr<T> open(const std::string& message, const char* button = tinselpark::POPUP_GREEN_BUTTON_IMAGE) {
    auto popup = std::make_shared<T>();
    popup->show(message, engine::currentCard, tinselpark::LEVEL_UP_PANEL_IMAGE, button, show().group());
    return popup;
  }
  // The item images of a popup, in the row's order (left to right).
  static std::vector<const platform::Image*> itemImages(const tinselpark::CardPopup& p) {
    std::vector<const platform::Image*> out;
    for (auto& c : p.group.lock()->children())
      if (auto* i = dynamic_cast<const platform::Image*>(c.get()); i && i->path().find("/collections/") != std::string::npos)
        out.push_back(i);
    return out;
  }
  static bool black(const platform::Image& i) {
    const auto& c = i.color();
    return c.r == 0 && c.g == 0 && c.b == 0 && c.a == 255;
  }
  static bool inColour(const platform::Image& i) {
    const auto& c = i.color();
    return c.r == 255 && c.g == 255 && c.b == 255 && c.a == 255 && i.alpha() == 1;
  }
  services::FakeSocialNetwork* social = nullptr;
};

using LevelUpPopup = CardPopupTest;
using UnlockCardPopup = CardPopupTest;
using CollectionStartPopup = CardPopupTest;
using CollectionFailPopup = CardPopupTest;

}  // namespace

// Logged in: each press registers the listeners, logs the press and opens a feed dialog
// with the six values in their order; the popup stays open, and the answers are logged.
TEST_F(LevelUpPopup, ShareLoggedInOpensOneFeedDialogAPress) {
  engine::globalAppUser->setLevelNumber(7);
  social->valid = true;
  auto popup = levelUp();
  EXPECT_EQ(popup->continueButtonLabel.lock()->text(), "Share");
  tap(popup->button->x, popup->button->y);
  tap(popup->button->x, popup->button->y);
  EXPECT_TRUE(popup->shown());
  EXPECT_EQ(social->count("showFeedDialog"), 2);
  EXPECT_EQ(social->count("login"), 0);
  EXPECT_EQ(logged(engine::FACEBOOK_SHARE_LEVEL_UP_BUTTON_PRESS_EVENT), 2);
  const Value& fields = social->last("showFeedDialog")->args[0];
  std::vector<std::string> keys;
  for (auto& [k, v] : fields.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"link", "picture", "name", "caption", "description", "message"}));
  EXPECT_EQ(fields["picture"], "");
  EXPECT_EQ(fields["name"], "Quintarels - Scratch Lotto Cards");
  EXPECT_EQ(fields["caption"], "Get it for FREE now!");
  EXPECT_EQ(fields["description"], "I just unlocked level 7!");
  EXPECT_EQ(fields["message"], "");
  EXPECT_FALSE(fields["link"].get<std::string>().empty());

  social->report(services::SocialEvent::DialogDidComplete);
  social->report(services::SocialEvent::DialogDidNotComplete);
  platform::loop().advance(20);
  EXPECT_EQ(logged(engine::FACEBOOK_SHARE_LEVEL_UP_ACCEPT_EVENT), 1);
  EXPECT_EQ(logged(engine::FACEBOOK_SHARE_LEVEL_UP_REJECT_EVENT), 1);
}

// Logged out: the log-in with its two permissions and nothing more; once logged in, the
// next press posts.
TEST_F(LevelUpPopup, ShareLoggedOutLogsInFirstAndTheNextPressPosts) {
  auto popup = levelUp();
  tap(popup->button->x, popup->button->y);
  ASSERT_EQ(social->count("login"), 1);
  EXPECT_EQ(social->last("login")->args[0], Value::array({"email", "publish_actions"}));
  EXPECT_EQ(social->count("showFeedDialog"), 0);
  EXPECT_EQ(logged(engine::FACEBOOK_SHARE_LEVEL_UP_BUTTON_PRESS_EVENT), 0);
  EXPECT_TRUE(popup->shown());
  social->logIn();
  tap(popup->button->x, popup->button->y);
  EXPECT_EQ(social->count("showFeedDialog"), 1);
  EXPECT_EQ(logged(engine::FACEBOOK_SHARE_LEVEL_UP_BUTTON_PRESS_EVENT), 1);
  EXPECT_EQ(social->count("login"), 1);
}

// Play Now enters the card scene afresh with the unlocked card; Continue stays.
TEST_F(UnlockCardPopup, PlayNowEntersTheUnlockedCardAndContinueStays) {
  int made = 0;
  platform::SceneRegistry::add("tinselpark/card-scene", [&made] {
    ++made;
    return std::make_unique<gametest::CountingCardScene>();
  });
  Value unlocked = engine::currentCard;
  unlocked["id"] = 7;
  unlocked["name"] = "Gold Rush";
  unlocked["lobbyImageName"] = "assets/quintarels/cards/lucky_fruit/lobby.png";
  auto first = std::make_shared<tinselpark::UnlockCardPopup>();
  first->show("Gold Rush", unlocked, tinselpark::LEVEL_UP_PANEL_IMAGE, tinselpark::POPUP_GREEN_BUTTON_IMAGE,
              show().group());
  EXPECT_EQ(displaytest::texts(first->group),
            (std::vector<std::string>{"New Card Unlocked!!!", "Gold Rush", "Continue", "Play Now"}));
  tap(first->button->x, first->button->y);  // Continue
  EXPECT_FALSE(first->shown());
  EXPECT_EQ(engine::currentCard["id"], 1);

  auto second = std::make_shared<tinselpark::UnlockCardPopup>();
  second->show("Gold Rush", unlocked, tinselpark::LEVEL_UP_PANEL_IMAGE, tinselpark::POPUP_GREEN_BUTTON_IMAGE,
               tinselpark::currentCardScene()->group());
  const int before = made;
  tap(second->shareButton->x, second->shareButton->y);  // Play Now
  platform::loop().advance(20);
  EXPECT_FALSE(second->shown());
  EXPECT_EQ(engine::currentCard["id"], 7);
  EXPECT_EQ(made, before + 1);
  EXPECT_EQ(engine::sceneManager->currentPath(), "tinselpark/card-scene");
}

// The start popup: its title, the start text in place of the message, every item in colour
// in a row centred on the third, and "Get Started", which closes it.
TEST_F(CollectionStartPopup, ShowsEveryItemInColourAndTheStartText) {
  engine::collectionManager->addCollectionItem("fruit", "fruit_2");
  auto popup = open<tinselpark::CollectionStartPopup>("not shown");
  EXPECT_EQ(displaytest::texts(popup->group),
            (std::vector<std::string>{"Bonus Collection!", "Get Started", "Collect all the items for a huge bonus"}));
  auto items = itemImages(*popup);
  ASSERT_EQ(items.size(), 5u);
  for (std::size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(inColour(*items[i]));
    EXPECT_DOUBLE_EQ(items[i]->x(), engine::viewWidth / 2 + (static_cast<double>(i) - 2) * items[i]->width());
    EXPECT_GT(items[i]->y(), engine::viewHeight / 2);
  }
  tap(popup->button->x, popup->button->y);
  EXPECT_FALSE(popup->shown());
}

// The fail popup with two of five owned: those two in colour, the other three black.
TEST_F(CollectionFailPopup, ShowsTheOwnedItemsInColourAndTheRestAsSilhouettes) {
  engine::collectionManager->addCollectionItem("fruit", "fruit_2");
  engine::collectionManager->addCollectionItem("fruit", "fruit_4");
  auto popup = open<tinselpark::CollectionFailPopup>("You ran out of time", tinselpark::FREE_CARD_POPUP_BUTTON_IMAGE);
  EXPECT_EQ(displaytest::texts(popup->group),
            (std::vector<std::string>{"Collection countdown ended", "Continue", "You ran out of time"}));
  auto items = itemImages(*popup);
  ASSERT_EQ(items.size(), 5u);
  for (std::size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(i);
    const bool owned = i == 1 || i == 3;
    EXPECT_EQ(inColour(*items[i]), owned);
    EXPECT_EQ(black(*items[i]), !owned);
  }
  tap(popup->button->x, popup->button->y);
  EXPECT_FALSE(popup->shown());
}
