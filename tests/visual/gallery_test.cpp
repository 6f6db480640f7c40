// The gallery: every screen a player meets, reached by touches in runs of the whole
// program against the development server, each kept as build/test-artifacts/gallery/NAME.png
// and listed on gallery/index.html with a line saying what a player sees there. Each screen
// is one row of a table: its name, the touches that lead there from the screen before, and
// what must be on it.
//
// The gallery comes in parts, each a test of its own that starts from a documents folder
// and a server database it makes itself: a part that needs a player who has played first
// plays there in a headless run, where game time runs as fast as it can. Each part writes
// what it caught to gallery/parts/PART.tsv; the index is made from every part's file.
//
// Outcomes come from the test configuration: its first-time table makes the first card a
// win, the second a bonus game and the third the level-up; after it every card loses and
// drops a collection item. A player's next day meets the daily popups; two more starts
// meet a server that fails: no configuration, and an app too old.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "build-paths.h"
#include "display-texts.h"
#include "platform/core/value.h"
#include "platform/system/image-buffer.h"
#include "program-run.h"

namespace fs = std::filesystem;
using platform::Value;

namespace {

fs::path galleryFolder() {
  fs::path dir = visualtest::artefacts() / "gallery";
  fs::create_directories(dir);
  return dir;
}

using displaytest::onScreen;

// The frontmost painted object on screen that `match` accepts, or none.
std::shared_ptr<const platform::DisplayObject> frontmost(
    const std::function<bool(const platform::DisplayObject&)>& match) {
  auto items = platform::Display::instance().paintList();
  for (auto it = items.rbegin(); it != items.rend(); ++it)
    if (match(*it->object) && onScreen(*it)) return it->object;
  return nullptr;
}

const platform::Text* asText(const platform::DisplayObject& o) {
  return o.kind() == platform::ObjectKind::Text ? static_cast<const platform::Text*>(&o) : nullptr;
}

// The box a text's letters take on screen (its box may be wider than its words).
std::optional<platform::RectF> inkBounds(const platform::Text& t) {
  auto box = platform::Display::instance().screenBounds(t);
  if (!box) return std::nullopt;
  auto size = t.measured();
  double w = std::min(box->w, size.width), h = std::min(box->h, size.height);
  double left = t.align() == platform::TextAlign::Left    ? box->x
                : t.align() == platform::TextAlign::Right ? box->x + box->w - w
                                                          : box->x + (box->w - w) / 2;
  return platform::RectF{left, box->y, w, h};
}

// A screen as it was caught: its picture and what the player could read on it.
struct Capture {
  std::string name;
  platform::ImageBuffer image;
  std::vector<std::string> texts;  // painted texts, then the open dialog's
  std::string scene;
};

class Tour;
// One touch or wait on the way to a screen; false when its target is not on screen.
struct Step {
  std::function<bool(Tour&)> act;
  double then = 0.5;  // seconds of play before the next step
  std::string again;  // the step is taken again while this text is still on screen
};

// A region of the view (view units, 960 x 640) checked on the picture.
struct Region {
  double x, y, w, h;
};

struct Screen {
  Screen(std::string name, std::string title, std::string sees, std::vector<Step> reach,
         std::vector<std::string> shows, std::vector<std::string> buttons = {}, std::optional<Region> covers = {},
         std::string scene = "", std::string over = "")
      : name(std::move(name)),
        title(std::move(title)),
        sees(std::move(sees)),
        reach(std::move(reach)),
        shows(std::move(shows)),
        buttons(std::move(buttons)),
        covers(covers),
        scene(std::move(scene)),
        over(std::move(over)) {}
  std::string name;   // the picture's file name, without ".png"; empty: steps only, caught nowhere
  std::string title;  // its caption on the index
  std::string sees;   // what a player should see there, for the index
  std::vector<Step> reach;
  std::vector<std::string> shows;    // texts that must be on it
  std::vector<std::string> buttons;  // labels that must sit whole on a button a touch reaches
  std::optional<Region> covers;      // a popup: this region differs from the screen beneath
  std::string scene;                 // the scene it is in ("" any)
  std::string over;                  // the screen beneath (default: the one before; unchecked when
                                     // this part did not catch it)
};

class Tour {
 public:
  // `ready`: where the tour starts (by default the lobby, up and faded in).
  // What it catches goes after `captures` (earlier runs' screens, which a popup may lie over).
  Tour(std::vector<Screen> screens, std::vector<Capture>& captures, std::function<bool()> ready = {})
      : screens_(std::move(screens)), captures_(captures), ready_(ready ? std::move(ready) : [] {
          return engine::sceneManager && engine::sceneManager->currentPath() == "tinselpark/lobby-scene";
        }) {}

  // Starts once it is ready; quits the run after the last screen.
  void start() { waitUntilReady(); }

  // --- what a step does ---
  static void touch(double x, double y, double held = 0.05) {
    platform::Display::instance().touch(platform::TouchPhase::Began, x, y);
    platform::loop().addTimer(held, [x, y] { platform::Display::instance().touch(platform::TouchPhase::Ended, x, y); });
  }
  bool tapWhere(const std::function<bool(const platform::DisplayObject&)>& match, const std::string& what) {
    auto o = frontmost(match);
    auto box = o ? platform::Display::instance().screenBounds(*o) : std::nullopt;
    if (!box) return missing(what);
    touch(box->x + box->w / 2, box->y + box->h / 2);
    return true;
  }
  static bool showing(const std::string& text) {
    return frontmost([&](const platform::DisplayObject& o) { return asText(o) && asText(o)->text() == text; }) !=
           nullptr;
  }
  bool tapText(const std::string& label) {
    return tapWhere([&](const platform::DisplayObject& o) { return asText(o) && asText(o)->text() == label; },
                    "the text \"" + label + "\"");
  }
  // An image button without a label, by the end of its picture's path.
  bool tapImage(const std::string& pathEnd) {
    return tapWhere(
        [&](const platform::DisplayObject& o) {
          if (o.kind() != platform::ObjectKind::Image) return false;
          const std::string& p = static_cast<const platform::Image&>(o).path();
          return p.size() >= pathEnd.size() && p.compare(p.size() - pathEnd.size(), pathEnd.size(), pathEnd) == 0;
        },
        "the picture " + pathEnd);
  }
  // A stroke of the finger across the view, one move every 20 ms.
  static bool stroke(double x0, double y0, double x1, double y1, int steps = 30) {
    platform::Display::instance().touch(platform::TouchPhase::Began, x0, y0);
    for (int i = 1; i <= steps; ++i) {
      double x = x0 + (x1 - x0) * i / steps, y = y0 + (y1 - y0) * i / steps;
      platform::loop().addTimer(0.02 * i,
                                [x, y] { platform::Display::instance().touch(platform::TouchPhase::Moved, x, y); });
    }
    platform::loop().addTimer(0.02 * steps + 0.02,
                              [x1, y1] { platform::Display::instance().touch(platform::TouchPhase::Ended, x1, y1); });
    return true;
  }
  // The open dialog's button of that label, as the player presses it.
  bool answer(const std::string& label) {
    auto* d = platform::dialogs::top();
    if (!d) return missing("a dialog");
    for (std::size_t i = 0; i < d->buttons.size(); ++i)
      if (d->buttons[i].label == label) return platform::dialogs::answer(static_cast<int>(i) + 1);  // 1-based
    return missing("the dialog's button \"" + label + "\"");
  }

 private:
  bool missing(const std::string& what) {
    std::string seen;
    for (const auto& item : platform::Display::instance().paintList())
      if (auto* t = asText(*item.object); t && onScreen(item))
        seen += " | " + t->plainText();
      else if (item.object->kind() == platform::ObjectKind::Image && onScreen(item))
        seen += " | picture " + static_cast<const platform::Image&>(*item.object).path();
    ADD_FAILURE() << screens_[screen_].name << ": " << what << " is not on screen; it shows" << seen;
    return false;
  }
  void waitUntilReady() {
    platform::loop().addTimer(0.1, [this] {
      if (ready_())
        platform::loop().addTimer(1.0, [this] { next(); });
      else
        waitUntilReady();
    });
  }
  // The next step of the current screen, or its capture once its steps are done.
  void next() {
    if (screen_ >= screens_.size()) return platform::requestQuit();
    const Screen& s = screens_[screen_];
    if (step_ < s.reach.size()) {
      const Step& st = s.reach[step_];
      if (!st.act(*this)) return skipScreen();
      platform::loop().addTimer(st.then, [this] {
        const Step& done = screens_[screen_].reach[step_];
        if (done.again.empty() || !showing(done.again) || ++repeats_ > 8) ++step_, repeats_ = 0;
        next();
      });
      return;
    }
    if (!s.name.empty()) capture(s);  // a prelude's steps only make a state
    ++screen_, step_ = 0;
    platform::loop().addTimer(0.05, [this] { next(); });
  }
  // A screen that cannot be reached is left out; the tour goes on from where it stands.
  void skipScreen() {
    ++screen_, step_ = 0;
    platform::loop().addTimer(0.05, [this] { next(); });
  }
  void capture(const Screen& s) {
    std::string file = (galleryFolder() / (s.name + ".png")).string();
    if (!platform::writeScreenshot(file)) {
      ADD_FAILURE() << s.name << ": no picture";
      return;
    }
    Capture c{s.name, platform::loadImageFile(file).value_or(platform::ImageBuffer()), {}, ""};
    if (engine::sceneManager) c.scene = engine::sceneManager->currentPath();
    c.texts = displaytest::paintedTexts();
    if (auto* d = platform::dialogs::top()) {
      c.texts.push_back(d->title);
      c.texts.push_back(d->message);
      for (const auto& b : d->buttons) c.texts.push_back(b.label);
    }
    check(s, c);
    captures_.push_back(std::move(c));
  }
  void check(const Screen& s, const Capture& c) {
    SCOPED_TRACE(s.name);
    ASSERT_GT(c.image.width, 0);
    if (!s.scene.empty()) {
      EXPECT_EQ(c.scene, s.scene);
    }
    std::string seen;
    for (const auto& t : c.texts) seen += " | " + t;
    for (const auto& t : s.shows) EXPECT_TRUE(displaytest::has(c.texts, t)) << "\"" << t << "\" missing from" << seen;
    EXPECT_GT(colours(c.image, {0, 0, 960, 640}), 8u) << "an empty screen";
    for (const auto& label : s.buttons) checkButton(label);
    // The screen beneath: the one named (when this part caught it), or the one before.
    auto beneath = std::find_if(captures_.begin(), captures_.end(), [&](const Capture& b) { return b.name == s.over; });
    const Capture* under = beneath != captures_.end()           ? &*beneath
                           : s.over.empty() && !captures_.empty() ? &captures_.back()
                                                                  : nullptr;
    if (s.covers && under) {
      EXPECT_GT(changed(c.image, under->image, *s.covers), 0.5)
          << "the popup does not cover the centre of " << under->name;
    }
    if (s.covers && s.scene == "tinselpark/card-scene") checkAboveFooter(s.buttons);
  }
  // A popup's buttons over the card scene end above its footer, where they stay whole.
  static void checkAboveFooter(const std::vector<std::string>& labels) {
    auto& d = platform::Display::instance();
    auto footer = frontmost([](const platform::DisplayObject& o) {
      return o.kind() == platform::ObjectKind::Image &&
             static_cast<const platform::Image&>(o).path().find("lobby/footer/footer_") != std::string::npos;
    });
    auto bar = footer ? d.screenBounds(*footer) : std::nullopt;
    if (!bar) return ADD_FAILURE() << "no footer";
    for (const auto& label : labels) {
      auto o = frontmost([&](const platform::DisplayObject& x) { return asText(x) && asText(x)->text() == label; });
      auto ink = o ? inkBounds(*asText(*o)) : std::nullopt;
      auto hit = ink ? d.hitTest(ink->x + ink->w / 2, ink->y + ink->h / 2).lock() : nullptr;
      auto box = hit ? d.screenBounds(*hit) : std::nullopt;
      if (!box) continue;  // checkButton says so
      EXPECT_LE(box->y + box->h, bar->y + 2) << "the button of \"" << label << "\" reaches into the footer";
    }
  }
  // The label's letters lie inside the button a touch on them reaches, on screen.
  static void checkButton(const std::string& label) {
    auto o = frontmost([&](const platform::DisplayObject& x) { return asText(x) && asText(x)->text() == label; });
    if (!o) return ADD_FAILURE() << "no button \"" << label << "\"";
    auto ink = inkBounds(*asText(*o));
    ASSERT_TRUE(ink);
    auto& d = platform::Display::instance();
    auto hit = d.hitTest(ink->x + ink->w / 2, ink->y + ink->h / 2).lock();
    if (!hit) return ADD_FAILURE() << "\"" << label << "\" is on nothing a touch reaches";
    auto box = d.screenBounds(*hit);
    ASSERT_TRUE(box);
    const double slack = 2;
    EXPECT_TRUE(ink->x >= box->x - slack && ink->y >= box->y - slack && ink->x + ink->w <= box->x + box->w + slack &&
                ink->y + ink->h <= box->y + box->h + slack)
        << "\"" << label << "\" (" << ink->x << ", " << ink->y << ", " << ink->w << " x " << ink->h
        << ") runs off its button (" << box->x << ", " << box->y << ", " << box->w << " x " << box->h << ")";
    EXPECT_TRUE(box->x >= -slack && box->y >= -slack && box->x + box->w <= d.viewWidth() + slack &&
                box->y + box->h <= d.viewHeight() + slack)
        << "the button of \"" << label << "\" runs off the screen";
  }
  static std::size_t colours(const platform::ImageBuffer& img, Region r) {
    std::vector<std::uint32_t> seen;
    forEachPixel(img, r, [&](const std::uint8_t* p, const std::uint8_t*) {
      seen.push_back(std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]);
    });
    std::sort(seen.begin(), seen.end());
    return static_cast<std::size_t>(std::unique(seen.begin(), seen.end()) - seen.begin());
  }
  // The share of the region's pixels that differ clearly between two pictures.
  static double changed(const platform::ImageBuffer& a, const platform::ImageBuffer& b, Region r) {
    if (a.width != b.width || a.height != b.height) return 1;
    std::size_t n = 0, differ = 0;
    forEachPixel(
        a, r,
        [&](const std::uint8_t* p, const std::uint8_t* q) {
          ++n;
          if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 24) ++differ;
        },
        &b);
    return n ? static_cast<double>(differ) / static_cast<double>(n) : 0;
  }
  // Every fourth pixel of a view region.
  static void forEachPixel(const platform::ImageBuffer& img, Region r,
                           const std::function<void(const std::uint8_t*, const std::uint8_t*)>& fn,
                           const platform::ImageBuffer* other = nullptr) {
    const double sx = img.width / 960.0, sy = img.height / 640.0;
    for (int y = int(r.y * sy); y < int((r.y + r.h) * sy) && y < img.height; y += 4)
      for (int x = int(r.x * sx); x < int((r.x + r.w) * sx) && x < img.width; x += 4)
        fn(img.at(x, y), other ? other->at(x, y) : nullptr);
  }

  std::vector<Screen> screens_;
  std::vector<Capture>& captures_;
  std::function<bool()> ready_;
  std::size_t screen_ = 0, step_ = 0;
  int repeats_ = 0;
};

Step tap(std::string label, double then = 0.6) {
  return {[label](Tour& t) { return t.tapText(label); }, then, ""};
}
// Collect, as often as the popup with that title comes back.
Step collectEach(std::string title) {
  return {[](Tour& t) { return t.tapText("Collect"); }, 1.5, std::move(title)};
}
// A button by its label, or by its picture where it has no label (the lobby's footer and
// cards have either, as the lobby is drawn).
Step tapEither(std::string label, std::string picture, double then = 0.6) {
  return {[label, picture](Tour& t) { return Tour::showing(label) ? t.tapText(label) : t.tapImage(picture); }, then,
          ""};
}
Step playCard(std::string name, std::string picture) { return tapEither(std::move(name), std::move(picture), 2.5); }
Step tapImage(std::string pathEnd, double then = 0.6) {
  return {[pathEnd](Tour& t) { return t.tapImage(pathEnd); }, then, ""};
}
Step answer(std::string label, double then = 0.5) {
  return {[label](Tour& t) { return t.answer(label); }, then, ""};
}
// The open dialog's button at that place (1-based), whatever its label.
Step answerAt(int index, double then) {
  return {[index](Tour&) { return platform::dialogs::answer(index); }, then, ""};
}
Step stroke(double x0, double y0, double x1, double y1, double then) {
  return {[=](Tour&) { return Tour::stroke(x0, y0, x1, y1); }, then, ""};
}

constexpr Region kCentre{330, 220, 300, 200};
constexpr char kLobby[] = "tinselpark/lobby-scene";
constexpr char kCard[] = "tinselpark/card-scene";
constexpr char kBonus[] = "tinselpark/bonus-game-scene";
constexpr char kClose[] = "coin/close.png";

// A new player's lobby and what its footer opens: the profile and the coin store.
std::vector<Screen> lobbyScreens() {
  return {
      {"lobby",
       "Lobby",
       "The curtains and the \"Tinsel Park\" sign, the open chest and the first cards, the locked ones dark under "
       "their \"level N\" band; the footer with 1000 coins, Gifts, Leaders, the player's picture and name, Settings.",
       {},
       {"1000", "Gifts", "Leaders", "Settings", "Player", "level 2"},
       {"Gifts", "Leaders", "Settings"},
       {},
       kLobby},
      {"profile",
       "Profile (own)",
       "The player's own profile over the lobby: the Profile and Stats tabs, the name, level, coins, the picture "
       "and the Connect and edit buttons, each label in the middle of its button.",
       {tapEither("Profile", "footer/photo_shadow.png", 1.0)},
       {"Profile", "Stats", "edit", "Connect", "Level 1"},
       {"Stats", "Connect", "edit"},
       kCentre,
       kLobby},
      {"profile-stats",
       "Profile, Stats tab",
       "The Stats tab: cards scratched and winning cards of a new player.",
       {tap("Stats")},
       {"Cards scratched", "Winning cards"},
       {},
       {},
       kLobby},
      {"profile-edit",
       "Profile edit view",
       "The edit view: name, status and location fields to fill in.",
       {tap("Profile"), tap("edit", 1.0)},
       {"NAME", "STATUS", "LOCATION"},
       {},
       {},
       kLobby},
      {"store",
       "Coin store",
       "The coin store slid over the lobby: six coin packs with prices, the free-coins buttons, and Buy.",
       {tapImage(kClose), tapImage(kClose), tapEither("Coins", "footer/coins.png", 1.2)},
       {"Buy", "Earn FREE Coins!", "Watch Videos", "Special Offers", "A sack of coins", "$9.99"},
       {"Buy"},
       kCentre,
       kLobby},
      {"store-confirm-dialog",
       "Store: confirm the purchase",
       "The store's own dialog asking to confirm the purchase, with Buy and Cancel.",
       {tap("Buy", 1.0)},
       {"Confirm Your In-App Purchase", "Buy", "Cancel"},
       {},
       kCentre,
       kLobby},
      {"store-purchased-dialog",
       "Store: coins purchased",
       "The dialog that says the coins are bought.",
       {answer("Buy", 1.0)},
       {"Coins Purchased!"},
       {},
       {},
       kLobby},
      {"chest-collected",
       "Lobby: the bonus chest collected",
       "The chest closed with its countdown; +250 floats up at the coins.",
       {answer("OK"), tapImage(kClose, 1.0), tapImage("lobby/chest_open.png", 2.2)},
       {"+250"},
       {},
       {},
       kLobby},
  };
}

// The footer's social screens and the settings, from a new player's lobby.
std::vector<Screen> socialScreens() {
  return {
      {"gifts-login-popup",
       "Gifts: the log-in prompt",
       "A popup asking to log in to the social network for gifts, with Login and a close button.",
       {tap("Gifts", 1.0)},
       {"Login to facebook to get free gifts", "Login"},
       {"Login"},
       kCentre,
       kLobby},
      {"social-account-chooser",
       "Social network: choose an account",
       "The social network's log-in dialog: which account to log in with.",
       {tap("Login", 1.0)},
       {"Facebook"},
       {},
       kCentre,
       kLobby},
      {"gifts-inbox",
       "Gifts inbox",
       "The gifts inbox of the logged-in player: a back arrow, the \"Gifts\" sign, Give gifts, and a row per "
       "friend's gift with Accept and Gift Back.",
       {answerAt(1, 2.0), tap("Gifts", 2.5)},
       {"Give gifts", "Accept", "Gift Back"},
       {"Give gifts"},
       {},
       "tinselpark/gifts-scene"},
      {"leaderboards",
       "Leaderboards",
       "The leaderboards: the pedestals of the top three (empty while nobody scored), the tournament's time left "
       "with Prizes, and the tabs coins / cards, friends / global, weekly / daily.",
       {tapImage("gifts/back_button.png", 2.5), tap("Leaders", 3.0)},
       {"Leaderboards", "Prizes", "coins", "cards", "friends", "global", "weekly", "daily"},
       {"Prizes"},
       {},
       "tinselpark/leaderboard-scene"},
      {"tournament-prizes",
       "Tournament prizes popup",
       "The tournament's prizes by place, over the leaderboards.",
       {tapImage("social_leaders/prizes_button.png", 1.0)},
       {"Prizes!", "1st place", "25000"},
       {},
       kCentre,
       "tinselpark/leaderboard-scene"},
      {"settings",
       "Settings",
       "The settings: a back arrow, Logout and Rate App, the sound box with its check mark, Like, the version "
       "and the support code.",
       {tapImage(kClose, 1.0), tapImage(kClose, 2.5), tap("Settings", 2.5)},
       {"Logout", "Rate App", "Sound On/Off", "Version: 1.0"},
       {"Logout", "Rate App"},
       {},
       "game-engine/settings-scene"},
  };
}

// A new player's first cards: a win, the bonus game, the level-up, a loss.
std::vector<Screen> firstCardScreens() {
  return {
      {"card-fresh",
       "Card scene, a fresh card",
       "A new card with its silver coating, Max Prize and the footer: Lobby, coins, level bar, Bet, Instascratch.",
       {playCard("Lucky Fruit", "lucky_fruit/lobby.png")},
       {"Instascratch", "Max Prize", "Bet", "Lobby"},
       {"Instascratch"},
       {},
       kCard},
      {"card-half-scratched",
       "Card scene, half scratched",
       "Two strokes of the finger across the coating, the symbols showing through.",
       {stroke(360, 150, 880, 150, 0.8), stroke(360, 240, 880, 240, 1.0)},
       {"Instascratch", "Max Prize"},
       {},
       {},
       kCard},
      {"card-won",
       "Card scene, a won card",
       "The card scratched off, the coins flying and a win banner with its words (WIN!, SUPER WIN! or BIG WIN!).",
       {tap("Instascratch", 3.5)},
       {"Next"},
       {"Next"},
       {},
       kCard},
      {"bonus-game-intro",
       "Bonus game, its intro",
       "The bonus game's intro popup with Let's Go!",
       {tap("Next", 1.5), tap("Instascratch", 4.5)},
       {"Bonus Game!", "Let's Go!"},
       {"Let's Go!"},
       kCentre,
       kBonus},
      {"bonus-game-board",
       "Bonus game, spots picked",
       "The board with two spots picked, their prizes shown.",
       {tap("Let's Go!", 0.8), tapImage("spot.png", 0.6), tapImage("spot.png", 0.6)},
       {"Choices Left: 1"},
       {},
       {},
       kBonus},
      {"bonus-game-result",
       "Bonus game, its result",
       "The result popup: what the picks won, with Collect.",
       {tapImage("spot.png", 3.5)},
       {"Congrats!!", "Collect"},
       {"Collect"},
       kCentre,
       kBonus},
      {"card-level-up",
       "Level-up popup",
       "The level-up popup: Level Up!!, the level 2 in its circle, the prize and Share, all inside the panel.",
       {tap("Collect", 2.5), tap("Instascratch", 5.0)},
       {"Level Up!!", "2", "Prize:", "Share"},
       {"Share"},
       kCentre,
       kCard},
      {"card-unlocked",
       "Card unlocked popup",
       "The unlock popup: the new card's picture and name, Continue and Play Now on the panel's edge, above the "
       "footer.",
       {tapImage(kClose, 1.0)},
       {"New Card Unlocked!!!", "Ocean Treasure", "Continue", "Play Now"},
       {"Continue", "Play Now"},
       kCentre,
       kCard},
      {"card-lost",
       "Card scene, a lost card",
       "A card scratched off with no win: the try-again bar.",
       {tapImage(kClose, 1.0), tap("Next", 1.5), tap("Instascratch", 4.0)},
       {"Next", "try again"},
       {},
       {},
       kCard},
  };
}

// The same player's next cards: collections, and a bet they cannot pay.
std::vector<Screen> collectionScreens() {
  return {
      {"collection-complete",
       "Collection completed popup",
       "Collection Complete! with the collection's items, the prize and Continue on the panel's edge.",
       {playCard("Lucky Fruit", "lucky_fruit/lobby.png"), tap("Instascratch", 5.0)},
       {"Collection Complete!", "You got them all!", "Prize:", "Continue"},
       {"Continue"},
       kCentre,
       kCard,
       "card-lost"},
      // Gold Rush's collection has no time: its item's card ends it at once and starts it anew.
      {"collection-start",
       "Collection started popup",
       "Bonus Collection! with the items to collect and Get Started.",
       {tap("Continue", 1.0), tap("Lobby", 2.5), playCard("Gold Rush", "gold_rush/lobby.png"),
        tap("Instascratch", 5.0)},
       {"Bonus Collection!", "Collect all the items for a huge bonus", "Get Started"},
       {"Get Started"},
       kCentre,
       kCard,
       "card-lost"},
      {"collection-failed",
       "Collection failed popup",
       "The collection's time ran out: its items, the missing ones dark, and Continue.",
       {tap("Get Started", 1.0)},
       {"Collection countdown ended", "You ran out of time", "Continue"},
       {"Continue"},
       kCentre,
       kCard,
       "card-lost"},
      {"out-of-coins-dialog",
       "Dialog: out of coins",
       "A dialog saying the coins do not pay the bet, offering more.",
       {tap("Continue", 1.0), tap("Bet"), tap("Next", 1.5), tap("Instascratch", 1.0)},
       {"Not enough coins", "Get some more?", "OK", "No Thanks"},
       {},
       kCentre,
       kCard},
      {"card-store",
       "Coin store over the card scene",
       "The coin store slid over the card scene, with Buy.",
       {answer("OK", 1.5)},
       {"Buy", "A handful of coins"},
       {"Buy"},
       {},
       kCard},
  };
}

// The lobby on the day after a player played: yesterday's tournament, then the daily bonus.
std::vector<Screen> nextDayScreens() {
  return {
      {"tournament-result",
       "Tournament result popup",
       "Yesterday's tournament result over the lobby: the rank, the prize and Collect.",
       {},
       {"Tournament Results", "Rank: 1", "Collect"},
       {"Collect"},
       kCentre,
       kLobby},
      {"daily-bonus",
       "Daily bonus popup",
       "The daily bonus: seven days of closed boxes to pick from.",
       {collectEach("Tournament Results")},
       {"Pick a daily bonus prize", "Day 1", "Day 7"},
       {},
       kCentre,
       kLobby,
       "lobby"},
      {"daily-bonus-picked",
       "Daily bonus, a box opened",
       "One box opened with its coins.",
       {tapImage("daily-bonus/prize_unopened.png", 0.6)},
       {"+100"},
       {},
       kCentre,
       kLobby,
       "lobby"},
  };
}

// What a new player's first cards take, without catching them: the start of a later part.
std::vector<Screen> playedFirstCards() {
  std::vector<Screen> done;
  for (auto& s : firstCardScreens()) done.push_back({"", "", "", s.reach, {}});
  return done;
}

// The served configuration of the tour, from the sample's.
Value tourConfiguration() {
  Value c =
      platform::parseJson(platform::files::readPath(std::string(TP_SOURCE_DIR) + "/data/config.json").value_or(""));
  const Value sample = c["ftue_pay_table"];
  c["ftue_pay_table"] = Value::array({sample[0], sample[3], sample[1]});  // a win, the bonus game, a loss
  // Every card after them loses; the sample's rows stay, never drawn, for the prizes shown.
  for (auto& row : c["pay_table"]) row["probability"] = 0;
  c["pay_table"].push_back({{"probability", 100}, {"multiplier", 0}, {"symbols", sample[1]["symbols"]}});
  c["level_curve"][1]["cumlativeXP"] = 30;  // the third card levels up
  c["bet_progression"] = Value::array({10, 1000000});
  for (auto& card : c["scratch_cards"])
    if (card["name"] == "Ocean Treasure") card["requiredLevel"] = 2;
  // Every card past them drops an item: Lucky Fruit's collection of one is complete at
  // once; Gold Rush's has no time, so its first item both ends it and starts it.
  for (auto& collection : c["collections"]) {
    collection["collectionDropRate"] = 100;
    if (collection["id"] == "lucky_fruit") collection["items"] = Value::array({collection["items"][0]});
    if (collection["id"] == "gold_rush") collection["timeLimit"] = 0;
  }
  return c;
}

// The parts in the order the index lists them.
const std::vector<std::string>& partOrder() {
  static const std::vector<std::string> order = {"lobby", "social", "first-cards", "collections", "next-day",
                                                 "failed-starts"};
  return order;
}

std::string escapeHtml(const std::string& s) {
  std::string out;
  for (char c : s) out += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : c == '"' ? "&quot;" : std::string(1, c);
  return out;
}

class Gallery : public visualtest::ProgramRun {
 protected:
  void SetUp() override {
    fs::create_directories(folder.path);
    ASSERT_TRUE(platform::files::writeAtomic(folder / "config.json", tourConfiguration().dump()));
    serverOptions.configPath = folder / "config.json";
    serverOptions.dbPath = folder / "server.db";  // this part's players stay for its next run
    ProgramRun::SetUp();
  }
  // One run of the program through the screens; each screen caught is listed on the index.
  // A headless run only makes a state (its screens are preludes, caught nowhere).
  void tour(const std::string& documents, const std::vector<Screen>& screens, double seconds,
            std::function<bool()> ready = {}, bool headless = false) {
    galleryFolder();
    Tour t(screens, caught, std::move(ready));
    std::vector<std::string> extra;
    if (headless) extra.push_back("--headless");
    run(documents, std::to_string(seconds), headless ? "gallery-prelude.png" : "gallery-last-frame.png", extra, {},
        [&] { t.start(); });
    for (const auto& s : screens) {
      if (s.name.empty()) continue;
      if (std::any_of(caught.begin(), caught.end(), [&](const Capture& c) { return c.name == s.name; }))
        shown.push_back(s);
      else
        ADD_FAILURE() << s.name << " was left out";
    }
  }
  // This part's entries, then the index from every part's: under a lock, as parts end side by side.
  void writeEntries(const std::string& part) const {
    const fs::path parts = galleryFolder() / "parts";
    fs::create_directories(parts);
    std::string lines;
    for (const auto& s : shown) lines += s.name + "\t" + s.title + "\t" + s.sees + "\n";
    int lock = open((galleryFolder() / ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    ASSERT_GE(lock, 0);
    flock(lock, LOCK_EX);
    EXPECT_TRUE(platform::files::writeAtomic((parts / (part + ".tsv")).string(), lines));
    writeIndex(parts);
    flock(lock, LOCK_UN);
    close(lock);
  }
  static void writeIndex(const fs::path& parts) {
    std::vector<std::string> names = partOrder();
    std::vector<std::string> others;
    for (const auto& entry : fs::directory_iterator(parts))
      if (entry.path().extension() == ".tsv" &&
          std::find(names.begin(), names.end(), entry.path().stem().string()) == names.end())
        others.push_back(entry.path().stem().string());
    std::sort(others.begin(), others.end());
    names.insert(names.end(), others.begin(), others.end());
    std::string out =
        "<!doctype html>\n<html><head><meta charset=\"utf-8\"><title>Tinsel Park: every screen</title>\n"
        "<style>body{font-family:sans-serif;background:#222;color:#eee}figure{display:inline-block;margin:12px;"
        "width:480px;vertical-align:top}img{width:480px;border:1px solid #555}figcaption b{display:block}"
        "</style></head><body>\n<h1>Tinsel Park: every screen</h1>\n";
    for (const auto& part : names) {
      auto text = platform::files::readPath((parts / (part + ".tsv")).string());
      if (!text) continue;
      std::istringstream in(*text);
      for (std::string line; std::getline(in, line);) {
        std::size_t a = line.find('\t'), b = line.find('\t', a + 1);
        if (a == std::string::npos || b == std::string::npos) continue;
        std::string name = line.substr(0, a), title = line.substr(a + 1, b - a - 1), sees = line.substr(b + 1);
        out += "<figure><img src=\"" + escapeHtml(name) + ".png\" alt=\"" + escapeHtml(title) + "\"><figcaption><b>" +
               escapeHtml(title) + " (" + escapeHtml(name) + ")</b>" + escapeHtml(sees) + "</figcaption></figure>\n";
      }
    }
    out += "</body></html>\n";
    EXPECT_TRUE(platform::files::writeAtomic((galleryFolder() / "index.html").string(), out));
  }
  std::vector<Capture> caught;
  std::vector<Screen> shown;
};

}  // namespace

TEST_F(Gallery, TheLobbyTheProfileAndTheStore) {
  tour("player", lobbyScreens(), 40);
  writeEntries("lobby");
}

TEST_F(Gallery, TheSocialScreensAndTheSettings) {
  tour("player", socialScreens(), 40);
  writeEntries("social");
}

TEST_F(Gallery, ANewPlayersFirstCards) {
  tour("player", firstCardScreens(), 60);
  writeEntries("first-cards");
}

// A player who has played the first cards, as a headless run leaves them.
TEST_F(Gallery, CollectionsAndABetTooHigh) {
  tour("player", playedFirstCards(), 120, {}, true);
  ASSERT_FALSE(HasFailure()) << "the first cards were not played";
  tour("player", collectionScreens(), 60);
  writeEntries("collections");
}

// The next day the lobby opens with the daily tournament's result over the daily bonus.
TEST_F(Gallery, TheNextDaysPopups) {
  std::vector<Screen> oneCard = {{"", "", "", {playCard("Lucky Fruit", "lucky_fruit/lobby.png"),
                                               tap("Instascratch", 4.0), tap("Lobby", 2.5)}, {}}};
  tour("player", oneCard, 30, {}, true);
  ASSERT_FALSE(HasFailure()) << "the card was not played";
  serverOptions.clockOffset = 24 * 3600 + 60;
  startServer();
  tour("player", nextDayScreens(), 25);
  writeEntries("next-day");
}

// The dialogs of a start that cannot go on: no configuration, then an app too old.
TEST_F(Gallery, StartsThatCannotGoOn) {
  auto dialogOpen = [] { return platform::dialogs::top() != nullptr; };
  server->setFault({devserver::FaultKind::Error500Json, "/v1/configs/*", "GET", 0, 500, "", -1});
  tour("no-config",
       {{"connection-error-dialog",
         "Dialog: connection error",
         "The dialog of a start with no configuration: the connection error with Retry.",
         {},
         {"Connection Error", "You must be connected to the internet to play", "Retry"}}},
       15, dialogOpen);
  server->clearFaults();
  server->setMinAppVersion("99.0");
  tour("too-old",
       {{"new-version-dialog",
         "Dialog: a newer version is needed",
         "The dialog of an app too old for the server, sending the player to the store.",
         {},
         {"New Version", "OK"}}},
       15, dialogOpen);
  writeEntries("failed-starts");
}
