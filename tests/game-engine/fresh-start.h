#pragma once
// A fresh start for each test: an empty documents folder of its own, the loop at 0, the
// module loads forgotten, and the log captured.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "game-engine/modules.h"
#include "game-engine/user-defaults.h"
#include "platform/core/log.h"
#include "platform/core/loop.h"
#include "platform/system/files.h"

namespace enginetest {

class MemoryVault : public engine::CredentialStore {
 public:
  std::optional<std::string> read(std::string_view key) override {
    auto it = values.find(std::string(key));
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
  void store(std::string_view key, std::string_view value) override { values[std::string(key)] = value; }
  void remove(std::string_view key) override { values.erase(std::string(key)); }
  std::map<std::string, std::string> values;
};

class FreshStart : public ::testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    dir = std::filesystem::temp_directory_path() /
          ("tp-engine-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    std::filesystem::remove_all(dir);
    platform::files::setDocumentsFolder(dir.string());
    platform::loop().reset();
    engine::resetModules();
    engine::setCredentialStore(&vault);
    platform::LogCapture::setQuiet(true);
  }
  void TearDown() override {
    engine::setCredentialStore(nullptr);
    platform::LogCapture::setQuiet(false);
    std::filesystem::remove_all(dir);
  }
  std::string fileText(const std::string& name) { return platform::files::read("", name).value_or(""); }

  std::filesystem::path dir;
  MemoryVault vault;
  platform::LogCapture log;
};

}  // namespace enginetest
