#pragma once
// The message popup: a dimmer, a background picture, a white message, a primary button
// with a label and an optional close button. Either button runs its callback and then
// fades the popup out over 100 ms; the first press of either disables both, so that a
// second tap during the fade cannot run a callback again.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "game-engine/modules.h"
#include "game-engine/ui/button.h"
#include "platform/core/log.h"
#include "platform/display/display-api.h"

namespace engine {

extern const Module kPopupModule;

// The default layer of message popups and its priority.
inline constexpr int POUP_LAYER_LEVEL = 4000;

struct PopupOptions {
  std::string message{};
  std::string backgroundImage{};
  std::string primaryButtonImage{};
  std::string primaryButtonText{};
  std::optional<platform::Color> primaryButtonTextColor{};
  std::function<void()> primaryButtonTouch{};
  std::optional<std::string> closeButtonImage{};
  std::function<void()> closeButtonTouch{};
  platform::Handle<platform::Group> group{};
  std::optional<double> x{}, y{};  // default: the view's centre
  platform::LayerRef layer{};
  std::optional<std::string> layerName{};
};

class Popup : public std::enable_shared_from_this<Popup> {
 public:
  // Builds and shows it; it goes into the options' group, else into `group`.
  void display(const platform::Handle<platform::Group>& group = {});
  static bool eatTouch(const platform::TouchEvent& event);
  // The older one-button popup, all on the main layer.
  void show(const std::string& message, const std::string& backgroundImage, const std::string& buttonImage,
            const std::string& buttonImageOver, const platform::Handle<platform::Group>& group);
  void hide();
  void newTwoButtonPopup() {}
  void newSingleButtonPopup(const std::string&, const std::string&, const std::string&) {}

  PopupOptions params;
  platform::Handle<platform::Group> parentGroup;
  platform::Handle<platform::Group> group;  // made when it is shown
  platform::Handle<platform::Rect> popupTransparentBackground;
  platform::Handle<platform::Image> popupBackground;
  std::shared_ptr<Button> button;  // the close button when there is one, else the primary
  std::shared_ptr<Button> primaryButton, closeButton;
  platform::Handle<platform::Text> buttonText, messageText, headerText;

 private:
  ButtonAction closing(std::function<void()> callback);
  bool hidden_ = false;
};

// Without options: logged, and an empty popup.
std::shared_ptr<Popup> newPopupWithOptions(const std::optional<PopupOptions>& options);
std::shared_ptr<Popup> newPopup(const PopupOptions& params);

}  // namespace engine
