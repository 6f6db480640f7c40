/*
 * Reads the program's arguments into options, reads touch scripts into timed events, and replays
 * such events on the loop. Both parsers stop at the first problem and report it as text in the
 * result's error, which is what ok() tests. The player expects its events in time order, as the
 * script parser leaves them, because it walks them with a single index.
 */
#include "platform/system/command-line.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/core/loop.h"
#include "platform/core/value.h"

namespace platform {

namespace {

// The whole text must be one finite number, 0 or more: "1.5" passes, while "1.5s", "inf" and "-1"
// give nullopt.
std::optional<double> parseSeconds(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(v) || v < 0) return std::nullopt;
  return v;
}

bool isNumber(const Value& obj, const char* key) { return obj.contains(key) && obj[key].is_number(); }

}  // namespace

std::string usageText() {
  return "usage: tinselpark [--settings FILE] [--documents DIR] [--headless] [--run-for SECONDS]\n"
         "                  [--screenshot FILE] [--touch-script FILE] [--exit-after-first-frame]\n"
         "                  [--exit-at-scene PATH [--exit-when-shown]]\n";
}

CommandLine parseCommandLine(const std::vector<std::string>& args) {
  CommandLine out;
  ProgramOptions& o = out.options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string flag = args[i];
    std::optional<std::string> inlineValue;
    // Splits at the first "=" only, so "--settings=a=b" has the value "a=b". Arguments without
    // leading dashes are left whole.
    if (auto eq = flag.find('='); flag.rfind("--", 0) == 0 && eq != std::string::npos) {
      inlineValue = flag.substr(eq + 1);
      flag = flag.substr(0, eq);
    }
    // Taking the next argument advances i, so the loop doesn't read it again as a flag. It is
    // taken even when it starts with "--".
    auto value = [&]() -> std::optional<std::string> {
      if (inlineValue) return inlineValue;
      if (i + 1 < args.size()) return args[++i];
      return std::nullopt;
    };
    // An empty value counts as missing, so "--settings=" is an error.
    auto need = [&](std::optional<std::string>& slot) {
      slot = value();
      if (!slot || slot->empty()) out.error = flag + " needs a value";
    };
    // Switches take no value: "--headless=1" falls through to the unknown-argument error.
    if (flag == "--headless" && !inlineValue) {
      o.headless = true;
    } else if ((flag == "--help" || flag == "-h") && !inlineValue) {
      o.help = true;
    } else if (flag == "--settings") {
      need(o.settingsFile);
    } else if (flag == "--documents") {
      need(o.documentsDir);
    } else if (flag == "--screenshot") {
      need(o.screenshotFile);
    } else if (flag == "--touch-script") {
      need(o.touchScriptFile);
    } else if (flag == "--exit-after-first-frame" && !inlineValue) {
      o.exitAfterFirstFrame = true;
    } else if (flag == "--exit-at-scene") {
      need(o.exitAtScene);
    } else if (flag == "--exit-when-shown" && !inlineValue) {
      o.exitWhenShown = true;
    } else if (flag == "--run-for") {
      auto v = value();
      o.runForSeconds = v ? parseSeconds(*v) : std::nullopt;
      if (!o.runForSeconds) out.error = "--run-for needs a number of seconds (0 or more)";
    } else {
      out.error = "unknown argument: " + args[i];
    }
    if (!out.error.empty()) break;
  }
  // Checked after the loop so that the two flags may come in either order.
  if (out.ok() && o.exitWhenShown && !o.exitAtScene) out.error = "--exit-when-shown needs --exit-at-scene";
  return out;
}

CommandLine parseCommandLine(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return parseCommandLine(args);
}

TouchScript parseTouchScript(std::string_view text) {
  TouchScript out;
  int lineNo = 0;
  std::size_t pos = 0;
  // The last line sets pos to size() + 1, which ends the loop. Text that ends in a newline gives
  // one more empty line, skipped as blank.
  while (pos <= text.size() && out.ok()) {
    std::size_t nl = text.find('\n', pos);
    std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
    ++lineNo;
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
    auto bad = [&](const std::string& why) { out.error = "touch script line " + std::to_string(lineNo) + ": " + why; };
    Value v = parseJson(line);
    if (isDiscarded(v) || !v.is_object()) {
      bad("not a JSON object");
      break;
    }
    // Written as !(t >= 0) so that NaN is refused too.
    if (!isNumber(v, "t") || !(v["t"].get<double>() >= 0) || !std::isfinite(v["t"].get<double>())) {
      bad("\"t\" must be a number of seconds (0 or more)");
      break;
    }
    ScriptEvent e;
    e.t = v["t"].get<double>();
    // A line with "dialog" is a dialog answer; phase, x and y on it are not looked at.
    if (v.contains("dialog")) {
      if (!v["dialog"].is_number_integer()) {
        bad("\"dialog\" must be a button index");
        break;
      }
      e.kind = ScriptEvent::Kind::Dialog;
      e.dialogIndex = v["dialog"].get<int>();
    } else {
      std::string phase = getString(v, "phase");
      if (phase == "began") e.phase = ScriptEvent::Phase::Began;
      else if (phase == "moved") e.phase = ScriptEvent::Phase::Moved;
      else if (phase == "ended") e.phase = ScriptEvent::Phase::Ended;
      else {
        bad("\"phase\" must be began, moved or ended");
        break;
      }
      if (!isNumber(v, "x") || !isNumber(v, "y")) {
        bad("a touch needs numbers \"x\" and \"y\"");
        break;
      }
      e.x = v["x"].get<double>();
      e.y = v["y"].get<double>();
      if (!std::isfinite(e.x) || !std::isfinite(e.y)) {
        bad("\"x\" and \"y\" must be finite");
        break;
      }
    }
    out.events.push_back(e);
  }
  // All or nothing: events read before the bad line are dropped too.
  if (!out.ok()) out.events.clear();
  std::stable_sort(out.events.begin(), out.events.end(),
                   [](const ScriptEvent& a, const ScriptEvent& b) { return a.t < b.t; });
  return out;
}

TouchScriptPlayer::TouchScriptPlayer(std::vector<ScriptEvent> events, std::function<void(const ScriptEvent&)> deliver)
    : events_(std::move(events)), deliver_(std::move(deliver)) {
  // An event at 0.5 s goes out in a frame with nowMs() 490 and dtMs 16, since 500 <= 506. The tiny
  // margin absorbs rounding in the seconds-to-milliseconds product. One long frame may deliver
  // several events, and next_ moves on before each delivery, so a nested look at done() already
  // counts that event.
  handler_ = loop().addPhaseHandler(Phase::Input, [this](double dtMs) {
    const double frameEnd = loop().nowMs() + dtMs;
    while (next_ < events_.size() && events_[next_].t * 1000.0 <= frameEnd + 1e-6) deliver_(events_[next_++]);
  });
}

// The handler captures this and must not outlive the player.
TouchScriptPlayer::~TouchScriptPlayer() { loop().removePhaseHandler(handler_); }

}  // namespace platform
