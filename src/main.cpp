// The program: the platform's run (command line, settings, backend, loop) around the
// game's entry.
#include <memory>

#include "entry.h"
#include "game-engine/application.h"
#include "platform/backend/shared/program.h"
#include "platform/core/loop.h"
#include "platform/scene/scene-manager.h"

int main(int argc, char** argv) {
  return platform::runProgram(
      argc, argv,
      [](const platform::ProgramOptions& o) {
        tinselpark::loadEntryModule();
        tinselpark::entryMain();
        if (o.exitAtScene) {
          // Checked as the frame is drawn, so the frame that shows the scene is the last. A
          // scene takes touches from its first frame on, while it still fades in; shown
          // whole, the second frame after its fade is the last.
          platform::loop().addPhaseHandler(
              platform::Phase::Render,
              [path = *o.exitAtScene, whole = o.exitWhenShown, framesShown = std::make_shared<int>(0)](double) {
                const auto& scenes = engine::sceneManager;
                if (!scenes || scenes->currentPath() != path || scenes->pending()) return;
                if (whole && (scenes->transitioning() || ++*framesShown < 2)) return;
                platform::requestQuit();
              });
        }
      },
      &tinselpark::entryEnd);
}
