#pragma once
// The program's run: command line, settings, backend, the loop, touch scripts and the
// last frame's screenshot. main() calls runProgram with the game's start function. A
// window run draws and presents a frame only when the loop says so (Loop::drawThisFrame:
// something that shows changed, or the window was exposed or resized; a change wholly
// under an opaque picture does not show, see sdl::FrameJudge), and always the last frame
// of a run that saves a screenshot.
//   --headless         the null backend; the virtual clock runs as fast as it can
//   --run-for SECONDS  stop after that much game time
//   --screenshot FILE  the last frame as PNG: as the window showed it, or drawn off
//                      screen in a headless run or one that drew no frame
//   --touch-script F   timed touches and dialog answers (JSON lines)
//   --documents DIR, --settings FILE (also $TINSELPARK_DOCUMENTS, $TINSELPARK_SETTINGS)
// Settings read here: "viewWidth", "viewHeight" (view units, default 960 x 640), the
// device's "screen_width" / "screen_height" (window pixels), "pictures" (the photo
// picker's folder), "assets" (the bundled assets' folder; the generated placeholder art
// is looked in after it).
#include <functional>
#include <string>

#include "platform/system/command-line.h"

namespace platform {

using StartFunction = std::function<void(const ProgramOptions&)>;
// The end of a run, before every layer's state is reset (platform::resetAll()).
using EndFunction = std::function<void()>;

// Returns the process's exit code: 0 after a normal end, 1 when the run could not start
// (no display, a screenshot that could not be written), 2 for a bad command line,
// settings file or touch script. After a run every process state is reset (end, then
// platform::resetAll(): the engine, the services, the platform), so a second run in the
// same process starts as fresh as the first.
int runProgram(int argc, char** argv, const StartFunction& start, const EndFunction& end = {});
int runProgram(const std::vector<std::string>& args, const StartFunction& start, const EndFunction& end = {});

// Ends the run after the current frame (the window's close button does the same).
void requestQuit();

// Draws the display (and any open dialog or picker) off screen at the screen's pixel
// size and writes it as PNG. Needs no window. The shots of one run share one canvas and
// its textures.
bool writeScreenshot(const std::string& path);

}  // namespace platform
