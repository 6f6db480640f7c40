/*
 * Checks the requests that report a player or memory figures, and how the answers to a picture
 * upload and a connection check are judged. The reports are form bodies whose q field holds
 * encoded JSON; the fixture cuts that field out and decodes it, so tests compare values and not
 * text. The upload handlers show their outcome in two global flags, which set-up clears.
 */
#include "game-engine/transaction-manager.h"

#include "game-engine/application-globals.h"
#include "game-engine/config-keys.h"
#include "game-engine/config-manager.h"
#include "game-engine/device-helpers.h"
#include "platform/system/dialogs.h"
#include "progression-fixture.h"

using platform::Value;
namespace http = platform::http;

namespace {

// Undoes form encoding: a plus becomes a space, and a percent sign with two hex digits becomes one
// byte, so a%26b+c gives a&b c. A percent sign with fewer than two characters after it is copied
// as it is.
std::string formDecode(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') out += ' ';
    else if (s[i] == '%' && i + 2 < s.size()) out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16)), i += 2;
    else out += s[i];
  }
  return out;
}

class TransactionManager : public progressiontest::Fixture {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    engine::gameSavedToServer = engine::gameSavedToServerError = false;
    u().setUserId("7");
  }
  // The JSON text of the form field q of the n-th request.
  Value q(std::size_t n) {
    const std::string& body = transport->sent().at(n).request.body;
    // Relies on the session field coming right after q, since the text between the two markers is
    // taken as the JSON.
    auto start = body.find("q=") + 2;
    std::string text = body.substr(start, body.find("&session=") - start);
    return platform::parseJson(formDecode(text));
  }
};

TEST_F(TransactionManager, ReportPlayerSendsClearOnlyWhenAsked) {
  engine::TransactionManager::reportPlayer("9");
  engine::TransactionManager::reportPlayer("9", true);
  // When not asked for, the key is absent altogether, not sent as false.
  EXPECT_FALSE(q(0).contains("clear"));
  EXPECT_EQ(q(1)["clear"], true);
  EXPECT_EQ(q(1)["reported_player"], "9");
  EXPECT_EQ(transport->sent()[0].request.url, progressiontest::kServerRoot + "/api/report_player");
  EXPECT_NE(transport->sent()[0].request.body.find("&session=tok"), std::string::npos);
}

TEST_F(TransactionManager, UploadRepliesWithoutAnIdOrFailedChangeNoPicture) {
  Value before = u().getPublicPicture();
  // A reply that looks successful but has no file id leaves the picture and the saved flag alone.
  engine::TransactionManager::onUploadPhotoSuccess(Value{{"ok", true}});
  EXPECT_EQ(u().getPublicPicture(), before);
  EXPECT_FALSE(engine::gameSavedToServer);
  EXPECT_TRUE(log.contains("error uploading profile pic.  No file id"));
  engine::TransactionManager::onUploadPhotoFailure(Value{{"error", "too big"}});
  ASSERT_NE(platform::dialogs::top(), nullptr);
  EXPECT_EQ(platform::dialogs::top()->title, "Send Error");
  EXPECT_EQ(platform::dialogs::top()->message, "too big");
  EXPECT_TRUE(engine::gameSavedToServerError);
  // A file that can't be found sends no request.
  engine::TransactionManager::saveProfilePicToServer("/no/such/file.png");
  EXPECT_TRUE(transport->sent().empty());
}

TEST_F(TransactionManager, CheckConnectionIsTrueOnlyFor200) {
  // The hook gives the same root for every name, so the address asked is that root with /ping.
  engine::RequestManager::serverRoot = [](std::string_view) { return std::string("http://ping.test"); };
  transport->answer("http://ping.test/ping", http::FakeTransport::reply(500, "down"));
  EXPECT_FALSE(engine::TransactionManager::checkConnection());
  transport->answer("http://ping.test/ping", http::FakeTransport::reply(200, "pong"));
  EXPECT_TRUE(engine::TransactionManager::checkConnection());
  EXPECT_TRUE(transport->sent().back().request.headers.empty());
}

TEST_F(TransactionManager, MemoryWarningReportsTheFiguresAndPlayerOnlyWhenTheConfigurationAsks) {
  engine::memoryWarning();
  EXPECT_TRUE(transport->sent().empty());
  // The same call sends a report only once this setting is on.
  engine::ConfigManager::setValue(MEMORY_ERROR_LOG_CONFIG, true);
  engine::memoryWarning();
  ASSERT_EQ(transport->sent().size(), 1u);
  EXPECT_EQ(transport->sent()[0].request.url, progressiontest::kServerRoot + "/api/log");
  EXPECT_EQ(q(0)["user_id"], "7");
  EXPECT_TRUE(q(0)["memory_usage"].is_object());
  // Clears the setting so that it isn't left on after this test.
  engine::ConfigManager::setValue(MEMORY_ERROR_LOG_CONFIG, nullptr);
}

}  // namespace
