#pragma once
// A fresh start for each test: the whole process state reset, an empty documents folder
// of its own, links recorded, and the log captured. The state is reset again at the end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "game-engine/modules.h"
#include "game-engine/user-defaults.h"
#include "platform/core/log.h"
#include "platform/core/loop.h"
#include "platform/display/display.h"
#include "platform/system/device.h"
#include "platform/system/files.h"
#include "platform/system/links.h"
#include "platform/system/notifications.h"
#include "platform/system/protected-storage.h"
#include "platform/system/settings.h"
#include "platform/system/share.h"
#include "process-state.h"
#include "temp-folder.h"

namespace enginetest {

class FreshStart : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::remove_all(dir);  // a new device (SetUp again) starts from nothing
    testsupport::resetProcessState();
    platform::files::setDocumentsFolder(dir.string());
    platform::settings::set("protected_storage", (dir / "vault.json").string());
    platform::links::setRecording(true);
    platform::LogCapture::setQuiet(true);
  }
  void TearDown() override {
    testsupport::resetProcessState();
  }
  std::string fileText(const std::string& name) { return platform::files::read("", name).value_or(""); }

  TempFolder temp{"engine"};
  const std::filesystem::path& dir = temp.path;
  std::optional<std::string> vault(std::string_view key) { return platform::protected_storage::read(key); }
  platform::LogCapture log;
};

}  // namespace enginetest
