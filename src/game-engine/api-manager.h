#pragma once
// The catalogue of the maker's REST API: one method per call. Each builds its URL under
// HOST_NAME from the vocabulary's path pieces, its parameters from its arguments, the
// player record and the device, and hands both to RequestManager, which adds the
// session token and the headers and sorts the reply into the callbacks. No state.
#include <memory>
#include <string>

#include "game-engine/modules.h"
#include "game-engine/request-manager.h"
#include "platform/core/value.h"

namespace engine {

class Game;

class ApiManager {
 public:
  virtual ~ApiManager() = default;

  // The device fields, read afresh at each call.
  static Value deviceBlock(bool withIdentifiers);
  static Value environmentBlock();
  static Value defaultParams();
  // HOST_NAME followed by the pieces joined by "/"; pieces from data are encoded.
  static std::string restUrl(std::initializer_list<std::string> pieces);

  // --- calls the running game makes ---
  virtual void createUser(ReplyCallback success, ReplyCallback failure);
  virtual void getUser(ReplyCallback success, ReplyCallback failure);
  virtual void getConfig(ReplyCallback success, ReplyCallback failure);
  virtual void updateProfile(ReplyCallback success, ReplyCallback failure);
  virtual void updateGameData(ReplyCallback success, ReplyCallback failure);
  // The claim; `answered`, when given, runs after its reply is logged, whatever it was.
  virtual void updateDailyBonus(std::function<void()> answered = {});
  virtual void collectTournamentResult(const Value& resultId, ReplyCallback success, ReplyCallback failure);
  virtual void setToken(const std::string& token);
  virtual void createPurchase(const Value& productId, const Value& quantity, const Value& price,
                              const Value& currency);
  virtual void updateFacebookData(const Value& facebookParams, ReplyCallback success, ReplyCallback failure);
  virtual void getGifts(const Value& playerId, ReplyCallback success, ReplyCallback failure);

  // --- calls that this game's screens never reach ---
  virtual void updateUser(ReplyCallback success, ReplyCallback failure);
  virtual void emailExists(const std::string& email, ReplyCallback success, ReplyCallback failure);
  virtual void likePlayer(const Value& playerId);
  // Without callbacks the reply is only logged.
  virtual void buyGift(const Value& giftId, const Value& toId, const Value& status = Value(),
                       ReplyCallback success = nullptr, ReplyCallback failure = nullptr);
  virtual void updateKorvanelData(const Value& loginParams, ReplyCallback success, ReplyCallback failure);
  virtual void createClan(const Value& params, ReplyCallback success, ReplyCallback failure);
  virtual void editClan(const Value&, ReplyCallback, ReplyCallback) {}
  virtual void joinClan(const Value& id, ReplyCallback success, ReplyCallback failure);
  virtual void leaveClan(const Value& id, ReplyCallback success, ReplyCallback failure);
  virtual void findClan(const Value& query, ReplyCallback success, ReplyCallback failure);
  virtual void getClan(const Value& id, ReplyCallback success, ReplyCallback failure);
  virtual void getClans(ReplyCallback success, ReplyCallback failure);
  virtual void slotsBet(const Value& id, const Value& params, ReplyCallback success, ReplyCallback failure);
  virtual void submitBlackjackOutcome(const Value& wager, const Value& outcome, const Value& payout,
                                      const Value& xpEarned, const Value& levelGained);
  virtual void submitPokerOutcome(const Value& wager, const Value& outcome, const Value& payout,
                                  const Value& xpEarned, const Value& levelGained);
  virtual void submitCasinoOutcome(const Value& wager, const Value& outcome, const Value& payout,
                                   const Value& xpEarned, const Value& levelGained, const Value& gameType);
  virtual void createGame(Game& game, ReplyCallback success, ReplyCallback failure);
  virtual void updateGame(Game& game, ReplyCallback success, ReplyCallback failure);
  virtual void getGames(ReplyCallback success, ReplyCallback failure);
  virtual void createRandomGame(const Value& params, ReplyCallback success, ReplyCallback failure);
  virtual void deleteGame(Game& game);
  virtual void nudgeGame(Game& game);

 private:
  void submitOutcome(const Value& wager, const Value& outcome, const Value& payout, const Value& xpEarned,
                     const Value& levelGained, const Value& gameType, bool forward);
};

// The one catalogue of the run, made by the application at start-up.
extern std::unique_ptr<ApiManager> apiManager;
extern const Module kApiManagerModule;

// The maker's multi-game application, whose outcomes go through submitCasinoOutcome.
inline constexpr const char* APP_ID_CASINO = "korvanelcasino";
inline constexpr const char* GAME_TYPE_BLACKJACK = "blackjack";
inline constexpr const char* GAME_TYPE_POKER = "poker";

}  // namespace engine
