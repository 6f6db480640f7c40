/*
 * Keeps the player's record, a tree with a "profile" section, a "game_data" section and a few keys
 * beside them, and offers reads and changes on it. Methods reach the record through self(), so
 * while globalAppUser is set, another User object works on that shared state instead of its own.
 * Section changes go through write, erase or an in-place edit followed by markWritten, which
 * stamps the key with a rising number that keysWrittenAfter can query. updateCommonAttributes
 * merges outside state into the same tree without stamping, asking a callback which section keys
 * stay local. Clock readings, the daily offer and tournament results sit in fields outside the
 * record.
 */
#include "game-engine/user.h"

#include <cmath>
#include <limits>
#include <cstdlib>

#include "game-engine/api-manager.h"
#include "game-engine/application-globals.h"
#include "game-engine/helpers.h"
#include "game-engine/player-saves.h"
#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/system/device.h"
#include "platform/system/files.h"
#include "platform/system/sound.h"

namespace engine {

using platform::isPresent;
using platform::log;
using platform::notAbsent;

// While this is set, self() sends every User object to it; while it is empty, each object works on
// its own record.
std::unique_ptr<User> globalAppUser;

// When set, this replaces currentDefaults for new records and for the avatar fallback. It is read
// at each use, so a later change affects later calls but not records already built.
std::function<RecordDefaults()> User::recordDefaults;
// May be empty: the sound and music setters then store the setting and leave the volume alone.
std::function<void(double)> User::setMasterVolume;
std::function<std::string()> User::documentsPath;

namespace {
// One counter for both sections and for all User objects, so marks can be compared with each
// other. The first mark is 1, which leaves 0 free to mean "no mark" in writeNumberOf.
std::uint64_t gWriteNumber = 0;

// In seconds, the unit the daily bonus times are compared in.
constexpr double kDay = 86400;
constexpr const char* kDefaultClanImage = "engine-images/engine/default-clan-icon.png";

// The device's app version and name, and the placeholder picture once start-up has set it.
RecordDefaults currentDefaults() {
  RecordDefaults d;
  d.appVersion = platform::device::facts().appVersion;
  d.appName = platform::device::facts().appName;
  d.gameType = "scratch";
  if (!DEFAULT_PROFILE_PICTURE_FILENAME.empty()) d.defaultPicture = DEFAULT_PROFILE_PICTURE_FILENAME;
  return d;
}

const char* sectionKey(Section s) { return s == Section::Profile ? "profile" : "game_data"; }

// Ids compare as text, so 12 and "12" name one player.
std::string idText(const Value& v) { return platform::scalarText(v); }

// A list entry may be a bare id or an object carrying "user_id": for the id "12", the entries 12,
// "12" and an object with user_id 12 all match. Null and an object without "user_id" match nobody.
bool entryIsPlayer(const Value& entry, const std::string& id) {
  if (entry.is_object()) return entry.contains("user_id") && idText(entry["user_id"]) == id;
  return !entry.is_null() && idText(entry) == id;
}

// A list that is missing or of another kind holds nobody, so callers need not create it before
// asking.
bool listHolds(const Value& list, const std::string& id) {
  if (!list.is_array()) return false;
  for (const auto& e : list)
    if (entryIsPlayer(e, id)) return true;
  return false;
}

// Text is not parsed: 5 gives 5, while "5" gives the default.
double numberOf(const Value& v, double def = 0) { return v.is_number() ? v.get<double>() : def; }

// Replaces a missing or non-object member with an empty object, dropping what was there. The
// reference points into the tree, so adding a key to the parent object afterwards can leave it
// dangling.
Value& objectMember(Value& obj, std::string_view key) {
  Value& m = obj[std::string(key)];
  if (!m.is_object()) m = Value::object();
  return m;
}
}  // namespace

Value numberValue(double d) {
  if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 9.0e18) return static_cast<std::int64_t>(d);
  return d;
}

constinit const Module kUserModule{"game-engine/user", {&kHelpersModule}, &loadUserModule};

// Brings the module's state back to a fresh start. The shared user goes together with its marks,
// so none of them can outrank the numbers that begin again at 1.
void loadUserModule() {
  globalAppUser.reset();
  gWriteNumber = 0;
  User::recordDefaults = nullptr;
  User::setMasterVolume = [](double volume) { platform::sound().setMasterVolume(volume); };
  User::documentsPath = [] { return platform::files::documentsFolder(); };
}

// ---------------------------------------------------------------- record

Value User::defaultRecord() {
  RecordDefaults d = recordDefaults ? recordDefaults() : currentDefaults();
  Value profile = {{"likes", 0},
                   {"profile_public", true},
                   {"is_korvanel_picture", false},
                   {"public_picture", d.defaultPicture}};
  Value gameData = {{"app_version", d.appVersion},
                    {"app_name", d.appName},
                    {"game_type", d.gameType},
                    {"level_number", 1},
                    {"xp", 0},
                    {"game_currency", 0},
                    {"premium_currency", 0},
                    {"stats", Value::object()},
                    {"item_mastery", Value::object()},
                    {"achievements", Value::object()},
                    {"collections", Value::object()},
                    {"sound_on", true},
                    {"music_on", true}};
  // "liked_friends" lies beside the sections, not in them. "friends" and "pending_friends" are not
  // created here; their getters answer an empty array until something sets them.
  return {{"profile", profile}, {"game_data", gameData}, {"liked_friends", Value::array()}};
}

// The defaults are taken at this moment, so a recordDefaults hook has to be in place before the
// object is made.
User::User() : user(defaultRecord()) {}

User& User::self() { return globalAppUser ? *globalAppUser : *this; }

// Repairs as it goes: a record or section that is not an object becomes an empty one. Even a read
// through here can therefore add the section, and references taken earlier into the record may no
// longer hold.
Value& User::section(Section s) {
  Value& rec = self().user;
  if (!rec.is_object()) rec = Value::object();
  return objectMember(rec, sectionKey(s));
}

// The value is taken by copy, so it stays good even when it came from the record and the insertion
// moves members. The mark follows the store and is what makes the change visible to
// keysWrittenAfter.
void User::write(Section s, std::string_view key, Value value) {
  section(s)[std::string(key)] = std::move(value);
  markWritten(s, key);
}

// An absent key gets no mark, since nothing changed. After a real removal the mark stays although
// the key is gone, so a caller of keysWrittenAfter must be ready for a key that the section no
// longer has.
void User::erase(Section s, std::string_view key) {
  Value& t = section(s);
  if (t.contains(key)) {
    t.erase(std::string(key));
    markWritten(s, key);
  }
}

// Hands back a reference, not a copy: take a copy before writing to the record if the old value is
// still needed.
const Value& User::read(Section s, std::string_view key) { return platform::member(section(s), key); }

// A missing or non-number value counts as 0: 100 held and -30 added stores and returns 70. There
// is no floor, so 10 held and -30 added stores -20.
double User::addToNumber(Section s, std::string_view key, double amount) {
  double held = numberOf(read(s, key)), v = held + amount;
  // A sum past the largest number would be stored as null and lose the balance: hold it
  // at the largest, and let a sum that is no number change nothing.
  if (std::isnan(v)) v = held;
  else if (std::isinf(v)) v = std::copysign(std::numeric_limits<double>::max(), v);
  // Written even when the sum equals what was held, so the key is marked either way.
  write(s, key, numberValue(v));
  return v;
}

std::uint64_t User::lastWriteNumber() { return gWriteNumber; }

// One entry per key: a second write replaces the first number, so just the latest one is known.
void User::markWritten(Section s, std::string_view key) { self().marks_[{s, std::string(key)}] = ++gWriteNumber; }

// The counter itself keeps running, so a number a caller took from lastWriteNumber earlier still
// sorts below every later mark.
void User::clearWriteMarks() { self().marks_.clear(); }

// self() is not const, so the redirect to the shared user is repeated here and in
// keysWrittenAfter.
std::uint64_t User::writeNumberOf(Section s, std::string_view key) const {
  const User& me = globalAppUser ? *globalAppUser : *this;
  auto it = me.marks_.find({s, std::string(key)});
  return it == me.marks_.end() ? 0 : it->second;
}

// The comparison is strict, so the result of lastWriteNumber can be passed back as it is: with 7
// taken, keys marked 8 and 9 are returned and one marked 7 is not. A key written at 5 and again at
// 9 appears once. The result is not sorted by number.
std::vector<std::pair<Section, std::string>> User::keysWrittenAfter(std::uint64_t writeNumber) const {
  const User& me = globalAppUser ? *globalAppUser : *this;
  std::vector<std::pair<Section, std::string>> out;
  for (const auto& [k, n] : me.marks_)
    if (n > writeNumber) out.push_back(k);
  return out;
}

// An empty text counts as present, so it is ruled out separately; an id of 0 passes.
bool User::userValid() {
  const Value& id = platform::member(self().user, "user_id");
  return isPresent(id) && !(id.is_string() && id.get<std::string>().empty());
}

// The live record for direct editing. Changes made through this reference, or through getProfile
// and getGameData, get no write mark unless the caller also calls markWritten.
Value& User::getUserData() {
  Value& rec = self().user;
  if (!rec.is_object()) rec = Value::object();
  return rec;
}
Value& User::getProfile() { return section(Section::Profile); }
Value& User::getGameData() { return section(Section::GameData); }

// Gives the id as text whatever kind it is stored as. An empty text still yields a value here, so
// use userValid to learn whether there is a usable id.
std::optional<std::string> User::getUserId() {
  const Value& id = platform::member(self().user, "user_id");
  if (!isPresent(id)) return std::nullopt;
  return idText(id);
}

// Marks exist just for the two sections, so a change of the top-level id does not show up in
// keysWrittenAfter.
void User::setUserId(const Value& id) { getUserData()["user_id"] = id; }

// ---------------------------------------------------------------- merge

void User::updateCommonAttributes(const Value& state, const KeepLocal& keep) {
  // Keys missing from the incoming state leave the local value alone; the merge replaces a value
  // whole and does not combine the contents of tables such as "stats" or "achievements".
  log("update attributes");
  // Static because sp and sg are references that may be bound to it. With it, a missing section
  // behaves like one without keys and the lines below need no separate test.
  static const Value kEmpty = Value::object();
  if (!state.is_object()) return;
  const Value& sp = state.contains("profile") && state["profile"].is_object() ? state["profile"] : kEmpty;
  const Value& sg = state.contains("game_data") && state["game_data"].is_object() ? state["game_data"] : kEmpty;
  User& me = self();
  // True means the local value stays. Without a callback nothing is held back.
  auto kept = [&](Section s, std::string_view key) { return keep && keep(s, key); };
  // The tables are looked up again after each insertion above them: an ordered record
  // moves its members when a key is added.
  auto take = [&](Section s, const Value& from, const char* key) {
    // Stored directly and not through write, so merged values get no mark and are not mistaken for
    // local changes.
    if (isPresent(from, key) && !kept(s, key)) section(s)[key] = from[key];
  };

  // The two clocks are read as a pair: countdownTo adds the device time passed since local_time to
  // server_time. Updating one without the other would shift every countdown.
  if (isPresent(state, "server_time")) {
    me.server_time = numberOf(state["server_time"]);
    me.local_time = platform::deviceTimeSeconds();
  }
  if (isPresent(state, "server_next_week")) me.server_next_week = numberOf(state["server_next_week"]);
  if (isPresent(state, "server_next_midnight")) me.server_next_midnight = numberOf(state["server_next_midnight"]);
  // The top-level id is taken without asking the callback, as are the friend lists and the clock
  // values.
  if (isPresent(state, "user_id")) getUserData()["user_id"] = state["user_id"];

  for (const char* key : {"logged_in", "username", "email", "user_id", "friend_code", "display_name", "gender",
                          "location", "status", "profile_public", "public_picture", "likes"})
    take(Section::Profile, sp, key);
  // Each list replaces the local one whole, so an entry added locally and absent from the incoming
  // list is gone after the merge.
  for (const char* key : {"friends", "pending_friends", "liked_friends"})
    if (isPresent(state, key)) getUserData()[key] = state[key];
  for (const char* key : {"is_korvanel_picture", "facebook_name", "facebook_picture", "facebook_id", "facebook_email"})
    take(Section::Profile, sp, key);

  // Coins, levels and the award are numbers: a value of another kind is refused and the
  // local value stays (the key's name alone reaches the log).
  auto numeric = [&](const char* key) {
    // A missing key passes because take skips it anyway; this way the log names just values that
    // were really refused.
    if (!isPresent(sg, key) || sg[key].is_number()) return true;
    log("merge refused: not a number", key);
    return false;
  };
  for (const char* key : {"sound_on", "music_on", "logged_in", "avatar"}) take(Section::GameData, sg, key);
  for (const char* key : {"game_currency", "premium_currency", "level_number", "xp"})
    if (numeric(key)) take(Section::GameData, sg, key);
  // Handled apart from the other numbers because the value decides between storing and removing:
  // 50 is stored, while 0 or less erases the local award. A missing key leaves the local award as
  // it is.
  if (isPresent(sg, "tapjoy_award") && !kept(Section::GameData, "tapjoy_award") && numeric("tapjoy_award")) {
    double award = numberOf(sg["tapjoy_award"]);
    if (award > 0) {
      log("saving tapjoy form server ", award);
      section(Section::GameData)["tapjoy_award"] = sg["tapjoy_award"];
    } else {
      section(Section::GameData).erase("tapjoy_award");
    }
  }
  for (const char* key : {"seen_ratings_prompt", "achievements", "item_mastery", "collections", "stats",
                          "tournament_awards", "clan"})
    take(Section::GameData, sg, key);
  // These two go into fields of User, not into the record, and the callback is not asked. A new
  // list of results replaces those still waiting in the queue.
  if (isPresent(sg, "daily_bonus")) me.daily_bonus = sg["daily_bonus"];
  if (isPresent(sg, "tournament_results")) me.tournaments = sg["tournament_results"];
  take(Section::GameData, sg, "boosts");
}

void User::updateUserObject(const Value& state, const KeepLocal& keep) { updateCommonAttributes(state, keep); }

// ---------------------------------------------------------------- identity, profile, pictures

bool User::isLoggedIn() { return isPresent(read(Section::GameData, "logged_in")); }
// Stores false instead of removing the key; isPresent takes false as absent, so isLoggedIn then
// answers no. The rest of the record stays.
void User::logout() { write(Section::GameData, "logged_in", false); }
Value User::getUsername() { return read(Section::Profile, "username"); }
void User::setUsername(const Value& username) { write(Section::Profile, "username", username); }
Value User::getFriendCode() { return read(Section::Profile, "friend_code"); }
Value User::getSupportCode() { return getFriendCode(); }
Value User::getDisplayName() { return read(Section::Profile, "display_name"); }
void User::setDisplayName(const Value& name) { write(Section::Profile, "display_name", name); }
Value User::getUserEmail() { return read(Section::Profile, "email"); }

Value User::getGender() { return read(Section::Profile, "gender"); }
void User::setGender(const Value& value) {
  log("setting gender", value);
  write(Section::Profile, "gender", value);
}
Value User::getHometown() { return read(Section::Profile, "hometown"); }
Value User::getLocation() { return read(Section::Profile, "location"); }
void User::setLocation(const Value& location) { write(Section::Profile, "location", location); }
Value User::getStatus() { return read(Section::Profile, "status"); }
void User::setStatus(const Value& value) { write(Section::Profile, "status", value); }
Value User::isProfilePublic() { return read(Section::Profile, "profile_public"); }

Value User::getPublicPicture() { return read(Section::Profile, "public_picture"); }
void User::setPublicPicture(const Value& url) { write(Section::Profile, "public_picture", url); }
// Writes the same key as setPublicPicture, so whichever is called last decides the picture.
void User::setProfilePicture(const Value& url) { write(Section::Profile, "public_picture", url); }
void User::setIsKorvanelPicture(const Value& value) { write(Section::Profile, "is_korvanel_picture", value); }
Value User::isKorvanelPicture() { return read(Section::Profile, "is_korvanel_picture"); }

Value User::getAvatar() {
  Value avatar = read(Section::GameData, "avatar");
  // The fallback is returned but not stored, so the record still shows that no avatar was chosen.
  if (!isPresent(avatar)) avatar = (recordDefaults ? recordDefaults() : currentDefaults()).defaultPicture;
  log("get avatar", avatar);
  return avatar;
}
void User::setAvatar(const Value& avatar) {
  log("set avatar", avatar);
  write(Section::GameData, "avatar", avatar);
}

// The id keeps players' pictures apart in one folder: id 42 gives the file name 42-tmp.png.
std::string User::getImagePathForUser() {
  std::string name = getUserId().value_or("") + "-tmp.png";
  log("getImagePathForUser", name);
  return (documentsPath ? documentsPath() : std::string()) + "/" + name;
}

Value User::getGameCenterPlayerId() { return read(Section::Profile, "game_center_player_id"); }
void User::setGameCenterPlayerId(const Value& id) { write(Section::Profile, "game_center_player_id", id); }
Value User::getGameCenterDisplayName() { return read(Section::Profile, "game_center_display_name"); }
void User::setGameCenterDisplayName(const Value& name) { write(Section::Profile, "game_center_display_name", name); }
Value User::getFacebookId() { return read(Section::Profile, "facebook_id"); }
Value User::getFacebookName() { return read(Section::Profile, "facebook_name"); }
Value User::getFacebookPicture() { return read(Section::Profile, "facebook_picture"); }
void User::setFacebookPicture(const Value& picture) { write(Section::Profile, "facebook_picture", picture); }
Value User::getFacebookEmail() { return read(Section::Profile, "facebook_email"); }
// Removes the id alone; the Facebook name, picture and email stay in the profile.
void User::clearFbData() { erase(Section::Profile, "facebook_id"); }

// ---------------------------------------------------------------- friends

Value User::getFriends() {
  // The result is a copy, so changing it has no effect on the record until it is passed to
  // setFriends.
  const Value& l = platform::member(self().user, "friends");
  return l.is_array() ? l : Value::array();
}
void User::setFriends(const Value& friends) { getUserData()["friends"] = friends; }
Value User::getPendingFriends() {
  log("User:getPendingFriends");
  const Value& l = platform::member(self().user, "pending_friends");
  return l.is_array() ? l : Value::array();
}
void User::setPendingFriends(const Value& friends) { getUserData()["pending_friends"] = friends; }

// Someone whose request is still pending already counts as a friend here.
bool User::isFriend(const Value& friendId) {
  std::string id = idText(friendId);
  return listHolds(platform::member(self().user, "pending_friends"), id) ||
         listHolds(platform::member(self().user, "friends"), id);
}

bool User::isLikedFriend(const Value& friendId) {
  return listHolds(platform::member(self().user, "liked_friends"), idText(friendId));
}

void User::addLikedFriend(const Value& friendId) {
  Value& l = getUserData()["liked_friends"];
  if (!l.is_array()) l = Value::array();
  l.push_back(friendId);
}

// Does not look for an earlier entry, so the same player can be in the list more than once;
// removeFriend allows for that.
void User::addPendingFriend(const Value& friendId) {
  Value& l = getUserData()["pending_friends"];
  if (!l.is_array()) l = Value::array();
  l.push_back(friendId);
}

// Drops every matching entry from the pending list but just the first from the friends list, and
// returns true when either lost one. Neither list is created when missing.
bool User::removeFriend(const Value& friendId) {
  std::string id = idText(friendId);
  Value& rec = getUserData();
  bool removed = false;
  if (rec.contains("pending_friends") && rec["pending_friends"].is_array()) {
    Value& l = rec["pending_friends"];
    Value kept = Value::array();
    for (auto& e : l) {
      if (entryIsPlayer(e, id))
        removed = true;
      else
        kept.push_back(std::move(e));
    }
    // The kept entries were moved out of the old list, which now holds emptied values, so it has
    // to be replaced whole.
    l = std::move(kept);
  }
  if (rec.contains("friends") && rec["friends"].is_array()) {
    Value& l = rec["friends"];
    for (auto it = l.begin(); it != l.end(); ++it) {
      if (entryIsPlayer(*it, id)) {
        l.erase(it);
        removed = true;
        // The erase has made the iterator invalid, so the loop must end here and not step on.
        break;
      }
    }
  }
  return removed;
}

// ---------------------------------------------------------------- crews and loyalty

bool User::hasClan() {
  log("User:hasClan");
  const Value clan = read(Section::GameData, "clan");
  // A clan object without an id counts as no clan.
  return clan.is_object() && isPresent(clan, "clan_id");
}
Value User::getClanId() { return platform::member(read(Section::GameData, "clan"), "clan_id"); }
void User::setClan(const Value& clan) {
  // Null removes the key, so clearing through setClan(null) and through clearClan leave the same
  // record.
  if (clan.is_null())
    erase(Section::GameData, "clan");
  else
    write(Section::GameData, "clan", clan);
}
void User::clearClan() { erase(Section::GameData, "clan"); }
Value User::getCategories() {
  Value owned = read(Section::GameData, "categories");
  return owned.is_array() ? owned : Value::array();
}
// Adds to a copy and writes the whole list back, which marks the key. A category already owned
// returns earlier and leaves no mark. Ids are compared as values, so 12 and "12" are two
// categories, unlike in the friend lists.
void User::buyCategory(const Value& id) {
  Value owned = getCategories();
  for (const Value& held : owned)
    if (held == id) return;
  owned.push_back(id);
  write(Section::GameData, "categories", std::move(owned));
}
void User::setClanImage(const Value& image) {
  Value& gd = section(Section::GameData);
  if (!gd.contains("clan") || !gd["clan"].is_object()) return;
  gd["clan"]["image"] = image;
  // The image was set inside the clan object without going through write, so the clan has to be
  // marked by hand.
  markWritten(Section::GameData, "clan");
}
// The default icon is handed out without being stored, so an image set later is not competing with
// it.
Value User::getClanImage() {
  const Value& image = platform::member(read(Section::GameData, "clan"), "image");
  return isPresent(image) ? image : Value(kDefaultClanImage);
}
Value User::getVipPoints() { return platform::member(self().user, "vipPoints"); }
// The points lie at the top level, outside both sections, so the change carries no write mark.
void User::addVipPoints(double value) {
  Value& rec = getUserData();
  rec["vipPoints"] = numberValue(numberOf(platform::member(rec, "vipPoints")) + value);
}
Value User::getVipLevel() { return platform::member(self().user, "vipLevel"); }

// ---------------------------------------------------------------- currencies, level, settings

double User::getPremiumCurrency() { return numberOf(read(Section::GameData, "premium_currency")); }
double User::addPremiumCurrency(double amount) { return addToNumber(Section::GameData, "premium_currency", amount); }
// Adds the negated amount: 500 held minus 120 stores and returns 380. A negative amount would
// therefore raise the balance.
double User::subtractPremiumCurrency(double amount) {
  return addToNumber(Section::GameData, "premium_currency", -amount);
}
double User::getGameCurrency() { return numberOf(read(Section::GameData, "game_currency")); }
double User::addGameCurrency(double amount) { return addToNumber(Section::GameData, "game_currency", amount); }
double User::subtractGameCurrency(double amount) { return addToNumber(Section::GameData, "game_currency", -amount); }

std::int64_t User::getLevelNumber() { return platform::getInt(section(Section::GameData), "level_number", 1); }
void User::setLevelNumber(std::int64_t value) { write(Section::GameData, "level_number", value); }
Value User::getLevelName() { return read(Section::GameData, "level_name"); }
void User::setLevelName(const Value& value) { write(Section::GameData, "level_name", value); }
double User::getXp() { return numberOf(read(Section::GameData, "xp")); }
void User::setXp(double amount) { write(Section::GameData, "xp", numberValue(amount)); }
void User::addXp(double amount) { addToNumber(Section::GameData, "xp", amount); }

void User::setSoundSetting(const Value& setting) {
  write(Section::GameData, "sound_on", setting);
  // Just the boolean true gives full volume; other values, even 1, are stored as given but silence
  // the sound.
  if (setMasterVolume) setMasterVolume(setting == Value(true) ? 1.0 : 0.0);
}
Value User::getSoundSetting() {
  Value v = read(Section::GameData, "sound_on");
  log("sound setting", v);
  // Fills in a missing setting on first read, without a mark because the player changed nothing. A
  // stored false is not null and stays.
  if (v.is_null()) section(Section::GameData)["sound_on"] = v = true;
  return v;
}
void User::setMusicSetting(const Value& setting) {
  write(Section::GameData, "music_on", setting);
  if (setMasterVolume) setMasterVolume(setting == Value(true) ? 1.0 : 0.0);
}
Value User::getMusicSetting() {
  Value v = read(Section::GameData, "music_on");
  if (v.is_null()) section(Section::GameData)["music_on"] = v = true;
  return v;
}

// ---------------------------------------------------------------- mastery and achievements

Value User::getMastery(const std::string& key) {
  // Looking up an unknown item creates its entry at zero, unmarked. The caller gets a copy, so
  // changing the result does not change the record.
  Value& map = objectMember(section(Section::GameData), "item_mastery");
  if (!map.contains(key) || !map[key].is_object()) {
    map[key] = {{"key", key}, {"masteryXp", 0}, {"masteryLevel", 0}};
    log("mastery created for item:", key);
  }
  return map[key];
}
double User::getMasteryXpForItem(const std::string& key) { return numberOf(getMastery(key)["masteryXp"]); }
double User::getMasteryLevelForItem(const std::string& key) { return numberOf(getMastery(key)["masteryLevel"]); }

void User::addAchievementProgress(const std::string& id, double progress) {
  Value& entry = objectMember(getAchievements(), id);
  entry["progress"] = numberValue(numberOf(platform::member(entry, "progress")) + progress);
  // The entry was edited in place, so this is what reports the change. The unit is the whole
  // "achievements" table, not the single id.
  markWritten(Section::GameData, "achievements");
}
void User::setAchievementProgress(const std::string& id, double progress) {
  objectMember(getAchievements(), id)["progress"] = numberValue(progress);
  markWritten(Section::GameData, "achievements");
}
// Reads without creating an entry, unlike getMastery: an unknown id gives 0 and leaves the record
// as it was.
double User::getAchievementProgress(const std::string& id) {
  return numberOf(platform::member(platform::member(read(Section::GameData, "achievements"), id), "progress"));
}
void User::setAchievementState(const std::string& id, const Value& state) {
  objectMember(getAchievements(), id)["state"] = state;
  markWritten(Section::GameData, "achievements");
}
Value User::getAchievementState(const std::string& id) {
  return platform::member(platform::member(read(Section::GameData, "achievements"), id), "state");
}
// Creates the table when missing. The reference is live, and a caller that edits through it has to
// mark "achievements" itself.
Value& User::getAchievements() { return objectMember(section(Section::GameData), "achievements"); }

// ---------------------------------------------------------------- statistics

Value& User::getStats() {
  Value& gd = section(Section::GameData);
  if (!gd.contains("stats") || !gd["stats"].is_object()) {
    gd["stats"] = Value::object();
  }
  return gd["stats"];
}

double User::getStat(const std::string& key) {
  log("get stat", key);
  Value& stats = getStats();
  // A stat asked for before it was ever set is stored as 0, unmarked, since a read is no change by
  // the player.
  if (!stats.contains(key) || stats[key].is_null()) stats[key] = 0;
  return numberOf(stats[key]);
}

// Marks "stats" as a whole, so a caller of keysWrittenAfter learns that some stat changed but not
// which.
void User::setStat(const std::string& key, double value) {
  getStats()[key] = numberValue(value);
  markWritten(Section::GameData, "stats");
}

// With 3 wins, 200 won and a best of 80, a win of 100 leaves 4, 300 and 100. An equal or smaller
// amount leaves the best as it is. Each setStat call gives "stats" a new number.
void User::recordWin(const char* winsId, const char* amountId, const char* biggestId, double amount) {
  setStat(winsId, getStat(winsId) + 1);
  setStat(amountId, getStat(amountId) + amount);
  if (amount > getStat(biggestId)) setStat(biggestId, amount);
}

void User::addCardScratched() { setStat(StatsType::QUINTARELS_TOTAL_PLAYED, getCardsScratched() + 1); }
double User::getCardsScratched() { return getStat(StatsType::QUINTARELS_TOTAL_PLAYED); }
void User::addQuintarelsWin(double amount) {
  recordWin(StatsType::QUINTARELS_TOTAL_WINS, StatsType::QUINTARELS_AMOUNT_WON, StatsType::QUINTARELS_BIGGEST_WIN,
            amount);
}
double User::getQuintarelsCoinsWon() { return getStat(StatsType::QUINTARELS_AMOUNT_WON); }
double User::getQuintarelsWins() { return getStat(StatsType::QUINTARELS_TOTAL_WINS); }
double User::getQuintarelsBiggestWin() { return getStat(StatsType::QUINTARELS_BIGGEST_WIN); }
// Losses are counted directly in "game_data", not in the "stats" table, so the mark lands on
// "losses".
void User::addQuintarelsLoss() { addToNumber(Section::GameData, "losses", 1); }
Value User::getQuintarelsLosses() { return read(Section::GameData, "losses"); }

// Defines six methods for a game, pasting Name into the method names and PREFIX into the StatsType
// ids: Blackjack yields addBlackjackGamePlayed, which counts in BLACKJACK_TOTAL_PLAYED. Another
// game needs its four StatsType ids and the matching declarations in the class.
#define TABLE_GAME_STATS(Name, PREFIX)                                                                          \
  void User::add##Name##GamePlayed() { setStat(StatsType::PREFIX##_TOTAL_PLAYED, get##Name##GamesPlayed() + 1); } \
  double User::get##Name##GamesPlayed() { return getStat(StatsType::PREFIX##_TOTAL_PLAYED); }                  \
  double User::get##Name##Wins() { return getStat(StatsType::PREFIX##_TOTAL_WINS); }                          \
  void User::add##Name##CoinsWon(double amount) {                                                              \
    recordWin(StatsType::PREFIX##_TOTAL_WINS, StatsType::PREFIX##_AMOUNT_WON, StatsType::PREFIX##_BIGGEST_WIN,  \
              amount);                                                                                         \
  }                                                                                                            \
  double User::get##Name##CoinsWon() { return getStat(StatsType::PREFIX##_AMOUNT_WON); }                      \
  double User::get##Name##BiggestWin() { return getStat(StatsType::PREFIX##_BIGGEST_WIN); }
TABLE_GAME_STATS(Blackjack, BLACKJACK)
TABLE_GAME_STATS(Poker, POKER)
TABLE_GAME_STATS(Roulette, ROULETTE)
TABLE_GAME_STATS(Slots, SLOTS)
#undef TABLE_GAME_STATS

// ---------------------------------------------------------------- collections

Value& User::collectionsMap() { return objectMember(section(Section::GameData), "collections"); }

void User::addCollectionItem(const std::string& collectionId, const std::string& itemId) {
  log("addCollectionItem", collectionId, itemId);
  Value& entry = objectMember(collectionsMap(), collectionId);
  // Called just to make sure the table exists. Its reference is not kept, because adding
  // "startTime" below may move it.
  objectMember(entry, "items");
  // The first item starts the collection's clock and later ones leave it: the same item added at
  // 1000.7 and again at 1060 gives a start time of 1000 and a count of 2.
  if (!isPresent(entry, "startTime")) {
    double now = std::floor(platform::deviceTimeSeconds());
    entry["startTime"] = numberValue(now);
    log("User:addCollectionItem set the start time", numberValue(now));
  }
  Value& items = entry["items"];  // taken after the insertion above, which moves members
  items[itemId] = numberValue(numberOf(platform::member(items, itemId)) + 1);
  markWritten(Section::GameData, "collections");
}

// Answers -1 for an unknown collection, for one without a start time and for a start time that is
// not a number.
double User::getCollectionStartTime(const std::string& collectionId) {
  const Value& entry = platform::member(read(Section::GameData, "collections"), collectionId);
  if (!entry.is_object()) {
    log("User:getCollectionStartTime collection is nil", collectionId);
    return -1;
  }
  if (!isPresent(entry, "startTime")) {
    log("User:getCollectionStartTime startTime is nil", collectionId);
    return -1;
  }
  return numberOf(entry["startTime"], -1);
}

// Goes by the start time, not by the entry: a collection that has just a bonus pool exists in the
// record but is not in progress.
bool User::isCollectionInProgress(const std::string& collectionId) {
  const Value& entry = platform::member(read(Section::GameData, "collections"), collectionId);
  return entry.is_object() && isPresent(entry, "startTime");
}

// Creates nothing: an unknown collection or item counts as 0, which isCollectionItemOwned reads as
// not owned.
double User::getCollectionItemCount(const std::string& collectionId, const std::string& itemId) {
  const Value& entry = platform::member(read(Section::GameData, "collections"), collectionId);
  return numberOf(platform::member(platform::member(entry, "items"), itemId));
}

bool User::isCollectionItemOwned(const std::string& collectionId, const std::string& itemId) {
  return getCollectionItemCount(collectionId, itemId) != 0;
}

Value User::getCollectionBonusPool(const std::string& collectionId) {
  const Value& pool =
      platform::member(platform::member(read(Section::GameData, "collections"), collectionId), "bonusPool");
  if (pool.is_null()) log("can't find bonus pool");
  return pool;
}

void User::setCollectionBonusPool(const std::string& collectionId, const Value& bonusPool) {
  log("set the collection bonus bool", collectionId, bonusPool);
  // Creates the entry when needed but sets no start time, so the clock still waits for the first
  // item.
  objectMember(collectionsMap(), collectionId)["bonusPool"] = bonusPool;
  markWritten(Section::GameData, "collections");
}

void User::clearCollection(const std::string& collectionId) {
  Value& gd = section(Section::GameData);
  // Tested directly because collectionsMap would create the table just to remove something from
  // it.
  if (!gd.contains("collections") || !gd["collections"].is_object()) return;
  log("User:clearCollection", collectionId);
  // Items, start time and bonus pool go together, so the next item added starts a new clock. The
  // mark below is set even when the id was not there.
  gd["collections"].erase(collectionId);
  markWritten(Section::GameData, "collections");
}

// ---------------------------------------------------------------- active gift, tournaments

void User::setActiveGift(const Value& giftId, double duration) {
  Value& rec = getUserData();
  rec["active_gift_id"] = giftId;
  // Measured on the device clock with the fraction dropped: set at 1000.9 for 60 seconds, the gift
  // ends at 1060. hasActiveGift includes that moment, so it says yes at 1060 and no at 1060.5.
  rec["active_gift_expiration"] = numberValue(std::floor(platform::deviceTimeSeconds()) + duration);
}

bool User::hasActiveGift() {
  const Value& rec = getUserData();
  return isPresent(rec, "active_gift_id") &&
         platform::deviceTimeSeconds() <= numberOf(platform::member(rec, "active_gift_expiration"));
}

// An expired gift gives null, although its id stays in the record until another gift replaces it.
Value User::getActiveGiftId() { return hasActiveGift() ? getUserData()["active_gift_id"] : Value(); }

bool User::hasTournamentResult() {
  const auto& q = self().tournaments;
  return q && q->is_array() && !q->empty();
}

// Takes results from the front, in the order they arrived, and removes each one as it is handed
// out. The queue lies outside the record, so no mark is set.
Value User::getNextTournamentResult() {
  if (!hasTournamentResult()) return Value();
  Value& q = *self().tournaments;
  // Copied first, because the erase below destroys the element.
  Value first = q[0];
  q.erase(0);
  return first;
}

// Shows the waiting results without removing them; null when no list has been set.
Value User::getTournamentResults() { return self().tournaments.value_or(Value()); }
bool User::hasTournamentAward() {
  const Value& a = read(Section::GameData, "tournament_awards");
  return a.is_number() && a.get<double>() > 0;
}
Value User::getTournamentAwards() { return read(Section::GameData, "tournament_awards"); }
void User::resetTournamentAwards() { self().tournaments.reset(); }

// ---------------------------------------------------------------- daily bonus

std::optional<double> User::getDailyBonusStreak() {
  User& me = self();
  // No value means there is no offer at all, while 0 means there is one that is not due.
  if (!me.daily_bonus) return std::nullopt;
  const Value& offer = *me.daily_bonus;
  // An offer without its award time or a record without the server clock is not due.
  const Value& nextTime = platform::member(offer, "next_award_time");
  if (!me.server_time || !nextTime.is_number()) return 0.0;
  double now = *me.server_time;
  double next = nextTime.get<double>();
  // With a next time of 1000, a server time between 1000 and 87400 continues the streak from the
  // offer. At 87400 or later a day was missed and the streak starts over at 1. At exactly 1000 or
  // before, the bonus is not due and the result is 0.
  if (now > next && now < next + kDay) {
    log("User:getDailyBonusStreak add to streak");
    return platform::getNumber(offer, "streak", 0);
  }
  if (now > next) {
    log("User:getDailyBonusStreak reset back to 1");
    return 1.0;
  }
  log("User:getDailyBonusStreak not yet award time", numberValue(now), numberValue(next));
  return 0.0;
}

bool User::hasDailyBonus() {
  User& me = self();
  log("User:hasDailyBonus", me.daily_bonus.value_or(Value()));
  auto streak = getDailyBonusStreak();
  return me.daily_bonus && streak && *streak > 0;
}

double User::getDailyBonusAmount() {
  const auto& offer = self().daily_bonus;
  if (!offer) return 0;
  const Value& amount = platform::member(*offer, "amount");
  if (amount.is_number()) return amount.get<double>();
  // An amount may also come as text, which must be a number to its end: "250" gives 250, "250
  // coins" gives 0. The empty text is tested apart because strtod stops at its terminator and
  // would look successful, and isfinite rejects words such as "inf".
  if (amount.is_string()) {
    const std::string& text = amount.get_ref<const std::string&>();
    char* end = nullptr;
    double d = std::strtod(text.c_str(), &end);
    if (!text.empty() && end && *end == '\0' && std::isfinite(d)) return d;
  }
  return 0;
}

void User::claimDailyBonus() {
  // From here on hasDailyBonus answers no and getDailyBonusAmount 0, so read the amount before
  // claiming.
  self().daily_bonus.reset();
  PlayerSaves::sendDailyBonusClaim();
}

// ---------------------------------------------------------------- chest, award, rating, countdowns

double User::getLastAwardTime() { return numberOf(read(Section::GameData, "last_award_time")); }
void User::setLastAwardTime(double awardTime) { write(Section::GameData, "last_award_time", numberValue(awardTime)); }

bool User::hasTapjoyAward() { return numberOf(read(Section::GameData, "tapjoy_award")) > 0; }
// Reading uses the award up: it returns, say, 50 and stores 0, so a second call gives 0. To look
// without taking it, use hasTapjoyAward.
double User::getTapjoyAward() {
  double award = numberOf(read(Section::GameData, "tapjoy_award"));
  write(Section::GameData, "tapjoy_award", 0);
  return award;
}
void User::resetTapjoyAward() { erase(Section::GameData, "tapjoy_award"); }
double User::getTapjoyAwardsCredited() { return numberOf(read(Section::GameData, TAPJOY_AWARDS_CREDITED_KEY)); }
void User::setTapjoyAwardsCredited(double count) { write(Section::GameData, TAPJOY_AWARDS_CREDITED_KEY, numberValue(count)); }

Value User::seenRatingsPrompt() { return read(Section::GameData, "seen_ratings_prompt"); }
// Both answers share one key, 1 for accepted and -1 for declined, so the later answer replaces the
// earlier.
void User::acceptRatingsPrompt() { write(Section::GameData, "seen_ratings_prompt", 1); }
void User::declineRatingsPrompt() { write(Section::GameData, "seen_ratings_prompt", -1); }

// Seconds left until a server moment. An unknown end, an unknown server time and a moment already
// past all give 0, so 0 alone does not prove that the time has come.
double User::countdownTo(const std::optional<double>& end, const char* logName) {
  User& me = self();
  if (!end || !me.server_time) return 0;
  // Carries the server clock forward by the device clock: server time 5000 received at device time
  // 200 makes it 5060 at device time 260, so an end of 5100 leaves 40 seconds. Changing the
  // device's clock in between shifts the result by the same amount.
  double elapsed = platform::deviceTimeSeconds() - me.local_time.value_or(platform::deviceTimeSeconds());
  double result = *end - (*me.server_time + elapsed);
  if (result <= 0) return 0;
  log(logName, numberValue(result), numberValue(elapsed));
  return result;
}

double User::getTimeTillWeekEnd() { return countdownTo(self().server_next_week, "User:getTimeTillWeekEnd"); }
double User::getTimeTillDayEnd() { return countdownTo(self().server_next_midnight, "User:getTimeTillDayEnd"); }

}  // namespace engine
