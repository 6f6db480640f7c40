/*
 * Keeps the player's turn-based games in memory and builds game objects through callbacks
 * registered per app id. A fetch, blocking or not, stores the raw reply, which is then parsed and
 * merged record by record into the cached list by turn number. Looking a game up turns its cached
 * record into a fresh object through the matching callback. All state is static, so a registration
 * has to be made before a game can be created or looked up.
 */
#include "game-engine/game-factory.h"

#include "game-engine/application-globals.h"
#include "game-engine/build-settings.h"
#include "game-engine/korvanel-api.h"
#include "game-engine/reachability.h"
#include "game-engine/request-manager.h"
#include "game-engine/user-defaults.h"
#include "game-engine/user.h"
#include "platform/core/log.h"
#include "platform/system/http.h"

namespace engine {

namespace http = platform::http;
using platform::Value;

std::map<std::string, GameFactory::Registration> GameFactory::registeredGames;
// Holds the objects that this app's callbacks made, by game id; gameList below holds the merged
// games instead, and clear() empties only that one.
std::map<std::string, GameFactory::GamePtr> GameFactory::localGames;
std::optional<std::map<std::string, GameFactory::GamePtr>> GameFactory::gameList;
Value GameFactory::pendingGames;
GameFactory::GamePtr GameFactory::currentGame;
std::optional<std::string> GameFactory::activeGamesResponse;
std::map<std::string, std::function<GameFactory::GamePtr(const Value&)>> GameFactory::kindInits;

namespace {

void load() {
  GameFactory::registeredGames.clear();
  GameFactory::localGames.clear();
  GameFactory::gameList.reset();
  GameFactory::pendingGames = Value();
  GameFactory::currentGame.reset();
  GameFactory::activeGamesResponse.reset();
  GameFactory::kindInits.clear();
}

std::string appIdentifier() {
  return RequestManager::appId ? RequestManager::appId() : std::string(APP_ID_QUINTARELS);
}

// Looks up the callbacks under the running app's id, so a kind registered under another name is
// not used. The pointer goes into the map and is valid while that entry stays.
const GameFactory::Registration* ownRegistration() {
  auto it = GameFactory::registeredGames.find(appIdentifier());
  return it == GameFactory::registeredGames.end() ? nullptr : &it->second;
}

// Gives nothing for a missing or non-numeric turn, which leaves the choice of a default to the
// caller.
std::optional<std::int64_t> turnOf(const Game& g) {
  const Value& t = platform::member(g.record, "current_turn_no");
  if (!t.is_number()) return std::nullopt;
  return t.get<std::int64_t>();
}

// A callback may return null, which is not stored; a game with an id already present replaces the
// former object.
void keep(const GameFactory::GamePtr& game) {
  if (game) GameFactory::localGames[game->getGameId()] = game;
}

}  // namespace

constinit const Module kGameFactoryModule{"game-engine/game-factory",
                                          {&kReachabilityModule, &kGameModule, &kUserDefaultsModule}, &load};

void GameFactory::registerGame(const std::string& name, CreateCallback create, InitCallback init) {
  registeredGames[name] = {std::move(create), std::move(init)};
}

// Returns null when this app has no registration or its create callback is empty. The new game
// goes into localGames but not into gameList, so getGame does not find it until saveGame has run.
GameFactory::GamePtr GameFactory::createGame(const Value&, const Value&, const Value&, const Value& p2Id,
                                             const Value& p2Name, const Value& p2Picture, const Value& opponentType,
                                             const Value&) {
  const Registration* reg = ownRegistration();
  if (!reg || !reg->create) return nullptr;
  Player one;
  if (globalAppUser) {
    auto id = globalAppUser->getUserId();
    one.id = id ? Value(*id) : Value();
    // For the two Facebook opponent types the player appears under the social name and picture,
    // otherwise under the public ones. Without a user, player one keeps null values.
    bool social = opponentType == OPPONENT_TYPE_FACEBOOK || opponentType == OPPONENT_TYPE_FACEBOOK_INVITE;
    one.name = social ? globalAppUser->getFacebookName() : globalAppUser->getDisplayName();
    one.picture = social ? globalAppUser->getFacebookPicture() : globalAppUser->getPublicPicture();
  }
  // The callbacks want an instance, but all data is static, so a temporary one reaches the same
  // maps. It dies with this call, so a callback must not keep the reference.
  GameFactory registry;
  GamePtr game = reg->create(registry, one, {p2Id, p2Name, p2Picture}, opponentType);
  keep(game);
  return game;
}

GameFactory::GamePtr GameFactory::initWithGame(const Value& record) {
  const Registration* reg = ownRegistration();
  if (!reg || !reg->init) return nullptr;
  GameFactory registry;
  GamePtr game = reg->init(registry, record);
  keep(game);
  return game;
}

// The caller must have checked that the user id exists, because it is dereferenced here without a
// test.
std::string GameFactory::gamesAddress(const std::string& piece) {
  auto id = globalAppUser ? globalAppUser->getUserId() : std::nullopt;
  std::string url = RequestManager::root("SERVER_ROOT_NON_SECURE") + "/api/" + RequestManager::pathSegment(*id) + "/" + piece;
  // The token goes only where the transport's rule lets credentials go.
  RequestManager::Target target = RequestManager::targetFor(url);
  Value token = UserDefaults::getValue("KORVANEL_SESSION_TOKEN");
  if (target.credentials && token.is_string() && !token.get<std::string>().empty())
    target.url += "?session=" + RequestManager::formEncode(token.get<std::string>());
  return target.url;
}

// Offline, this returns whatever is cached, possibly null. A fetch whose reply holds no game
// record leaves the list unset, so the result is null and the next connected call fetches again.
std::map<std::string, GameFactory::GamePtr>* GameFactory::getAllActiveGames() {
  if (!Reachability::isConnected()) return getGames();
  if (gameList) return &*gameList;
  if (!globalAppUser || !globalAppUser->getUserId()) {
    platform::log("no user id yet!");
    return nullptr;
  }
  http::Request req;
  req.method = http::Method::Get;
  req.url = gamesAddress(KORVANEL_API_GET_GAMES);
  RequestManager::Target target = RequestManager::targetFor(req.url);
  if (target.makers) req.headers.emplace_back(HEADER_KEY_APP_ID, appIdentifier());
  req.userAgent = GAME_CLIENT_USER_AGENT;
  // The transport's short default time-out bounds the hold on the one thread.
  http::Response r = http::transport().sendBlocking(std::move(req));
  activeGamesResponse = r.body;
  processActiveGamesResponse();
  return getGames();
}

// Returns at once and merges when the reply comes; until then readers see the former list. Unlike
// getAllActiveGames it sends even when a list is cached.
void GameFactory::updateActiveGames() {
  if (!globalAppUser || !globalAppUser->getUserId()) return;
  http::transport().send({http::Method::Get, gamesAddress(KORVANEL_API_GET_GAMES), {}, {}, 0, {}},
                         [](const http::Response& r) {
                           activeGamesResponse = r.body;
                           processActiveGamesResponse();
                         });
}

// The flag is raised before the body is examined, so it is set after an empty or unreadable reply
// too. Those replies return early and leave the cached games and pendingGames as they were.
void GameFactory::processActiveGamesResponse() {
  gameAreRetreivedFromServer = true;
  if (!activeGamesResponse || activeGamesResponse->empty() || *activeGamesResponse == "null") return;
  Value reply = platform::parseJson(*activeGamesResponse);
  if (reply.is_discarded() || !reply.is_object()) return;
  // Pending games are replaced as a whole, and become null when the reply has none. The games
  // below are merged instead, so a cached game absent from the reply stays.
  pendingGames = reply.contains("pending") ? reply["pending"] : Value();
  const Value& games = platform::member(reply, "games");
  if (!games.is_array()) return;
  for (const Value& record : games)
    if (record.is_object()) saveGame(std::make_shared<Game>(record));
}

std::size_t GameFactory::getGameCount() {
  if (!gameList) {
    platform::log("nil gameList");
    return 0;
  }
  return gameList->size();
}

bool GameFactory::gamesRetreived() { return gameAreRetreivedFromServer; }

// The first saved game creates the list. On equal turns the newcomer wins: a cached turn 5 gives
// way to another turn 5, but not to a turn 4.
void GameFactory::saveGame(GamePtr game) {
  if (!game) return;
  if (!gameList) gameList.emplace();
  auto [it, added] = gameList->try_emplace(game->getGameId(), game);
  if (added) return;
  // The device may be ahead of the server: a lower turn never replaces a higher one.
  // A record without a turn number counts as turn 0.
  if (turnOf(*it->second).value_or(0) <= turnOf(*game).value_or(0)) it->second = std::move(game);
}

// A record with app_id goes to this app's init callback. Without one, its game_type picks an entry
// of kindInits, and an unknown type falls back to the app's callback. Each call builds anew, so
// changes to the result's record reach the list only through saveGame.
GameFactory::GamePtr GameFactory::getGame(const std::string& gameId) {
  if (!gameList) return nullptr;
  auto it = gameList->find(gameId);
  if (it == gameList->end()) return nullptr;
  const Value& record = it->second->record;
  if (record.contains("app_id")) return initWithGame(record);
  auto kind = kindInits.find(platform::getString(record, "game_type"));
  if (kind != kindInits.end() && kind->second) return kind->second(record);
  return initWithGame(record);
}

GameFactory::GamePtr GameFactory::getNextGame(const std::string&) {
  auto id = globalAppUser ? globalAppUser->getUserId() : std::nullopt;
  if (gameList && id) {
    // The map is ordered by id, so the game with the lowest id text wins, not the oldest one.
    for (auto& [gid, game] : *gameList) {
      const Value& player = platform::member(platform::member(game->record, "current_player"), "player_id");
      // A null player_id is ruled out separately, so that its text form cannot match the user's
      // id.
      if (platform::scalarText(player) == *id && !player.is_null() && game->getGameStatus() != GAME_ENDED_STATUS)
        return game;
    }
  }
  platform::log("Did not find game in getNextGame");
  return nullptr;
}

void GameFactory::deleteGame(const Game& game) {
  if (!gameList || !game.record.contains("game_id")) return;
  gameList->erase(game.getGameId());
}

// Unsetting the list, rather than emptying it, is what makes the next connected getAllActiveGames
// fetch again.
void GameFactory::clear() {
  gameList.reset();
  pendingGames = Value();
}

}  // namespace engine
