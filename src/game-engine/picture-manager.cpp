/*
 * Gets pictures from a folder cache or over HTTP and hands the caller something to show at once. A
 * lookup returns the cached picture, or a placeholder while a PictureFetch travels with the
 * request to its completion, which writes the bytes under the chosen file name and calls the
 * callback. Lookups by id for the social network take two downloads, first the address and then
 * the picture. Puzzle pictures go another way: they keep raw bytes and flags in globals, which the
 * getLastAsyncImage methods turn into scaled pictures.
 */
#include "game-engine/picture-manager.h"

#include <cctype>
#include <cstdio>

#include "game-engine/application-globals.h"
#include "game-engine/device-helpers.h"
#include "game-engine/game.h"
#include "game-engine/helpers.h"
#include "game-engine/request-manager.h"
#include "game-engine/user.h"
#include "platform/core/log.h"
#include "platform/system/files.h"
#include "platform/system/image-buffer.h"
#include "platform/system/settings.h"

namespace engine {

namespace display = platform::display;
namespace http = platform::http;
using platform::log;

namespace {

constexpr double kSmallSize = 50;
constexpr double kStandardSize = 100;
constexpr const char* kOldPlaceholderPath = "images/placeholder-friend-image.png";
// The social network's own default pictures.
constexpr const char* kSocialDefaults[] = {"UlIqmHJn-SK.gif", "IB7NOFmPw2a.gif"};

// Taking an unsigned char matters: std::isalnum is undefined for negative values, which a plain
// char can hold.
bool isNameChar(unsigned char c) { return std::isalnum(c) || c == '_' || c == '-'; }

std::string shortHash(std::string_view text) {
  // The multiplication wraps at 32 bits, as the algorithm expects. The result is eight hex digits,
  // so buf needs nine bytes with the terminator.
  std::uint32_t h = 2166136261u;  // FNV-1a
  for (unsigned char c : text) h = (h ^ c) * 16777619u;
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08x", h);
  return buf;
}

// The file name the URL itself ends in (the rule of the cache), without the hash.
std::optional<std::pair<std::string, std::string>> urlFileName(std::string_view url) {
  std::size_t end = url.size();
  // Walks back from the end: for "x/pic_1.jpg" i stops after the dot, leaving "jpg", and start
  // then stops after the slash, leaving "pic_1". A URL ending in a digit, or in a query such as
  // "?a=b", has no dot right before its last letters and yields nothing.
  std::size_t i = end;
  while (i > 0 && std::isalpha(static_cast<unsigned char>(url[i - 1])) && static_cast<unsigned char>(url[i - 1]) < 128)
    --i;
  if (i == end || i == 0 || url[i - 1] != '.') return std::nullopt;
  std::size_t dot = i - 1;
  std::size_t start = dot;
  while (start > 0 && isNameChar(static_cast<unsigned char>(url[start - 1]))) --start;
  if (start == dot) return std::nullopt;
  return std::make_pair(std::string(url.substr(start, dot - start)), std::string(url.substr(i)));
}

std::string placeholderPath(bool small) {
  // A configured global wins over the built-in path. Callers compare URLs with this result, so
  // they must ask here and not repeat the literal.
  const std::string& global = small ? DEFAULT_PROFILE_PICTURE_SMALL_FILENAME : DEFAULT_PROFILE_PICTURE_FILENAME;
  if (!global.empty()) return global;
  return small ? "engine-images/engine/placeholder-friend-image-small.png"
               : "engine-images/engine/placeholder-friend-image.png";
}

display::Place placeOn(const platform::LayerRef& layer) {
  display::Place p;
  p.layer = layer;
  return p;
}

// The small placeholder resized by scale; it records the scale for the callbacks.
Picture smallPlaceholder(double scale, const platform::LayerRef& layer = nullptr) {
  Picture p = display::newImageRect(placeholderPath(true), kSmallSize * scale, kSmallSize * scale, placeOn(layer));
  // The handle does not own the image, so it is locked before use, and an image that could not be
  // made is passed over.
  if (auto img = p.lock()) img->fields()["scale"] = scale;
  return p;
}

Picture sizedPlaceholder(double width, double height) {
  Picture p = display::newImageRect(placeholderPath(true), width, height);
  if (auto img = p.lock()) {
    // Records the asked size in the same way that smallPlaceholder records its scale, for a
    // callback that has to fit the real picture into the same place.
    img->fields()["width"] = width;
    img->fields()["height"] = height;
  }
  return p;
}

// A cached picture resized by scale, or nothing when it is missing or no picture.
Picture cachedPicture(const std::string& name, double scale, const platform::LayerRef& layer = nullptr) {
  if (!platform::files::exists(PICTURE_FOLDER, name)) return {};
  Picture p = display::newImageFromFile(PICTURE_FOLDER, name, placeOn(layer));
  if (auto img = p.lock()) img->setScale(scale, scale);
  return p;
}

bool isMakersPictureServiceUrl(const std::string& url) {
  for (const char* root : {"SERVER_ROOT", "SERVER_ROOT_NON_SECURE"}) {
    std::string r = RequestManager::root(root);
    // An unset root is skipped, as it would leave "/api/picture" alone as the prefix. rfind with
    // position 0 matches only at the start of the URL.
    if (!r.empty() && url.rfind(r + "/api/picture", 0) == 0) return true;
  }
  return false;
}

std::string withoutPictureExtensions(std::string url) {
  // Both extensions are four characters long, hence the 4. Each search starts again from the
  // front, so every occurrence goes and not just the one at the end.
  for (const char* ext : {".png", ".jpg"})
    for (auto pos = url.find(ext); pos != std::string::npos; pos = url.find(ext)) url.erase(pos, 4);
  return url;
}

std::string idText(const platform::Value& id) { return platform::scalarText(id); }

void storeAndHandOver(PictureFetch& fetch, const http::Response& r) {
  log("picture download status", r.status);
  // On a failed reply nothing is written and the callback is not called: the placeholder stays on
  // screen, and a later request for the picture can try again.
  if (r.noReply || r.status != 200 || r.body.empty()) {
    log("nothing");
    return;
  }
  // A picture that cannot be kept is still shown this time.
  if (!platform::files::write(PICTURE_FOLDER, fetch.fileName, r.body))
    printError("error opening file for write", fetch.fileName);
  // The callback gets the undecoded bytes and the placeholder it may replace. It can be empty, as
  // in fetchRemoteImage, where the download only fills the cache.
  if (fetch.callback) fetch.callback(r.body, fetch.placeholder);
}

}  // namespace

std::optional<std::string> getFilenameFromFacebookURL(std::string_view url) {
  auto parts = urlFileName(url);
  if (!parts) return std::nullopt;
  // The hash covers the whole URL, so two addresses that both end in "pic.jpg" get separate cache
  // files, each named "pic-", eight hex digits and ".jpg".
  return parts->first + "-" + shortHash(url) + "." + parts->second;
}

std::string pictureRequestUrl(const std::string& url) {
  // Only the address asked for changes. Callers derive the cache name from the URL that still has
  // its extension, since without one there would be no name.
  return isMakersPictureServiceUrl(url) ? withoutPictureExtensions(url) : url;
}

bool isSocialDefaultPicture(std::string_view url) {
  // Compares the name without the hash, because the hash differs with each address that leads to
  // the same default picture.
  auto plain = urlFileName(url);
  for (const char* d : kSocialDefaults)
    if (plain && plain->first + "." + plain->second == d) return true;
  return false;
}

std::string pictureFileNameForId(std::string_view id) {
  std::string safe;
  // The id "12" becomes "12.png", while "a b" becomes "a_b-", its hash and ".png", which keeps it
  // apart from the id "a_b".
  for (unsigned char c : id) safe += isNameChar(c) ? static_cast<char>(c) : '_';
  // An id that had to be changed gets the hash, so that two ids never meet in one name.
  if (safe != id || safe.empty()) safe += "-" + shortHash(id);
  return safe + ".png";
}

std::string graphApiRoot() { return platform::settings::getString("FACEBOOK_GRAPH_API_ROOT"); }

void downloadPicture(PictureFetch fetch, void (*completion)(PictureFetch&, const http::Response&)) {
  // The target settles both the final address and the headers that may go with it, so the two are
  // taken from the same object.
  RequestManager::Target target = RequestManager::targetFor(fetch.url);
  http::Request req;
  req.method = http::Method::Get;
  req.url = target.url;
  req.headers = RequestManager::headersFor(target);
  // The fetch moves into the handler and lives there until the reply comes. The handler is mutable
  // because a completion may change the fetch or move it on, as facebookImageIdUrlReceived does.
  http::transport().send(std::move(req), [fetch = std::move(fetch), completion](const http::Response& r) mutable {
    completion(fetch, r);
  });
}

// ---------------------------------------------------------------- by URL

Picture getFacebookPicture(const std::string& urlIn, double scale, PictureCallback callback, platform::LayerRef layer) {
  std::string url = urlIn;
  std::string name;
  // A URL without a file name cannot be cached. It is turned into the standard placeholder path,
  // which the test below answers with the small placeholder and no download.
  if (auto n = getFilenameFromFacebookURL(url)) {
    name = *n;
  } else {
    printError("invalid facebook filename: nil");
    url = name = placeholderPath(false);
  }
  if (url == kOldPlaceholderPath) url = name = placeholderPath(false);
  std::string requestUrl = pictureRequestUrl(url);
  // These addresses stand for "no picture of one's own", so neither the cache nor the network is
  // asked. This must follow the two replacements of url above.
  if (isSocialDefaultPicture(url) || url == placeholderPath(false)) return smallPlaceholder(scale, layer);

  if (Picture cached = cachedPicture(name, scale, layer)) return cached;
  if (platform::files::exists(PICTURE_FOLDER, name)) return smallPlaceholder(scale, layer);  // not a picture

  Picture placeholder;
  // Both branches give the same size here, 50 * 2 = 100, but at scale 2 the standard picture is
  // used, so the small one is not enlarged.
  if (scale == 2) {
    placeholder = display::newImageRect(placeholderPath(false), kStandardSize, kStandardSize, placeOn(layer));
    if (auto img = placeholder.lock()) img->fields()["scale"] = scale;
  } else {
    placeholder = smallPlaceholder(scale, layer);
  }
  // Width and height stay 0, since the scale describes the size. The callback runs only after a
  // successful download; a cached picture is returned ready and never reaches it.
  downloadPicture({name, requestUrl, scale, 0, 0, std::move(callback), placeholder}, &facebookImageReceived);
  return placeholder;
}

Picture getKorvanelPicture(const std::string& url, double scale, PictureCallback callback, platform::LayerRef layer) {
  return getFacebookPicture(url, scale, std::move(callback), std::move(layer));
}

Picture getPublicPicture(const platform::Value& url, double scale, PictureCallback callback, platform::LayerRef layer) {
  // Anything but a string, such as null, ends here. That also makes get_ref below valid, which
  // throws for other types.
  if (!url.is_string() || url.get<std::string>().empty() || url.get<std::string>() == placeholderPath(false))
    return smallPlaceholder(scale, layer);
  const std::string& ref = url.get_ref<const std::string&>();
  // A local reference is only ever looked for inside the picture folder.
  if (ref.find("://") == std::string::npos) {
    // Local files are drawn at half the asked scale, so scale 2 shows them at factor 1. A name
    // that is refused or not found falls to the placeholder.
    if (platform::files::isSafeName(ref))
      if (Picture p = cachedPicture(ref, scale / 2, layer)) return p;
    return smallPlaceholder(scale, layer);
  }
  return getFacebookPicture(ref, scale, std::move(callback), std::move(layer));
}

Picture getProfilePicture(const platform::Value& url, double scale, PictureCallback callback, platform::LayerRef layer) {
  // A value that is no string compares unequal and goes on to getPublicPicture, which answers it
  // with the small placeholder.
  if (url == kOldPlaceholderPath) return getPublicPicture(placeholderPath(false), scale, std::move(callback), layer);
  return getPublicPicture(url, scale, std::move(callback), std::move(layer));
}

Picture getScaledPicture(const std::string&, double scale, PictureCallback) {
  // The cast drops the fraction to get whole pixels: scale 1.256 gives 125.
  double side = static_cast<double>(static_cast<long long>(kStandardSize * scale));
  return display::newImageRect(placeholderPath(false), side, side);
}

// ---------------------------------------------------------------- by id

Picture getPictureForId(const platform::Value& id, double scale, PictureCallback callback) {
  std::string name = pictureFileNameForId(idText(id));
  // A cached file that gives no picture falls through to a new download, which writes over it
  // under the same name.
  if (Picture cached = cachedPicture(name, scale)) return cached;
  Picture placeholder = smallPlaceholder(scale);
  std::string root = graphApiRoot();
  if (root.empty()) return placeholder;  // no social network configured: nothing to ask
  // The reply to this request is JSON and not a picture. Its completion reads the address in it
  // and starts the second download, still under the name made from the id.
  downloadPicture({name, root + RequestManager::pathSegment(idText(id)) + "?fields=name,picture", scale, 0, 0,
                   std::move(callback), placeholder},
                  &facebookImageIdUrlReceived);
  return placeholder;
}

Picture getPictureForIdWithWidthAndHeight(const platform::Value& id, double width, double height,
                                          PictureCallback callback) {
  std::string name = pictureFileNameForId(idText(id));
  if (platform::files::exists(PICTURE_FOLDER, name)) {
    // The picture is made at the exact size asked for, where getPictureForId multiplies its own
    // size by a scale.
    Picture p = display::newImageFromFile(PICTURE_FOLDER, name, {}, platform::TextSize{width, height});
    if (p) return p;
  }
  Picture placeholder = sizedPlaceholder(width, height);
  std::string root = graphApiRoot();
  if (root.empty()) return placeholder;
  // The scale is 1 because width and height carry the size to the callback.
  downloadPicture({name, root + RequestManager::pathSegment(idText(id)) + "?fields=name,picture", 1, width, height,
                   std::move(callback), placeholder},
                  &facebookImageIdUrlReceived);
  return placeholder;
}

Picture getKorvanelPictureForId(const platform::Value& id, double scale, PictureCallback callback,
                                platform::LayerRef layer) {
  std::string name = pictureFileNameForId(idText(id));
  if (Picture cached = cachedPicture(name, scale, layer)) return cached;
  Picture placeholder = smallPlaceholder(scale, layer);
  std::string url = RequestManager::root("SERVER_ROOT") + "/api/" + RequestManager::pathSegment(idText(id)) + "/picture";
  // This service answers with the picture itself, so one download is enough and the completion
  // stores the body directly.
  downloadPicture({name, url, scale, 0, 0, std::move(callback), placeholder}, &korvanelImageByIdReceived);
  return placeholder;
}

// ---------------------------------------------------------------- static content

Picture fetchRemoteImage(const std::string& imagePath, const std::string& defaultImage) {
  Picture asset = display::newImage(imagePath);
  if (auto img = asset.lock()) {
    if (!img->placeholder()) return asset;
    img->remove();
  }
  auto name = getFilenameFromFacebookURL(imagePath);
  if (name)
    if (Picture cached = cachedPicture(*name, 1)) return cached;
  Picture fallback = display::newImage(defaultImage);
  // Without a usable file name there is nowhere to keep a download, so the default stays. With
  // one, the callback is null: the caller keeps the default this time, and a later call finds the
  // cached file.
  if (name)
    downloadPicture({*name, RequestManager::root("STATIC_CONTENT_ROOT") + "/" + imagePath, 1, 0, 0, nullptr, fallback},
                    &remoteImageReceived);
  return fallback;
}

void checkRemoteImage(const std::string& imagePath, PictureCallback callback) {
  auto name = getFilenameFromFacebookURL(imagePath);
  // A cached picture ends the check without calling the callback, so a caller cannot wait for it
  // as a sign of completion.
  if (!name || platform::files::exists(PICTURE_FOLDER, *name)) return;
  // The image is made only to learn whether the path is bundled, and is removed in either case.
  Picture asset = display::newImage(imagePath);
  bool bundled = false;
  if (auto img = asset.lock()) {
    bundled = !img->placeholder();
    img->remove();
  }
  if (bundled) return;
  // The empty handle at the end tells the callback that there is no placeholder to replace.
  downloadPicture({*name, RequestManager::root("STATIC_CONTENT_ROOT") + "/" + imagePath, 1, 0, 0, std::move(callback), {}},
                  &remoteImageReceived);
}

Picture getAvatarPicture(double scale) {
  // Without a user the default path takes the avatar's place, so the steps below need no case of
  // their own.
  platform::Value avatar = globalAppUser ? globalAppUser->getAvatar() : platform::Value(placeholderPath(false));
  Picture p = fetchRemoteImage(platform::scalarText(avatar), placeholderPath(false));
  if (auto img = p.lock()) img->setScale(scale, scale);
  return p;
}

// ---------------------------------------------------------------- completions

void facebookImageReceived(PictureFetch& fetch, const http::Response& r) { storeAndHandOver(fetch, r); }
void facebookImageByIdReceived(PictureFetch& fetch, const http::Response& r) { storeAndHandOver(fetch, r); }
void remoteImageReceived(PictureFetch& fetch, const http::Response& r) { storeAndHandOver(fetch, r); }
void korvanelImageByIdReceived(PictureFetch& fetch, const http::Response& r) { storeAndHandOver(fetch, r); }

void remotePictureReceived(PictureFetch& fetch, const http::Response& r) {
  log("picture download status", r.status);
  // Stores without calling the callback: getRemotePictureSync waits for the reply and reads the
  // file itself.
  if (!r.noReply && r.status == 200 && !r.body.empty()) platform::files::write(PICTURE_FOLDER, fetch.fileName, r.body);
}

void facebookImageIdUrlReceived(PictureFetch& fetch, const http::Response& r) {
  log("picture address status", r.status);
  if (r.noReply || r.status != 200 || r.body.empty()) return;
  platform::Value reply = platform::parseJson(r.body);
  const platform::Value& picture = platform::member(reply, "picture");
  // Two reply shapes are accepted: {"picture": {"data": {"url": ...}}} and {"picture": "..."}.
  // Whatever yields no text is dropped below, and the placeholder stays.
  platform::Value url = picture.is_object() ? platform::member(platform::member(picture, "data"), "url") : picture;
  if (!url.is_string() || url.get<std::string>().empty()) return;
  fetch.url = url.get<std::string>();
  // File name, callback and placeholder go on unchanged with the new address. Moving the fetch out
  // is fine because this completion is the last to use it in the first request.
  downloadPicture(std::move(fetch), &facebookImageByIdReceived);
}

// ---------------------------------------------------------------- puzzle pictures

std::map<std::string, std::string> remotePhotoCache;
// The bytes of the latest finished puzzle download. Reading them does not use them up, so one
// download can be shown at several sizes.
std::optional<std::string> remotePictureDataBuffer;
// The two flags report the outcome of a request to code that polls, as getRemotePictureAsync takes
// no callback.
bool remotePictureReceivedFlag = false;
bool remotePictureReceivedErrorFlag = false;

namespace {

// This is the module's load step and so also its reset: it must bring each puzzle global back to
// the state of a fresh start.
void loadPuzzleState() {
  remotePhotoCache.clear();
  remotePictureDataBuffer.reset();
  remotePictureReceivedFlag = remotePictureReceivedErrorFlag = false;
}

// The picture of the bytes scaled by the factor (floored), nearest neighbour.
Picture scaledPicture(std::string_view bytes, double factor, const platform::display::Place& place) {
  auto decoded = platform::decodeImage(bytes);
  std::optional<std::string> png;
  if (decoded) {
    // The casts drop fractions, so a width of 25 at factor 1.5 becomes 37. The result is encoded
    // again because the display builds the picture from file bytes and not from a pixel buffer.
    platform::ImageBuffer big = platform::scaleImage(*decoded, static_cast<int>(decoded->width * factor),
                                                     static_cast<int>(decoded->height * factor),
                                                     platform::ScaleFilter::Nearest);
    png = platform::encodePng(big);
  }
  Picture p = png ? display::newImageFromBytes(*png, place) : Picture();
  // Bytes that cannot be decoded or shown give an empty handle, which callers have to test before
  // use.
  if (!p.lock()) log("removeImage is nil");
  return p;
}

// A GET to the maker's file server with the maker's headers where they may go.
http::Request fileServerRequest(const std::string& url) {
  RequestManager::Target target = RequestManager::targetFor(url);
  http::Request req;
  req.url = target.url;
  req.headers = RequestManager::headersFor(target);
  return req;
}

// With id 12 and call "get_file" the path after the root is "/api/12/get_file". The id passes
// through pathSegment so that it stays one part of the path.
std::string fileServerUrl(const platform::Value& id, const char* call) {
  return RequestManager::root("FILE_SERVER_ROOT_NON_SECURE") + "/api/" +
         RequestManager::pathSegment(platform::scalarText(id)) + "/" + call;
}

}  // namespace

Picture getRemotePictureSync(const std::string& url, const platform::display::Place& place) {
  // A failed download must not hand back an earlier puzzle's picture.
  platform::files::remove(PICTURE_FOLDER, PUZZLE_IMAGE_FILE);
  http::Request req = fileServerRequest(url);
  req.userAgent = PUZZLE_CLIENT_USER_AGENT;
  PictureFetch fetch;
  fetch.fileName = PUZZLE_IMAGE_FILE;
  // Copied here because the next step moves req away.
  fetch.url = req.url;
  // Blocks until the reply is there. The picture travels through the file: the completion writes
  // it, and the read below finds nothing if the download failed, as the old file was removed
  // first.
  remotePictureReceived(fetch, http::transport().sendBlocking(std::move(req)));
  auto bytes = platform::files::read(PICTURE_FOLDER, PUZZLE_IMAGE_FILE);
  if (!bytes) {
    log("removeImage is nil");
    return {};
  }
  return scaledPicture(*bytes, 2, place);
}

void PictureManager::getRemotePictureAsync(const platform::Value& gameId) {
  // The featured puzzle is served from remotePhotoCache without a request, so
  // getFeaturedPictureAsync must have finished for that puzzle before; otherwise the error flag is
  // set.
  if (gameId.is_number() && gameId == FEATURE_PUZZLE_GAME_ID) {
    auto it = remotePhotoCache.find(platform::scalarText(platform::member(currentFeaturedPuzzle, "id")));
    if (!currentFeaturedPuzzle.is_object() || it == remotePhotoCache.end()) {
      remotePictureReceivedErrorFlag = true;
      return;
    }
    remotePictureDataBuffer = it->second;
    remotePictureReceivedErrorFlag = false;
    remotePictureReceivedFlag = true;
    return;
  }
  // Clears the flags and not the buffer, which keeps the earlier bytes until a good reply. A
  // caller must therefore see remotePictureReceivedFlag before it takes the image.
  remotePictureReceivedFlag = remotePictureReceivedErrorFlag = false;
  http::Request req = fileServerRequest(fileServerUrl(gameId, "get_file_from_game_id"));
  req.userAgent = PUZZLE_CLIENT_USER_AGENT;
  req.timeoutSeconds = 30;
  // The handler captures nothing and writes only globals, so it does not depend on the manager
  // that sent the request.
  http::transport().send(std::move(req), [](const http::Response& r) {
    if (!r.noReply && r.status == 200) {
      remotePictureDataBuffer = r.body;
      remotePictureReceivedFlag = true;
    } else {
      remotePictureReceivedErrorFlag = true;
    }
  });
}

Picture PictureManager::getLastAsyncImage(const platform::display::Place& place) {
  if (!remotePictureDataBuffer) {
    log("removeImage is nil");
    return {};
  }
  // The factor applies to the stored bytes: a picture 200 wide is shown at 300 here and at 600 by
  // getLastAsyncImageScaled.
  return scaledPicture(*remotePictureDataBuffer, 1.5, place);
}

Picture PictureManager::getLastAsyncImageScaled(const platform::display::Place& place) {
  if (!remotePictureDataBuffer) {
    log("removeImage is nil");
    return {};
  }
  return scaledPicture(*remotePictureDataBuffer, 3, place);
}

void PictureManager::getFeaturedPictureAsync(const platform::Value& id, std::function<void(const Picture&)> callback) {
  std::string key = platform::scalarText(id);
  if (auto it = remotePhotoCache.find(key); it != remotePhotoCache.end()) {
    // On a hit the callback runs before this method returns, and the buffer and flags stay
    // untouched. On a miss it runs when the reply comes, so callers must cope with both.
    if (callback) callback(display::newImageFromBytes(it->second));
    return;
  }
  http::transport().send(fileServerRequest(fileServerUrl(id, "get_file")),
                         [key, callback = std::move(callback)](const http::Response& r) {
                           if (r.noReply || r.status != 200) {
                             // A failure shows only in the flag; the callback is not called.
                             remotePictureReceivedErrorFlag = true;
                             return;
                           }
                           remotePictureReceivedFlag = true;
                           remotePictureDataBuffer = r.body;
                           // Kept by id until the module's load step runs again; this entry is
                           // what getRemotePictureAsync looks up for the featured puzzle.
                           remotePhotoCache[key] = r.body;
                           if (callback) callback(display::newImageFromBytes(r.body));
                         });
}

void PictureManager::preloadImages(const std::vector<std::string>& paths,
                                   const platform::Handle<platform::Group>& group) {
  for (const auto& path : paths) {
    if (auto img = display::newImage(path, {group}).lock()) {
      // Moved above the visible area before it is removed, so that it does not show in its place.
      img->setPosition(img->x(), -viewHeight);
      img->remove();
    }
  }
}

void PictureManager::preloadFonts(const std::vector<FontEntry>& fonts, const platform::Handle<platform::Group>& group) {
  for (const auto& f : fonts) {
    display::TextOptions t;
    t.text = "f";
    t.font = f.name;
    t.size = f.size;
    t.width = t.height = 1000;
    t.align = platform::TextAlign::Left;
    t.group = group;
    // Alpha 0 makes the letter invisible. Unlike the images above, the texts are not removed here:
    // they stay in the group, and whoever owns the group disposes of them.
    t.color = platform::Color{0, 0, 0, 0};
    display::newText(t);
  }
}

// The request manager is requested first, so that its own load step has run before this one.
constinit const Module kPictureManagerModule{"game-engine/picture-manager", {&kRequestManagerModule},
                                             &loadPuzzleState};

}  // namespace engine
