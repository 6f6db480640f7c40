#include "platform/backend/sdl/program.h"
#include "platform/core/log.h"

int main(int argc, char** argv) {
  return platform::runProgram(argc, argv, [](const platform::ProgramOptions&) {
    platform::log("tinselpark", "starting");
  });
}
