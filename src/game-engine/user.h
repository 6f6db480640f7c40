#pragma once
// The player record. One player object per run lives in globalAppUser; every operation
// reads and writes that object's record, whichever object it is called on, so code that
// holds an older object still changes the current player. Nothing here saves: callers
// call the application's disk and server saves.
//
// Every operation that changes a key of game_data or profile marks that key with a
// rising write number; merges never mark, and neither do reads that only fill in an
// absent key with its default (the server's value is better than that default). The saves use the marks to keep local
// progress that a reply to an older request must not take back.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game-engine/modules.h"
#include "platform/core/value.h"

namespace engine {

inline constexpr char TAPJOY_AWARDS_CREDITED_KEY[] = "tapjoy_awards_credited";

using platform::Value;

// Keys of game_data.stats. They equal the ids of the configuration's statistics list.
namespace StatsType {
inline constexpr const char* QUINTARELS_TOTAL_PLAYED = "quintarels_total_played";
inline constexpr const char* QUINTARELS_TOTAL_WINS = "quintarels_total_wins";
inline constexpr const char* QUINTARELS_AMOUNT_WON = "quintarels_amount_won";
inline constexpr const char* QUINTARELS_BIGGEST_WIN = "quintarels_biggest_win";
inline constexpr const char* BLACKJACK_TOTAL_PLAYED = "blackjack_total_played";
inline constexpr const char* BLACKJACK_TOTAL_WINS = "blackjack_total_wins";
inline constexpr const char* BLACKJACK_AMOUNT_WON = "blackjack_amount_won";
inline constexpr const char* BLACKJACK_BIGGEST_WIN = "blackjack_biggest_win";
inline constexpr const char* POKER_TOTAL_PLAYED = "poker_total_played";
inline constexpr const char* POKER_TOTAL_WINS = "poker_total_wins";
inline constexpr const char* POKER_AMOUNT_WON = "poker_amount_won";
inline constexpr const char* POKER_BIGGEST_WIN = "poker_biggest_win";
inline constexpr const char* ROULETTE_TOTAL_PLAYED = "roulette_total_played";
inline constexpr const char* ROULETTE_TOTAL_WINS = "roulette_total_wins";
inline constexpr const char* ROULETTE_AMOUNT_WON = "roulette_amount_won";
inline constexpr const char* ROULETTE_BIGGEST_WIN = "roulette_biggest_win";
inline constexpr const char* SLOTS_TOTAL_PLAYED = "slots_total_played";
inline constexpr const char* SLOTS_TOTAL_WINS = "slots_total_wins";
inline constexpr const char* SLOTS_AMOUNT_WON = "slots_amount_won";
inline constexpr const char* SLOTS_BIGGEST_WIN = "slots_biggest_win";
}  // namespace StatsType

// The two tables whose keys carry write marks.
enum class Section { Profile, GameData };

// What a new record takes from the build and the device at the moment it is made.
struct RecordDefaults {
  std::string appVersion;
  std::string appName;
  std::string gameType;
  std::string defaultPicture = "engine-images/engine/placeholder-friend-image.png";
};

// A merge consults this before it takes a key of profile or game_data: true keeps the
// local value. The saves decide; the record only asks.
using KeepLocal = std::function<bool(Section, std::string_view key)>;

class User {
 public:
  User();
  virtual ~User() = default;
  User(const User&) = default;
  User& operator=(const User&) = default;

  // The persistent record, saved whole to "user.dat".
  Value user;
  // Beside the record, from the last merged reply that carried them; never saved.
  std::optional<double> server_time;
  std::optional<double> local_time;
  std::optional<double> server_next_week;
  std::optional<double> server_next_midnight;
  std::optional<Value> daily_bonus;
  std::optional<Value> tournaments;

  // Start-up and the build give these; until they are wired, the defaults above.
  static std::function<RecordDefaults()> recordDefaults;
  // The platform's master volume, set by the sound and music settings.
  static std::function<void(double)> setMasterVolume;
  // The documents folder's path, for getImagePathForUser.
  static std::function<std::string()> documentsPath;

  static Value defaultRecord();

  // Write marks.
  static std::uint64_t lastWriteNumber();
  std::uint64_t writeNumberOf(Section section, std::string_view key) const;
  // The keys written after the given write number, in no particular order.
  std::vector<std::pair<Section, std::string>> keysWrittenAfter(std::uint64_t writeNumber) const;
  // For code that changes a table handed out by the accessors.
  void markWritten(Section section, std::string_view key);
  void clearWriteMarks();

  // --- record ---
  bool userValid();
  Value& getUserData();
  Value& getProfile();
  Value& getGameData();
  std::optional<std::string> getUserId();
  void setUserId(const Value& id);

  // --- merge ---
  void updateCommonAttributes(const Value& state, const KeepLocal& keep = {});
  // The whole merge; the game's class adds its own keys.
  virtual void updateUserObject(const Value& state, const KeepLocal& keep);
  void updateUserObject(const Value& state) { updateUserObject(state, KeepLocal{}); }

  // --- identity and names ---
  bool isLoggedIn();
  void logout();
  Value getUsername();
  void setUsername(const Value& username);
  Value getFriendCode();
  Value getSupportCode();
  Value getDisplayName();
  void setDisplayName(const Value& name);
  Value getUserEmail();

  // --- profile fields ---
  Value getGender();
  void setGender(const Value& value);
  Value getHometown();
  Value getLocation();
  void setLocation(const Value& location);
  Value getStatus();
  void setStatus(const Value& value);
  Value isProfilePublic();

  // --- pictures ---
  Value getPublicPicture();
  void setPublicPicture(const Value& url);
  void setProfilePicture(const Value& url);
  void setIsKorvanelPicture(const Value& value);
  Value isKorvanelPicture();
  Value getAvatar();
  void setAvatar(const Value& avatar);
  std::string getImagePathForUser();

  // --- Game Center and the social network ---
  Value getGameCenterPlayerId();
  void setGameCenterPlayerId(const Value& identifier);
  Value getGameCenterDisplayName();
  void setGameCenterDisplayName(const Value& name);
  Value getFacebookId();
  Value getFacebookName();
  Value getFacebookPicture();
  void setFacebookPicture(const Value& picture);
  Value getFacebookEmail();
  void clearFbData();

  // --- friends --- Entries are plain ids or records with user_id; ids compare as text.
  Value getFriends();
  void setFriends(const Value& friends);
  Value getPendingFriends();
  void setPendingFriends(const Value& friends);
  bool isFriend(const Value& friendId);
  bool isLikedFriend(const Value& friendId);
  void addLikedFriend(const Value& friendId);
  void addPendingFriend(const Value& friendId);
  bool removeFriend(const Value& friendId);

  // --- crews and loyalty ---
  bool hasClan();
  Value getClanId();
  void setClan(const Value& clan);
  void clearClan();
  void setClanImage(const Value& image);
  Value getClanImage();
  // The owned quiz categories' ids (game_data "categories"): never absent; buying an id
  // already owned changes nothing and charges nothing.
  Value getCategories();
  void buyCategory(const Value& id);
  Value getVipPoints();
  void addVipPoints(double value);
  Value getVipLevel();

  // --- currencies ---
  double getPremiumCurrency();
  double addPremiumCurrency(double amount);
  double subtractPremiumCurrency(double amount);
  double getGameCurrency();
  double addGameCurrency(double amount);
  double subtractGameCurrency(double amount);

  // --- level and experience ---
  std::int64_t getLevelNumber();
  void setLevelNumber(std::int64_t value);
  Value getLevelName();
  void setLevelName(const Value& value);
  double getXp();
  void setXp(double amount);
  void addXp(double amount);

  // --- sound and music ---
  void setSoundSetting(const Value& setting);
  Value getSoundSetting();
  void setMusicSetting(const Value& setting);
  Value getMusicSetting();

  // --- mastery ---
  Value getMastery(const std::string& key);
  double getMasteryXpForItem(const std::string& key);
  double getMasteryLevelForItem(const std::string& key);

  // --- achievements ---
  void addAchievementProgress(const std::string& id, double progress);
  void setAchievementProgress(const std::string& id, double progress);
  double getAchievementProgress(const std::string& id);
  void setAchievementState(const std::string& id, const Value& state);
  Value getAchievementState(const std::string& id);
  Value& getAchievements();

  // --- statistics ---
  Value& getStats();
  double getStat(const std::string& key);
  void setStat(const std::string& key, double value);
  void addCardScratched();
  double getCardsScratched();
  void addQuintarelsWin(double amount);
  double getQuintarelsCoinsWon();
  double getQuintarelsWins();
  double getQuintarelsBiggestWin();
  void addQuintarelsLoss();
  Value getQuintarelsLosses();
  // The maker's other table games: the same operations on their own statistic ids.
  void addBlackjackGamePlayed();
  double getBlackjackGamesPlayed();
  double getBlackjackWins();
  void addBlackjackCoinsWon(double amount);
  double getBlackjackCoinsWon();
  double getBlackjackBiggestWin();
  void addPokerGamePlayed();
  double getPokerGamesPlayed();
  double getPokerWins();
  void addPokerCoinsWon(double amount);
  double getPokerCoinsWon();
  double getPokerBiggestWin();
  void addRouletteGamePlayed();
  double getRouletteGamesPlayed();
  double getRouletteWins();
  void addRouletteCoinsWon(double amount);
  double getRouletteCoinsWon();
  double getRouletteBiggestWin();
  void addSlotsGamePlayed();
  double getSlotsGamesPlayed();
  double getSlotsWins();
  void addSlotsCoinsWon(double amount);
  double getSlotsCoinsWon();
  double getSlotsBiggestWin();

  // --- collections ---
  void addCollectionItem(const std::string& collectionId, const std::string& itemId);
  double getCollectionStartTime(const std::string& collectionId);
  bool isCollectionInProgress(const std::string& collectionId);
  double getCollectionItemCount(const std::string& collectionId, const std::string& itemId);
  bool isCollectionItemOwned(const std::string& collectionId, const std::string& itemId);
  Value getCollectionBonusPool(const std::string& collectionId);
  void setCollectionBonusPool(const std::string& collectionId, const Value& bonusPool);
  void clearCollection(const std::string& collectionId);

  // --- active gift ---
  void setActiveGift(const Value& giftId, double duration);
  bool hasActiveGift();
  Value getActiveGiftId();

  // --- tournaments ---
  bool hasTournamentResult();
  Value getNextTournamentResult();
  Value getTournamentResults();
  bool hasTournamentAward();
  Value getTournamentAwards();
  void resetTournamentAwards();
  void hasTournaments() {}
  void getTournaments() {}
  void clearTournament(const Value&) {}

  // --- daily bonus ---
  bool hasDailyBonus();
  double getDailyBonusAmount();
  std::optional<double> getDailyBonusStreak();
  void claimDailyBonus();

  // --- bonus chest ---
  virtual double getLastAwardTime();
  virtual void setLastAwardTime(double awardTime);

  // --- offer-wall award ---
  bool hasTapjoyAward();
  double getTapjoyAward();
  void resetTapjoyAward();
  // Offer-wall grants credited so far, saved with the clearing save: a fetched record
  // whose count has reached this one shows that every credit's clear reached the server.
  double getTapjoyAwardsCredited();
  void setTapjoyAwardsCredited(double count);

  // --- rating prompt ---
  Value seenRatingsPrompt();
  void acceptRatingsPrompt();
  void declineRatingsPrompt();

  // --- countdowns ---
  double getTimeTillWeekEnd();
  double getTimeTillDayEnd();

 protected:
  // The object whose record every operation works on.
  User& self();
  Value& section(Section s);
  // Sets a key of profile or game_data and marks it.
  void write(Section s, std::string_view key, Value value);
  void erase(Section s, std::string_view key);
  const Value& read(Section s, std::string_view key);
  double addToNumber(Section s, std::string_view key, double amount);
  Value& collectionsMap();
  void recordWin(const char* winsId, const char* amountId, const char* biggestId, double amount);
  double countdownTo(const std::optional<double>& end, const char* logName);

 private:
  std::map<std::pair<Section, std::string>, std::uint64_t> marks_;
};

// The one player object of the run (of the game's class).
extern std::unique_ptr<User> globalAppUser;

extern const Module kUserModule;

// A number as the record keeps it: whole values as integers.
Value numberValue(double d);
// Gives each module state a fresh start (tests run it as the module's load step).
void loadUserModule();

}  // namespace engine
