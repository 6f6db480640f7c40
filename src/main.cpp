// The program: the platform's run (command line, settings, backend, loop) around the
// game's entry.
#include "entry.h"
#include "platform/backend/shared/program.h"

int main(int argc, char** argv) {
  return platform::runProgram(
      argc, argv,
      [](const platform::ProgramOptions&) {
        tinselpark::loadEntryModule();
        tinselpark::entryMain();
      },
      &tinselpark::entryEnd);
}
