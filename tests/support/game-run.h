#pragma once
// What the tests and benchmarks that run the whole game share: the settings that point the
// development roots at a development server on loopback (and the Graph roots at its social
// stand-in), and a run of the game's program in this process. The end of a run and a new
// process on the same device are in process-state.h.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "build-paths.h"
#include "entry.h"
#include "platform/backend/shared/program.h"
#include "platform/core/value.h"
#include "platform/system/files.h"
#include "process-state.h"

namespace gametest {

// With a social port, the Graph roots point at the social network's stand-in too, and
// the SDK simulator's chooser reads its log-in proofs from the stand-in's sample accounts.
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
    settings["SOCIAL_ACCOUNTS_FILE"] = std::string(TP_SOURCE_DIR) + "/data/social-network.json";
  }
  return settings;
}

// Writes folder/settings.json for runs against that server, the protected storage beside it.
inline bool writeDevelopmentSettings(const std::filesystem::path& folder, int port, int socialPort = 0) {
  platform::Value settings = developmentSettings(port, socialPort);
  settings["protected_storage"] = (folder / "vault.json").string();
  return platform::files::writeAtomic((folder / "settings.json").string(), settings.dump());
}

// One run of the game's program from a fresh process state, as main starts it; returns its
// exit code. `started` runs right after the game's start; `atEnd` at the run's end, while
// its last screen still shows and before the game lets go of it.
inline int runGame(const std::vector<std::string>& args, const std::function<void()>& started = {},
                   const std::function<void()>& atEnd = {}) {
  testsupport::resetProcessState();  // the program reads its settings file afresh
  return platform::runProgram(
      args,
      [&](const platform::ProgramOptions&) {
        tinselpark::loadEntryModule();
        tinselpark::entryMain();
        if (started) started();
      },
      [&] {
        if (atEnd) atEnd();
        tinselpark::entryEnd();
      });
}

}  // namespace gametest
