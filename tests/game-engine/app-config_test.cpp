/*
 * Loads the app configuration from merged settings and checks the server roots it derives for
 * production, for development and with no settings at all. load() merges both groups, picks one by
 * flag and runs the module again, after which tests read the globals.
 */
#include "app-config.h"

#include "fresh-start.h"

using platform::Value;

class AppConfig : public enginetest::FreshStart {
 protected:
  void load(bool production) {
    platform::settings::merge(Value{
        {"PRODUCTION_SERVERS", production},
        {"production",
         {{"SERVER_ROOT", "https://game.example"}, {"SERVER_ROOT_NON_SECURE", "http://game.example"},
          {"FILE_SERVER_ROOT_NON_SECURE", "http://files.example/"}, {"HOST_NAME", "https://api.example/v1/"}}},
        {"development",
         {{"SERVER_ROOT", "http://127.0.0.1:8080"}, {"SERVER_ROOT_NON_SECURE", "http://127.0.0.1:8080"},
          {"FILE_SERVER_ROOT_NON_SECURE", "http://127.0.0.1:8080/files"},
          {"STATIC_CONTENT_ROOT", "http://127.0.0.1:8080/quintarels"}, {"HOST_NAME", "http://127.0.0.1:8080/v1"}}}});
    // Lets the module take its values from the settings just merged, also on the second load
    // within one test.
    engine::resetModules();
    engine::requireModule(kAppConfigModule);
  }
};

TEST_F(AppConfig, RootsForProductionAndDevelopment) {
  load(true);
  EXPECT_TRUE(log.contains("*************************** ON PRODUCTION *********************************"));
  EXPECT_TRUE(log.contains("assign appId\tquintarels"));
  EXPECT_EQ(KORVANEL_APP_ID, "quintarels");
  EXPECT_EQ(CONFIG_VERSION, "2");
  EXPECT_EQ(SERVER_ROOT, "https://game.example");
  // The production group names no static root, so it is built from SERVER_ROOT; development names
  // one and keeps it.
  EXPECT_EQ(STATIC_CONTENT_ROOT, SERVER_ROOT + "/brevlomo");
  EXPECT_EQ(FILE_SERVER_ROOT_NON_SECURE, "http://files.example");
  // The host ends in one slash whether the setting has it (production) or not (development), while
  // the file root above loses its own.
  EXPECT_EQ(HOST_NAME + "users", "https://api.example/v1/users");

  // Otherwise the production banner of the first load would still be found.
  log.clear();
  load(false);
  EXPECT_FALSE(log.contains("ON PRODUCTION"));
  for (const std::string* root : {&SERVER_ROOT, &SERVER_ROOT_NON_SECURE, &FILE_SERVER_ROOT_NON_SECURE,
                                  &STATIC_CONTENT_ROOT, &HOST_NAME})
    EXPECT_EQ(root->rfind("http://127.0.0.1:8080", 0), 0u) << *root;
  EXPECT_EQ(STATIC_CONTENT_ROOT, "http://127.0.0.1:8080/quintarels");
  EXPECT_EQ(HOST_NAME + "configs", "http://127.0.0.1:8080/v1/configs");
}

TEST_F(AppConfig, WithoutSettingsEveryRootIsEmpty) {
  engine::requireModule(kAppConfigModule);
  for (const std::string* root : {&SERVER_ROOT, &SERVER_ROOT_NON_SECURE, &FILE_SERVER_ROOT_NON_SECURE,
                                  &STATIC_CONTENT_ROOT, &HOST_NAME})
    EXPECT_TRUE(root->empty());
  EXPECT_FALSE(KINDLE);
}
