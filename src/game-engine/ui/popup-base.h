#pragma once
// The base of the engine's modal views. initBase gives a view its own numbered layer from
// the popup manager, a dimmed backdrop that no touch passes, a centred panel and a silent
// panel button, and puts the view's group above everything in the current scene; doClose
// gives the layer back and removes the group. A view lives while its group is on screen.
//
// A view's buttons that close it take one press: made with closing(), the first press of
// any of them disables them all, so that a second tap while the view goes cannot run an
// action again.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game-engine/modules.h"
#include "game-engine/ui/button.h"
#include "platform/display/display-api.h"

namespace engine {

extern const Module kPopupBaseModule;

namespace PopupBaseAnimation {
inline constexpr const char* POP_IN = "popIn";
inline constexpr const char* MOVE_UP = "moveUp";
}  // namespace PopupBaseAnimation

class PopupBase : public std::enable_shared_from_this<PopupBase> {
 public:
  virtual ~PopupBase() = default;

  void initBase(const std::optional<std::string>& popupImage);
  void animate(const std::optional<std::string>& animationType = std::nullopt);
  void doClose();
  virtual void close() { doClose(); }

  // The action of a button that closes the view; register the button in closingButtons.
  ButtonAction closing(std::function<void()> action);
  std::vector<std::weak_ptr<Button>> closingButtons;

  platform::Handle<platform::Group> sceneGroup;
  platform::Handle<platform::Group> group;
  platform::LayerRef layer;
  platform::LayerRef touchLayer;
  platform::Handle<platform::Rect> popupTransparentBackground;
  platform::Handle<platform::Image> popupBackground;
  platform::Handle<platform::Text> touchTarget;
  std::shared_ptr<Button> editBackground;

 protected:
  // Opens the layer from nothing in 0.5 s; a close before the end stops it.
  void growFromCentre();

 private:
  platform::OwnerId owner_ = platform::newOwner();
  bool animated_ = false;
};

}  // namespace engine
