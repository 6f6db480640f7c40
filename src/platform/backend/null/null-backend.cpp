/*
 * Answers queries about the display's current paint list without painting anything. drawn() turns
 * each paint entry into a flat record in view units, drawnAt() filters those records by point, and
 * tap() feeds touches to the same display. Each query walks the paint list afresh, so its result
 * is a snapshot that later changes to the tree do not update.
 */
#include "platform/backend/null/null-backend.h"

#include <algorithm>

#include "platform/backend/shared/ttf-text-measurer.h"
#include "platform/system/image-decoder.h"

namespace platform {

NullBackend::NullBackend(Display& display) : display_(display), measurer_(std::make_shared<TtfTextMeasurer>()) {
  display_.setTextMeasurer(measurer_);
  display_.setImageDecoder(std::make_shared<BufferImageDecoder>());
}

std::vector<DrawnItem> NullBackend::drawn() const {
  std::vector<DrawnItem> out;
  Affine toView = display_.pixelsToView();
  for (auto& p : display_.paintList()) {
    auto obj = std::const_pointer_cast<DisplayObject>(p.object);
    DrawnItem d;
    d.object = Handle<DisplayObject>(obj);
    d.kind = obj->kind();
    d.layer = p.layer->name();
    // Applied right to left: local bounds go to pixels first, then to view units.
    d.rect = (toView * p.toPixels).bounds(obj->localBounds());
    d.alpha = p.alpha;
    d.color = obj->color();
    if (p.clip) d.clip = toView.bounds(*p.clip);
    if (auto img = std::dynamic_pointer_cast<Image>(obj)) {
      d.label = img->label();
      d.placeholder = img->placeholder();
    } else if (auto txt = std::dynamic_pointer_cast<Text>(obj)) {
      d.label = txt->plainText();
    }
    out.push_back(std::move(d));
  }
  return out;
}

std::vector<DrawnItem> NullBackend::drawnAt(double x, double y) const {
  std::vector<DrawnItem> out;
  for (auto& d : drawn()) {
    // A clipped item counts only where its rectangle and clip overlap: spanning x 0 to 100 but
    // clipped to 0 to 50, it is not found at 70.
    RectF r = d.clip ? d.rect.intersect(*d.clip) : d.rect;
    if (r.contains(x, y)) out.push_back(d);
  }
  std::reverse(out.begin(), out.end());
  return out;
}

TextSize NullBackend::measureText(const std::string& font, double size, const std::string& text, double wrapWidth) const {
  return measurer_->measure(font, size, text, wrapWidth);
}

void NullBackend::tap(double x, double y) {
  display_.touch(TouchPhase::Began, x, y);
  display_.touch(TouchPhase::Ended, x, y);
}

}  // namespace platform
