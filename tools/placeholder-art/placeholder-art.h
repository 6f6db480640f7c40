#pragma once
// Placeholder art: which asset paths to draw (from the asset list and the remote
// configuration) and how each kind looks.
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/value.h"
#include "platform/system/image-buffer.h"

namespace placeholder {

struct Asset {
  std::string path;  // relative to the asset folder; for an effect, its folder
  int width = 0;
  int height = 0;
  std::string kind;
  bool operator==(const Asset&) const = default;
};

// Lines of "path width height kind"; '#' starts a comment. Bad lines are reported in
// errors (with their number) and skipped.
std::vector<Asset> parseAssetList(std::string_view text, std::vector<std::string>& errors);
// Every relative picture or effect path among the configuration's strings (also inside
// strings that hold JSON), with a kind and size guessed from its key and name.
std::vector<Asset> assetsInConfig(const platform::Value& config);
Asset guessAsset(const std::string& path, const std::string& key = "");
// A path that stays inside the asset folder: relative, no "..", no scheme.
bool isSafeAssetPath(std::string_view path);

// The picture of an asset; label drawn when a font is available.
platform::ImageBuffer draw(const Asset& asset);
// The Particle Designer file of an effect's placeholder.
std::string effectFile(const Asset& asset);

}  // namespace placeholder
