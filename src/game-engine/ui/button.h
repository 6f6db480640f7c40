#pragma once
// The image button of every screen: a normal image, a pressed look (a second image, or a
// half-opaque black copy of the image laid over it), an optional label, a click sound, and
// a transparent hit rectangle that takes the touches. In a scrolling list a button tells
// a tap from a scroll or a sideways swipe. A button lives while its hit rectangle is on
// screen; callers may keep the returned pointer to change it.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "game-engine/modules.h"
#include "platform/core/loop.h"
#include "platform/display/display-api.h"

namespace engine {

extern const Module kButtonModule;

class Button;
// Called with the button and the release.
using ButtonAction = std::function<void(Button&, const platform::TouchEvent&)>;

class Button : public std::enable_shared_from_this<Button> {
 public:
  virtual ~Button() = default;

  void setAction(ButtonAction action) { touchupAction = std::move(action); }
  platform::Handle<platform::Text> getButtonText() const { return buttonText; }
  void touchExpired();
  bool buttonTouchDown(const platform::TouchEvent& event);
  bool buttonTouchMove(const platform::TouchEvent& event);
  bool buttonTouchUp(const platform::TouchEvent& event);
  virtual void remove();
  void setVisible(bool visible);
  int getLevel() const;
  void setLevel(int level);
  virtual void setX(double x);
  virtual void setY(double y);
  void enable();
  void disable();
  void disableSound() { soundDisabled = true; }
  void setPenColor(double r, double g, double b, double a = 255);
  void setSound(std::string s) { sound = std::move(s); }
  void putOver(const platform::Handle<platform::DisplayObject>& object);
  void bringToFront();

  bool overlay() const { return !alpha.empty(); }

  platform::Handle<platform::Image> unselectedState;
  platform::Handle<platform::Image> selectedState;  // the overlay on an overlay button
  platform::Handle<platform::Image> alpha;          // overlay buttons only
  platform::Handle<platform::Rect> bounds;
  platform::Handle<platform::Text> buttonText;
  double x = 0, y = 0;
  double originalWidth = 0, originalHeight = 0;
  ButtonAction touchupAction;
  bool inList = false;
  bool disabled = false;
  bool soundDisabled = false;
  std::optional<std::string> sound;
  double xStart = 0, yStart = 0;
  bool didSideSwipe = false;
  std::function<void()> sideSwipeCallback;

  // Shared by every button: one list press at a time.
  static platform::TimerId pendingPressTimer;
  static bool scrolled;

 protected:
  friend std::shared_ptr<Button> createButton(const std::string&, const std::string&, double, double,
                                              const platform::Handle<platform::Group>&, ButtonAction, bool,
                                              const platform::LayerRef&, std::shared_ptr<Button>);
  void pressedLook();
  void normalLook();
  void click();
  bool inside(const platform::TouchEvent& event) const;
};

class TextButton : public Button {
 public:
  void setX(double x) override;
  void setY(double y) override;
  void setText(const std::string& text);
  void setTextColor(double r, double g, double b);
  void remove() override;
};

// A two-image button; `into` lets a subclass be built (a fresh Button when none).
std::shared_ptr<Button> createButton(const std::string& image, const std::string& selectedImage, double x, double y,
                                     const platform::Handle<platform::Group>& group, ButtonAction action = {},
                                     bool inList = false, const platform::LayerRef& layer = nullptr,
                                     std::shared_ptr<Button> into = nullptr);
// An overlay button whose overlay shows three levels beneath the image.
std::shared_ptr<Button> createAlphaButton(const std::string& image, double x, double y,
                                          const platform::Handle<platform::Group>& group, ButtonAction action = {},
                                          bool inList = false, const platform::LayerRef& layer = nullptr);
// An overlay button on the main layer whose overlay starts hidden; the selected image is
// never seen.
std::shared_ptr<Button> createButtonWithAlpha(const std::string& image, const std::string& selectedImage, double x,
                                              double y, const platform::Handle<platform::Group>& group,
                                              ButtonAction action = {}, bool inList = false);

struct ButtonOptions {
  std::string defaultImage{};         // "default"
  std::optional<std::string> over{};  // without it: the overlay look
  std::optional<double> x{}, y{};     // default: the view's centre; floored
  platform::Handle<platform::Group> group{};
  ButtonAction action{};
  platform::LayerRef layer{};
  std::optional<std::string> layerName{};
  bool inList = false;
  std::optional<std::string> text{};
  std::optional<std::string> font{}, fontFace{};  // default DEFAULT_APP_FONT; fontFace wins
  std::optional<double> fontSize{}, textSize{};   // default 24; textSize wins
  std::optional<platform::Color> textColor{}, fontColor{};  // fontColor wins
  double textXOffset = 0, textYOffset = 0;
  bool textShader = false;
};
std::shared_ptr<Button> createButtonWithOptions(const ButtonOptions& options);

std::shared_ptr<TextButton> createTextButton(const std::string& text, double size, const std::string& image,
                                             const std::string& selectedImage, double x, double y,
                                             const platform::Handle<platform::Group>& group, ButtonAction action = {},
                                             bool inList = false, const std::string& font = "Helvetica");

// A button's label as high as its text, standing in the middle of its box (from `top`,
// `height` high), so that a new text stays centred too.
void centreLabel(const platform::Handle<platform::Text>& label, double top, double height);

// The shader of plain 2D sprites, for labels drawn with it.
inline constexpr char kSpriteShader[] = "sprite2d";

}  // namespace engine
