#pragma once
// Players' pictures from a reference (a picture URL or a social-network id): the cached
// copy when there is one, else a placeholder at once and a download that fills the cache
// and hands the bytes to the caller's callback.
//
// The cache is its own subfolder of the documents folder. Cache names are reduced to
// safe characters and carry a short hash of the URL, so two different URLs never share
// a file; nothing named by outside data is opened outside that folder.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game-engine/modules.h"
#include "platform/display/display-api.h"
#include "platform/system/http.h"

namespace engine {

using Picture = platform::Handle<platform::Image>;
// The downloaded bytes and the placeholder the caller got at once.
using PictureCallback = std::function<void(const std::string& bytes, const Picture& placeholder)>;

// The subfolder of the documents folder that holds the downloaded pictures.
inline constexpr const char* PICTURE_FOLDER = "pictures";

// The cache file name of a picture URL: its file name by the rule below, reduced to safe
// characters, with a short hash of the whole URL before the extension. The URL must end
// in a dot and ASCII letters with at least one name character (letters, digits, "_",
// "-") before the dot; otherwise it has none.
std::optional<std::string> getFilenameFromFacebookURL(std::string_view url);
// The cache file name of a picture by social-network or game user id.
std::string pictureFileNameForId(std::string_view id);
// The URL to request for a picture URL: the maker's picture-service URLs lose every ".png"
// and ".jpg" (their cache name keeps the extension).
std::string pictureRequestUrl(const std::string& url);
// The URL ends in the file name of one of the social network's own default pictures.
bool isSocialDefaultPicture(std::string_view url);

// What a download carries to its completion.
struct PictureFetch {
  std::string fileName;
  std::string url;
  double scale = 1;
  double width = 0, height = 0;
  PictureCallback callback;
  Picture placeholder;
};

Picture getFacebookPicture(const std::string& url, double scale, PictureCallback callback = nullptr,
                           platform::LayerRef layer = nullptr);
Picture getKorvanelPicture(const std::string& url, double scale, PictureCallback callback = nullptr,
                           platform::LayerRef layer = nullptr);
Picture getPictureForId(const platform::Value& id, double scale, PictureCallback callback = nullptr);
Picture getPictureForIdWithWidthAndHeight(const platform::Value& id, double width, double height,
                                          PictureCallback callback = nullptr);
Picture getKorvanelPictureForId(const platform::Value& id, double scale, PictureCallback callback = nullptr,
                                platform::LayerRef layer = nullptr);
Picture getProfilePicture(const platform::Value& url, double scale, PictureCallback callback = nullptr,
                          platform::LayerRef layer = nullptr);
Picture getPublicPicture(const platform::Value& url, double scale, PictureCallback callback = nullptr,
                         platform::LayerRef layer = nullptr);
Picture fetchRemoteImage(const std::string& imagePath, const std::string& defaultImage);
void checkRemoteImage(const std::string& imagePath, PictureCallback callback);
Picture getAvatarPicture(double scale);
Picture getScaledPicture(const std::string& url, double scale, PictureCallback callback = nullptr);

// Completions of the downloads.
void facebookImageReceived(PictureFetch& fetch, const platform::http::Response& response);
void facebookImageIdUrlReceived(PictureFetch& fetch, const platform::http::Response& response);
void facebookImageByIdReceived(PictureFetch& fetch, const platform::http::Response& response);
void remoteImageReceived(PictureFetch& fetch, const platform::http::Response& response);
void korvanelImageByIdReceived(PictureFetch& fetch, const platform::http::Response& response);
void remotePictureReceived(PictureFetch& fetch, const platform::http::Response& response);

// Starts a GET of the URL with the maker's headers where they belong and passes the
// fetch to the completion.
void downloadPicture(PictureFetch fetch,
                     void (*completion)(PictureFetch&, const platform::http::Response&));

// ---------------------------------------------------------------- puzzle pictures
// The pictures of the maker's picture-puzzle games: a game's picture downloaded
// blocking or in the background (with flags the caller polls), featured pictures kept
// as their encoded bytes in memory for the run, and preloads of images and fonts.

// The file of the last blocking download, in the pictures folder.
inline constexpr const char* PUZZLE_IMAGE_FILE = "puzzle-image.png";
// The user agent of the puzzle downloads.
inline constexpr const char* PUZZLE_CLIENT_USER_AGENT = "KorvanelEngine/1.0";

// Featured picture id -> bytes as the server sent them; only grows.
extern std::map<std::string, std::string> remotePhotoCache;
extern std::optional<std::string> remotePictureDataBuffer;
extern bool remotePictureReceivedFlag;
extern bool remotePictureReceivedErrorFlag;

// Blocks until the download has ended; the picture at twice its size (nearest
// neighbour), or an empty handle when the download or the picture failed.
Picture getRemotePictureSync(const std::string& url, const platform::display::Place& place = {});

class PictureManager {
 public:
  static void getRemotePictureAsync(const platform::Value& gameId);
  static bool isRemotePictureReceivedAsync(const std::string& = {}) { return remotePictureReceivedFlag; }
  static bool isRemotePictureReceivedErrorAsync(const std::string& = {}) { return remotePictureReceivedErrorFlag; }
  // The last bytes at 1.5 times (rounded down) or 3 times their size, nearest neighbour.
  static Picture getLastAsyncImage(const platform::display::Place& place = {});
  static Picture getLastAsyncImageScaled(const platform::display::Place& place = {});
  // The callback gets the decoded picture: before the call returns when it is cached.
  static void getFeaturedPictureAsync(const platform::Value& id, std::function<void(const Picture&)> callback);
  static void preloadImages(const std::vector<std::string>& paths, const platform::Handle<platform::Group>& group);
  struct FontEntry {
    std::string name;
    double size = 0;
  };
  static void preloadFonts(const std::vector<FontEntry>& fonts, const platform::Handle<platform::Group>& group);
};

// The social network's web API root (a deployment setting, "" in a bare run).
std::string graphApiRoot();

extern const Module kPictureManagerModule;

}  // namespace engine
