#pragma once
// The card scene: the player buys and scratches cards of one design (currentCard), one
// after another. Each card's outcome is drawn when it is laid out, before it is paid for;
// the finger or the automatic stroke of "Instascratch" erases the cover, and the card is
// settled once. Next slides the following card in on the other slot.
//
// Settlement lives in card-scene-settlement.cpp and the result feedback in
// card-scene-feedback.cpp. The settlement's hooks (checkResults, animateXp,
// lobbyButtonTouchUp, purchaseClose) are virtual, so that a scene can count or replace them.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game-engine/modules.h"
#include "game-engine/ui/button.h"
#include "game-engine/ui/countdown-timer.h"
#include "game-engine/ui/effect.h"
#include "game-engine/ui/popup.h"
#include "game-engine/ui/progress-bar.h"
#include "platform/core/loop.h"
#include "platform/display/display.h"
#include "platform/scene/scene-manager.h"
#include "platform/system/dialogs.h"
#include "tinselpark/card-factory.h"
#include "tinselpark/purchase-scene.h"
#include "tinselpark/scratch-surface.h"

namespace tinselpark {

extern const engine::Module kCardSceneModule;

inline constexpr char SCRATCH_BUTTON_TEXT[] = "Instascratch";
inline constexpr char NEXT_BUTTON_TEXT[] = "Next";
inline constexpr double SCRATCH_BUTTON_X_OFFSET = 395;
inline constexpr int VALUES_PER_LINE = 4;
inline constexpr double ROW_LENGTH = 480;
inline constexpr char INSTASCRATCH_IMAGE[] = "assets/quintarels/game_screen/instascratch.png";
inline constexpr char NEXT_CARD_IMAGE[] = "assets/quintarels/game_screen/next_card.png";
inline constexpr char FREE_CARD_TAB_IMAGE[] = "assets/quintarels/free_card/freecard_tab.png";
inline constexpr char BONUS_GAME_SCENE_PATH[] = "tinselpark/bonus-game-scene";

// What outlives the scene: the bet when the bonus game was entered, the bonus game to
// play, the lobby's guard against double scene changes, and the automatic stroke's jitter
// (unset until the first stroke of the run).
extern double lastBestAmount;
extern platform::Value currentBonusGame;
extern bool loadingNewScene;
extern std::optional<int> lastVariation;

class CardScene : public platform::Scene {
 public:
  void onCreate(const platform::Value& args) override;
  void onEnd() override;

  // --- settlement and its hooks (card-scene-settlement.cpp; animateXp in card-scene-feedback.cpp) ---
  // Settles the card on screen; called once per card by the surface.
  virtual void checkResults();
  // The first erase of a card.
  virtual void animateXp();
  virtual void lobbyButtonTouchUp();
  // The coin store's close.
  virtual void purchaseClose();

  // --- play ---
  bool buyCard();
  void onPurchaseDialogDismissed(const platform::dialogs::Result& result);
  void scratchButtonTouchUp();
  void setButtonToScratch();
  void setButtonToNext();
  void changeBetButtonTouchUp();
  void purchaseButtonOnTouchUp();
  void startFrenzyMode();
  void exitFrenzyMode();
  // Checks the bonus game's configuration first: a broken one is logged and play goes on.
  // Settlement's entry draws the game and keeps it owed for the settlement's disk write;
  // the debug bet button's entry keeps nothing (the bonus scene draws its own).
  void enterBonusGame(bool keepOwed = true);
  void checkFreeScratchMode();
  void disableButtons();
  void enableButtons();

  // --- result feedback (card-scene-feedback.cpp) ---
  void showWin();
  void showSuper();
  void showBigWin();
  void showMessage(const std::string& message);
  void showLoss();
  void showXpAward();
  void showCoinEffect();
  void showCollectionBar();
  void collectionBonusExpired();
  // At the scene's creation, before the face is laid out.
  void checkCollectionOnEntry();
  // Opens the completion popup, clears the collection, credits its pool and saves.
  void completeCollection();
  void removeCollectionBar();

  // --- surface ---
  bool touchEvent(const platform::TouchEvent& event);
  bool isInScratchableArea(double x, double y) const;
  void startwiperGlide(double x, double y);
  void wiperGlide(double x, double y);
  void endwiperGlide();
  int revealScratchedNumbers() const;
  void scratchAnimation();
  void drawStep();
  // An automatic stroke is accepted and its card not yet settled.
  bool autoStrokeActive() const { return autoStroke; }

  // --- face ---
  void loadCardValues();
  void drawValues();
  std::string getMaxPrize() const;
  void expandAndDance(const platform::Handle<platform::Image>& image);

  // The prize text of a symbol at the current bet.
  static std::string symbolValueText(const platform::Value& number);

  // The play of the cards on screen: what buying, the strokes, Next, settlement and its
  // feedback read and set.
  struct Play {
    std::optional<CardResult> currentData;
    bool cardBought = false, cardLoading = false, bonusGameLoading = false, popupVisible = false;
    bool firstTouch = false, propDRemoved = false, frenzyMode = false;
    int frenzyCount = 0, cardNumberVisible = 1;
    double freeScratchTotal = 0;
    // The card on screen was settled (once per card).
    bool cardSettled = false;
    // How far the automatic stroke has gone along the rows.
    double called = 0;
    // The scratch label's text: "Instascratch" or "Next" carries the card's state.
    std::string scratchLabelText;
  };
  Play play;

  // What the scene shows: the card faces and their symbols, the footer, the texts, the
  // scratch surface, the collection bar and the popups.
  struct Widgets {
    // Where slot 1's scratch area lies; the surface's covers are placed from it.
    double AREA_X_POSITION = 0, AREA_Y_POSITION = 0;
    std::vector<platform::Handle<platform::Image>> valueText;
    // The prize text of each place of valueText (hidden under a collection item).
    std::vector<platform::Handle<platform::Text>> valueNumbers;
    platform::Handle<platform::Image> currentCollectionItem;
    platform::Handle<platform::Image> cardBackground, cardBackground2;
    platform::Handle<platform::Rect> scratchAreaBackground, scratchAreaBackground2;
    platform::Handle<platform::Text> maxPrizeLabel1, maxPrizeValue1, maxPrizeLabel2, maxPrizeValue2;
    platform::Handle<platform::Text> scratchLabel, betText, coinCountText, levelCountText, progressXp;
    // "Frenzy!" while frenzy mode is on.
    platform::Handle<platform::Text> frenzyCountText;
    platform::Handle<platform::Text> freeScratchText, needMorePointsText;
    platform::Handle<platform::Image> footer, coinAdd, freeScratchBackground, messageTab;
    std::shared_ptr<engine::Button> scratchButton, changeBetButton, lobbyButton, coinButton, promoButton;
    std::unique_ptr<engine::ProgressBar> progressBar;
    std::shared_ptr<ScratchCoinStore> itemStoreInstance;
    // The collection bar, absent while none is shown.
    platform::Handle<platform::Group> bonusBarGroup, bonusLetterGroup;
    platform::Handle<platform::Text> bonusPoolText, bonusPoolValueText;
    std::shared_ptr<engine::CountdownTimer> collectionBonusCountdownDisplay;
    // The popups this scene opened (kept alive while shown).
    std::vector<std::shared_ptr<class CardPopup>> cardPopups;
    // The coin effects sit on the stage, not in the scene's group: the end hook removes them.
    std::vector<std::shared_ptr<engine::Effect>> coinEffects;
    ScratchSurface surface;
  };
  Widgets widgets;

 protected:
  // Slides the coin store in (the coins button and the dialog's "OK").
  void openCoinStore();

 private:
  void placeSlots();
  void drawFooter();
  void placeSymbol(std::size_t i, int level);
  void refreshPrizeTexts();
  void startNextSlide();
  void endNextSlide();
  void replaceScratchButton(const char* image, const char* text);
  void settleAutoStroke();
  void showBanner(const char* image);
  // The symbol grid's origin, set by the first layout of each showing.
  double X0 = 0, Y0 = 0;
  bool gridBuilt = false;
  bool autoStroke = false;
  platform::TimerId animationTimer = 0;
  std::vector<platform::TweenId> slideTweens;
  platform::ListenerId touchListener = 0;
  std::string currentMusic;
};

// The message popup of the last frenzy result.
extern std::shared_ptr<engine::Popup> FrenzyPopup;

// The card scene on screen, or nullptr.
CardScene* currentCardScene();

// A number as the card scene's texts show it: whole numbers without a fraction, others in
// their shortest form, never grouped; never an out-of-range conversion (a configured or
// stored 1e308 reads as such).
std::string plainNumber(double v);

}  // namespace tinselpark
