#include "platform/backend/sdl/frame-judge.h"

#include <utility>

#include "platform/core/loop.h"
#include "platform/display/scratch-mask.h"

namespace platform::sdl {

FrameJudge::FrameJudge(TreeRenderer& renderer, const Display& display) : renderer_(renderer), display_(display) {
  loop().setFrameJudge([this](bool drawnAnyway) { return judge(drawnAnyway); });
}

FrameJudge::~FrameJudge() {
  loop().setFrameJudge(nullptr);
  renderer_.dropPrepared();
}

bool FrameJudge::judge(bool drawnAnyway) {
  if (drawnAnyway) {
    known_ = false;  // what the changed tree shows is not worth working out for it
    return true;
  }
  // Worked out as the renderer draws it, which then draws it so when nothing changed since.
  const std::vector<PaintItem>& items = renderer_.prepare(display_);
  now_.clearShown = !renderer_.preparedClearHidden();
  if (SDL_GetRendererOutputSize(renderer_.renderer(), &now_.width, &now_.height) != 0) now_.width = now_.height = -1;
  now_.measurer = display_.measurerGeneration();
  now_.outlines = display_.outlineTextBoxes();
  now_.items.clear();
  for (std::size_t i = 0; i < items.size(); ++i) {
    const PaintItem& p = items[i];
    if (renderer_.preparedHidden(i) || p.alpha <= 0) continue;  // neither is drawn
    Item& it = now_.items.emplace_back();
    it.object = p.object.get();
    it.stamp = p.object->stamp();
    it.toPixels = p.toPixels;
    it.alpha = p.alpha;
    it.clip = p.clip;
    if (p.object->kind() == ObjectKind::Image)
      if (const auto& mask = static_cast<const Image&>(*p.object).mask()) {
        it.mask = mask.get();
        it.maskVersion = mask->version();
      }
  }
  if (known_ && now_ == last_) {
    renderer_.dropPrepared();
    return false;
  }
  std::swap(now_, last_);
  known_ = true;
  return true;
}

}  // namespace platform::sdl
