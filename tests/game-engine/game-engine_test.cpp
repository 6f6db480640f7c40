// The engine serves several of the maker's games: it reads what the game gives it (the build
// settings, the scene paths) and includes nothing of the game.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "build-paths.h"

namespace {

TEST(GameEngine, IncludesNothingOfTheGame) {
  const std::filesystem::path engine = std::filesystem::path(TP_SOURCE_DIR) / "src" / "game-engine";
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(engine)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    std::ifstream in(entry.path());
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
      if (line.rfind("#include", 0) != 0) continue;
      for (const char* game : {"\"tinselpark/", "\"app-config.h\"", "\"entry.h\""})
        EXPECT_EQ(line.find(game), std::string::npos) << entry.path().string() << ":" << n << ": " << line;
    }
  }
  EXPECT_GT(files, 0);
}

}  // namespace
