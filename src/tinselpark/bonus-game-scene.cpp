/*
 * Plays a pick-the-spots bonus round from its draw to its payout, and carries an unfinished round
 * across a restart. The draw comes from the bonus pay table on entry, or is handed over in
 * currentBonusDraw. showPick3Items copies it into the scene and lays out the spots, and
 * bonusItemTouched then walks it in order, one entry for each pick. Once no picks are left, a
 * fading score label leads through a timer to popupFinalResult, which credits the user before
 * Collect is pressed. A draw stored by keepOwedBonusGame is looked at by resumeOwedBonusGame,
 * which sets the globals for this scene or settles the debt itself.
 */
#include "tinselpark/bonus-game-scene.h"

#include <cmath>

#include "game-engine/application-globals.h"
#include "game-engine/bet-manager.h"
#include "game-engine/device-helpers.h"
#include "game-engine/display-helpers.h"
#include "game-engine/helpers.h"
#include "game-engine/layer-names.h"
#include "game-engine/player-saves.h"
#include "game-engine/sound-manager.h"
#include "game-engine/string-manager.h"
#include "game-engine/ui/ui.h"
#include "game-engine/ui/util.h"
#include "game-engine/user.h"
#include "platform/core/kill-point.h"
#include "platform/core/log.h"
#include "platform/display/display-api.h"
#include "platform/display/easing.h"
#include "tinselpark/card-factory.h"
#include "tinselpark/card-scene.h"
#include "tinselpark/game-sounds.h"
#include "tinselpark/quintarels-application.h"

namespace tinselpark {

// Filled by resumeOwedBonusGame, stored by keepOwedBonusGame, and emptied when showPick3Items has
// taken it or onCreate gives up, so one draw is not played by two scenes.
std::optional<Value> currentBonusDraw;

namespace display = platform::display;
using platform::Handle;
using platform::Value;

namespace {

// Not an owning pointer: onCreate sets it and onEnd clears it.
BonusGameScene* current = nullptr;
// The kept game was looked at by this run's start.
bool resumeChecked = false;

constexpr char INTRO_BACKGROUND[] = "assets/quintarels/bonus/popups/pop_back_bonus.png";
constexpr char RESULT_BACKGROUND[] = "assets/quintarels/levelup/lvl_pop_back.png";
constexpr char GREEN_BUTTON[] = "assets/quintarels/buttons/btn_green_medium.png";
constexpr char STATUS_BAR_IMAGE[] = "assets/quintarels/bonus/bonus-bar.png";
constexpr char BAR_FONT[] = "MyriadProBold";

// The text box is given by its left edge and width, so callers centre a line on cx by passing cx
// minus half the width: cx - 300 goes with a width of 600.
Handle<platform::Text> text(const std::string& s, const std::string& font, double size, double left, double top,
                            double width, const Handle<platform::Group>& group,
                            platform::TextAlign align = platform::TextAlign::Center,
                            platform::Color color = {255, 255, 255, 255}) {
  display::TextOptions t;
  t.text = s;
  t.font = font;
  t.size = size;
  t.left = left, t.top = top, t.width = width;
  t.align = align;
  t.color = color;
  t.group = group;
  return display::newText(t);
}

std::string mainFont() { return engine::APP_MAIN_FONT.value_or(""); }
std::string shadowFont() { return engine::APP_SHADOW_FONT.value_or(""); }

void playSound(const char* name) {
  if (engine::soundManager) engine::soundManager->play(name);
}

// The bonus score of a kept draw (its first `chances` scores), or nothing when it does
// not read whole.
std::optional<double> keptScore(const Value& draw) {
  // Both arrays must have one length, and chances must lie between 1 and that length; this is what
  // keeps the indexing below within the array.
  const Value& symbols = platform::member(draw, "symbols");
  const Value& scores = platform::member(draw, "scores");
  const std::int64_t chances = platform::getInt(draw, "chances", 0);
  if (!symbols.is_array() || !scores.is_array() || symbols.size() != scores.size() || chances < 1 ||
      chances > static_cast<std::int64_t>(scores.size()))
    return std::nullopt;
  double score = 0;
  // Scores past the number of chances could not have been picked and do not count: scores 5, 0,
  // 10, 20 with 3 chances give 15.
  for (std::int64_t i = 0; i < chances; ++i) {
    const Value& v = scores[static_cast<std::size_t>(i)];
    if (!v.is_number()) return std::nullopt;
    score += v.get<double>();
  }
  return score;
}

// A kept draw that the record can show: a spot for every pick, each pick one of its prizes.
bool drawFits(const Value& record, const Value& draw) {
  // A draw that passes keptScore has at least chances symbols, so the loop below can index them
  // without a length test of its own.
  if (!keptScore(draw)) return false;
  const Value& prizes = platform::member(record, "prizes");
  const Value& locations = platform::member(record, "locations");
  const std::int64_t chances = platform::getInt(draw, "chances", 0);
  if (!prizes.is_array() || !locations.is_array() ||
      static_cast<std::int64_t>(std::min(prizes.size(), locations.size())) < chances)
    return false;
  for (std::int64_t i = 0; i < chances; ++i) {
    const Value& s = draw["symbols"][static_cast<std::size_t>(i)];
    // Prize positions count from 1, so with 4 prizes the values 1 to 4 pass. bonusItemTouched
    // subtracts one and indexes without a test, and relies on this one for a kept draw.
    if (!s.is_number_integer() || s.get<std::int64_t>() < 1 || s.get<std::int64_t>() > static_cast<std::int64_t>(prizes.size()))
      return false;
  }
  return true;
}

// Takes the first card with the id, whereas bonusGameRecord lets a later duplicate win.
std::optional<Value> cardRecord(const Value& cardId) {
  for (const auto& c : CardFactory::getCards())
    if (c.is_object() && c.contains("id") && c["id"] == cardId) return c;
  return std::nullopt;
}

// A null section fails the is_object test in resumeOwedBonusGame, so nothing is owed after this.
void clearOwedBonusGame() { engine::PlayerSaves::setSavedSection(OWED_BONUS_GAME_SECTION, Value()); }

}  // namespace

BonusGameScene* currentBonusGameScene() { return current; }

std::optional<Value> bonusGameRecord(const Value& gameId) {
  std::optional<Value> found;
  const Value& games = CardFactory::getBonusGames();
  if (!games.is_array()) return found;
  for (const auto& g : games)
    if (g.is_object() && g.contains("id") && g["id"] == gameId) found = g;
  return found;
}

// Checks every row of the pay table, because the row is drawn only later and whichever comes up
// must be playable. The tests run from the record to the table, and the first failure is the one
// returned.
std::optional<std::string> bonusGameProblem(const Value& gameId) {
  auto record = bonusGameRecord(gameId);
  if (!record) return "bonus game: no record for id " + platform::scalarText(gameId);
  const Value& prizes = platform::member(*record, "prizes");
  const Value& locations = platform::member(*record, "locations");
  const std::int64_t chances = platform::getInt(*record, "numChances", 0);
  if (!prizes.is_array() || !locations.is_array() || chances < 1) return std::string("bonus game: no prizes or chances");
  // A spot needs both a prize and a location, as showPick3Items stops at the shorter list: 5
  // prizes with 4 locations make 4 spots.
  std::int64_t spots = std::min<std::int64_t>(prizes.size(), locations.size());
  if (spots < chances) return std::string("bonus game: fewer spots than chances");
  // Without a bet manager the table is a null value, which the next test turns into a problem
  // text. The reference keeps the temporary alive to the end of the function.
  const Value& table = engine::betManager ? engine::betManager->bonusPayTable : Value();
  if (!table.is_array() || table.empty()) return std::string("bonus game: no bonus pay table");
  for (const auto& row : table) {
    const Value& symbols = platform::member(row, "symbols");
    if (!symbols.is_array() || static_cast<std::int64_t>(symbols.size()) < chances)
      return std::string("bonus game: a bonus row is shorter than its chances");
    for (const auto& s : symbols) {
      // The range tests must stand before the lookup: they stop the expression early, so prizes is
      // not indexed with a position it does not have.
      if (!s.is_number_integer() || s.get<std::int64_t>() < 1 || s.get<std::int64_t>() > static_cast<std::int64_t>(prizes.size()) ||
          !platform::member(prizes[s.get<std::size_t>() - 1], "prize").is_number())
        return std::string("bonus game: a bonus row names a missing prize");
    }
  }
  return std::nullopt;
}

std::optional<Value> drawBonusGame(const Value& record) {
  if (!engine::betManager) return std::nullopt;
  auto row = engine::betManager->getBonusResult();
  if (!row) return std::nullopt;
  // Row numbers count from 1, the array from 0: row 1 is the first entry.
  const Value& drawn = engine::betManager->bonusPayTable[static_cast<std::size_t>(*row - 1)];
  platform::log("bonus game: row", *row, "multiplier", platform::scalarText(platform::member(drawn, "multiplier")));
  std::vector<std::int64_t> items;
  // A symbol that is not an integer becomes 0, which scores 0 below, so the list keeps the length
  // of the row.
  for (const auto& s : platform::member(drawn, "symbols")) items.push_back(s.is_number_integer() ? s.get<std::int64_t>() : 0);
  engine::shuffleArray(items);
  const Value& prizes = platform::member(record, "prizes");
  Value scores = Value::array();
  // Scores are looked up after the shuffle, so that entry i of both lists belongs to the same
  // pick. With prizes worth 10 and 0, shuffled items 2, 1, 2 give scores 0, 10, 0.
  for (std::int64_t i : items)
    scores.push_back(i >= 1 && i <= static_cast<std::int64_t>(prizes.size())
                         ? platform::getNumber(prizes[static_cast<std::size_t>(i - 1)], "prize", 0)
                         : 0.0);
  return Value{{"row", *row}, {"symbols", items}, {"scores", std::move(scores)},
               {"chances", platform::getInt(record, "numChances", 0)}};
}

// Does nothing without a draw. The scores are stored along with the positions, so the same result
// can be played or paid later even if the prizes in the configuration have changed by then.
void keepOwedBonusGame() {
  if (!currentBonusDraw) return;
  const Value id = engine::globalAppUser ? platform::member(engine::globalAppUser->user, "user_id") : Value();
  engine::PlayerSaves::setSavedSection(OWED_BONUS_GAME_SECTION,
                                       {{"user_id", id},
                                        {"card_id", platform::member(engine::currentCard, "id")},
                                        {"bonus_game_id", currentBonusGame},
                                        {"last_best_amount", engine::numberValue(lastBestAmount)},
                                        {"draw", *currentBonusDraw}});
}

bool resumeOwedBonusGame() {
  if (resumeChecked) return false;
  // Set before any other test, so a start without a user, or with another player's game, also uses
  // up the one look of this run.
  resumeChecked = true;
  engine::User* user = engine::globalAppUser.get();
  const Value owed = engine::PlayerSaves::savedSection(OWED_BONUS_GAME_SECTION);
  if (!user || !owed.is_object()) return false;
  // Sections outlive a change of player: another player's game waits for its player.
  if (platform::scalarText(platform::member(owed, "user_id")) != platform::scalarText(platform::member(user->user, "user_id")))
    return false;
  const Value& draw = platform::member(owed, "draw");
  const Value& gameId = platform::member(owed, "bonus_game_id");
  const double bet = platform::getNumber(owed, "last_best_amount", 0);
  auto card = cardRecord(platform::member(owed, "card_id"));
  auto record = bonusGameRecord(gameId);
  // The card, the game and a draw that fits its board are all needed to play; if one is missing,
  // the code below pays the game or drops it.
  if (card && record && drawFits(*record, draw)) {
    engine::currentCard = *card;
    currentBonusGame = gameId;
    lastBestAmount = bet;
    // The section is left in place here. popupFinalResult clears it with the credit, so a further
    // kill during the resumed game finds the same draw again.
    currentBonusDraw = draw;
    return true;
  }
  auto score = keptScore(draw);
  if (!score) {
    engine::printError("bonus game: the owed game does not read; dropped");
  } else {
    // The same sum that popupFinalResult credits: a score of 15 at a bet of 2 is 30, and level 4
    // adds 40, so 70 in all. A change to one place must be made in the other.
    const double win = *score * bet, level = 10.0 * static_cast<double>(user->getLevelNumber());
    user->addPremiumCurrency(win);
    user->addPremiumCurrency(level);
    platform::log("bonus game: game", platform::scalarText(gameId), "or card",
                  platform::scalarText(platform::member(owed, "card_id")),
                  "is no longer configured; the owed game paid from its kept scores:", plainNumber(win + level));
  }
  // Cleared for a draw that did not read as well, so that it is not met again at the next start.
  // The clearing stands before the saves, so they no longer carry the debt.
  clearOwedBonusGame();
  engine::PlayerSaves::saveUserToDisk(user);
  engine::PlayerSaves::saveUserToServer(user);
  return false;
}

void BonusGameScene::onCreate(const Value&) {
  current = this;
  auto record = bonusGameRecord(currentBonusGame);
  // A draw that was handed over needs only to fit the record, as its row is already settled;
  // without one the whole pay table must be playable.
  if (!record || (currentBonusDraw ? !drawFits(*record, *currentBonusDraw) : bonusGameProblem(currentBonusGame).has_value())) {
    // The card scene checks before it leaves; a broken game here goes straight back.
    engine::printError("bonus game: cannot be played; back to the card");
    // The rejected draw is dropped, or the next bonus scene would take it for its own.
    currentBonusDraw.reset();
    // The change of scene is posted to the loop, so it does not start inside this scene's own
    // creation.
    platform::loop().post([] { if (engine::sceneManager) engine::sceneManager->show(CARD_SCENE_PATH); }, owner());
    return;
  }
  if (engine::soundManager) {
    engine::soundManager->loadSound(QUINTARELS_BONUS_BACKGROUND_MUSIC, 0.5, true);
    engine::soundManager->play(QUINTARELS_BONUS_BACKGROUND_MUSIC);
  }
  const double cx = engine::viewWidth / 2, cy = engine::viewHeight / 2;
  auto background = display::newImage(BACKGROUND_IMAGE, {group(), {}});
  if (auto b = background.lock()) b->setPosition(cx, cy);
  sceneGameboard = display::newImage(platform::getString(*record, "boardImage"), {group(), {}});
  if (auto b = sceneGameboard.lock()) b->setPosition(cx, cy - 50);
  showPick3Items(*record);
  prizeTotal = 0;

  // The intro swallows every touch until "Let's Go!".
  introGroup = display::newGroup(group());
  // The level is taken after the board and its spots exist, so the intro lies above all of them.
  if (auto g = introGroup.lock()) g->setLevel((group().lock() ? group().lock()->highestLevel() : 0) + 100);
  engine::newTranslucentBackground({.group = introGroup, .alpha = 60});
  auto panel = display::newImage(INTRO_BACKGROUND, {introGroup, {}});
  double ph = 400;
  // The panel's real height places the texts and the button; 400 stands in when the image has no
  // height. With 400 and cy at 384 the title's top is 384 - 200 + 20 = 204.
  if (auto p = panel.lock()) p->setPosition(cx, cy), ph = p->height() > 0 ? p->height() : ph;
  text("Bonus Game!", shadowFont(), 48, cx - 300, cy - ph / 2 + 20, 600, introGroup);
  text(engine::StringManager::getString("BONUS_GAME_INTRO_TITLE", "Welcome to the bonus game"), mainFont(), 36,
       cx - 300, cy - ph / 2 + 90, 600, introGroup);
  text(platform::getString(*record, "message"), mainFont(), 18, cx - 250, cy - 10, 500, introGroup);
  introButton = engine::createButtonWithOptions(
      {.defaultImage = GREEN_BUTTON, .x = cx, .y = cy + ph / 2 - 60, .group = introGroup,
       .action = [this](engine::Button&, const platform::TouchEvent&) {
         // With the group gone introGroup is no longer alive, which is the condition
         // bonusItemTouched waits for before it accepts a pick.
         if (auto g = introGroup.lock()) g->remove();
       }});
  text("Let's Go!", shadowFont(), 18, cx - 100, cy + ph / 2 - 73, 200, introGroup);
  platform::killPoint("bonus-entered");
}

void BonusGameScene::onEnd() {
  if (engine::soundManager) engine::soundManager->stop(QUINTARELS_BONUS_BACKGROUND_MUSIC);
  // Leaving by another way than Collect can find the effect still there, so it is removed here
  // too.
  if (starWarp) starWarp->remove();
  starWarp.reset();
  if (auto g = group().lock()) g->removeChildren();
  // A following bonus scene may already have entered itself; its pointer must not be wiped by the
  // one that ends.
  if (current == this) current = nullptr;
}

void BonusGameScene::showPick3Items(const Value& record) {
  currentBonusGameData = record;
  resultItems.clear();
  resultScores.clear();
  // The owed game plays the draw kept with it; any other entry draws here.
  owed = currentBonusDraw.has_value();
  // Whether the game is owed is noted before the move, since it decides in popupFinalResult if the
  // kept section is cleared.
  std::optional<Value> draw = owed ? std::move(currentBonusDraw) : drawBonusGame(record);
  // A moved-from optional still counts as holding a value, so it has to be reset to read as unset.
  currentBonusDraw.reset();
  if (draw)
    for (std::size_t i = 0; i < (*draw)["symbols"].size(); ++i) {
      const Value &s = (*draw)["symbols"][i], &score = (*draw)["scores"][i];
      resultItems.push_back(s.is_number_integer() ? s.get<std::int64_t>() : 0);
      resultScores.push_back(score.is_number() ? score.get<double>() : 0);
    }
  currentBonusItem = 0;
  const Value& prizes = platform::member(record, "prizes");
  const Value& locations = platform::member(record, "locations");
  double bx = engine::viewWidth / 2, by = engine::viewHeight / 2 - 50;
  // Locations are offsets from the middle of the board. With the board at 512, 334, a location of
  // -120, 40 puts its spot at 392, 374. If the image is missing, the place the board would have
  // had is used.
  if (auto b = sceneGameboard.lock()) bx = b->x(), by = b->y();
  for (std::size_t i = 0; i < prizes.size() && i < locations.size(); ++i) {
    auto spot = engine::createButtonWithOptions(
        {.defaultImage = platform::getString(record, "startImage"),
         .x = bx + platform::getNumber(locations[i], "x"), .y = by + platform::getNumber(locations[i], "y"),
         .group = group()});
    // The action is stored in the button itself, so a shared pointer in it would keep the button
    // alive for good.
    std::weak_ptr<engine::Button> weak = spot;
    spot->setAction([this, weak](engine::Button&, const platform::TouchEvent&) {
      if (auto b = weak.lock()) bonusItemTouched(b->unselectedState);
    });
    spots.push_back(spot);
  }
  auto bar = display::newImage(STATUS_BAR_IMAGE, {group(), {}});
  if (auto b = bar.lock()) b->setPosition(engine::viewWidth / 2, engine::viewHeight / 2 + 270);
  engine::scaleForFullWidth(bar);
  // The count comes from the draw where there is one, so an owed game keeps the number of picks it
  // was drawn with. Without a draw resultItems is empty and touches do nothing.
  choicesLeft = static_cast<int>(draw ? platform::getInt(*draw, "chances", 0) : platform::getInt(record, "numChances", 0));
  const double barY = engine::viewHeight / 2 + 270 - 12;
  choicesText = text("Choices Left: " + std::to_string(choicesLeft), BAR_FONT, 18, engine::viewWidth / 2 - 400, barY,
                     200, group(), platform::TextAlign::Left);
  scoreText = text("Score: 0", BAR_FONT, 18, engine::viewWidth / 2 + 200, barY, 200, group(), platform::TextAlign::Left);
}

void BonusGameScene::bonusItemTouched(const Handle<platform::Image>& spot) {
  // No pick counts under the intro or the result, or once the choices are used up; floatUp's -1 is
  // covered by the same test.
  if (choicesLeft <= 0 || introGroup.alive() || resultGroup.alive()) return;
  auto s = spot.lock();
  if (!s || currentBonusItem >= static_cast<int>(resultItems.size())) return;
  const Value& prizes = platform::member(currentBonusGameData, "prizes");
  // The touched spot has no say in the prize: if resultItems starts with 3, the first pick shows
  // the third prize wherever the player taps.
  const Value& prize = prizes[static_cast<std::size_t>(resultItems[static_cast<std::size_t>(currentBonusItem)] - 1)];
  ++currentBonusItem;
  const double x = s->x(), y = s->y();
  auto image = display::newImage(platform::getString(prize, "image"), {group(), {}});
  if (auto i = image.lock()) i->setPosition(x, y);
  // Takes the covered spot away, so it cannot be picked twice. The button's action holds a shared
  // pointer during this call, so the erase does not destroy the button, or the handle passed from
  // it, too early.
  for (auto it = spots.begin(); it != spots.end(); ++it)
    if ((*it)->unselectedState == spot) {
      (*it)->remove();
      spots.erase(it);
      break;
    }
  // The amount comes from the draw and not from the record's prize, so an owed game pays what was
  // drawn. currentBonusItem has already moved on, hence the minus one.
  const double amount = resultScores[static_cast<std::size_t>(currentBonusItem - 1)];
  prizeTotal += amount;
  if (auto t = scoreText.lock()) t->setText("Score: " + plainNumber(prizeTotal));
  --choicesLeft;
  if (auto t = choicesText.lock()) t->setText("Choices Left: " + std::to_string(choicesLeft));
  floatUp(amount, x, y);
}

void BonusGameScene::floatUp(double amount, double x, double y) {
  auto t = text(plainNumber(amount), BAR_FONT, 24, x, y - 20, 80, group(), platform::TextAlign::Left, {0, 255, 255, 255});
  playSound(amount != 0 ? QUINTARELS_WIN_BONUS_SOUND : QUINTARELS_LOSE_BONUS_SOUND);
  display::tweenBy(t, {.y = -engine::viewHeight / 20}, {.timeMs = 2000, .owner = owner()});
  display::tweenTo(t, {.alpha = 0}, {.timeMs = 2000, .onComplete = [this] {
                                       // Labels of earlier picks end here too and are ignored
                                       // while choices remain. With quick picks, the first label
                                       // to finish after the last pick goes on to the result.
                                       if (choicesLeft != 0) return;
                                       // Moves the count off zero, so the labels still fading do
                                       // not start a second timer.
                                       choicesLeft = -1;
                                       platform::loop().addTimer(0.7, [this] { popupFinalResult(); }, 1, owner());
                                     },
                                     .owner = owner()});
}

void BonusGameScene::popupFinalResult() {
  // The flag is set before anything is shown or paid, so a repeated call can neither credit twice
  // nor stack a second result.
  if (credited) return;
  credited = true;
  const double bet = lastBestAmount, win = prizeTotal * bet;
  const double cx = engine::viewWidth / 2, cy = engine::viewHeight / 2;
  resultGroup = display::newGroup(group());
  if (auto g = resultGroup.lock()) g->setLevel((group().lock() ? group().lock()->highestLevel() : 0) + 100);
  engine::newTranslucentBackground({.group = resultGroup, .alpha = 100});
  starWarp = std::make_shared<engine::Effect>();
  starWarp->load("star-warp", cx, cy);
  starWarp->start();
  if (auto g = resultGroup.lock()) g->insert(starWarp->prop);
  auto panel = display::newImage(RESULT_BACKGROUND, {resultGroup, {}});
  double ph = 400;
  if (auto p = panel.lock()) p->setPosition(cx, cy), ph = p->height() > 0 ? p->height() : ph;
  text(engine::StringManager::getString("BONUS_GAME_FINISHED_TITLE", "Congrats!!"), mainFont(), 48, cx - 300,
       cy - ph / 2 + 20, 600, resultGroup);
  auto explanation = text(engine::StringManager::getString("BONUS_GAME_FINISHED_EXPLANATION",
                                                           "Bonus Score X Bet = Total Win"),
                          mainFont(), 14, cx - 250, cy - ph / 2 + 85, 500, resultGroup);
  if (auto e = explanation.lock()) e->setRotation(-2);
  collectButton = engine::createButtonWithOptions({.defaultImage = GREEN_BUTTON, .x = cx, .y = cy + ph / 2 - 60,
                                                   .group = resultGroup,
                                                   .action = [this](engine::Button&, const platform::TouchEvent&) {
                                                     collect();
                                                   }});
  text("Collect", shadowFont(), 18, cx - 100, cy + ph / 2 - 73, 200, resultGroup);
  resultMessage = text("You won $" + plainNumber(win), mainFont(), 24, cx - 250, cy - 40, 500, resultGroup);
  // Spells out the multiplication without the level coins: a score of 15 at a bet of 2 reads "15 x
  // $2 = $30".
  resultProduct = text(plainNumber(prizeTotal) + " x $" + plainNumber(bet) + " = $" + plainNumber(win), mainFont(), 30, cx - 250,
                       cy + 20, 500, resultGroup);
  if (auto p = resultProduct.lock()) p->setRotation(-2);
  engine::User* user = engine::globalAppUser.get();
  // Without a user the result is shown but nothing is credited, and an owed game stays in its
  // section.
  if (!user) return;
  user->addPremiumCurrency(win);
  user->addPremiumCurrency(10.0 * static_cast<double>(user->getLevelNumber()));
  platform::killPoint("bonus-credited");
  // The write that holds the credit no longer owes the game.
  if (owed) clearOwedBonusGame();
  // Saved at once, so that neither a kill nor a late reply takes the winnings back.
  engine::PlayerSaves::saveUserToDisk(user);
  engine::PlayerSaves::saveUserToServer(user);
}

// Only clears the result and leaves; the winnings were credited when the result appeared, so they
// do not depend on this button.
void BonusGameScene::collect() {
  if (starWarp) starWarp->stop(), starWarp->remove();
  starWarp.reset();
  if (auto g = resultGroup.lock()) g->remove();
  if (engine::sceneManager) engine::sceneManager->show(CARD_SCENE_PATH);
}

namespace {
// Puts the globals back to their start values, which also lets resumeOwedBonusGame look again. The
// registered function builds a new scene on each call, so credited and the counters begin at their
// defaults.
void load() {
  current = nullptr;
  currentBonusDraw.reset();
  resumeChecked = false;
  platform::SceneRegistry::add("tinselpark/bonus-game-scene", [] { return std::make_unique<BonusGameScene>(); });
}
}  // namespace

constinit const engine::Module kBonusGameSceneModule{"tinselpark/bonus-game-scene",
                                                     {&engine::kUiModule, &kCardFactoryModule, &kGameSoundsModule},
                                                     &load};

}  // namespace tinselpark
