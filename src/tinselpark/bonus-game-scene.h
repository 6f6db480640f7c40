#pragma once
// The bonus game: a board of covered spots; the player picks numChances of them, each
// uncovering the next prize of a row drawn and shuffled before the first pick. The
// result credits the score times the bet of the bonus card, plus 10 coins per level, and
// "Collect" returns to the card scene.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game-engine/modules.h"
#include "game-engine/ui/button.h"
#include "game-engine/ui/effect.h"
#include "platform/core/value.h"
#include "platform/scene/scene-manager.h"

namespace tinselpark {

extern const engine::Module kBonusGameSceneModule;

// Why the bonus game `gameId` cannot be played with the configuration's bonus pay
// table, or nothing when it can: no record, a row shorter than its chances or naming a
// missing prize, fewer spots than chances.
std::optional<std::string> bonusGameProblem(const platform::Value& gameId);

// The last record whose id is gameId, or nothing.
std::optional<platform::Value> bonusGameRecord(const platform::Value& gameId);

// A draw of the bonus pay table for `record`: {"row", "symbols" (the row's prize
// positions, shuffled), "scores" (each position's prize), "chances"}; nothing without a
// bonus pay table.
std::optional<platform::Value> drawBonusGame(const platform::Value& record);

// The draw the next bonus scene plays; unset, the scene draws its own.
extern std::optional<platform::Value> currentBonusDraw;

// The bonus game owed to the player, in the saved section of "user.dat": kept from the
// settlement's write that enters it (card id, game id, bet, draw) to the write that
// credits its result, so that a quit or a kill in the bonus scene never loses the prize.
inline constexpr char OWED_BONUS_GAME_SECTION[] = "owed_bonus_game";
// Keeps currentCard's game, currentBonusGame, lastBestAmount and currentBonusDraw.
void keepOwedBonusGame();
// At the start, where the lobby would be shown, once a run: true when the player's kept
// game is to be played (the bonus scene's globals are set for it); a game or card the
// configuration no longer holds is paid from the kept scores instead, and logged.
bool resumeOwedBonusGame();

class BonusGameScene : public platform::Scene {
 public:
  void onCreate(const platform::Value& args) override;
  void onEnd() override;

  void showPick3Items(const platform::Value& record);
  void bonusItemTouched(const platform::Handle<platform::Image>& spot);
  void floatUp(double amount, double x, double y);
  void popupFinalResult();
  // The result's "Collect".
  void collect();

  platform::Value currentBonusGameData;
  std::vector<std::int64_t> resultItems;
  // The score of each pick, in the order of resultItems.
  std::vector<double> resultScores;
  // The draw is the owed game kept on disk: its credit clears it.
  bool owed = false;
  int currentBonusItem = 0;
  double prizeTotal = 0;
  int choicesLeft = 0;
  // The bonus win was credited (once per game).
  bool credited = false;
  platform::Handle<platform::Image> sceneGameboard;
  platform::Handle<platform::Text> choicesText, scoreText;
  std::vector<std::shared_ptr<engine::Button>> spots;
  platform::Handle<platform::Group> introGroup, resultGroup;
  platform::Handle<platform::Text> resultMessage, resultProduct;
  std::shared_ptr<engine::Effect> starWarp;
  std::shared_ptr<engine::Button> introButton, collectButton;
};

// The bonus scene on screen, or nullptr.
BonusGameScene* currentBonusGameScene();

}  // namespace tinselpark
