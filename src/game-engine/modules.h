#pragma once
// Module loading. A module is a path ("game-engine/user-defaults") with the modules it
// asks for first and a load step that gives its globals their initial values. A module
// loads on its first request and only then; later requests return at once. The
// definitions are constant data (no code runs before main); tests forget what was loaded
// and request again, so every test starts from the state a fresh start has.
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct Module {
  std::string_view path;
  // Requested, in order, before this module's own load step runs.
  std::initializer_list<const Module*> requires_;
  void (*load)() = nullptr;  // none for a module that holds no state of its own
};

// Loads the module (and what it asks for) unless it was loaded already.
void requireModule(const Module& m);
bool isModuleLoaded(std::string_view path);
// The paths in the order their loads began.
const std::vector<std::string>& moduleLoadOrder();
// Paths met under two different definitions (one of them never loads): a build fault.
const std::vector<std::string>& duplicateModuleDefinitions();
// Forgets every load, so the next requests run the load steps again. Nothing runs.
void resetModules();

// Process state of the engine, in the engine's layer of platform::resetAll(). A module's
// load step gives its globals their initial values, so it is the module's reset too:
// each module registers it as it loads. What must end before the globals are dropped (a
// scene, an object that saves as it goes) a load step registers with addReset. Both run
// once, at the next reset of the engine, the latest registered first; then every load is
// forgotten, so the next requests load afresh.
void addReset(std::function<void()> fn);
// The engine's layer alone (the services and the platform reset after it).
void resetAll();

// A fresh start of some modules while the rest of the engine runs on (the debug reset
// of the player uses it for the player's own state). Each one that is loaded has its
// load step run as its reset, the latest loaded first, and its load forgotten, so that
// its next request loads it afresh. Only these: what they ask for and what asks for
// them stay loaded, and the resets added with addReset wait for resetAll(). A module
// that is not requested again is not in the next resetAll(): a caller that goes on
// using it requests it again.
void resetModules(std::span<const Module* const> modules);
void resetModule(const Module& m);

}  // namespace engine
