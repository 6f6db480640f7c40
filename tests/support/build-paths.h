#pragma once
// Where this checkout's sources and the programs the tests start are. The paths are
// compiled into build-paths.cpp alone: an absolute path on every compiler command line
// would make a checkout at another path miss the compiler cache for every test.
namespace testsupport {

extern const char* const kSourceDir;
extern const char* const kProgram;    // the game's program
extern const char* const kDevServer;  // the development server's program

}  // namespace testsupport

#define TP_SOURCE_DIR ::testsupport::kSourceDir
#define TP_PROGRAM ::testsupport::kProgram
#define TP_DEV_SERVER ::testsupport::kDevServer
