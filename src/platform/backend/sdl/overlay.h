#pragma once
// What the engine draws over everything, modal: the open native dialogs and the photo
// picker. While one is open it takes every touch; its buttons answer on release.
#include <optional>
#include <string>
#include <vector>

#include "platform/display/geometry.h"
#include "platform/system/command-line.h"

namespace platform::sdl {

class TreeRenderer;

class Overlay {
 public:
  Overlay(double viewWidth, double viewHeight) : viewWidth_(viewWidth), viewHeight_(viewHeight) {}

  bool active() const;
  // Paints over the frame, in view units mapped by toPixels.
  void draw(TreeRenderer& renderer, const Affine& toPixels);
  // A touch in view units; true when the overlay took it (always, while active).
  bool touch(ScriptEvent::Phase phase, double x, double y);
  // The back key: cancels a cancelable dialog or the picker. True when taken.
  bool back();

  // Where things are, in view units (tests, and touches).
  struct Button {
    RectF rect;
    std::string label;
    int index = 0;  // dialog button index (1-based); picker: choice index, -1 cancel, -2/-3 pages
  };
  std::vector<Button> buttons() const;
  std::optional<RectF> panel() const;

 private:
  enum class Target { None, Dialog, Picker };
  Target target() const;
  std::vector<Button> dialogButtons(RectF& panel) const;
  std::vector<Button> pickerButtons(RectF& panel) const;
  void press(const Button& b);

  double viewWidth_;
  double viewHeight_;
  int page_ = 0;
  std::optional<Button> pressed_;
};

}  // namespace platform::sdl
