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
