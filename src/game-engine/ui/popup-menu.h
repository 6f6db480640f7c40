#pragma once
// A list of choices shown and hidden as a unit, opening upward from its bottom edge, and
// the drop-down built on it: a toggle button whose label shows the current choice. An
// item is a record {text, value}: the text is shown, the value is what the menu returns.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "game-engine/modules.h"
#include "game-engine/ui/button.h"
#include "platform/core/value.h"
#include "platform/display/display-api.h"

namespace engine {

extern const Module kPopupMenuModule;

// The font of the drop-down's label.
inline constexpr char SCENE_FONT[] = "Helvetica";

class PopupMenu : public std::enable_shared_from_this<PopupMenu> {
 public:
  void show();
  void hide();
  // Chooses the item: its value becomes the selection, the callback hears the item, the
  // menu hides.
  void selectItem(const platform::Value& item);
  const platform::Value& getValue() const { return selection; }
  void createPopupGroup(double x, double y, const std::string& background, const std::string& divider,
                        const platform::Value& selections, const std::optional<std::string>& font,
                        const platform::Handle<platform::Group>& group, std::optional<double> fontSize,
                        const platform::LayerRef& layer);

  platform::Handle<platform::Group> popupMenuGroup;
  bool shown = false;
  platform::Value selection;  // null until a choice (for a drop-down, its starting one)
  std::function<void(const platform::Value& item)> callback;
  platform::Handle<platform::Text> selectedFieldButtonText;  // drop-down only
  std::shared_ptr<Button> toggleButton;                      // drop-down only
};

struct PopupMenuOptions {
  double x = 0, y = 0;  // the menu's bottom edge, centred on x
  std::string background{};
  std::string divider{};
  platform::Value selections = platform::Value::array();
  std::optional<std::string> font{};
  std::optional<double> fontSize{};
  platform::Handle<platform::Group> group{};  // required
  platform::LayerRef layer{};
  std::function<void(const platform::Value& item)> action{};
  // The drop-down's own.
  std::string buttonImage{};
  std::optional<double> textSize{};
  std::optional<std::string> selection{};  // the starting value, shown on the label
  std::function<void(const platform::Value& item)> callback{};
};

// Built hidden. Without a group nothing is built (an empty menu comes back).
std::shared_ptr<PopupMenu> newPopupMenuWithOptions(const PopupMenuOptions& options);
std::shared_ptr<PopupMenu> newDropDownMenuWithOptions(const PopupMenuOptions& options);

}  // namespace engine
