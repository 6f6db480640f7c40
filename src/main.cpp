// The program: reads the command line and the deployment settings, runs the entry, and
// drives the loop.
#include <cstdio>
#include <limits>

#include "entry.h"
#include "platform/core/log.h"
#include "platform/core/loop.h"
#include "platform/system/command-line.h"
#include "platform/system/device.h"
#include "platform/system/settings.h"

int main(int argc, char** argv) {
  platform::CommandLine cl = platform::parseCommandLine(argc, argv);
  if (!cl.ok() || cl.options.help) {
    std::fprintf(cl.ok() ? stdout : stderr, "%s%s\n", cl.ok() ? "" : (cl.error + "\n").c_str(),
                 platform::usageText().c_str());
    return cl.ok() ? 0 : 2;
  }
  if (!platform::settings::startUp(cl.options.settingsFile, cl.options.documentsDir)) return 1;
  platform::device::reload();

  tinselpark::loadEntryModule();
  tinselpark::entryMain();

  // Headless: game time runs as fast as it can, waiting on real requests in flight.
  double runForMs = cl.options.runForSeconds ? *cl.options.runForSeconds * 1000
                                             : std::numeric_limits<double>::infinity();
  const double chunkMs = 60000;
  for (double done = 0; done < runForMs; done += chunkMs) platform::loop().runFor(std::min(chunkMs, runForMs - done));
  return 0;
}
