/*
 * Builds the leaderboards scene, asks once for the boards of both scopes, and draws each board
 * that arrives into a hidden group of its own. The groups are filed in leaderViews by scope, type
 * and period, and the three selected strings name the one to show. A toggle press changes one of
 * these strings, hides every view and shows the newly named one, without a new request. The
 * replies reach the scene through the file's pointer to it, so one that comes after the scene has
 * ended is dropped. The pedestals have to be laid out before a board is drawn, because px_ and py_
 * are set there.
 */
#include "tinselpark/leaderboard-scene.h"

#include "game-engine/achievement-manager.h"
#include "game-engine/application-globals.h"
#include "game-engine/config-keys.h"
#include "game-engine/config-manager.h"
#include "game-engine/device-helpers.h"
#include "game-engine/display-helpers.h"
#include "game-engine/facebook-manager.h"
#include "game-engine/helpers.h"
#include "game-engine/korvanel-api.h"
#include "game-engine/prizes-popup.h"
#include "game-engine/string-manager.h"
#include "game-engine/track.h"
#include "game-engine/ui/button.h"
#include "game-engine/ui/profile-picture.h"
#include "game-engine/ui/ui.h"
#include "game-engine/ui/util.h"
#include "game-engine/user.h"
#include "tinselpark/quintarels-application.h"

namespace tinselpark {

namespace display = platform::display;
using platform::Value;

namespace {

constexpr char BACKGROUND[] = "assets/quintarels/social_leaders/background.png";
constexpr char TITLE_STRIP[] = "assets/quintarels/social_leaders/title_strip.png";
constexpr char PEDESTALS[] = "assets/quintarels/social_leaders/pedestals.png";
constexpr const char* MEDALS[3] = {"assets/quintarels/social_leaders/medal_first.png",
                                "assets/quintarels/social_leaders/medal_second.png",
                                "assets/quintarels/social_leaders/medal_third.png"};
constexpr char ROW_STRIP[] = "assets/quintarels/social_leaders/row_strip.png";
constexpr char PHOTO_FRAME[] = "assets/quintarels/social_leaders/photo_frame.png";
constexpr char PANEL[] = "assets/quintarels/social_leaders/tournament_panel.png";
constexpr char TIME_LEFT[] = "assets/quintarels/social_leaders/time_left.png";
constexpr char PRIZES_BUTTON[] = "assets/quintarels/social_leaders/prizes_button.png";
constexpr char TOGGLE_LEFT[] = "assets/quintarels/social_leaders/toggle_left_lit.png";
constexpr char TOGGLE_RIGHT[] = "assets/quintarels/social_leaders/toggle_right_lit.png";
constexpr char POPUP_BACKGROUND[] = "assets/quintarels/error/pop_back.png";
constexpr char SOCIAL_SMALL_BUTTON[] = "assets/quintarels/buttons/btn_facebook_small.png";
constexpr char POPUP_CLOSE[] = "assets/quintarels/coin/close.png";
constexpr platform::Color kWhite{255, 255, 255, 255};

// Set in onCreate and cleared in onEnd. The reply callbacks find the scene through it instead of
// holding a pointer that could outlive the scene.
LeaderboardScene* shown = nullptr;

// (x, y) is where the image's centre goes. The handle is returned even if no image stands behind
// it, so callers that go on to change the image lock it first.
platform::Handle<platform::Image> placed(const std::string& path, double x, double y, const platform::Handle<platform::Group>& into) {
  auto image = display::newImage(path, {into, nullptr});
  if (auto i = image.lock()) i->setPosition(x, y);
  return image;
}

platform::Handle<platform::Text> whiteText(const std::string& content, double size, double left, double top,
                                           double width, double height, const platform::Handle<platform::Group>& into) {
  // Centred in the box's height too: the text takes one line's height in its middle.
  double line = std::min(height, size * 1.4);
  display::TextOptions t;
  t.text = content;
  t.font = engine::APP_SHADOW_FONT.value_or("");
  t.size = size;
  // Size 12 in a box 100 high gives a line of 16.8, which starts 41.6 below the box's top. In a
  // box lower than 1.4 times the size, the line is the box's height and the shift is 0.
  t.left = left, t.top = top + (height - line) / 2, t.width = width, t.height = line;
  t.align = platform::TextAlign::Center;
  t.color = kWhite;
  t.group = into;
  return display::newText(t);
}

// A player's picture, centred at (x, y), in front of what the view holds so far.
void picture(const Value& url, double size, double x, double y, const platform::Handle<platform::Group>& into) {
  engine::Picture p = engine::newProfilePictureWithOptions(
      {.url = url, .width = size, .height = size, .callback = [](const std::string& bytes, const engine::Picture& old) {
         engine::imageLoadedWithWidthAndHeight(bytes, old);
       }});
  auto image = p.lock();
  auto g = into.lock();
  if (!image || !g) return;
  // The options above name no group, so the picture joins the view here, before it is positioned
  // and raised within it.
  g->insert(p);
  image->setPosition(x, y);
  image->toFront();
}

// The map's keys in sorted order. These are the board names sent with the requests, and drawReply
// looks the names in the reply up in the same map.
std::vector<std::string> namesOf(const std::map<std::string, std::string>& map) {
  std::vector<std::string> names;
  for (const auto& [name, type] : map) names.push_back(name);
  return names;
}

}  // namespace

LeaderboardScene* currentLeaderboardScene() { return shown; }

// Takes the centre of the box and turns it into left and top: the title at (w / 2, 20), w wide and
// 40 high, gets the box from (0, 0). Without a view in into, the text goes into the scene's own
// group.
platform::Handle<platform::Text> LeaderboardScene::drawText(const std::string& message, double x, double y, double width,
                                                            double height, const View& into) {
  return whiteText(message, 14, x - width / 2, y - height / 2, width, height, into ? into : group());
}

void LeaderboardScene::onCreate(const Value&) {
  // Set before the requests go out, since whileShown looks the scene up through this pointer and
  // drops a reply that finds it null.
  shown = this;
  engine::trackEvent(engine::LEADERBOARD_OPEN_EVENT);
  double w = engine::viewWidth, h = engine::viewHeight;
  auto background = placed(BACKGROUND, w / 2, h / 2, group());
  engine::scaleForFullWidth(background);
  auto strip = placed(TITLE_STRIP, w / 2, 0, group());
  if (auto s = strip.lock()) s->setY(s->contentHeight() / 2);
  engine::scaleForFullWidth(strip);
  drawText("Leaderboards", w / 2, 20, w, 40);
  drawBackgroundElements();

  // Maps each board's name, as requests and replies carry it, to the type that serves as key in
  // leaderViews and as value of the type toggle. Both scopes get the same two pairs.
  for (const char* scope : {LeaderboardScope::GLOBAL, LeaderboardScope::SOCIAL})
    boardTypes_[scope] = {{engine::LEADERBOARD_COINS, LeaderboardType::COINS},
                          {engine::LEADERBOARD_CARDS, LeaderboardType::CARDS}};
  selectedScope = LeaderboardScope::GLOBAL;
  engine::trackEvent(engine::FacebookManager::sessionValid() ? engine::LEADERBOARD_OPEN_SOCIAL_EVENT
                                                   : engine::LEADERBOARD_OPEN_GLOBAL_EVENT);
  // Has to agree with showTabs, which lights the right side, "cards", of the type toggle by a
  // fixed true.
  selectedType = LeaderboardType::CARDS;
  leaderViews.clear();

  // The completions outlive a scene that ends before its replies: each is tied to this
  // scene's owner and reaches the scene only while it is the one on show.
  auto whileShown = [owner = owner()](void (LeaderboardScene::*received)(bool)) {
    // A non-null current scene is not enough: after closing and reopening, it would be another
    // LeaderboardScene, with views and requests of its own. Comparing the owners keeps an old
    // reply out of it.
    return [owner, received](bool ok) {
      if (auto* scene = currentLeaderboardScene(); scene && scene->owner() == owner) (scene->*received)(ok);
    };
  };
  engine::AchievementManager::getGlobalLeaderboards(namesOf(boardTypes_[LeaderboardScope::GLOBAL]),
                                                    whileShown(&LeaderboardScene::leaderboardRequestReceived), group());
  std::vector<std::string> ids;
  // Without a user the list stays empty and the social request goes out all the same.
  if (engine::globalAppUser) {
    Value friends = engine::deepCopy(engine::globalAppUser->getFriends());
    if (friends.is_array())
      for (const Value& f : friends) ids.push_back(platform::scalarText(f));
    // The player's own id is added to the friends' ids, so that the social request covers the
    // player as well.
    if (auto id = engine::globalAppUser->getUserId()) ids.push_back(*id);
  }
  engine::AchievementManager::getSocialLeaderboards(namesOf(boardTypes_[LeaderboardScope::SOCIAL]), ids,
                                                    whileShown(&LeaderboardScene::socialLeaderboardRequestReceived),
                                                    group());

  auto close = engine::createButton(engine::KORVANEL_PROFILE_CLOSE_BUTTON_FILE, engine::KORVANEL_PROFILE_CLOSE_BUTTON_FILE,
                                    w - 48, 40, group(), [](engine::Button&, const platform::TouchEvent&) {
                                      if (engine::sceneManager) engine::sceneManager->show(LOBBY_SCENE_PATH);
                                    });
  // The board views join the same group later, as the replies arrive, so the button's place in
  // front is given by a level and not left to the order of building.
  close->setLevel(1000);
  showTabs();
}

void LeaderboardScene::onEnd() {
  // The countdowns are stopped before the children are removed below, because each one was built
  // inside a board's view that goes with them.
  for (auto& c : countdowns) c->stop();
  countdowns.clear();
  // Cleared only if it still points here, so that a newer scene that has already set the pointer
  // stays reachable.
  if (shown == this) shown = nullptr;
  // Empties the scene's group from the back. The loop reads the list anew each time and ends
  // because remove() takes the child out of it. The board views go this way too, which leaves the
  // handles in leaderViews without a group.
  if (auto g = group().lock())
    while (!g->children().empty()) g->children().back()->remove();
  engine::trackEvent(engine::LEADERBOARD_CLOSE_EVENT);
}

void LeaderboardScene::drawBackgroundElements() {
  // The centre from which the pedestals, the medals and each player's place are measured.
  // drawLeaderGroup uses the same 180 to either side for second and third place, so the medals and
  // the players have to be moved together.
  px_ = engine::viewWidth / 2, py_ = engine::viewHeight / 2 - 70;
  placed(PEDESTALS, px_, py_, group());
  placed(MEDALS[0], px_, py_ + 30, group());
  placed(MEDALS[1], px_ + 180, py_ + 30, group());
  placed(MEDALS[2], px_ - 180, py_ + 30, group());
  // The strip's centre, py_ + 190, is also the height of the pictures of places 4 to 10: their y
  // is py_ + 270, and drawPlayerInfo puts the picture 80 above it.
  engine::scaleForFullWidth(placed(ROW_STRIP, engine::viewWidth / 2, py_ + 190, group()));
}

// The status is not read. drawReply goes by what AchievementManager holds, so a failed request
// that leaves no array there draws nothing.
void LeaderboardScene::leaderboardRequestReceived(bool) { drawReply(LeaderboardScope::GLOBAL); }

void LeaderboardScene::socialLeaderboardRequestReceived(bool) { drawReply(LeaderboardScope::SOCIAL); }

// Draws all boards of one scope and files them. It can run while the other scope is selected; the
// new views then stay hidden until the scope toggle is pressed.
void LeaderboardScene::drawReply(const std::string& scope) {
  bool global = scope == LeaderboardScope::GLOBAL;
  std::optional<Value> reply = global ? engine::AchievementManager::getReceivedLeaderboards()
                                      : engine::AchievementManager::getReceivedSocialLeaderboards();
  if (!reply || !reply->is_array()) return;
  const auto& types = boardTypes_[scope];
  for (const Value& board : *reply) {
    auto type = types.find(platform::getString(board, "name", ""));
    const Value& period = platform::member(board, "timescope");
    // A board with a name that was not asked for, or without a text as its period, has no place in
    // leaderViews, so it is skipped before anything is drawn for it.
    if (type == types.end() || !period.is_string()) continue;
    std::string p = period.get<std::string>();
    View view = drawLeaderGroup(board);
    // Only boards of everyone for the week or the day get the tournament part. A board with some
    // other period is still drawn and filed, but no side of the period toggle selects it.
    if (global && (p == LeaderboardPeriod::WEEKLY || p == LeaderboardPeriod::DAILY)) drawTournamentCountdown(view, board, p);
    // A later board of the same kind takes the place; the earlier view stays hidden.
    leaderViews[scope][type->second][p] = view;
    // Hidden as soon as it is drawn, so that boards do not pile up on the pedestals. showLeaders
    // after the loop brings back the selected one, if it is there.
    if (auto v = view.lock()) v->setVisible(false);
  }
  showLeaders();
}

// Lays out one board around the pedestals' centre. Without an array of entries the view is
// returned empty, and drawReply files it all the same, so selecting that board shows bare
// pedestals.
LeaderboardScene::View LeaderboardScene::drawLeaderGroup(const Value& board) {
  auto view = display::newGroup();
  if (auto g = group().lock()) g->insert(view);
  const Value& entries = platform::member(board, "entries");
  if (!entries.is_array()) return view;
  // The place comes from the position in the reply; no rank or score is compared here. Entries
  // after the tenth are left out.
  for (std::size_t i = 0; i < entries.size() && i < 10; ++i) {
    int place = static_cast<int>(i) + 1;
    double x = px_, y = py_;
    // The first three stand on the pedestals and the others in a row 140 apart, centred on place
    // 7: place 4 lands at px_ - 420, place 7 at px_ and place 10 at px_ + 420, all at py_ + 270.
    if (place == 1) y -= 6;
    else if (place == 2) x += 180, y += 10;
    else if (place == 3) x -= 180, y += 20;
    else x += 140.0 * (place - 7), y += 270;
    drawPlayerInfo(entries[i], x, y, view);
  }
  return view;
}

// (x, y) is the foot of the player's place and not the picture's centre, which lies 80 higher. The
// name's box is centred at y - 150, above the picture, and the score's at y - 20, below it.
void LeaderboardScene::drawPlayerInfo(const Value& entry, double x, double y, const View& view) {
  picture(platform::member(entry, "public_picture"), 100, x, y - 80, view);
  // picture() brings each further player's image to the front of the view, so the frame holds its
  // place over the pictures by level.
  if (auto frame = placed(PHOTO_FRAME, x, y - 80, view).lock()) frame->setLevel(4000);
  // Over the frame, which lies over everything else.
  for (auto text : {whiteText(platform::scalarText(platform::member(entry, "display_name")), 12, x - 100, y - 200, 200, 100, view),
                    whiteText(platform::scalarText(platform::normalized(platform::member(entry, "score"))), 16, x - 100,
                              y - 70, 200, 100, view)})
    if (auto t = text.lock()) t->setLevel(4001);
}

void LeaderboardScene::drawTournamentCountdown(const View& view, const Value& board, const std::string& period) {
  auto panel = display::newImage(PANEL, {view, nullptr}).lock();
  // All positions below come from the panel's size, so without the panel the countdown, the
  // player's standing and the prizes button are left out together.
  if (!panel) return;
  double pw = panel->contentWidth(), ph = panel->contentHeight();
  panel->setPosition(pw / 2, ph / 2);
  double cx = pw / 2, cy = ph / 2;
  placed(TIME_LEFT, cx, cy - 100, view);
  bool weekly = period == LeaderboardPeriod::WEEKLY;
  // Stays 0 when there is no user to ask for the time left, and the countdown is then built with
  // 0.
  double left = 0;
  if (engine::globalAppUser)
    left = weekly ? engine::globalAppUser->getTimeTillWeekEnd() : engine::globalAppUser->getTimeTillDayEnd();
  auto countdown = engine::newCountdownTimerWithOptions(
      {.x = 0, .y = cy - 100 - 6, .width = pw, .initialValue = static_cast<long long>(left), .group = view,
       .fontFace = engine::APP_SHADOW_FONT.value_or(""), .fontSize = 12,
       .fidelity = weekly ? engine::CountdownTimer::DAYS_TIMER : engine::CountdownTimer::HOURS_TIMER,
       .fontColor = kWhite, .alignment = platform::TextAlign::Center, .expiredValue = std::string("Counting Results")});
  countdown->start();
  // Kept so that onEnd can stop it; hiding a view does not stop its countdown.
  countdowns.push_back(countdown);

  Value prizes = engine::ConfigManager::getValue(weekly ? WEEKLY_TOURNAMENT_PRIZES_CONFIG
                                                        : DAILY_TOURNAMENT_PRIZES_CONFIG);
  const Value& rank = platform::member(board, "user_rank");
  // A board without a user_rank object shows no picture, score or rank of the player, but keeps
  // its countdown and prizes button.
  if (rank.is_object()) {
    picture(engine::globalAppUser ? engine::globalAppUser->getPublicPicture() : Value(), 80, cx, cy, view);
    if (auto frame = placed(PHOTO_FRAME, cx, cy, view).lock()) frame->setScale(0.8, 0.8);
    // The score's box runs from cy + 28 to cy + 48 and so crosses the lower edge of the picture,
    // which is 80 high and ends at cy + 40. Brought to the front, the score stays readable over
    // picture and frame.
    if (auto t = whiteText(platform::scalarText(platform::normalized(platform::member(rank, "score"))), 12, 0, cy + 28, pw,
                           20, view).lock())
      t->toFront();
    whiteText("Rank: " + platform::scalarText(platform::normalized(platform::member(rank, "rank"))), 12, 0, ph - 54, pw,
              20, view);
  }
  // The button's action keeps its own copy of this, so the popup gets the prizes as configured
  // when the board was drawn, not when it is pressed. A null setting is passed on as an empty
  // optional.
  std::optional<Value> list;
  if (!prizes.is_null()) list = prizes;
  engine::createButtonWithOptions({.defaultImage = PRIZES_BUTTON,
                                   .x = cx,
                                   .y = ph + 34,
                                   .group = view,
                                   .action = [list](engine::Button&, const platform::TouchEvent&) {
                                     auto popup = std::make_shared<engine::PrizesView>();
                                     popup->init(list);
                                   },
                                   .text = std::string("Prizes"),
                                   .font = engine::APP_SHADOW_FONT,
                                   .textSize = 16.0});
}

// Looks up with find at each step, as [] would add empty entries and is not allowed in a const
// method. An empty handle means that no board has been filed for the selection, for example
// because the reply has not come yet.
LeaderboardScene::View LeaderboardScene::shownView() const {
  auto s = leaderViews.find(selectedScope);
  if (s == leaderViews.end()) return {};
  auto t = s->second.find(selectedType);
  if (t == s->second.end()) return {};
  auto p = t->second.find(selectedPeriod);
  return p == t->second.end() ? View() : p->second;
}

// Shows the selected view and hides nothing, so a caller that has changed the selection has to
// call hideLeaders first.
void LeaderboardScene::showLeaders() {
  if (auto v = shownView().lock()) v->setVisible(true);
}

// Hides every filed view without asking which one was on show, so the press handlers may change
// the selection before calling it.
void LeaderboardScene::hideLeaders() {
  for (auto& [scope, types] : leaderViews)
    for (auto& [type, periods] : types)
      for (auto& [period, view] : periods)
        if (auto v = view.lock()) v->setVisible(false);
}

void LeaderboardScene::showTabs() {
  double cx = engine::viewWidth / 2;
  typeToggle = {LeaderboardType::COINS, LeaderboardType::CARDS, {}, {}};
  scopeToggle = {LeaderboardScope::SOCIAL, LeaderboardScope::GLOBAL, {}, {}};
  periodToggle = {LeaderboardPeriod::WEEKLY, LeaderboardPeriod::DAILY, {}, {}};
  addToggle(typeToggle, cx - 350, "coins", "cards", true, &LeaderboardScene::boardTypeTabPressed);
  // The only toggle whose lit side follows a selected value. The other two pass constants, which
  // have to match selectedType and the period set below.
  addToggle(scopeToggle, cx, "friends", "global", selectedScope == LeaderboardScope::GLOBAL,
            &LeaderboardScene::scopeTypeTabPressed);
  addToggle(periodToggle, cx + 350, "weekly", "daily", false, &LeaderboardScene::periodTypeTabPressed);
  // Goes with the false passed just above, which lights the left side, "weekly".
  selectedPeriod = LeaderboardPeriod::WEEKLY;
}

// Both images of a toggle lie on the same spot and only one is visible. The labels over the two
// halves take the touches, and each one passes its side's value to press.
void LeaderboardScene::addToggle(Toggle& toggle, double x, const char* leftText, const char* rightText, bool rightLit,
                                 void (LeaderboardScene::*press)(const std::string&)) {
  const char* images[2] = {TOGGLE_LEFT, TOGGLE_RIGHT};
  double iw = 0, ih = 0;
  for (int side = 0; side < 2; ++side) {
    toggle.lit[side] = display::newImage(images[side], {group(), nullptr});
    if (auto i = toggle.lit[side].lock()) {
      iw = i->contentWidth(), ih = i->contentHeight();
      i->setPosition(x, engine::viewHeight - ih / 2);
      i->setVisible(side == (rightLit ? 1 : 0));
    }
  }
  const char* texts[2] = {leftText, rightText};
  for (int side = 0; side < 2; ++side) {
    // With an image 200 wide, the labels are centred 50 to the left and right of x and are 100
    // wide each. If neither image could be made, iw and ih are still 0 and the labels have no
    // area.
    toggle.labels[side] = drawText(texts[side], x + (side ? iw / 4 : -iw / 4), engine::viewHeight - ih / 2, iw / 2, ih);
    std::string value = side ? toggle.right : toggle.left;
    if (auto label = toggle.labels[side].lock()) {
      label->setTouchHandler(platform::TouchPhase::Began, [](const platform::TouchEvent&) { return true; });
      label->setTouchHandler(platform::TouchPhase::Ended, [this, value, press](const platform::TouchEvent&) {
        (this->*press)(value);
        return true;
      });
    }
  }
}

// Puts both images out and lights one. Any value other than the toggle's right one lights the left
// side.
void LeaderboardScene::light(Toggle& toggle, const std::string& side) {
  for (auto& image : toggle.lit)
    if (auto i = image.lock()) i->setVisible(false);
  if (auto i = toggle.lit[side == toggle.right ? 1 : 0].lock()) i->setVisible(true);
}

// A press on the lit side changes nothing. Otherwise the new board appears at once if it has been
// drawn; if its reply is still on the way, nothing is shown until drawReply calls showLeaders.
void LeaderboardScene::boardTypeTabPressed(const std::string& type) {
  if (type == selectedType) return;
  selectedType = type;
  hideLeaders();
  light(typeToggle, type);
  showLeaders();
}

void LeaderboardScene::periodTypeTabPressed(const std::string& period) {
  if (period == selectedPeriod) return;
  selectedPeriod = period;
  hideLeaders();
  light(periodToggle, period);
  showLeaders();
}

void LeaderboardScene::scopeTypeTabPressed(const std::string& scope) {
  if (scope == selectedScope) return;
  // Tested before anything is changed, so after the prompt the toggle and the visible board still
  // agree on the old scope.
  if (scope == LeaderboardScope::SOCIAL && !engine::FacebookManager::sessionValid()) {
    showLoginPrompt();
    return;
  }
  selectedScope = scope;
  hideLeaders();
  light(scopeToggle, scope);
  showLeaders();
}

void LeaderboardScene::showLoginPrompt() {
  engine::trackEvent(engine::FACEBOOK_LOGIN_LEADERBOARD_PROMPT);
  // The scene holds the popup in loginPrompt, so it lives on after this call; a later prompt takes
  // its place there.
  loginPrompt = engine::newPopup(
      {.message = engine::StringManager::getString("LEADERS_NO_FACEBOOK_LOGIN", "Login to facebook to see you friends scores"),
       .backgroundImage = POPUP_BACKGROUND,
       .primaryButtonImage = SOCIAL_SMALL_BUTTON,
       .primaryButtonText = "Login",
       .primaryButtonTouch =
           [] {
             engine::trackEvent(engine::FACEBOOK_LOGIN_LEADERBOARD_PROMPT_ACCEPT);
             engine::FacebookManager::login(true);
           },
       .closeButtonImage = std::string(POPUP_CLOSE),
       .closeButtonTouch = [] { engine::trackEvent(engine::FACEBOOK_LOGIN_LEADERBOARD_PROMPT_REJECT); },
       .group = group()});
  loginPrompt->display(group());
}

namespace {
// Clears the pointer to the shown scene and registers the factory that makes a new
// LeaderboardScene for each showing.
void load() {
  shown = nullptr;
  platform::SceneRegistry::add("tinselpark/leaderboard-scene", [] { return std::make_unique<LeaderboardScene>(); });
}
}  // namespace

constinit const engine::Module kLeaderboardSceneModule{
    "tinselpark/leaderboard-scene",
    {&engine::kAchievementManagerModule, &engine::kPrizesPopupModule, &engine::kButtonModule, &engine::kPopupModule,
     &engine::kCountdownTimerModule, &engine::kProfilePictureModule, &engine::kFacebookManagerModule},
    &load};

}  // namespace tinselpark
