// The turn games' stored records by the id the device gave them, and the file server's
// pictures: a turn game's picture (sent with its turn) and the featured puzzles'.
#include "server-state.h"

namespace devserver {

namespace {

// Pictures are kept as the Base64 text the client sent.
std::optional<std::string> pictureOf(State& s, const char* kind, const std::string& key, const Json& keyValue) {
  // The key is compared as a JSON value, so its type must match the stored one. A record whose
  // data does not decode to at least one byte is passed over and the search goes on.
  for (auto& entry : listObjects(s, kind, std::nullopt))
    if (entry.value(key, Json()) == keyValue) {
      auto bytes = base64Decode(entry.value("data", Json("")).is_string() ? entry["data"].get<std::string>() : "");
      if (bytes && !bytes->empty()) return std::string(bytes->begin(), bytes->end());
    }
  return std::nullopt;
}

// The content type is judged by the first two bytes: FF D8 opens a JPEG, and anything else is sent
// as PNG.
Reply bytesReply(const std::optional<std::string>& bytes) {
  if (!bytes) return errorReply(404, "no picture");
  bool jpeg = bytes->size() > 2 && static_cast<unsigned char>((*bytes)[0]) == 0xFF &&
              static_cast<unsigned char>((*bytes)[1]) == 0xD8;
  return Reply::bytes(jpeg ? "image/jpeg" : "image/png", *bytes);
}

std::string base64Encode(const std::string& bytes) {
  static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // Without the casts a byte of 0x80 or more could be negative as a char and would spill ones
    // over its neighbours' bits.
    unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                 static_cast<unsigned char>(bytes[i + 2]);
    for (int k = 3; k >= 0; --k) out += abc[(n >> (6 * k)) & 63];
  }
  if (std::size_t rest = bytes.size() - i) {
    // One byte left over gives two digits and two '=': "A" is 65, whose bits split into 16 and 16,
    // hence "QQ==".
    unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += abc[(n >> 18) & 63];
    out += abc[(n >> 12) & 63];
    out += rest == 2 ? abc[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace

// The id given by the device is looked up first; only when no game carries it is the text read as
// a record's own number.
std::optional<std::int64_t> findGame(State& s, const std::string& gameId) {
  if (gameId.empty()) return std::nullopt;
  auto st = s.db.prepare("SELECT id FROM objects WHERE kind = 'game' AND json_extract(body, '$.game_id') = ?");
  st.bind(gameId);
  if (st.step()) return st.getInt(0);
  auto id = parseUserId(gameId);
  if (id && getObject(s, "game", *id)) return id;
  return std::nullopt;
}

// Older pictures of the game are deleted first, so a game keeps one picture, which belongs to the
// game's owner, or to 0 when none is found.
void storeGamePicture(State& s, std::int64_t gameObject, const std::string& base64) {
  for (auto& old : listObjects(s, "game_picture", std::nullopt))
    if (old.value("game", Json()) == gameObject) deleteObject(s, "game_picture", old["id"].get<std::int64_t>());
  putObject(s, "game_picture", objectOwner(s, "game", gameObject).value_or(0), {{"game", gameObject}, {"data", base64}});
}

void registerFileRoutes(State& s) {
  // Only the players of a game see its picture.
  addRoute(s, "GET", "/api/([^/]+)/get_file_from_game_id", [](State& st, const httplib::Request& req, const Json& body) {
    Reply refused;
    auto me = authenticate(st, req, body, refused);
    if (!me) return refused;
    auto game = findGame(st, req.matches[1].str());
    if (!game) return errorReply(404, "no such game");
    // Membership can be checked only once the game is found, so an unknown game answers 404 and a
    // stranger to a known one 403.
    if (!mayChangeGame(st, *me, *game)) return errorReply(403, "not a player of this game");
    return bytesReply(pictureOf(st, "game_picture", "game", *game));
  }, Access::Read);
  addRoute(s, "GET", "/api/([^/]+)/get_file", [](State& st, const httplib::Request& req, const Json& body) {
    Reply refused;
    if (!authenticate(st, req, body, refused)) return refused;
    return bytesReply(pictureOf(st, "featured_picture", "picture_id", req.matches[1].str()));
  }, Access::Read);
}

// Takes the database lock itself. The bytes are stored as Base64 because pictureOf decodes every
// record's data before sending it.
void DevServer::addFeaturedPicture(const std::string& id, const std::string& bytes) {
  std::lock_guard lock(s_->dbMutex);
  putObject(*s_, "featured_picture", 0, {{"picture_id", id}, {"data", base64Encode(bytes)}});
}

}  // namespace devserver
