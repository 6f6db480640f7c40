/*
 * Checks how a picture reference is turned into a displayed image: a placeholder, a bundled asset,
 * a cached file or a download. A fake transport records the requests and serves set answers, and a
 * special decoder reads the picture size out of the bytes, so short strings can stand for images.
 * A download starts with a placeholder; the answer arrives as the loop advances, fills the cache
 * and goes to the callback, which can swap the real picture in.
 */
#include "game-engine/ui/profile-picture.h"

#include <regex>

#include "game-engine/application-globals.h"
#include "game-engine/display-helpers.h"
#include "game-engine/request-manager.h"
#include "platform/system/files.h"
#include "platform/system/http.h"
#include "widget-fixture.h"

namespace {

using engine::Picture;
using platform::Value;
namespace http = platform::http;

// Pictures whose bytes (or file content) read "WxH" decode at that size; assets by name.
class ContentDecoder : public enginetest::SizedDecoder {
 public:
  std::optional<platform::DecodedImage> decodeFile(const std::string& path) override {
    std::ifstream in(path);
    std::string content((std::istreambuf_iterator<char>(in)), {});
    // The content is tried first, so a cached file holding "40x40" decodes by what it holds. A
    // file without such text falls back to the size in its name, which is how the empty asset
    // files work.
    if (auto d = decodeBytes(content)) return d;
    return SizedDecoder::decodeFile(path);
  }
  std::optional<platform::DecodedImage> decodeBytes(std::string_view bytes) override {
    std::cmatch m;
    static const std::regex size(R"((\d+)x(\d+))");
    // The whole text has to match: "10x10" gives a 10 by 10 image without pixels, while "not a
    // picture" or an empty answer fails to decode.
    if (!std::regex_match(bytes.begin(), bytes.end(), m, size)) return std::nullopt;
    return platform::DecodedImage{std::stoi(m[1]), std::stoi(m[2]), {}};
  }
};

class ProfilePictureTest : public enginetest::WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    disp().setImageDecoder(std::make_shared<ContentDecoder>());
    engine::requireModule(engine::kProfilePictureModule);
    auto fake = std::make_unique<http::FakeTransport>();
    // The raw pointer is taken before ownership moves to the http module. It is valid until
    // TearDown replaces the transport, so it must not be used after that.
    transport = fake.get();
    http::setTransport(std::move(fake));
    engine::RequestManager::serverRoot = [](std::string_view name) {
      return name == "SERVER_ROOT" ? std::string(kServer) : std::string();
    };
    // A session token is always on hand here, so a request without the header shows that it was
    // left out on purpose and not for lack of a token.
    engine::RequestManager::sessionToken = [] { return std::optional<std::string>("tok"); };
    addAsset("pics/me_80x80.png", "");
  }
  void TearDown() override {
    // The fake transport is dropped, and the request manager's module is loaded again because
    // SetUp overwrote its static hooks.
    http::setTransport(nullptr);
    engine::loadRequestManagerModule();
    WidgetTest::TearDown();
  }
  Picture picture(const Value& url, double w = 70, double h = 70, engine::PictureCallback cb = nullptr) {
    return engine::newProfilePictureWithOptions({.url = url, .width = w, .height = h, .callback = std::move(cb)});
  }
  static bool isPlaceholder(const Picture& p) { return p && p->path() == engine::DEFAULT_PROFILE_PICTURE_FILENAME; }
  // Requests are answered as the loop runs, so code before this call sees the placeholder and code
  // after it sees the result.
  void settle() { loop().advance(50); }
  // Looks for the header's name alone, in this exact spelling; its value is not compared.
  static bool hasSession(const http::Request& r) {
    for (auto& [k, v] : r.headers)
      if (k == "Session") return true;
    return false;
  }
  static constexpr const char* kServer = "https://game.maker.test";
  static constexpr const char* kSocialUrl = "https://pics.social.test/photos/123_456_n.jpg";
  http::FakeTransport* transport = nullptr;
};

TEST_F(ProfilePictureTest, ReferencesWithoutAPictureGiveThePlaceholderAndNoDownload) {
  // The references range from missing and wrongly typed values to known default pictures and paths
  // that lead out of the assets. All of them must end at the placeholder without a request.
  struct Case {
    const char* name;
    Value url;
  } cases[] = {
      {"absent", Value()},
      {"empty", ""},
      {"a number", 42},
      {"the old default path", "images/placeholder-friend-image.png"},
      {"the default picture", engine::DEFAULT_PROFILE_PICTURE_FILENAME},
      {"a query", "https://pics.social.test/picture?type=large"},
      {"the network's default", "https://pics.social.test/UlIqmHJn-SK.gif"},
      {"a path outside the assets", "../../etc/passwd.png"},
      {"an absolute path", (dir / "user.dat").string()},
      {"a missing asset", "pics/none.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Width and height differ from each other and from the helper's default of 70, so swapped or
    // ignored sizes would be noticed.
    Picture p = picture(c.url, 100, 50);
    EXPECT_TRUE(isPlaceholder(p));
    EXPECT_EQ(p->width(), 100);
    EXPECT_EQ(p->height(), 50);
  }
  EXPECT_TRUE(transport->sent().empty());
}

TEST_F(ProfilePictureTest, ABundledAssetIsStretchedToTheSize) {
  // The asset is square, 80 by 80, and is expected at 100 by 50: the proportions are not kept.
  Picture p = picture("pics/me_80x80.png", 100, 50);
  EXPECT_EQ(p->path(), "pics/me_80x80.png");
  EXPECT_EQ(p->width(), 100);
  EXPECT_EQ(p->height(), 50);
  EXPECT_TRUE(transport->sent().empty());
}

TEST_F(ProfilePictureTest, ADownloadFillsTheCacheAndReplacesThePlaceholder) {
  transport->answer("https://pics.social.test/", http::FakeTransport::reply(200, "40x40"));
  int heard = 0;
  int touched = 0;
  auto group = platform::display::newGroup(scene);
  Picture p = picture(kSocialUrl, 80, 80, [&](const std::string& bytes, const Picture& placeholder) {
    ++heard;
    EXPECT_EQ(bytes, "40x40");
    // The swap happens in this call and not in the download itself. Without a callback the
    // placeholder stays, as the next test shows.
    engine::imageLoadedWithWidthAndHeight(bytes, placeholder);
  });
  group->insert(p);
  // Position and touch handler are set on the placeholder while the download is still open. The
  // picture that replaces it must take over both, which the checks on x and the tap confirm.
  p->setPosition(300, 200);
  p->setTouchHandler(platform::TouchPhase::Ended, [&](const platform::TouchEvent&) { return ++touched, true; });
  EXPECT_TRUE(isPlaceholder(p));
  EXPECT_EQ(p->fields()["width"], 80);
  // The request is sent while the picture is being made, before the loop has run.
  ASSERT_EQ(transport->sent().size(), 1u);
  EXPECT_EQ(transport->sent()[0].request.url, kSocialUrl);
  EXPECT_FALSE(hasSession(transport->sent()[0].request));

  settle();
  EXPECT_EQ(heard, 1);
  // The swap removes the placeholder, so a handle kept from before is dead afterwards; the group
  // still has one child, not two.
  EXPECT_FALSE(p.alive());
  std::string name = *engine::getFilenameFromFacebookURL(kSocialUrl);
  EXPECT_EQ(platform::files::read(engine::PICTURE_FOLDER, name), "40x40");
  ASSERT_EQ(group->numChildren(), 1u);
  auto shown = group->child(0);
  EXPECT_EQ(shown->width(), 80);
  EXPECT_EQ(shown->x(), 300);
  tap(300, 200);  // the picture that took the placeholder's place stays touchable
  EXPECT_EQ(touched, 1);

  Picture again = picture(kSocialUrl, 50, 50);  // from the cache now
  EXPECT_FALSE(isPlaceholder(again));
  EXPECT_EQ(again->width(), 50);
  // The count is still 1 because the second picture came from the cached file, stretched to its
  // own size of 50.
  EXPECT_EQ(transport->sent().size(), 1u);
}

TEST_F(ProfilePictureTest, FailedDownloadsAndBadCacheFilesLeaveThePlaceholder) {
  // Answers are chosen by the start of the URL, so each kind of result has its own prefix: a
  // server error, an empty body and a good picture.
  transport->answer("https://pics.social.test/photos/500", http::FakeTransport::reply(500, "x"));
  transport->answer("https://pics.social.test/photos/empty", http::FakeTransport::reply(200, ""));
  transport->answer("https://pics.social.test/photos/ok", http::FakeTransport::reply(200, "10x10"));
  for (const char* url : {"https://pics.social.test/photos/500.jpg", "https://pics.social.test/photos/empty.jpg"}) {
    SCOPED_TRACE(url);
    int heard = 0;
    Picture p = picture(url, 70, 70, [&](const std::string&, const Picture&) { ++heard; });
    settle();
    EXPECT_EQ(heard, 0);
    EXPECT_TRUE(isPlaceholder(p));
    // A failed or empty answer must not leave a file behind, or later calls would find it in the
    // cache and not ask again.
    EXPECT_FALSE(platform::files::exists(engine::PICTURE_FOLDER, *engine::getFilenameFromFacebookURL(url)));
  }

  Picture quiet = picture("https://pics.social.test/photos/ok.jpg");  // no callback: the cache still fills
  settle();
  EXPECT_TRUE(isPlaceholder(quiet));
  EXPECT_TRUE(platform::files::exists(engine::PICTURE_FOLDER,
                                      *engine::getFilenameFromFacebookURL("https://pics.social.test/photos/ok.jpg")));

  std::string broken = *engine::getFilenameFromFacebookURL("https://pics.social.test/photos/bad.jpg");
  ASSERT_TRUE(platform::files::write(engine::PICTURE_FOLDER, broken, "not a picture"));
  // The count is noted here to show that a cache file that cannot be decoded causes no new
  // request; the file itself is also left in place.
  std::size_t sent = transport->sent().size();
  EXPECT_TRUE(isPlaceholder(picture("https://pics.social.test/photos/bad.jpg")));
  EXPECT_EQ(transport->sent().size(), sent);
  EXPECT_TRUE(platform::files::exists(engine::PICTURE_FOLDER, broken));
}

TEST_F(ProfilePictureTest, APictureServiceUrlIsAskedWithoutItsExtensionAndWithTheSession) {
  std::string url = std::string(kServer) + "/api/picture/41.png";
  picture(url);
  ASSERT_EQ(transport->sent().size(), 1u);
  // For the game's own server the ".png" is cut off before asking, so ".../41.png" becomes
  // ".../41", and the session header is added. The social picture above was asked unchanged and
  // without it.
  EXPECT_EQ(transport->sent()[0].request.url, std::string(kServer) + "/api/picture/41");
  EXPECT_TRUE(hasSession(transport->sent()[0].request));
}

}  // namespace
