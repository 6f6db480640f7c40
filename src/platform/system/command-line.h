#pragma once
// The program's command line and its touch scripts:
//   tinselpark [--settings FILE] [--documents DIR] [--headless] [--run-for SECONDS]
//              [--screenshot FILE] [--touch-script FILE] [--exit-after-first-frame]
//              [--exit-at-scene PATH [--exit-when-shown]]
// The two exits are for measuring a start: the run ends once its first frame is shown,
// or once a frame shows the scene at PATH (it takes touches from then on, as it fades in).
// With --exit-when-shown the run goes on until the scene has faded in and one more frame
// shows it whole (everything on it drawn, for its memory).
// Flags take their value as the next argument or after "=".
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct ProgramOptions {
  std::optional<std::string> settingsFile;
  std::optional<std::string> documentsDir;
  bool headless = false;
  std::optional<double> runForSeconds;
  std::optional<std::string> screenshotFile;
  std::optional<std::string> touchScriptFile;
  bool exitAfterFirstFrame = false;
  std::optional<std::string> exitAtScene;
  bool exitWhenShown = false;
  bool help = false;
};

struct CommandLine {
  ProgramOptions options;
  std::string error;  // empty when the line was understood
  bool ok() const { return error.empty(); }
};

CommandLine parseCommandLine(const std::vector<std::string>& args);  // without the program name
CommandLine parseCommandLine(int argc, char** argv);
std::string usageText();

// One line of a touch script: a touch ({"t": s, "phase": "began|moved|ended", "x": .., "y": ..})
// or a dialog answer ({"t": s, "dialog": button index}). t is game time in seconds.
struct ScriptEvent {
  enum class Kind { Touch, Dialog };
  enum class Phase { Began, Moved, Ended };
  double t = 0;
  Kind kind = Kind::Touch;
  Phase phase = Phase::Began;
  double x = 0;
  double y = 0;
  int dialogIndex = 0;
};

struct TouchScript {
  std::vector<ScriptEvent> events;  // in time order (equal times keep the file's order)
  std::string error;                // the first bad line, with its number
  bool ok() const { return error.empty(); }
};

// Blank lines are skipped; any other line that is not one of the two forms is an error.
TouchScript parseTouchScript(std::string_view text);

// Replays a script on the loop: each event goes out in the Input phase of the frame
// whose time span reaches its time, in order.
class TouchScriptPlayer {
 public:
  TouchScriptPlayer(std::vector<ScriptEvent> events, std::function<void(const ScriptEvent&)> deliver);
  ~TouchScriptPlayer();
  TouchScriptPlayer(const TouchScriptPlayer&) = delete;
  TouchScriptPlayer& operator=(const TouchScriptPlayer&) = delete;
  bool done() const { return next_ >= events_.size(); }

 private:
  std::vector<ScriptEvent> events_;
  std::function<void(const ScriptEvent&)> deliver_;
  std::size_t next_ = 0;
  std::uint64_t handler_ = 0;
};

}  // namespace platform
