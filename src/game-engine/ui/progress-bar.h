#pragma once
// A horizontal bar: a background picture and a fill picture of the same size; a clip
// rectangle uncovers the fill from the left edge in proportion to a fraction.
#include <memory>
#include <optional>
#include <string>

#include "game-engine/modules.h"
#include "platform/display/display-api.h"

namespace engine {

extern const Module kProgressBarModule;

struct ProgressBarOptions {
  std::string background{};
  std::string fillImage{};
  std::optional<double> x{}, y{};  // default: the view's centre
  platform::Handle<platform::Group> group{};
  std::optional<double> progress{};
  platform::LayerRef layer{};
  // A screen layer of that name, made when missing; it takes the place of `layer`.
  std::optional<std::string> layerName{};
};

class ProgressBar {
 public:
  // The fraction is not clamped: above 1 the window slides past the right edge.
  void setProgress(double fraction);
  void seekProgress(double fraction, std::optional<double> seconds = std::nullopt);
  int getLevel() const;
  void putOver(const platform::Handle<platform::DisplayObject>& object);
  void setPosition(double, double) {}
  void remove();

  double x = 0, y = 0;
  double originalWidth = 0, originalHeight = 0;
  platform::Handle<platform::Image> progressBackground, progressForeground;
  std::shared_ptr<platform::ClipRect> scissorRect;
  double progress = 0;
};

std::unique_ptr<ProgressBar> createProgressBarWithOptions(const ProgressBarOptions& options);
std::unique_ptr<ProgressBar> createProgressBar(const std::string& background, const std::string& fillImage, double x,
                                               double y, const platform::Handle<platform::Group>& group,
                                               std::optional<double> progress, const platform::LayerRef& layer);

}  // namespace engine
