#pragma once
// A fresh folder under the temp directory for one test, removed with it.
#include <unistd.h>

#include <filesystem>
#include <string>

struct TempFolder {
  explicit TempFolder(const std::string& tag)
      : path(std::filesystem::temp_directory_path() / ("tp-" + tag + "-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(path);
  }
  ~TempFolder() { std::filesystem::remove_all(path); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  std::string operator/(const std::string& name) const { return (path / name).string(); }
  std::filesystem::path path;
};
