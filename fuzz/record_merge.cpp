// The merge of a server's user state into the player record. The first byte picks the
// merge: 0 a plain update, 1 the start-up fetch over a record with local writes not yet
// sent, 2 the reply to a save in flight (a card won meanwhile). The record is then read
// and played as the lobby and a card do, and saved.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "game-engine/api-manager.h"
#include "game-engine/application-globals.h"
#include "game-engine/player-saves.h"
#include "game-engine/request-manager.h"
#include "platform/core/loop.h"
#include "platform/core/value.h"
#include "platform/system/http.h"
#include "record-play.h"
#include "support.h"
#include "tinselpark/scratch-card-user.h"

using platform::Value;
namespace http = platform::http;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  fuzzsupport::freshPlayerStart();
  auto bytes = fuzzsupport::text(data + 1, size - 1);
  Value state = platform::parseJson(bytes);

  engine::globalAppUser = std::make_unique<tinselpark::ScratchCardUser>();
  auto& u = *engine::globalAppUser;
  u.setUserId("7");
  u.addPremiumCurrency(100);
  u.addXp(3);
  switch (data[0] % 3) {
    case 0:
      if (platform::isDiscarded(state)) return 0;
      u.updateUserObject(state);
      break;
    case 1:
      if (platform::isDiscarded(state)) return 0;
      engine::PlayerSaves::mergeStartupFetch(state);
      break;
    default: {
      auto fake = std::make_unique<http::FakeTransport>();
      auto* transport = fake.get();
      http::setTransport(std::move(fake));
      engine::RequestManager::serverRoot = [](std::string_view) { return std::string("https://api.maker.test/v1/"); };
      engine::RequestManager::sessionToken = [] { return std::optional<std::string>("tok"); };
      engine::apiManager = std::make_unique<engine::ApiManager>();
      transport->hold(true);
      engine::PlayerSaves::saveUserToServer(&u);
      platform::loop().advance(20);
      u.addPremiumCurrency(50);
      for (const auto& sent : transport->sent())
        transport->reply(sent.id, http::FakeTransport::reply(200, std::string(bytes)));
      platform::loop().advance(50);
      engine::apiManager.reset();
      http::setTransport(nullptr);
    }
  }
  fuzzsupport::play(u);
  engine::PlayerSaves::saveUserToDisk(&u);
  return 0;
}
