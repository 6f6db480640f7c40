/*
 * Covers loading settings from JSON, choosing server roots, and the order in which start-up
 * sources win. Settings, environment variables and the documents folder belong to the whole
 * process, so the fixture clears or restores them around each test.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/core/log.h"
#include "platform/system/files.h"
#include "platform/system/settings.h"
#include "temp-folder.h"

using namespace platform;

class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    // startUp() can move the documents folder, so the current one is kept here and put back in
    // TearDown.
    documents = files::documentsFolder();
    settings::reset();
    ::unsetenv("TINSELPARK_SETTINGS");
    ::unsetenv("TINSELPARK_DOCUMENTS");
  }
  void TearDown() override {
    settings::reset();
    ::unsetenv("TINSELPARK_SETTINGS");
    ::unsetenv("TINSELPARK_DOCUMENTS");
    files::setDocumentsFolder(documents);
  }
  // Returns the full path, so that a call can stand directly inside settings::load().
  std::string write(const std::string& name, const std::string& text) {
    files::writeAtomic(dir / name, text);
    return dir / name;
  }
  TempFolder dir{"settings"};
  std::string documents;
};

TEST_F(Settings, DefaultsAreSafe) {
  // With no file loaded, production is chosen but its roots are empty, so no server address is
  // built in.
  EXPECT_TRUE(settings::productionServers());
  for (const char* root : {"HOST_NAME", "SERVER_ROOT", "SERVER_ROOT_NON_SECURE", "STATIC_CONTENT_ROOT"})
    EXPECT_EQ(settings::serverRoot(root), "") << root;
  EXPECT_EQ(settings::getString("CHARTBOOST_APP_ID"), "");
}

TEST_F(Settings, FileSelectsRootsAndNeverLogsValues) {
  std::string path = write("s.json", R"({"PRODUCTION_SERVERS": false,
      "production": {"HOST_NAME": "https://prod.example/v1/"},
      "development": {"HOST_NAME": "http://127.0.0.1:8080/v1/"},
      "FLURRY_APP_KEY": "very-secret-key", "kindle": true, "screen_width": 1024.0})");
  LogCapture cap;
  ASSERT_TRUE(settings::load(path));
  // PRODUCTION_SERVERS is false, so HOST_NAME comes from the development block and not from the
  // production one.
  EXPECT_EQ(settings::serverRoot("HOST_NAME"), "http://127.0.0.1:8080/v1/");
  EXPECT_EQ(settings::getString("FLURRY_APP_KEY"), "very-secret-key");
  EXPECT_TRUE(settings::getBool("kindle"));
  // The file says 1024.0, yet the value is held as an integer: a whole number written with a
  // fraction is converted on loading.
  EXPECT_TRUE(settings::get("screen_width").is_number_integer());
  EXPECT_FALSE(cap.contains("very-secret-key"));
  EXPECT_FALSE(cap.contains("127.0.0.1"));
}

TEST_F(Settings, BadFilesChangeNothing) {
  settings::set("system", "iOS");
  LogCapture cap;
  LogCapture::setQuiet(true);
  EXPECT_FALSE(settings::load(dir / "missing.json"));
  EXPECT_FALSE(settings::load(write("bad.json", "{\"system\": ")));
  // This one is valid JSON, but the top level has to be an object.
  EXPECT_FALSE(settings::load(write("list.json", "[1, 2]")));
  LogCapture::setQuiet(false);
  EXPECT_EQ(settings::getString("system"), "iOS");
}

TEST_F(Settings, StartUpTakesFlagsOverEnvironmentOverFile) {
  std::string path = write("s.json", R"({"documents": "/tmp/from-file", "system": "iOS"})");
  ::setenv("TINSELPARK_SETTINGS", path.c_str(), 1);
  ASSERT_TRUE(settings::startUp());
  EXPECT_EQ(settings::getString("system"), "iOS");
  EXPECT_EQ(files::documentsFolder(), "/tmp/from-file");
  ::setenv("TINSELPARK_DOCUMENTS", "/tmp/from-env", 1);
  // The settings file is still named in the environment, so its documents entry competes with the
  // variable and loses.
  settings::startUp();
  EXPECT_EQ(files::documentsFolder(), "/tmp/from-env");
  // Both the file and the variable are still in place here, so the flag is shown to beat the two
  // together.
  settings::startUp(std::nullopt, std::string("/tmp/from-flag"));
  EXPECT_EQ(files::documentsFolder(), "/tmp/from-flag");
}
