#pragma once
// The leaderboards scene: the coins-won and cards-scratched boards of everyone or of the
// player's friends, for the week or the day. Both scopes are fetched once at creation;
// the three toggles only choose which drawn board is visible. The boards of everyone for
// the week and the day are tournaments: their views carry the time left, the player's own
// standing and the prizes button.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game-engine/modules.h"
#include "game-engine/ui/countdown-timer.h"
#include "game-engine/ui/popup.h"
#include "platform/core/value.h"
#include "platform/display/display-api.h"
#include "platform/scene/scene-manager.h"

namespace tinselpark {

extern const engine::Module kLeaderboardSceneModule;

class LeaderboardScene : public platform::Scene {
 public:
  using View = platform::Handle<platform::Group>;
  // scope -> type -> period -> the view of that board.
  using Views = std::map<std::string, std::map<std::string, std::map<std::string, View>>>;

  void onCreate(const platform::Value& args) override;
  void onEnd() override;

  void leaderboardRequestReceived(bool status);
  void socialLeaderboardRequestReceived(bool status);
  View drawLeaderGroup(const platform::Value& board);
  void drawPlayerInfo(const platform::Value& entry, double x, double y, const View& view);
  void drawTournamentCountdown(const View& view, const platform::Value& board, const std::string& period);
  void showLeaders();
  void hideLeaders();
  void boardTypeTabPressed(const std::string& type);
  void scopeTypeTabPressed(const std::string& scope);
  void periodTypeTabPressed(const std::string& period);

  // The view on show, if any.
  View shownView() const;

  std::string selectedScope, selectedType, selectedPeriod;
  Views leaderViews;
  std::vector<std::shared_ptr<engine::CountdownTimer>> countdowns;
  // Each toggle's two images: [0] its left side lit, [1] its right side lit.
  struct Toggle {
    std::string left, right;
    platform::Handle<platform::Image> lit[2];
    platform::Handle<platform::Text> labels[2];
  };
  Toggle typeToggle, scopeToggle, periodToggle;
  std::shared_ptr<engine::Popup> loginPrompt;

 private:
  void drawReply(const std::string& scope);
  void drawBackgroundElements();
  void showTabs();
  void addToggle(Toggle& toggle, double x, const char* leftText, const char* rightText, bool rightLit,
                 void (LeaderboardScene::*press)(const std::string&));
  void light(Toggle& toggle, const std::string& side);
  void showLoginPrompt();
  platform::Handle<platform::Text> drawText(const std::string& message, double x, double y, double width,
                                            double height, const View& into = {});
  std::map<std::string, std::map<std::string, std::string>> boardTypes_;  // scope -> name -> type
  double px_ = 0, py_ = 0;                                                 // the pedestals' centre
};

// The scene on show, if it is this one.
LeaderboardScene* currentLeaderboardScene();

}  // namespace tinselpark
