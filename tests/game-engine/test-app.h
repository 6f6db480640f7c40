#pragma once
// An application that names the game's scenes by test paths, for the engine views that
// show them.
#include <string>

#include "game-engine/application.h"

namespace enginetest {

class TestApp : public engine::Application {
 public:
  static constexpr const char* kLobby = "test/lobby";
  static constexpr const char* kCard = "test/card";
  std::string lobbyScenePath() const override { return kLobby; }
  std::string cardScenePath() const override { return kCard; }
};

}  // namespace enginetest
