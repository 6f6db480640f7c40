#pragma once
// The maker's older API: each call a form POST of "q" (the JSON text of its parameters)
// and the session to SERVER_ROOT + "/api/" + the call name. This game runs two of them:
// the profile-picture upload and the client log entry; the rest serve other games.
#include <string>

#include "game-engine/modules.h"
#include "platform/core/value.h"

namespace engine {

using platform::Value;

class Game;

extern const Module kTransactionManagerModule;

class TransactionManager {
 public:
  // --- live ---
  // The picture file at the full path, Base64 encoded (the transport form-encodes "q").
  static void saveProfilePicToServer(const std::string& filename);
  static void log(const Value& data);

  // --- the maker's other games ---
  static void saveGameToServer(Game& game);
  static void saveGameAndImageToServer(Game& game, const std::string& filename);
  static void buyGift(const Value& giftId, const Value& toId, const Value& status = Value());
  static void reportAbuse(const Value& type, const Value& game);
  static void reportPlayer(const Value& playerId, const Value& clear = Value());
  static void like(const Value& featuredId);
  static void likePlayer(const Value& playerId);
  static void updateFeatured(const Value& game, const Value& result);
  static void deleteGame(const Value& game);
  static void getUserFromServer();
  static bool checkConnection();

  static bool isTurnSent();
  static bool isTurnSentError();
  static bool userLoadedFromServer();
  static bool hasTimeout();

  // The completions, named after their call.
  static void onUploadPhotoSuccess(const Value& reply);
  static void onUploadPhotoFailure(const Value& reply);
  static void onGetUserSuccess(const Value& reply);
};

// Set by the older user fetch; false when the module loads.
extern bool userTimeout;

}  // namespace engine
