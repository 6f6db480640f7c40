#pragma once
// The card scene's popups: level-up, unlocked card, and the collection's start, fail and
// completion. Each is drawn over the card scene on a fixed layer and put into the scene's
// group; it goes with that group when the scene ends. Its group's draw level stands above
// every other object of the scene, ranked by layer, so that a touch reaches the topmost
// popup only: level-up over unlock over the collection popups.
#include <memory>
#include <string>
#include <vector>

#include "game-engine/modules.h"
#include "game-engine/ui/button.h"
#include "platform/core/value.h"
#include "platform/display/display-api.h"

namespace tinselpark {

extern const engine::Module kCardPopupsModule;

inline constexpr char LEVEL_UP_PANEL_IMAGE[] = "assets/quintarels/level_up/levelup_back.png";
inline constexpr char POPUP_GREEN_BUTTON_IMAGE[] = "assets/quintarels/buttons/btn_green_medium.png";
inline constexpr char POPUP_YELLOW_BUTTON_IMAGE[] = "assets/quintarels/buttons/btn_yellow_medium_short.png";
inline constexpr char FREE_CARD_POPUP_BUTTON_IMAGE[] = "assets/quintarels/free_card/btn_free_card.png";
inline constexpr char POPUP_RAYS_IMAGE[] = "assets/quintarels/level_up/rays.png";
inline constexpr char LEVEL_CIRCLE_IMAGE[] = "assets/quintarels/level_up/level_circle.png";
inline constexpr char COIN_REWARD_IMAGE[] = "assets/quintarels/level_up/coin_reward.png";
inline constexpr char POPUP_CLOSE_IMAGE[] = "assets/quintarels/coin/close.png";

// The shape every card popup shares: its group, the cover that swallows touches, the
// panel, the rays where it has them.
class CardPopup : public std::enable_shared_from_this<CardPopup> {
 public:
  virtual ~CardPopup() = default;
  // Removes the popup at once; nobody is notified.
  void hide();
  bool shown() const { return group.alive(); }
  // One further turn of the rays while the popup is displayed.
  void rotateSomeMore();

  platform::Handle<platform::Group> group;
  platform::Handle<platform::Rect> popupTransparentBackground;
  platform::Handle<platform::Image> popupBackground, popBurstOne, popBurstTwo;
  platform::Handle<platform::Text> headerText, continueButtonLabel, title;
  std::shared_ptr<engine::Button> button, closeButton;

 protected:
  // Layer, group, cover, rays, panel; the caller adds its content, then insertInto.
  void build(const char* layerName, int rank, const std::string& backgroundImage, bool rays);
  void insertInto(const platform::Handle<platform::Group>& parent);
  platform::Handle<platform::Text> addText(const std::string& text, bool shadow, double size, double cx, double cy,
                                           double width, double rotation = 0);
  std::shared_ptr<engine::Button> addButton(const std::string& image, double x, double y,
                                            std::function<void()> action);
  void addCloseButton();
  // The "Prize:" label and the coin image with the amount on it.
  void addPrize(const std::string& amount, double y);
  // The collection's items in a row below the panel's centre; blackOut: silhouettes
  // of the items not owned.
  void addItemRow(const platform::Value& cardData, double y, bool blackOut);
  double panelWidth() const;
  double panelHeight() const;
  platform::LayerRef layer;
  int rank_ = 0;
  platform::Handle<platform::Text> prizeText, productText;
  platform::Handle<platform::Image> coinReward;
  std::vector<platform::Handle<platform::Image>> items;

 private:
  void turnRays();
};

class LevelUpPopup : public CardPopup {
 public:
  // Builds it and credits 10 coins per level of the player's current level.
  void show(const std::string& message, std::int64_t level, const std::string& backgroundImage,
            const std::string& buttonImage, const platform::Handle<platform::Group>& parent);
  void share();
  void shareLevelUpAccept();
  void shareLevelUpReject();
  platform::Handle<platform::Image> popupCircle;
  platform::Handle<platform::Text> levelText;
};

class UnlockCardPopup : public CardPopup {
 public:
  void show(const std::string& message, const platform::Value& cardData, const std::string& backgroundImage,
            const std::string& buttonImage, const platform::Handle<platform::Group>& parent);
  void playNow(const platform::Value& cardData);
  platform::Handle<platform::Image> unlockIcon;
  platform::Handle<platform::Text> popupTitle, shareButtonLabel;
  std::shared_ptr<engine::Button> shareButton;
};

class CollectionStartPopup : public CardPopup {
 public:
  void show(const std::string& message, const platform::Value& cardData, const std::string& backgroundImage,
            const std::string& buttonImage, const platform::Handle<platform::Group>& parent);
};

class CollectionFailPopup : public CardPopup {
 public:
  void show(const std::string& message, const platform::Value& cardData, const std::string& backgroundImage,
            const std::string& buttonImage, const platform::Handle<platform::Group>& parent);
};

class CollectionCompletePopup : public CardPopup {
 public:
  void show(const std::string& message, const std::string& prize, const platform::Value& cardData,
            const std::string& backgroundImage, const std::string& buttonImage,
            const platform::Handle<platform::Group>& parent);
};

// The last unlock popup and the last message popup of a frenzy, as settlement opened them.
extern std::shared_ptr<UnlockCardPopup> unlockPopup;

}  // namespace tinselpark
