#include "tinselpark/purchase-scene.h"

namespace tinselpark {

constinit const engine::Module kPurchaseSceneModule{"tinselpark/purchase-scene", {}, nullptr};

}  // namespace tinselpark
