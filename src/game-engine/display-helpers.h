#pragma once
// Image and animation helpers on the display: full-width backgrounds, images at a given
// size, downloaded pictures swapped into their placeholder's place, short pulses, a
// touch handler that swallows touches, and the slide-transition flag.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game-engine/modules.h"
#include "platform/core/loop.h"
#include "platform/display/display-api.h"

namespace engine {

using platform::DisplayObject;
using platform::Handle;

extern const Module kDisplayHelpersModule;

void scaleForFullWidth(const Handle<DisplayObject>& image);
void scaleForFullHeight(const Handle<DisplayObject>& image);
// The image on the layer, scaled to width x height; its field "scale" keeps the
// horizontal factor.
Handle<platform::Image> loadImageWithWidthAndHeight(const std::string& path, double width, double height,
                                                   const platform::LayerRef& layer);
// Download callbacks: the picture takes the placeholder's place (a placeholder that is
// gone, or bytes that are no picture, change nothing).
void imageLoadedWithWidthAndHeight(std::string_view bytes, const Handle<DisplayObject>& placeholder);
void imageLoaded(std::string_view bytes, const Handle<DisplayObject>& placeholder);
void replaceImage(const Handle<DisplayObject>& newImage, const Handle<DisplayObject>& oldImage);

// A button's pulse acts on its normal-state image.
void pulseButton(const Handle<DisplayObject>& normalStateImage);
void growImage(const Handle<DisplayObject>& image);
void shrinkImage(const Handle<DisplayObject>& image);
void pulseText(const Handle<platform::Text>& text, std::optional<std::string> newText = std::nullopt);
void growText(const Handle<platform::Text>& text, std::optional<std::string> newText);
void shrinkText(const Handle<platform::Text>& text, std::optional<std::string> newText);

bool backgroundEatTouch(const platform::TouchEvent& touch);
void startTransition();
void finishTransition();
void removeText(const Handle<DisplayObject>& o);
void removeImage(const Handle<DisplayObject>& o);
Handle<DisplayObject> getItemFromScene(const std::vector<std::pair<std::string, Handle<DisplayObject>>>& entries,
                                       std::string_view name);

class TextPulse {
 public:
  ~TextPulse();
  void start(const Handle<platform::Text>& text);
  void grow();
  int count = 0;
  Handle<platform::Text> textField;

 private:
  platform::TimerId timer_ = 0;
};
extern platform::TimerId visualEffectTimer;

}  // namespace engine
