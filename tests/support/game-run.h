#pragma once
// What the tests that run the whole game share: the settings that point the development
// roots at a development server on loopback (and the Graph roots at its social stand-in).
// The end of a run and a new process on the same device are in process-state.h.
#include <string>

#include "platform/core/value.h"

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

}  // namespace gametest
