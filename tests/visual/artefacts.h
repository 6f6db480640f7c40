#pragma once
// Where the visual tests keep what they draw: <build>/test-artifacts.
#include <filesystem>

namespace visualtest {

inline std::filesystem::path artefacts() {
  std::filesystem::path dir =
      std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "test-artifacts";
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace visualtest
