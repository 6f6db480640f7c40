#pragma once
// What the tests that run the whole game share: the end of a run (the process goes,
// nothing is saved on the way out) and the settings that point the development roots
// at a development server on loopback (and the Graph roots at its social stand-in).
#include <string>

#include "game-engine/application.h"
#include "game-engine/modules.h"
#include "game-engine/user.h"
#include "platform/core/loop.h"
#include "platform/core/value.h"
#include "platform/display/display.h"
#include "platform/system/dialogs.h"

namespace gametest {

// The process goes, nothing saved on the way out: the scene ends, the engine's state is
// dropped and its module loads are forgotten; no dialog is left open.
inline void endGameRun() {
  engine::resetAll();
  platform::dialogs::reset();
}

// A new process on the same device: the loop at 0 and an empty display. What stands for
// the device and the outside world stays as the test set it: the settings, the documents
// folder, the transport and the service fakes.
inline void newGameProcess() {
  endGameRun();
  platform::loop().reset();
  platform::Display::instance().reset();
}

// With a social port, the Graph roots point at the social network's stand-in too.
inline platform::Value developmentSettings(int port, int socialPort = 0) {
  std::string root = "http://127.0.0.1:" + std::to_string(port);
  platform::Value settings = {{"PRODUCTION_SERVERS", false},
                              {"development",
                               {{"HOST_NAME", root + "/v1/"},
                                {"SERVER_ROOT", root},
                                {"SERVER_ROOT_NON_SECURE", root},
                                {"FILE_SERVER_ROOT_NON_SECURE", root},
                                {"STATIC_CONTENT_ROOT", root}}}};
  if (socialPort > 0) {
    std::string social = "http://127.0.0.2:" + std::to_string(socialPort) + "/";
    settings["FACEBOOK_GRAPH_API_ROOT"] = social;
    settings["FACEBOOK_REST_API_ROOT"] = social;
  }
  return settings;
}

}  // namespace gametest
