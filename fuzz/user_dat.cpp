// "user.dat" as a start-up finds it: the record restored, its saved sections (the sync
// state, the purchase ledger) taken up, the record read and changed as the lobby and a
// card do, then saved and read back. The first byte picks what the rest is:
//   0  the whole file
//   1  the "saved_state" value of a well-formed record
//   2  an older "sync.dat" beside a well-formed record
// A record read back after a save must read back the same after the next save.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "game-engine/application-globals.h"
#include "game-engine/player-saves.h"
#include "game-engine/purchase-manager.h"
#include "game-engine/user.h"
#include "platform/core/value.h"
#include "record-play.h"
#include "support.h"
#include "tinselpark/scratch-card-user.h"

using platform::Value;

namespace {

const char kRecord[] =
    R"({"user_id":"7","profile":{"username":"Ada"},"game_data":{"premium_currency":500,"level_number":3,"xp":40}})";

Value storedRecord() {
  auto r = engine::PlayerSaves::loadRecord();
  return r ? *r : Value();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  fuzzsupport::freshPlayerStart();
  auto body = fuzzsupport::text(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      fuzzsupport::plant(engine::USER_DATA_FILENAME, body);
      break;
    case 1: {
      Value sections = platform::parseJson(body);
      if (platform::isDiscarded(sections)) return 0;
      Value record = platform::parseJson(kRecord);
      record[engine::SAVED_STATE_KEY] = sections;
      fuzzsupport::plant(engine::USER_DATA_FILENAME, record.dump());
      break;
    }
    default:
      fuzzsupport::plant(engine::USER_DATA_FILENAME, kRecord);
      fuzzsupport::plant(engine::SYNC_DATA_FILENAME, body);
  }

  engine::globalAppUser = tinselpark::ScratchCardUser::restore();
  engine::PlayerSaves::restore();
  fuzzsupport::play(*engine::globalAppUser);
  engine::PlayerSaves::saveUserToDisk(engine::globalAppUser.get());

  Value once = storedRecord();
  if (!once.is_object()) std::abort();  // the save was lost
  engine::globalAppUser->user = once;
  engine::PlayerSaves::saveUserToDisk(engine::globalAppUser.get());
  if (storedRecord() != once) std::abort();  // a save changed what it was given
  return 0;
}
