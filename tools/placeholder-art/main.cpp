// tp-placeholder-art --list FILE [--sounds FILE] [--config FILE] [--effects DIR] --out DIR
// Draws a PNG for every asset of the list and of the configuration (a missing
// configuration is fine), and synthesises every sound of the sound list and the
// configuration. An effect whose Particle Designer file is committed under the
// effects folder (DIR/effects/NAME/effect.pex) takes that file in place of the generic
// one. Keeps a manifest so that an unchanged asset is not redrawn.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

#include "placeholder-art.h"
#include "sounds.h"
#include "platform/backend/sdl/fonts.h"
#include "platform/system/files.h"

namespace fs = std::filesystem;

namespace {

// Raised whenever the drawings change, so that every picture is drawn again.
constexpr int kDrawingVersion = 12;
// The same for the sounds.
constexpr int kSoundVersion = 1;

std::string manifestLine(const placeholder::Asset& a) {
  return a.path + " " + std::to_string(a.width) + " " + std::to_string(a.height) + " " + a.kind + " v" +
         std::to_string(kDrawingVersion);
}

// The committed Particle Designer file of an effect, when there is one.
std::optional<std::string> committedEffect(const placeholder::Asset& a, const std::string& effects) {
  if (a.kind != "effect" || effects.empty()) return std::nullopt;
  return platform::files::readPath((fs::path(effects) / a.path / "effect.pex").string());
}

bool writeAsset(const placeholder::Asset& a, const fs::path& out, const std::optional<std::string>& pex) {
  fs::path target = out / a.path;
  std::error_code ec;
  if (a.kind == "effect") {
    fs::create_directories(target, ec);
    return platform::files::writeAtomic((target / "effect.pex").string(), pex ? *pex : placeholder::effectFile(a), 0644) &&
           platform::writePng(placeholder::draw(a), (target / "particleTexture.png").string());
  }
  fs::create_directories(target.parent_path(), ec);
  return platform::writePng(placeholder::draw(a), target.string());
}

bool present(const placeholder::Asset& a, const fs::path& out) {
  fs::path target = out / a.path;
  return a.kind == "effect" ? fs::exists(target / "effect.pex") && fs::exists(target / "particleTexture.png")
                            : fs::exists(target);
}

}  // namespace

int main(int argc, char** argv) {
  std::string list, config, out, effects, soundList;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string flag = argv[i];
    if (flag == "--list") list = argv[i + 1];
    else if (flag == "--config") config = argv[i + 1];
    else if (flag == "--out") out = argv[i + 1];
    else if (flag == "--effects") effects = argv[i + 1];
    else if (flag == "--sounds") soundList = argv[i + 1];
  }
  if (list.empty() || out.empty()) {
    std::cerr << "usage: tp-placeholder-art --list FILE [--sounds FILE] [--config FILE] [--effects DIR] --out DIR\n";
    return 2;
  }
  std::vector<std::string> errors;
  auto listText = platform::files::readPath(list);
  if (!listText) {
    std::cerr << "placeholder-art: cannot read " << list << "\n";
    return 1;
  }
  std::map<std::string, placeholder::Asset> assets;  // by path; the list's size wins
  std::map<std::string, placeholder::SoundAsset> sounds;
  if (!config.empty()) {
    if (auto text = platform::files::readPath(config)) {
      platform::Value cfg = platform::parseJson(*text);
      if (platform::isDiscarded(cfg)) std::cerr << "placeholder-art: " << config << " is not JSON; skipped\n";
      for (const auto& a : placeholder::assetsInConfig(cfg)) assets[a.path] = a;
      for (const auto& s : placeholder::soundsInConfig(cfg)) sounds[s.path] = s;
    }
  }
  for (const auto& a : placeholder::parseAssetList(*listText, errors)) assets[a.path] = a;
  if (!soundList.empty()) {
    auto text = platform::files::readPath(soundList);
    if (!text) std::cerr << "placeholder-art: cannot read " << soundList << "\n";
    for (const auto& s : placeholder::parseSoundList(text.value_or(""), errors)) sounds[s.path] = s;
  }
  for (const auto& e : errors) std::cerr << "placeholder-art: " << e << "\n";

  fs::path outDir(out);
  fs::path manifestPath = outDir / ".manifest";
  std::map<std::string, std::string> before;
  if (auto text = platform::files::readPath(manifestPath.string())) {
    std::istringstream in(*text);
    for (std::string line; std::getline(in, line);) before[line.substr(0, line.find(' '))] = line;
  }
  std::string manifest;
  int drawn = 0, failed = 0;
  for (const auto& [path, a] : assets) {
    auto pex = committedEffect(a, effects);
    std::string line = manifestLine(a);
    if (pex) line += " " + std::to_string(std::hash<std::string>{}(*pex));
    auto it = before.find(path);
    if (it == before.end() || it->second != line || !present(a, outDir)) {
      if (!writeAsset(a, outDir, pex)) {
        std::cerr << "placeholder-art: cannot write " << path << "\n";
        ++failed;
        continue;
      }
      ++drawn;
    }
    manifest += line + "\n";
  }
  for (const auto& [path, s] : sounds) {
    std::string line = path + " " + s.kind + " sound v" + std::to_string(kSoundVersion);
    auto it = before.find(path);
    if (it == before.end() || it->second != line || !fs::exists(outDir / path)) {
      std::error_code ec;
      fs::create_directories((outDir / path).parent_path(), ec);
      if (!platform::files::writeAtomic((outDir / path).string(), placeholder::soundFile(s), 0644)) {
        std::cerr << "placeholder-art: cannot write " << path << "\n";
        ++failed;
        continue;
      }
      ++drawn;
    }
    manifest += line + "\n";
  }
  std::error_code ec;
  fs::create_directories(outDir, ec);
  platform::files::writeAtomic(manifestPath.string(), manifest, 0644);
  platform::sdl::fonts::closeAll();
  if (drawn) std::cout << "placeholder-art: drew " << drawn << " of " << assets.size() + sounds.size() << " assets\n";
  return failed ? 1 : 0;
}
