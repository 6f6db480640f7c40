/*
 * Turns encoded pictures into tightly packed RGBA rows, rescales them and encodes them back to PNG
 * through SDL_image. Files and memory share one path: loadImageFile reads the whole file and hands
 * the bytes to decodeImage, and writePng encodes in memory before it touches the file. fromSurface
 * is where an SDL surface becomes an ImageBuffer. SDL objects live only within one call, and a
 * failure comes back as nullopt or false.
 */
#include "platform/system/image-buffer.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

#include "platform/core/log.h"
#include "platform/system/files.h"

namespace platform {

namespace {

// Guards against pictures whose header claims a size no phone screen would show.
constexpr long long kMaxPixels = 64LL * 1024 * 1024;

// The static's initializer runs on the first call only, so decoding and encoding can both call
// this each time.
void initCodecs() {
  static bool done = [] {
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
    return true;
  }();
  (void)done;
}

// Takes ownership of the surface and frees it on every path; null is accepted, so a loader's
// result can be passed straight in.
std::optional<ImageBuffer> fromSurface(SDL_Surface* loaded) {
  if (!loaded) return std::nullopt;
  std::optional<ImageBuffer> out;
  // Widened before multiplying so that the product cannot overflow int. 8192 x 8192 is exactly the
  // limit and passes; 8193 x 8192 does not.
  if (loaded->w > 0 && loaded->h > 0 && static_cast<long long>(loaded->w) * loaded->h <= kMaxPixels) {
    // RGBA32 names the byte order in memory (R, G, B, A) on either endianness, which is the layout
    // ImageBuffer keeps.
    if (SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0)) {
      ImageBuffer img(rgba->w, rgba->h);
      SDL_LockSurface(rgba);
      // Copied row by row because a surface's pitch may include padding after the w * 4 bytes of
      // pixels.
      for (int y = 0; y < rgba->h; ++y)
        std::memcpy(img.at(0, y), static_cast<const std::uint8_t*>(rgba->pixels) + y * rgba->pitch,
                    static_cast<std::size_t>(rgba->w) * 4);
      SDL_UnlockSurface(rgba);
      SDL_FreeSurface(rgba);
      out = std::move(img);
    }
  }
  SDL_FreeSurface(loaded);
  return out;
}

// A write-only RWops that appends to a string, so PNGs can be encoded in memory and
// written atomically.
Sint64 growSize(SDL_RWops*) { return -1; }
// Only answers "where am I": writes always append, so the current position and the end are both
// the string's length. A real move is refused, since growWrite could not honour it.
Sint64 growSeek(SDL_RWops* rw, Sint64 offset, int whence) {
  auto* s = static_cast<std::string*>(rw->hidden.unknown.data1);
  if (whence == RW_SEEK_CUR && offset == 0) return static_cast<Sint64>(s->size());
  if (whence == RW_SEEK_END && offset == 0) return static_cast<Sint64>(s->size());
  return -1;
}
size_t growRead(SDL_RWops*, void*, size_t, size_t) { return 0; }
// SDL expects the count of objects written, not bytes; num means all of them.
size_t growWrite(SDL_RWops* rw, const void* ptr, size_t size, size_t num) {
  auto* s = static_cast<std::string*>(rw->hidden.unknown.data1);
  s->append(static_cast<const char*>(ptr), size * num);
  return num;
}
// Frees the RWops alone; the string belongs to encodePng.
int growClose(SDL_RWops* rw) {
  SDL_FreeRW(rw);
  return 0;
}

}  // namespace

// The members are declared in the order width, height, pixels, so the buffer is sized from the
// clamped values: (-3, 5) gives 0 x 5 and no pixels.
ImageBuffer::ImageBuffer(int w, int h)
    : width(std::max(w, 0)), height(std::max(h, 0)), pixels(static_cast<std::size_t>(width) * height * 4, 0) {}

void ImageBuffer::fill(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
    pixels[i] = r;
    pixels[i + 1] = g;
    pixels[i + 2] = b;
    pixels[i + 3] = a;
  }
}

std::optional<ImageBuffer> decodeImage(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  initCodecs();
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (!rw) return std::nullopt;
  // The 1 makes SDL_image close rw, also when loading fails. rw reads the caller's bytes in place,
  // so they must stay alive until here.
  return fromSurface(IMG_Load_RW(rw, 1));
}

std::optional<ImageBuffer> loadImageFile(const std::string& path) {
  auto bytes = files::readPath(path);
  if (!bytes) return std::nullopt;
  return decodeImage(*bytes);
}

// Reads just 24 bytes: 16 that must match kHead, then the width at offset 16 and the height at 20.
// A shorter file fails the read.
std::optional<std::pair<int, int>> pngFileSize(const std::string& path) {
  // The signature, then the IHDR chunk: length, type, width and height (big-endian).
  static constexpr unsigned char kHead[16] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  std::ifstream in(path, std::ios::binary);
  unsigned char b[24];
  if (!in.read(reinterpret_cast<char*>(b), sizeof b) || std::memcmp(b, kHead, sizeof kHead) != 0) return std::nullopt;
  // Bytes 00 00 01 40 give 320. Each is widened to unsigned before shifting, so a high first byte
  // does not run into int's sign bit.
  auto be = [&](int at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
  };
  const std::uint32_t w = be(16), h = be(20);
  if (w == 0 || h == 0 || static_cast<long long>(w) * h > kMaxPixels) return std::nullopt;
  return std::pair<int, int>{static_cast<int>(w), static_cast<int>(h)};
}

// An empty source still gives a transparent picture of the requested size. Linear mixes at most
// four source pixels whatever the ratio, so shrinking to less than half passes over some of them.
ImageBuffer scaleImage(const ImageBuffer& src, int width, int height, ScaleFilter filter) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  ImageBuffer out(width, height);
  if (src.empty()) return out;
  const double sx = static_cast<double>(src.width) / width;
  const double sy = static_cast<double>(src.height) / height;
  if (filter == ScaleFilter::Nearest) {
    for (int y = 0; y < height; ++y) {
      // Samples at the centre of each output pixel: from 4 rows to 2, sy is 2 and rows 1 and 3 are
      // taken. The min keeps the index on the last row.
      int yy = std::min(static_cast<int>((y + 0.5) * sy), src.height - 1);
      for (int x = 0; x < width; ++x) {
        int xx = std::min(static_cast<int>((x + 0.5) * sx), src.width - 1);
        std::memcpy(out.at(x, y), src.at(xx, yy), 4);
      }
    }
    return out;
  }
  for (int y = 0; y < height; ++y) {
    // Maps centre to centre, then clamps at the borders: from 2 rows to 4, the positions -0.25,
    // 0.25, 0.75, 1.25 become 0, 0.25, 0.75, 1.
    double fy = std::clamp((y + 0.5) * sy - 0.5, 0.0, static_cast<double>(src.height - 1));
    int y0 = static_cast<int>(fy);
    int y1 = std::min(y0 + 1, src.height - 1);
    double ty = fy - y0;
    for (int x = 0; x < width; ++x) {
      double fx = std::clamp((x + 0.5) * sx - 0.5, 0.0, static_cast<double>(src.width - 1));
      int x0 = static_cast<int>(fx);
      int x1 = std::min(x0 + 1, src.width - 1);
      double tx = fx - x0;
      const std::uint8_t* p[4] = {src.at(x0, y0), src.at(x1, y0), src.at(x0, y1), src.at(x1, y1)};
      // Same order as p; the four weights add up to 1.
      const double w[4] = {(1 - tx) * (1 - ty), tx * (1 - ty), (1 - tx) * ty, tx * ty};
      double acc[4] = {0, 0, 0, 0};
      for (int k = 0; k < 4; ++k) {
        // Colour counts by its alpha. Opaque red mixed half and half with a transparent pixel sums
        // to red 127.5 and alpha 0.5; dividing below restores red 255, with alpha 128.
        double a = p[k][3] / 255.0;
        for (int c = 0; c < 3; ++c) acc[c] += w[k] * p[k][c] * a;
        acc[3] += w[k] * a;
      }
      std::uint8_t* d = out.at(x, y);
      // Nothing visible contributed, and the division below would be by zero.
      if (acc[3] <= 0) {
        d[0] = d[1] = d[2] = d[3] = 0;
        continue;
      }
      for (int c = 0; c < 3; ++c) d[c] = static_cast<std::uint8_t>(std::clamp(std::lround(acc[c] / acc[3]), 0L, 255L));
      d[3] = static_cast<std::uint8_t>(std::clamp(std::lround(acc[3] * 255.0), 0L, 255L));
    }
  }
  return out;
}

std::optional<std::string> encodePng(const ImageBuffer& image) {
  if (image.empty()) return std::nullopt;
  initCodecs();
  // The surface borrows the image's pixels without copying; the cast is there only because SDL
  // takes a non-const pointer. Freeing the surface leaves them alone.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<std::uint8_t*>(image.pixels.data()), image.width, image.height, 32, image.width * 4,
      SDL_PIXELFORMAT_RGBA32);
  if (!surface) return std::nullopt;
  std::string bytes;
  SDL_RWops* rw = SDL_AllocRW();
  if (!rw) {
    SDL_FreeSurface(surface);
    return std::nullopt;
  }
  rw->size = growSize;
  rw->seek = growSeek;
  rw->read = growRead;
  rw->write = growWrite;
  rw->close = growClose;
  rw->type = SDL_RWOPS_UNKNOWN;
  rw->hidden.unknown.data1 = &bytes;
  // The 1 closes rw through growClose, so it must not be freed again here.
  int rc = IMG_SavePNG_RW(surface, rw, 1);
  SDL_FreeSurface(surface);
  if (rc != 0 || bytes.empty()) return std::nullopt;
  return bytes;
}

bool writePng(const ImageBuffer& image, const std::string& path) {
  auto bytes = encodePng(image);
  if (!bytes) {
    log("writePng", "cannot encode", path);
    return false;
  }
  // Reached only with a complete PNG, so a failed encoding leaves an existing file as it was.
  return files::writeAtomic(path, *bytes);
}

}  // namespace platform
