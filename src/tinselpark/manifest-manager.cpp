/*
 * Gives the manifest calls empty bodies: the void ones return without reading their arguments, and
 * the disk read answers the same fixed pair, "test" and 123, whatever name is passed.
 */
#include "tinselpark/manifest-manager.h"

#include "tinselpark/card-factory.h"
#include "tinselpark/card-mastery.h"

namespace tinselpark {

constinit const engine::Module kManifestManagerModule{"tinselpark/manifest-manager",
                                                      {&kCardFactoryModule, &kCardMasteryModule}, nullptr};

void checkVersion(const std::string&, double) {}
void retreiveManifestFromServer(const std::string&) {}
void getManifestData(const std::string&) {}
void saveManifestFile(const std::string&) {}
std::pair<std::string, int> getManifestFileFromDisk(const std::string&) { return {"test", 123}; }

}  // namespace tinselpark
