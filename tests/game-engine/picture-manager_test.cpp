/*
 * Exercises the picture cache: how a URL or an id becomes a file name, when a request goes out,
 * and what the caller can show in the meantime. A test queues or holds replies on a fake transport
 * and asks the engine for a picture, which returns a placeholder or the cached image at once.
 * Running the loop then delivers the replies. The picture's width, the files in the picture folder
 * and the list of requests sent show what happened.
 */
#include "game-engine/picture-manager.h"

#include <gtest/gtest.h>

#include <map>

#include "app-config.h"
#include "game-engine/request-manager.h"
#include "platform/core/log.h"
#include "platform/core/loop.h"
#include "platform/display/display.h"
#include "platform/display/media.h"
#include "platform/system/files.h"
#include "platform/system/http.h"
#include "platform/system/image-buffer.h"
#include "platform/system/settings.h"
#include "process-state.h"
#include "temp-folder.h"

using engine::Picture;
namespace http = platform::http;

namespace {

// Pictures decoded for real, so that a cached file that is no picture shows as one.
class BufferDecoder : public platform::ImageDecoder {
 public:
  std::optional<platform::DecodedImage> decodeFile(const std::string& path) override {
    auto img = platform::loadImageFile(path);
    if (!img) return std::nullopt;
    // Only the size matters to these tests, so the last member stays empty.
    return platform::DecodedImage{img->width, img->height, {}};
  }
  std::optional<platform::DecodedImage> decodeBytes(std::string_view bytes) override {
    auto img = platform::decodeImage(bytes);
    if (!img) return std::nullopt;
    return platform::DecodedImage{img->width, img->height, {}};
  }
};

// A square picture whose side is chosen by the test, so that its width tells it apart from a
// placeholder.
std::string pngBytes(int side) {
  platform::ImageBuffer b(side, side);
  b.fill(200, 10, 10, 255);
  return *platform::encodePng(b);
}

class PictureManager : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to come first: the decoder, folder, transport and settings below are process-wide and
    // are set on top of the clean state.
    testsupport::resetProcessState();
    platform::Display::instance().setImageDecoder(std::make_shared<BufferDecoder>());
    platform::files::setDocumentsFolder(folder.path.string());
    engine::requireModule(kAppConfigModule);
    engine::requireModule(engine::kRequestManagerModule);
    auto fake = std::make_unique<http::FakeTransport>();
    // Kept as a raw pointer because ownership moves to the http layer on the next line.
    transport = fake.get();
    http::setTransport(std::move(fake));
    // An unknown name gives an empty root. The std::less<> comparator lets find take the
    // string_view without building a string.
    engine::RequestManager::serverRoot = [](std::string_view name) {
      static const std::map<std::string, std::string, std::less<>> roots = {
          {"SERVER_ROOT", "https://game.maker.test"}, {"HOST_NAME", "https://api.maker.test/v1/"}};
      auto it = roots.find(name);
      return it == roots.end() ? std::string() : it->second;
    };
    engine::RequestManager::sessionToken = [] { return std::optional<std::string>("tok"); };
    platform::settings::set("FACEBOOK_GRAPH_API_ROOT", "https://graph.social.test/");
  }
  void TearDown() override { testsupport::resetProcessState(); }
  // Four frames cover a chain of two requests, where the second can only be sent once the first
  // has been answered, as in the lookup by id.
  void settle() {
    for (int i = 0; i < 4; ++i) platform::loop().runFrame(16);
  }
  // Plants a file under the name the engine derives from the URL, so the URL must be one that
  // yields a name. A failed ASSERT leaves this helper only, and the calling test goes on.
  void cache(const std::string& url, const std::string& bytes) {
    ASSERT_TRUE(platform::files::write(engine::PICTURE_FOLDER, *engine::getFilenameFromFacebookURL(url), bytes));
  }
  // Gives -1 for a picture that no longer exists, so that the comparison fails instead of a null
  // pointer being read.
  static double side(const Picture& p) { return p.lock() ? p.lock()->width() : -1; }

  TempFolder folder{"pictures"};
  http::FakeTransport* transport = nullptr;
};

TEST_F(PictureManager, FileNamesFollowTheUrlAndNeverShareOneFile) {
  struct Case {
    const char* url;
    const char* stem;  // nullptr: no file name
  } cases[] = {
      {"https://cdn.social.test/photos/12345_678_n.jpg", "12345_678_n-"},
      {"https://x.test/a.b.png", "b-"},
      {"https://x.test/picture?type=large", nullptr},
      {"https://x.test/pic.jp2", nullptr},
      {"https://x.test/.png", nullptr},
      {"https://x.test/ü.png", nullptr},
  };
  for (const auto& c : cases) {
    auto name = engine::getFilenameFromFacebookURL(c.url);
    if (!c.stem) {
      EXPECT_FALSE(name) << c.url;
      continue;
    }
    ASSERT_TRUE(name) << c.url;
    // With a start position of 0, rfind can only match at the beginning, which makes this a prefix
    // check. The rest of the name is left open.
    EXPECT_EQ(name->rfind(c.stem, 0), 0u) << *name;
    EXPECT_TRUE(platform::files::isSafeName(*name)) << *name;
  }
  // The same last path part on two hosts must give two files, or one person's picture would be
  // shown for another.
  EXPECT_NE(engine::getFilenameFromFacebookURL("https://a.test/41.png"),
            engine::getFilenameFromFacebookURL("https://b.test/41.png"));
  EXPECT_EQ(engine::pictureFileNameForId("10203"), "10203.png");
  std::string odd = engine::pictureFileNameForId("../x");
  EXPECT_TRUE(platform::files::isSafeName(odd)) << odd;
  // Making an id usable as a file name must not map it onto the name of a different id.
  EXPECT_NE(odd, engine::pictureFileNameForId("__x"));
}

TEST_F(PictureManager, SpecialReferencesGiveTheSmallPlaceholderWithoutADownload) {
  for (const char* url : {"https://social.test/UlIqmHJn-SK.gif", "images/placeholder-friend-image.png",
                          "engine-images/engine/placeholder-friend-image.png", "https://x.test/picture?type=large"}) {
    Picture p = engine::getFacebookPicture(url, 0.5);
    // The placeholder is 50 wide at scale 1, so 50 * 0.5 = 25.
    EXPECT_EQ(side(p), 25) << url;
  }
  EXPECT_TRUE(transport->sent().empty());
}

TEST_F(PictureManager, PlaceholderSizeByScale) {
  for (auto [scale, expected] : std::vector<std::pair<double, double>>{{2, 100}, {1, 50}, {0.5, 25}}) {
    // The scale becomes part of the URL, so each round asks for a different picture and sends its
    // own request.
    Picture p = engine::getFacebookPicture("https://cdn.social.test/p" + std::to_string(scale) + ".jpg", scale);
    EXPECT_EQ(side(p), expected) << scale;
    EXPECT_EQ(p.lock()->fields()["scale"], scale);
  }
  EXPECT_EQ(transport->sent().size(), 3u);
}

TEST_F(PictureManager, ADownloadFillsTheCacheAndTheNextDisplayUsesIt) {
  const std::string url = "https://cdn.social.test/photos/7_n.jpg";
  std::string gotBytes;
  Picture gotPlaceholder;
  // Queued before the call, so that the reply is ready when the request goes out.
  transport->queue(http::FakeTransport::reply(200, pngBytes(20)));
  Picture first = engine::getFacebookPicture(url, 1, [&](const std::string& b, const Picture& p) {
    gotBytes = b;
    gotPlaceholder = p;
  });
  settle();
  EXPECT_EQ(gotBytes, pngBytes(20));
  // The callback receives the same handle that the call returned, which lets a caller find the
  // placeholder it has to replace.
  EXPECT_TRUE(gotPlaceholder == first);
  EXPECT_TRUE(platform::files::exists(engine::PICTURE_FOLDER, *engine::getFilenameFromFacebookURL(url)));
  EXPECT_FALSE(platform::files::exists("", *engine::getFilenameFromFacebookURL(url)));  // never beside user.dat
  Picture second = engine::getFacebookPicture(url, 2);
  // The stored picture is 20 wide, and 20 * 2 = 40. The request count below stays at 1 because
  // this came from the file.
  EXPECT_EQ(side(second), 40);  // the cached picture, resized
  EXPECT_EQ(transport->sent().size(), 1u);
  // Another URL with the same file name is not a hit.
  engine::getFacebookPicture("https://other.test/photos/7_n.jpg", 1);
  EXPECT_EQ(transport->sent().size(), 2u);
}

TEST_F(PictureManager, FailedOrEmptyDownloadsLeaveNothingBehind) {
  int calls = 0;
  // An empty body with status 200, an error status with a body, and no answer at all must each
  // count as a failure: no callback and no file.
  for (auto reply : {http::FakeTransport::reply(200, ""), http::FakeTransport::reply(404, "x"), http::FakeTransport::noReply()}) {
    transport->queue(reply);
    engine::getFacebookPicture("https://cdn.social.test/f.jpg", 1, [&](const std::string&, const Picture&) { ++calls; });
    settle();
  }
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(platform::files::list(engine::PICTURE_FOLDER).empty());
}

TEST_F(PictureManager, ACachedFileThatIsNoPictureShowsThePlaceholder) {
  cache("https://cdn.social.test/bad.jpg", "not a picture");
  Picture p = engine::getFacebookPicture("https://cdn.social.test/bad.jpg", 1);
  EXPECT_EQ(side(p), 50);
  // A file that is present counts as a hit even when it cannot be decoded, so nothing is requested
  // and the file stays where it is.
  EXPECT_TRUE(transport->sent().empty());
  EXPECT_TRUE(platform::files::exists(engine::PICTURE_FOLDER, *engine::getFilenameFromFacebookURL("https://cdn.social.test/bad.jpg")));
}

TEST_F(PictureManager, PictureServiceUrlsAreRequestedWithoutExtensionAndCarryTheHeaders) {
  engine::getFacebookPicture("https://game.maker.test/api/picture/41.png", 1);
  const http::Request& maker = transport->last()->request;
  // The extension serves only to derive the file name here; the game's own picture service is
  // asked without it.
  EXPECT_EQ(maker.url, "https://game.maker.test/api/picture/41");
  EXPECT_EQ(maker.headers, (http::Headers{{"Session", "tok"}, {"App-ID", "quintarels"}}));
  engine::getFacebookPicture("https://cdn.social.test/41.png", 1);
  const http::Request& social = transport->last()->request;
  EXPECT_EQ(social.url, "https://cdn.social.test/41.png");
  // The session token goes to the game's own server and must not be sent to another host.
  EXPECT_TRUE(social.headers.empty());
}

TEST_F(PictureManager, PictureForIdAsksTheGraphThenDownloads) {
  struct Case {
    const char* graphReply;
    const char* pictureUrl;  // nullptr: no second request
  } cases[] = {
      {R"({"picture":{"data":{"url":"https://cdn.social.test/a.jpg"}}})", "https://cdn.social.test/a.jpg"},
      {R"({"picture":"https://cdn.social.test/b.jpg"})", "https://cdn.social.test/b.jpg"},
      {R"({"name":"x"})", nullptr},
      {"not json", nullptr},
  };
  // Raised before each use, giving 101 to 104, so no round can find a file cached by an earlier
  // one.
  int id = 100;
  for (const auto& c : cases) {
    // Empties the record of requests, so that sent()[0] is this round's graph request.
    transport->clear();
    transport->queue(http::FakeTransport::reply(200, c.graphReply));
    // Queued in every round, but the replies that name no picture lead to no second request.
    transport->queue(http::FakeTransport::reply(200, pngBytes(8)));
    int calls = 0;
    Picture p = engine::getPictureForId(++id, 2, [&](const std::string&, const Picture&) { ++calls; });
    EXPECT_EQ(side(p), 100);
    settle();
    ASSERT_GE(transport->sent().size(), 1u);
    EXPECT_EQ(transport->sent()[0].request.url, "https://graph.social.test/" + std::to_string(id) + "?fields=name,picture");
    EXPECT_TRUE(transport->sent()[0].request.headers.empty());
    ASSERT_EQ(transport->sent().size(), c.pictureUrl ? 2u : 1u) << c.graphReply;
    if (!c.pictureUrl) continue;
    EXPECT_EQ(transport->sent()[1].request.url, c.pictureUrl);
    EXPECT_EQ(calls, 1);
    // Stored under the id, not under a name taken from the picture's URL, so that a later lookup
    // by id can find it without asking the graph.
    EXPECT_TRUE(platform::files::exists(engine::PICTURE_FOLDER, std::to_string(id) + ".png"));
  }
  Picture cached = engine::getPictureForId(101, 1);
  // The first round stored an 8-wide picture for id 101, and scale 1 leaves it at 8.
  EXPECT_EQ(side(cached), 8);
}

TEST_F(PictureManager, ARemovedPlaceholderStillFillsTheCache) {
  // Holds the reply back, so that the placeholder can be removed while the download is still under
  // way.
  transport->hold(true);
  Picture p = engine::getFacebookPicture("https://cdn.social.test/r.jpg", 1,
                                         [](const std::string&, const Picture& ph) { EXPECT_FALSE(ph.alive()); });
  p.lock()->remove();
  transport->reply(transport->last()->id, http::FakeTransport::reply(200, pngBytes(4)));
  settle();
  EXPECT_TRUE(platform::files::exists(engine::PICTURE_FOLDER, *engine::getFilenameFromFacebookURL("https://cdn.social.test/r.jpg")));
}

TEST_F(PictureManager, LocalReferencesAreOnlyLookedForInThePictureFolder) {
  // A real picture just outside the picture folder: if the reference could climb out, its width
  // would show instead of the placeholder's 50 * 2 = 100.
  ASSERT_TRUE(platform::files::write("", "secret.png", pngBytes(10)));
  Picture p = engine::getPublicPicture("../secret.png", 2);
  EXPECT_EQ(side(p), 100);  // the placeholder
  ASSERT_TRUE(platform::files::write(engine::PICTURE_FOLDER, "mine.png", pngBytes(10)));
  // The local picture is drawn at 2 / 2 = 1, so its width stays 10, while the placeholder above
  // used the full scale.
  EXPECT_EQ(side(engine::getPublicPicture("mine.png", 2)), 10);  // half of the scale
  EXPECT_TRUE(transport->sent().empty());
}

}  // namespace
