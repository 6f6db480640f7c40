#pragma once
// Scenes: modules registered by path, shown one at a time. Showing a scene ends the
// current one (its end hook runs, everything its owner started is cancelled, its group is
// removed) and then creates the new one, whose create hook builds into a fresh group that
// fades in over the transition time. The change happens in the loop's Completions phase,
// never inside the call that asked for it; the last request of a frame wins.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/loop.h"
#include "platform/core/value.h"
#include "platform/display/object.h"

namespace platform {

class Scene {
 public:
  virtual ~Scene() = default;
  // Builds the scene into group(); args are what the show call passed.
  virtual void onCreate(const Value& args) { (void)args; }
  // Before the scene goes. Timers, listeners and tweens started with owner() stop on
  // their own, and the group is removed afterwards.
  virtual void onEnd() {}

  const std::string& path() const { return path_; }
  const Handle<Group>& group() const { return group_; }
  // Give this to the work the scene starts for itself, so that it ends with the scene.
  OwnerId owner() const { return owner_; }

 private:
  friend class SceneManager;
  std::string path_;
  Handle<Group> group_;
  OwnerId owner_ = kNoOwner;
};

using SceneFactory = std::function<std::unique_ptr<Scene>()>;

// Module path -> scene factory. A scene module registers its scene as it loads (a later
// registration of the same path replaces the earlier one); platform::resetAll() empties it.
class SceneRegistry {
 public:
  static void add(const std::string& path, SceneFactory factory);
  static bool has(const std::string& path);
  static std::unique_ptr<Scene> make(const std::string& path);
};

class SceneManager {
 public:
  explicit SceneManager(double transitionMs = 1000);
  ~SceneManager();
  SceneManager(const SceneManager&) = delete;
  SceneManager& operator=(const SceneManager&) = delete;

  // Asks for the scene at path; false (and logged) when no module has that path.
  bool show(const std::string& path, Value args = Value::object(), std::optional<double> transitionMs = std::nullopt);

  Scene* current() const { return current_.get(); }
  std::string currentPath() const { return current_ ? current_->path() : std::string(); }
  Handle<Group> currentGroup() const { return current_ ? current_->group() : Handle<Group>(); }
  bool pending() const { return pending_.has_value(); }
  // The new scene is still fading in.
  bool transitioning() const;
  double transitionMs() const { return transitionMs_; }

  // Ends the current scene without showing another (shutdown, tests).
  void endCurrent();

 private:
  struct Request {
    std::string path;
    Value args;
    double transitionMs;
  };
  void apply();

  double transitionMs_;
  std::unique_ptr<Scene> current_;
  std::optional<Request> pending_;
  ListenerId phaseHandler_ = 0;
  std::uint64_t fadeTween_ = 0;
};

}  // namespace platform
