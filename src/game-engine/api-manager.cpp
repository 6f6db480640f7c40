#include "game-engine/api-manager.h"

namespace engine {

std::unique_ptr<ApiManager> apiManager;

namespace {
void load() { apiManager.reset(); }
}  // namespace

constinit const Module kApiManagerModule{"game-engine/api-manager", {}, &load};

}  // namespace engine
