/*
 * Scene factories sit in one process-wide map, and a manager turns a show request into a running
 * scene. show() only stores the request; apply(), run by the loop, takes it, makes the scene, ends
 * the old one and calls the new one's create hook. The fade is a tween on the scene's group,
 * remembered by id so that the next change can cancel it.
 */
#include "platform/scene/scene-manager.h"

#include "platform/core/log.h"
#include "platform/core/reset.h"
#include "platform/display/display-api.h"

namespace platform {

namespace {
std::map<std::string, SceneFactory>& registry() {
  static auto* r = [] {
    // The scene modules add their scenes again as they load.
    addReset("scenes", [] { renew(registry()); });
    return new std::map<std::string, SceneFactory>();
  }();
  return *r;
}
}  // namespace

void SceneRegistry::add(const std::string& path, SceneFactory factory) {
  std::swap(registry()[path], factory);  // the old factory goes after the map holds the new
}

bool SceneRegistry::has(const std::string& path) { return registry().count(path) != 0; }

std::unique_ptr<Scene> SceneRegistry::make(const std::string& path) {
  auto it = registry().find(path);
  return it == registry().end() ? nullptr : it->second();
}

SceneManager::SceneManager(double transitionMs) : transitionMs_(transitionMs > 0 ? transitionMs : 0) {
  phaseHandler_ = Loop::instance().addPhaseHandler(Phase::Completions, [this](double) { apply(); });
}

SceneManager::~SceneManager() {
  // The handler captures this, so it goes before the rest is torn down.
  Loop::instance().removePhaseHandler(phaseHandler_);
  endCurrent();
}

bool SceneManager::show(const std::string& path, Value args, std::optional<double> transitionMs) {
  if (!SceneRegistry::has(path)) {
    log("SceneManager:show", "no scene module", path);
    return false;
  }
  // Overwrites a request still waiting. A negative time becomes 0, which shows the scene without a
  // fade.
  pending_ = Request{path, std::move(args), transitionMs ? std::max(0.0, *transitionMs) : transitionMs_};
  return true;
}

bool SceneManager::transitioning() const { return fadeTween_ != 0 && Tweens::instance().active(fadeTween_); }

void SceneManager::endCurrent() {
  if (!current_) return;
  // current_ is already empty while onEnd() runs, so a nested endCurrent() returns at once.
  std::unique_ptr<Scene> old = std::move(current_);
  old->onEnd();
  Loop::instance().cancelOwner(old->owner_);
  if (auto g = old->group_.lock()) g->remove();
}

void SceneManager::apply() {
  if (!pending_) return;
  // Taken out before the hooks run, so a show() from inside them is kept as a new request.
  Request req = std::move(*pending_);
  pending_.reset();
  auto scene = SceneRegistry::make(req.path);
  if (!scene) return;
  endCurrent();
  scene->path_ = req.path;
  scene->owner_ = newOwner();
  scene->group_ = display::newGroup();
  current_ = std::move(scene);
  Scene* s = current_.get();
  s->onCreate(req.args);
  // The create hook may have shown another scene already; that one waits for next time.
  if (current_.get() != s) return;
  Tweens::instance().cancel(fadeTween_);
  // Stays 0 when there is no fade, and transitioning() then reports false.
  fadeTween_ = 0;
  if (req.transitionMs > 0) {
    s->group_->setAlpha(0);
    fadeTween_ = Tweens::instance().to(s->group_, TweenTargets{.alpha = 1.0}, TweenOptions{.timeMs = req.transitionMs});
  }
}

}  // namespace platform
