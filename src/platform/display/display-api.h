#pragma once
// The display facade that widgets and scenes build with: constructors in the manner of a
// 2D engine's display API. Objects go into the given group (the stage when none) and onto
// the given layer (the main layer when none). Rectangles and text boxes are made from
// their top-left corner; afterwards x and y are their centre, as for every object.
// A group that was given but is gone makes nothing (an empty handle).
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/display/display.h"
#include "platform/display/tween.h"

namespace platform::display {

struct Place {
  Handle<Group> group{};
  LayerRef layer{};
};

Handle<Group> stage();
Handle<Group> newGroup(const Handle<Group>& parent = {});
// A bundled asset at its own size, or at the asked size (a placeholder when missing).
Handle<Image> newImage(const std::string& assetPath, const Place& place = {});
Handle<Image> newImageRect(const std::string& assetPath, double width, double height, const Place& place = {});
// A file of the documents folder, or picture bytes: an empty handle when they cannot be
// made into a picture.
Handle<Image> newImageFromFile(std::string_view folder, std::string_view name, const Place& place = {},
                               std::optional<TextSize> size = std::nullopt);
Handle<Image> newImageFromBytes(std::string_view bytes, const Place& place = {},
                                std::optional<TextSize> size = std::nullopt);
Handle<Rect> newRect(double left, double top, double width, double height, const Place& place = {});

struct TextOptions {
  std::string text{};
  std::string font{};
  double size = 16;
  double left = 0, top = 0;
  double width = 0, height = 0;  // the box; 0 sizes it to the text
  TextAlign align = TextAlign::Left;
  Color color{255, 255, 255, 255};
  std::map<std::string, TextStyle> styles{};
  std::string shader{};
  Handle<Group> group{};
  LayerRef layer{};
};
Handle<Text> newText(const TextOptions& options);

std::shared_ptr<ClipRect> newClipRect(double x0, double y0, double x1, double y1);

LayerRef mainLayer();
LayerRef layer(std::string_view name);
LayerRef createLayer(const std::string& name, std::shared_ptr<Viewport> viewport = nullptr,
                     const LayerPlace& place = {});
double viewWidth();
double viewHeight();

TweenId tweenTo(const Handle<DisplayObject>& target, const TweenTargets& targets, TweenOptions options = {});
TweenId tweenBy(const Handle<DisplayObject>& target, const TweenTargets& deltas, TweenOptions options = {});
void cancelTween(TweenId id);

}  // namespace platform::display
