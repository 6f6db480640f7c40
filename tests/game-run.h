#pragma once
// What the tests that run the whole game share: the end of a run (the process goes,
// nothing is saved on the way out) and the settings that point the development roots
// at a development server on loopback.
#include <string>

#include "game-engine/application.h"
#include "game-engine/user.h"
#include "platform/core/value.h"
#include "platform/system/dialogs.h"

namespace gametest {

inline void endGameRun() {
  if (engine::sceneManager) engine::sceneManager->endCurrent();
  engine::sceneManager.reset();
  engine::application.reset();
  engine::globalAppUser.reset();
  platform::dialogs::reset();
}

inline platform::Value developmentSettings(int port) {
  std::string root = "http://127.0.0.1:" + std::to_string(port);
  return {{"PRODUCTION_SERVERS", false},
          {"development",
           {{"HOST_NAME", root + "/v1/"},
            {"SERVER_ROOT", root},
            {"SERVER_ROOT_NON_SECURE", root},
            {"FILE_SERVER_ROOT_NON_SECURE", root},
            {"STATIC_CONTENT_ROOT", root}}}};
}

}  // namespace gametest
