/*
 * Gives the build's path macros external linkage as constants for tests.
 */
#include "build-paths.h"

namespace testsupport {

const char* const kSourceDir = TP_SOURCE_PATH;
const char* const kProgram = TP_PROGRAM_PATH;
const char* const kDevServer = TP_DEV_SERVER_PATH;

}  // namespace testsupport
