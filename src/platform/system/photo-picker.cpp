/*
 * Runs a single modal picture picker whose whole life sits in one shared State. show() takes the
 * callbacks and lists the folder; choose() decodes a file into picked and closes; resize() later
 * scales picked, writes it out and posts the path. The owner and imageReady outlive the closing
 * because resize() still needs them. Callbacks to the caller go through the loop, while the
 * presenter is called directly, after open has changed.
 */
#include "platform/system/photo-picker.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "platform/core/log.h"
#include "platform/core/reset.h"
#include "platform/system/files.h"

namespace platform::photos {

namespace {

struct State {
  std::string folder;
  bool open = false;
  OwnerId owner = kNoOwner;
  ImageReady imageReady;
  Dismissed dismissed;
  std::vector<std::string> choices;
  std::optional<ImageBuffer> picked;
  bool delivered = false;  // imageReady already answered for this pick
  std::function<void()> presenter;
  bool hooked = false;
};

// hooked is set before the registrations, so a call to state() made while they run doesn't
// register again. reset() leaves it true for the same reason.
State& state() {
  static State s;
  if (!s.hooked) {
    s.hooked = true;
    addReset("photos", [] { reset(); });
    // A picker its owner no longer wants closes without an answer.
    loop().addCancelHook([](OwnerId owner) {
      State& st = state();
      // A picker opened without an owner can't be matched by a cancelled owner, so kNoOwner is
      // ruled out before the comparison.
      if (st.open && owner != kNoOwner && st.owner == owner) {
        st.open = false;
        st.imageReady = nullptr;
        st.dismissed = nullptr;
        if (st.presenter) st.presenter();
      }
    });
  }
  return s;
}

// The name must be longer than the extension, so a bare ".png" fails. "A.JPG" becomes "a.jpg": 5
// characters against 4, and the tail from position 1 matches. The unsigned char matters because
// tolower is undefined for negative values.
bool isPictureName(const std::string& name) {
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const char* ext : {".png", ".jpg", ".jpeg"}) {
    std::string e = ext;
    if (lower.size() > e.size() && lower.compare(lower.size() - e.size(), e.size(), e) == 0) return true;
  }
  return false;
}

// The error_code overloads turn a missing or unreadable folder into an empty list instead of an
// exception. Directory order is unspecified, so sorting gives the indexes a fixed meaning; it goes
// by bytes, which puts "B.png" before "a.png".
std::vector<std::string> listPictures(const std::string& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (!name.empty() && name[0] != '.' && isPictureName(name) && it->is_regular_file(ec)) out.push_back(name);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Takes dismissed out before calling the presenter, so the state already reads as closed if the
// presenter looks at it or opens a new picker.
void close(bool withImage) {
  State& s = state();
  s.open = false;
  Dismissed done = std::move(s.dismissed);
  // A moved-from std::function has an unspecified value; the assignment makes it surely empty.
  s.dismissed = nullptr;
  loop().markChanged();  // the overlay shows the picker
  if (s.presenter) s.presenter();
  if (done) loop().post([done, withImage] { done(withImage); }, s.owner);
}

}  // namespace

void setPicturesFolder(const std::string& path) { state().folder = path; }

std::string picturesFolder() {
  const State& s = state();
  if (!s.folder.empty()) return s.folder;
  // An empty HOME counts as unset, which gives "./Pictures".
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/Pictures";
}

bool show(Source, ImageReady imageReady, Dismissed dismissed, OwnerId owner) {
  State& s = state();
  if (s.open) return false;
  s.open = true;
  s.owner = owner;
  s.imageReady = std::move(imageReady);
  s.dismissed = std::move(dismissed);
  s.choices = listPictures(picturesFolder());
  loop().markChanged();
  if (s.presenter) s.presenter();
  return true;
}

bool isOpen() { return state().open; }
const std::vector<std::string>& choices() { return state().choices; }

// Joins the listed name to the folder as it is set now, so the folder must stay the same between
// show() and choose().
std::string choicePath(std::size_t index) {
  const State& s = state();
  if (index >= s.choices.size()) return "";
  return (std::filesystem::path(picturesFolder()) / s.choices[index]).string();
}

bool choose(std::size_t index) {
  State& s = state();
  if (!s.open || index >= s.choices.size()) return false;
  // Decoding comes before any change of state, so a bad file leaves the picker open and the former
  // picture in place.
  auto image = loadImageFile(choicePath(index));
  if (!image) {
    log("photo picker", "not a picture", s.choices[index]);
    return false;
  }
  s.picked = std::move(image);
  s.delivered = false;
  close(true);
  return true;
}

void cancel() {
  if (state().open) close(false);
}

// May be called repeatedly for one pick: each call scales from the unscaled original and
// overwrites the same file, but delivered lets the first success alone post an answer. A failed
// write leaves delivered false, so a later call can still answer.
bool resize(int width, int height) {
  State& s = state();
  if (!s.picked) return false;
  ImageBuffer scaled = scaleImage(*s.picked, width, height, ScaleFilter::Linear);
  auto path = files::pathOf(kPickedFolder, kPickedName);
  if (!path) return false;
  std::error_code ec;
  // An error here is not checked separately; it shows up as a failed writePng.
  std::filesystem::create_directories(std::filesystem::path(*path).parent_path(), ec);
  if (!writePng(scaled, *path)) {
    log("photo picker", "cannot write the picture");
    return false;
  }
  if (!s.delivered && s.imageReady) {
    s.delivered = true;
    ImageReady ready = s.imageReady;
    std::string p = *path;
    loop().post([ready, p] { ready(p); }, s.owner);
  }
  return true;
}

const std::optional<ImageBuffer>& picked() { return state().picked; }

void setPresenter(std::function<void()> presenter) { state().presenter = std::move(presenter); }

// Drops both callbacks uncalled. The presenter stays installed, and it isn't told of the closing.
void reset() {
  State& s = state();
  // Callbacks go after the state is consistent again.
  auto imageReady = std::move(s.imageReady);
  auto dismissed = std::move(s.dismissed);
  s.folder.clear();
  s.open = false;
  s.owner = kNoOwner;
  s.imageReady = nullptr;
  s.dismissed = nullptr;
  s.choices.clear();
  s.picked.reset();
  s.delivered = false;
}

}  // namespace platform::photos
