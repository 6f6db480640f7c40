// The program: the platform's run (command line, settings, backend, loop) around the
// game's entry, and the end of the run.
#include "entry.h"
#include "platform/backend/shared/program.h"
#include "platform/core/reset.h"

int main(int argc, char** argv) {
  int rc = platform::runProgram(argc, argv, [](const platform::ProgramOptions&) {
    tinselpark::loadEntryModule();
    tinselpark::entryMain();
  });
  tinselpark::entryEnd();
  platform::resetAll();
  return rc;
}
