#pragma once
// The manifest manager: entry points that do nothing, on no load list. The version check
// of start-up is Application::checkVersion, apart from the function here.
#include <string>
#include <utility>

#include "game-engine/modules.h"

namespace tinselpark {

extern const engine::Module kManifestManagerModule;

struct ManifestManager {};

void checkVersion(const std::string& name, double versionNumber);
void retreiveManifestFromServer(const std::string& filename);
void getManifestData(const std::string& filename);
void saveManifestFile(const std::string& name);
// The content and the version; the name is not read.
std::pair<std::string, int> getManifestFileFromDisk(const std::string& name);

}  // namespace tinselpark
