/*
 * Shows the profile of one player as a popup with tabs for profile, stats and gifts and a row of
 * buttons that depends on whose profile it is. init() stores the player and has to come before
 * display(), which builds the groups, asks for the gifts and draws the rest. Switching tabs hides
 * and shows those groups; the gift rows are added when the reply arrives. The buttons act on the
 * viewer's own record in globalAppUser, on the server, or open further views. Their actions hold
 * the view weakly, so a press or reply after its end does nothing to it.
 */
#include "game-engine/korvanel-profile.h"

#include <algorithm>
#include <cmath>

#include "game-engine/api-manager.h"
#include "game-engine/application-globals.h"
#include "game-engine/application.h"
#include "game-engine/build-settings.h"
#include "game-engine/clan-detail-view.h"
#include "game-engine/clan-view.h"
#include "game-engine/config-keys.h"
#include "game-engine/config-manager.h"
#include "game-engine/device-helpers.h"
#include "game-engine/display-helpers.h"
#include "game-engine/facebook-manager.h"
#include "game-engine/gift-catalog.h"
#include "game-engine/gift-store.h"
#include "game-engine/helpers.h"
#include "game-engine/korvanel-api.h"
#include "game-engine/level-manager.h"
#include "game-engine/request-manager.h"
#include "game-engine/track.h"
#include "game-engine/transaction-manager.h"
#include "game-engine/ui/lobby-profile.h"
#include "game-engine/ui/ui.h"
#include "game-engine/user-defaults.h"
#include "game-engine/user.h"
#include "platform/core/log.h"
#include "platform/scene/scene-manager.h"
#include "platform/system/device.h"
#include "platform/system/dialogs.h"
#include "services/game-center.h"
#include "services/registry.h"

namespace engine {

namespace display = platform::display;
using platform::Handle;
using platform::TextAlign;

// Unset means the app's default font, which fontOr() fills in at the time of drawing.
std::optional<std::string> KORVANEL_PROFILE_FONT, KORVANEL_PROFILE_TAB_FONT, KORVANEL_PROFILE_BUTTON_FONT;
// Added to the height of the tab buttons; unset counts as 0.
std::optional<double> KORVANEL_PROFILE_TAB_Y_OFFSET;
// Set by display() and read by rowButton(), also for buttons that are added later by addFriend()
// and removeFriend(). It is shared by all profile views, so the one displayed last decides it.
double PROFILE_BUTTON_ROW_Y = 0;
// The scene that join() shows when the other player is in this same app.
std::string LOADING_TABLE_SCENE_PATH;

namespace {

// Where the Connect reward is remembered once paid.
constexpr char kConnectRewardPaidKey[] = "facebook_connect_reward_paid";
// Paid when the configuration gives no number for the reward.
constexpr double kDefaultConnectReward = 110;
constexpr double kStatsRowHeight = 60, kGiftRowHeight = 80;

// Puts the globals above back to their starting values, so anything assigned to them before it
// runs is lost.
void load() {
  KORVANEL_PROFILE_FONT.reset();
  KORVANEL_PROFILE_TAB_FONT.reset();
  KORVANEL_PROFILE_BUTTON_FONT.reset();
  KORVANEL_PROFILE_TAB_Y_OFFSET.reset();
  PROFILE_BUTTON_ROW_Y = 0;
  LOADING_TABLE_SCENE_PATH = "game-engine/loading-table-scene";
}

// Falls back twice: to the app's font, then to an empty name if that is unset too.
std::string fontOr(const std::optional<std::string>& font) {
  return font.value_or(DEFAULT_APP_FONT.value_or(""));
}

platform::Color colorOf(const RgbColor& c) {
  return {static_cast<double>(c.r), static_cast<double>(c.g), static_cast<double>(c.b), 255};
}

// A borrowed pointer, null when there is no user. It is looked up again inside the reply
// callbacks, not captured, because the record may have gone between request and reply.
User* record() { return globalAppUser.get(); }

// Works byte by byte. The unsigned char matters because std::toupper is undefined for negative
// values.
std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

void setShown(const Handle<platform::Group>& g, bool shown) {
  if (auto group = g.lock()) group->setVisible(shown);
}

}  // namespace

// constinit makes the compiler reject this object if it needs code at startup, so it can be used
// by other static initialisers in whatever order they run.
constinit const Module kKorvanelProfileModule{"game-engine/korvanel-profile",
                                              {&kCardPlayerModule, &kGiftCatalogModule, &kGiftStoreModule, &kUiModule,
                                               &kFacebookManagerModule, &kTransactionManagerModule, &kClanViewModule,
                                               &kClanDetailViewModule},
                                              &load};

// Deliberately empty: form fields take a callback, and the edit view passes this one for name,
// status and location alike.
void validateLocationInput() {}

// Gives ui.newProfilePicture a callback of the signature it takes; the large picture and the small
// ones of the gift senders share it.
void fitToPlaceholder(const std::string& bytes, const Picture& placeholder) {
  imageLoadedWithWidthAndHeight(bytes, placeholder);
}

// ---------------------------------------------------------------- the profile view

void KorvanelProfileView::init(const CardPlayer& shown, const Handle<platform::Group>&, const platform::LayerRef&) {
  // The group and layer arguments are unnamed and have no effect here. Nothing but the base is set
  // up until display() is called.
  initBase(KORVANEL_PROFILE_BACKGROUND_FILE);
  // drawStatsGroup() and onGetGiftsSuccess() decide by this value whether their group may be
  // visible, so it needs a value before display().
  tabSelected = PROFILE_TAB;
  player = shown;
}

// Decides between the own buttons and those for another player. Without a user record the answer
// is false, so the profile is then treated as someone else's.
bool KorvanelProfileView::ownProfile() const {
  User* me = record();
  if (!me) return false;
  if (player.isLocal()) return true;  // the record itself, with or without an id
  auto mine = me->getUserId();
  Value theirs = player.getUserId();
  // Ids that are missing, or neither text nor number, match nobody, so two profiles without an id
  // are not taken for the same player.
  if (!mine || !platform::isPresent(theirs) || !(theirs.is_string() || theirs.is_number())) return false;
  // Compared as text because the shown player's id may be a number: 42 and "42" are the same
  // player.
  return platform::scalarText(theirs) == *mine;
}

// The rectangle of the background, centred in the view, from which the other positions are
// derived. With the fallback of 600 by 400 in a view of 1024 by 768 it starts at 212, 184 and its
// bottom is at 584.
platform::RectF KorvanelProfileView::inner() const {
  double w = 600, h = 400;
  if (auto bg = popupBackground.lock()) w = bg->width(), h = bg->height();
  double cx = viewWidth / 2, cy = viewHeight / 2;
  return {cx - w / 2, cy - h / 2, w, h};
}

// Four slots, centred at 1/8, 3/8, 5/8 and 7/8 of the width: 75, 225, 375 and 525 from the left
// edge of a popup 600 wide.
double KorvanelProfileView::slotX(int slot) const {
  platform::RectF r = inner();
  return r.x + r.w * (0.125 + 0.25 * slot);
}

// The text joins the given group, so it is hidden and removed together with the tab or row it was
// made for.
Handle<platform::Text> KorvanelProfileView::text(const Handle<platform::Group>& group, const std::string& s,
                                                  double size, double left, double top, double width,
                                                  TextAlign align) {
  display::TextOptions t;
  t.text = s;
  t.font = fontOr(KORVANEL_PROFILE_FONT);
  t.size = size;
  t.left = left, t.top = top, t.width = width;
  t.align = align;
  t.group = group;
  t.layer = layer;
  return display::newText(t);
}

// Builds the whole popup once; later tab changes draw nothing new. cardTable and giftsDisabled are
// set before the drawing calls because those choose tabs and buttons by them.
void KorvanelProfileView::display(std::shared_ptr<CardTable> table, bool disableGifts) {
  platform::log("KorvanelProfileView:display");
  popupGroup = display::newGroup();
  profileGroup = display::newGroup();
  statsGroup = display::newGroup();
  giftGroup = display::newGroup();
  cardTable = std::move(table);
  giftsDisabled = disableGifts;
  // Starts as not reported, so the first press in report() sends a report and not its withdrawal.
  reported.reset();

  drawTabs();
  platform::RectF r = inner();
  text(popupGroup, upper(player.getDisplayName()), 20, r.x, r.y + 62, r.w, TextAlign::Center);
  drawProfileTab();
  // Requested on opening, not when the Gifts tab is pressed, so the rows may be there already when
  // the player turns to it.
  getGifts();
  // Must be set before drawBottomRow(), whose buttons take their height from it: 40 above the
  // lower edge.
  PROFILE_BUTTON_ROW_Y = r.bottom() - 40;
  drawBottomRow();
  drawStatsGroup();
  setShown(statsGroup, false);

  closeButton = createButtonWithOptions({.defaultImage = KORVANEL_PROFILE_CLOSE_BUTTON_FILE,
                                         .x = r.right() - 24,
                                         .y = r.y + 24,
                                         .group = popupGroup,
                                         .layer = layer});
  // A weak pointer, because the view itself holds this button.
  closeButton->setAction(closing([weak = std::weak_ptr<PopupBase>(weak_from_this())] {
    if (auto view = weak.lock()) view->close();
  }));
  closingButtons.push_back(closeButton);

  // The parts are hung into the view's main group, whose life close() and the gift replies test. A
  // part left out of it would not go away with the popup.
  if (auto g = group.lock())
    for (auto* part : {&popupGroup, &profileGroup, &statsGroup, &giftGroup}) g->insert(*part);
  // The profile tab is the open one, so its button starts disabled, just as toggleTab() leaves the
  // chosen button.
  if (profileTab) profileTab->disable();
  animate();
}

// Two tabs stand at thirds of the width, three at quarters: 200 and 400, or 150, 300 and 450, in a
// popup 600 wide. With gifts disabled giftsTab stays empty, which toggleTab() allows for.
void KorvanelProfileView::drawTabs() {
  platform::RectF r = inner();
  double y = r.y + 30 + KORVANEL_PROFILE_TAB_Y_OFFSET.value_or(0);
  auto tab = [&](const std::string& image, const char* label, double x, int which) {
    auto b = createButtonWithOptions({.defaultImage = image,
                                      .x = x,
                                      .y = y,
                                      .group = popupGroup,
                                      .layer = layer,
                                      .text = std::string(label),
                                      .font = fontOr(KORVANEL_PROFILE_TAB_FONT),
                                      .textSize = static_cast<double>(KORVANEL_PROFILE_TAB_BUTTON_TEXT_SIZE),
                                      .textColor = colorOf(KORVANEL_PROFILE_TAB_BUTTON_TEXT_COLOR)});
    std::weak_ptr<PopupBase> weak = weak_from_this();
    // The tab's number is copied into the action, so one handler serves the three buttons.
    b->setAction([weak, which](Button&, const platform::TouchEvent&) {
      if (auto view = std::static_pointer_cast<KorvanelProfileView>(weak.lock())) view->toggleTab(which);
    });
    return b;
  };
  if (giftsDisabled) {
    profileTab = tab(KORVANEL_PROFILE_PROFILE_TAB_FILE, "Profile", r.x + r.w / 3, PROFILE_TAB);
    statsTab = tab(KORVANEL_PROFILE_STATS_TAB_FILE, "Stats", r.x + 2 * r.w / 3, STATS_TAB);
  } else {
    profileTab = tab(KORVANEL_PROFILE_PROFILE_TAB_FILE, "Profile", r.x + r.w / 4, PROFILE_TAB);
    statsTab = tab(KORVANEL_PROFILE_STATS_TAB_FILE, "Stats", r.x + r.w / 2, STATS_TAB);
    giftsTab = tab(KORVANEL_PROFILE_GIFTS_TAB_FILE, "Gifts", r.x + 3 * r.w / 4, GIFTS_TAB);
  }
}

void KorvanelProfileView::drawProfileTab() {
  platform::RectF r = inner();
  const double picX = r.x + 170, picY = r.y + 240;
  // Touching the picture to change it is possible just when the player says it is the user.
  drawPicture(profileGroup, picX, picY, player.isItMe());

  // The status bubble above the picture grows with the text: 20 units a byte, 3 at least.
  std::string status = player.getStatus();
  // size() counts bytes, not letters, so a UTF-8 letter of two bytes widens the bubble twice. "Hi"
  // is given the room of three bytes, "Hello" that of five.
  double middleWidth = KORVANEL_PROFILE_STATUS_CHARACTER_WIDTH * std::max<double>(3, static_cast<double>(status.size()));
  const double bubbleY = picY - 75 - 40;
  double x = picX - 75;
  // Places the parts of the bubble from left to right. x is the left edge of the next part and
  // moves on by the width just used, so the order of the calls is the order on screen. An image
  // that cannot be loaded leaves x where it is, and the next part closes the gap.
  auto piece = [&](const std::string& image, std::optional<double> width) {
    auto img = display::newImage(image, {profileGroup, layer}).lock();
    if (!img) return Handle<platform::Image>();
    double w = width.value_or(img->contentWidth());
    // Stretches the image to the wanted width: a part 10 wide that has to fill 60 gets a scale of
    // 6. The minimum of 1 prevents a division by zero.
    if (width) img->setXScale(w / std::max(1.0, img->contentWidth()));
    img->setPosition(x + w / 2, bubbleY);
    x += w;
    return Handle<platform::Image>(img);
  };
  piece(KORVANEL_PROFILE_CHAT_BUBBLE_NUB_FILE, std::nullopt);
  piece(KORVANEL_PROFILE_CHAT_BUBBLE_LEFT_FILE, std::nullopt);
  // Must be read between the left and the middle part, when x is exactly where the middle, and so
  // the text, begins.
  double textLeft = x;
  statusBubbleMiddle = piece(KORVANEL_PROFILE_CHAT_BUBBLE_MIDDLE_FILE, middleWidth);
  piece(KORVANEL_PROFILE_CHAT_BUBBLE_RIGHT_FILE, std::nullopt);
  if (auto t = text(profileGroup, status, 18, textLeft, bubbleY - 11, middleWidth).lock()) t->setColor(0, 0, 0);

  const double label = KORVANEL_PROFILE_LABEL_SIZE;
  text(profileGroup, "likes: " + platform::scalarText(numberValue(player.getLikes())), label, picX - 90, picY + 88,
       180, TextAlign::Center);

  // The level: its name, its number, and the bar filled to the way through the level.
  const double levelLeft = picX + 100;
  text(profileGroup, player.getLevelName(), label, levelLeft, r.y + 160, 150);
  // The level may be unknown; a dash is then shown in place of the number.
  auto level = player.getLevel();
  text(profileGroup, "Level " + (level ? std::to_string(*level) : std::string("-")), label, levelLeft, r.y + 185,
       150);
  // A temporary manager over the global level table, used just to turn level and experience into a
  // fraction from 0 to 1 for the bar.
  LevelManager curve;
  curve.init(engine::levelArray);
  double fraction = std::clamp(curve.getCompletionPercentToNextLevel(level, player.getXp()), 0.0, 1.0);
  // std::clamp lets NaN through, because comparisons with NaN are false, so it needs this check of
  // its own.
  if (std::isnan(fraction)) fraction = 0;
  ProgressBarOptions bar{.background = KORVANEL_PROFILE_LEVEL_BAR_BACK_FILE,
                         .fillImage = KORVANEL_PROFILE_LEVEL_BAR_FILL_FILE,
                         .x = r.right() - 170,
                         .y = r.y + 190,
                         .group = profileGroup,
                         .layer = layer};
  levelBar = createProgressBarWithOptions(bar);
  if (levelBar) levelBar->setProgress(fraction);

  // The balances under the level.
  auto balance = [&](const std::string& icon, double amount, double y) {
    // y is the middle of the icon. The text is placed by its top, so it is raised by 0.7 of its
    // size, 14 units for a size of 20, to sit beside the icon.
    if (auto img = display::newImageRect(icon, 32, 32, {profileGroup, layer}).lock()) img->setPosition(levelLeft + 16, y);
    text(profileGroup, platform::scalarText(numberValue(amount)), label, levelLeft + 40, y - label * 0.7, 150);
  };
  balance(KORVANEL_PROFILE_CHIP_LOGO_FILE, player.getPremiumCurrency(), r.y + 235);
  balance(KORVANEL_PROFILE_GOLD_LOGO_FILE, player.getGameCurrency(), r.y + 280);
}

// Makes a button for one of the four slots. The action is a pointer to a member function and is
// called on the view only if it still exists. PROFILE_BUTTON_ROW_Y has to be set already.
std::shared_ptr<Button> KorvanelProfileView::rowButton(const std::string& image, const std::string& label, int slot,
                                                       void (KorvanelProfileView::*action)()) {
  auto b = createButtonWithOptions({.defaultImage = image,
                                    .x = slotX(slot),
                                    .y = PROFILE_BUTTON_ROW_Y,
                                    .group = popupGroup,
                                    .layer = layer,
                                    .text = label,
                                    .font = fontOr(KORVANEL_PROFILE_BUTTON_FONT),
                                    .textSize = static_cast<double>(KORVANEL_PROFILE_BUTTON_TEXT_SIZE),
                                    .textColor = colorOf(KORVANEL_PROFILE_BUTTON_TEXT_COLOR)});
  std::weak_ptr<PopupBase> weak = weak_from_this();
  b->setAction([weak, action](Button&, const platform::TouchEvent&) {
    if (auto view = std::static_pointer_cast<KorvanelProfileView>(weak.lock())) ((*view).*action)();
  });
  return b;
}

// Slot 0 holds edit, remove or report, slot 1 gift, slot 2 like and slot 3 add or join. The choice
// rests on three questions: is it the own profile, is the player a friend, and was the view opened
// at a card table.
void KorvanelProfileView::drawBottomRow() {
  bool own = ownProfile();
  bool friendOf = record() && record()->isFriend(player.getUserId());
  if (!giftsDisabled)
    giftButton = rowButton(KORVANEL_PROFILE_GIFTS_BUTTON_FILE, "gift", 1, &KorvanelProfileView::giftButtonPress);
  if (own) {
    // The own profile cannot be edited while at a table.
    if (!cardTable) editButton = rowButton(KORVANEL_PROFILE_EDIT_BUTTON_FILE, "edit", 0, &KorvanelProfileView::showEditPage);
    trackEvent(PROFILE_PLAYER_OPEN_EVENT);
    drawOwnExtras();
  } else {
    if (friendOf)
      removeButton = rowButton(KORVANEL_PROFILE_REMOVE_BUTTON_FILE, "remove", 0, &KorvanelProfileView::removeFriend);
    else
      reportButton = rowButton(KORVANEL_PROFILE_REPORT_BUTTON_FILE, "report", 0, &KorvanelProfileView::report);
    bool liked = record() && record()->isLikedFriend(player.getUserId());
    likeButton = rowButton(KORVANEL_PROFILE_LIKE_BUTTON_FILE, liked ? "liked" : "like", 2, &KorvanelProfileView::like);
    // A like is given once; like() disables the button in the same way after a press.
    if (liked) likeButton->disable();
    if (cardTable) {
      // At a table slot 3 offers to add a player who is no friend yet, and stays empty for a
      // friend. Away from a table it offers to join the player's game, friend or not.
      if (!friendOf) friendButton = rowButton(KORVANEL_PROFILE_FRIEND_BUTTON_FILE, "add", 3, &KorvanelProfileView::addFriend);
      trackEvent(friendOf ? PROFILE_FRIEND_OPEN_EVENT : PROFILE_MEMBER_OPEN_EVENT);
    } else {
      joinButton = rowButton(KORVANEL_PROFILE_JOIN_BUTTON_FILE, "join", 3, &KorvanelProfileView::join);
      std::string icon = lobbyGameIcon(player.getAppId());
      // Slot 3 is centred 1/8 of the width from the right edge, so the icon's centre lies 10 units
      // beyond that edge: 525 + 75 + 10 = 610 in a popup 600 wide.
      if (auto img = display::newImageRect(icon, 48, 48, {popupGroup, layer}).lock())
        img->setPosition(slotX(3) + inner().w * 0.125 + 10, PROFILE_BUTTON_ROW_Y);
    }
  }
  if (!giftsDisabled && record()) {
    platform::RectF r = inner();
    // The code belongs to the viewer, not to the player shown, so it is the same on every profile.
    text(popupGroup, "Friend Code: " + platform::scalarText(record()->getFriendCode()), 18, r.x, PROFILE_BUTTON_ROW_Y - 60,
         r.w, TextAlign::Center);
  }
}

// Stacks up to three buttons downwards. y moves on by 70 only after a button was drawn, so a
// missing one leaves no gap: without the crew button Game Center stands at 250 and Connect at 320.
void KorvanelProfileView::drawOwnExtras() {
  platform::RectF r = inner();
  double x = r.right() - 110, y = r.y + 250;
  if (CLANS_ENABLED && !cardTable) {
    drawClanButton(x, y);
    y += 70;
  }
  // Game Center exists only on Apple's systems, and the build can switch it off as well.
  if (platform::device::isIOS() && !DISABLE_GAMECENTER) {
    gamecenterButton = createButtonWithOptions(
        {.defaultImage = KORVANEL_PROFILE_GAMECENTER_BUTTON_FILE,
         .x = x,
         .y = y,
         .group = profileGroup,
         .layer = layer,
         .text = std::string("Game Center"),
         .font = fontOr(KORVANEL_PROFILE_FACEBOOK_BUTTON_FONT),
         .textSize = static_cast<double>(KORVANEL_PROFILE_FACEBOOK_BUTTON_TEXT_SIZE - 2),
         .textColor = colorOf(KORVANEL_PROFILE_FACEBOOK_BUTTON_TEXT_COLOR)});
    std::weak_ptr<PopupBase> weak = weak_from_this();
    gamecenterButton->setAction([weak](Button&, const platform::TouchEvent&) {
      if (auto view = std::static_pointer_cast<KorvanelProfileView>(weak.lock())) view->showGamecenter();
    });
    y += 70;
  }
  // Last in the column, so y need not move on after it. A player with a valid session has nothing
  // to connect.
  if (!FacebookManager::sessionValid()) drawFacebookButton(x, y);
}

void KorvanelProfileView::drawClanButton(double x, double y) {
  User* me = record();
  // True only with a user record, which is why me can be used without another check in the member
  // branch.
  const bool member = me && me->hasClan();
  clanButton = createButtonWithOptions(
      {.defaultImage = member ? KORVANEL_PROFILE_CREW_VEIW_BUTTON_FILE : KORVANEL_PROFILE_CREW_BUTTON_FILE,
       .x = x,
       .y = y,
       .group = profileGroup,
       .layer = layer,
       .text = std::string(member ? "View Crew" : "Join Crew"),
       .font = fontOr(KORVANEL_PROFILE_TAB_FONT),
       .textSize = static_cast<double>(KORVANEL_PROFILE_TAB_BUTTON_TEXT_SIZE - 4),
       .textColor = colorOf(KORVANEL_PROFILE_TAB_BUTTON_TEXT_COLOR)});
  std::weak_ptr<PopupBase> weak = weak_from_this();
  if (member) {
    // The crew's symbol at 0.7 scale, just left of the button.
    if (auto symbol = display::newImage(platform::scalarText(me->getClanImage()), {profileGroup, layer}).lock()) {
      symbol->setScale(0.7, 0.7);
      // Half the button, half the symbol at its 0.7 scale, and a gap of 4. For a button 200 wide
      // and a contentWidth of 100 that is 100 + 35 + 4 = 139 left of the button's centre.
      symbol->setPosition(x - clanButton->originalWidth / 2 - symbol->contentWidth() * 0.35 - 4, y);
    }
    clanButton->setAction([weak](Button&, const platform::TouchEvent&) {
      auto view = std::static_pointer_cast<KorvanelProfileView>(weak.lock());
      // The crew id is read when the button is pressed, not when it is drawn, so a change in the
      // record in between is respected.
      if (view && record()) view->clanDetailButtonTouch(record()->getClanId());
    });
  } else {
    clanButton->setAction([weak](Button&, const platform::TouchEvent&) {
      if (auto view = std::static_pointer_cast<KorvanelProfileView>(weak.lock())) view->clanButtonTouch();
    });
  }
}

void KorvanelProfileView::drawFacebookButton(double x, double y) {
  facebookButton = createButtonWithOptions({.defaultImage = KORVANEL_PROFILE_FACEBOOK_BUTTON_FILE,
                                            .x = x,
                                            .y = y,
                                            .group = profileGroup,
                                            .layer = layer,
                                            .inList = true,
                                            .text = std::string("Connect"),
                                            .font = fontOr(KORVANEL_PROFILE_FACEBOOK_BUTTON_FONT),
                                            .textSize = static_cast<double>(KORVANEL_PROFILE_FACEBOOK_BUTTON_TEXT_SIZE),
                                            .textColor = colorOf(KORVANEL_PROFILE_FACEBOOK_BUTTON_TEXT_COLOR)});
  std::weak_ptr<PopupBase> weak = weak_from_this();
  facebookButton->setAction([weak](Button&, const platform::TouchEvent&) {
    if (auto view = std::static_pointer_cast<KorvanelProfileView>(weak.lock())) view->facebookLoginButtonTouch();
  });
}

// Takes the popup down first and tracks afterwards. The event follows from the friendship at this
// moment, so it can differ from the one sent on opening. The player is still read after doClose(),
// so the caller must keep the view alive through the call, as the close button does with its
// locked pointer.
void KorvanelProfileView::close() {
  if (!group.alive()) return;  // closed already, or gone with its scene
  cancelOwnWork();
  doClose();
  if (ownProfile())
    trackEvent(PROFILE_PLAYER_CLOSE_EVENT);
  else if (record() && record()->isFriend(player.getUserId()))
    trackEvent(PROFILE_FRIEND_CLOSE_EVENT);
  else
    trackEvent(PROFILE_MEMBER_CLOSE_EVENT);
}

// ---------------------------------------------------------------- tabs and lists

void KorvanelProfileView::toggleTab(int tab) {
  // The groups stay built and are just shown or hidden, so changing tabs needs no request and
  // loses no rows.
  setShown(profileGroup, tab == PROFILE_TAB);
  setShown(statsGroup, tab == STATS_TAB);
  // A value that is neither of the two other tabs counts as gifts, here and in the choice of the
  // button below.
  setShown(giftGroup, tab != PROFILE_TAB && tab != STATS_TAB);
  std::shared_ptr<Button> chosen = tab == PROFILE_TAB ? profileTab : tab == STATS_TAB ? statsTab : giftsTab;
  for (auto& b : {profileTab, statsTab, giftsTab}) {
    // giftsTab is empty when gifts are disabled.
    if (!b) continue;
    if (b == chosen)
      b->disable();
    else
      b->enable();
  }
  // A gift reply that comes later reads this to decide whether its rows may appear at once.
  tabSelected = tab;
}

// Makes the scrolling list for stats or gifts, in the band between the tabs and the bottom row: 95
// below the top and 80 above the bottom, so 225 high in a popup of 400.
std::shared_ptr<platform::ListView> KorvanelProfileView::listIn(const Handle<platform::Group>& into, double rowHeight,
                                                               std::size_t rows) {
  platform::RectF r = inner();
  const double top = r.y + 95, bottom = r.bottom() - 80;
  platform::ListViewOptions o;
  o.x = r.x + 20;
  o.y = top;
  o.rowHeight = rowHeight;
  // Scrolls only as far as the rows need (counted at the Stats rows' height).
  double overflow = std::max(0.0, static_cast<double>(rows) * kStatsRowHeight - (bottom - top));
  o.minY = top - overflow;
  o.maxY = top;
  o.maxForce = MAX_SCROLLING_FORCE;
  // Touches are taken in the same rectangle that clips the rows, so a row scrolled out of sight
  // cannot catch touches meant for the tabs or the bottom row.
  o.touchArea = platform::RectF{r.x + 20, top, r.w - 40, bottom - top};
  o.clip = platform::RectF{r.x + 20, top, r.w - 40, bottom - top};
  o.group = into;
  o.layer = layer;
  return platform::ListView::create(o);
}

// The configuration decides which rows exist and how they are called; the player supplies the
// numbers. If it holds no list, the tab stays empty.
void KorvanelProfileView::drawStatsGroup() {
  Value stats = ConfigManager::getValue(STATS_CONFIG);
  if (!stats.is_array()) return;
  platform::RectF r = inner();
  statsList = listIn(statsGroup, kStatsRowHeight, stats.size());
  const double width = r.w - 40;
  for (const Value& entry : stats) {
    auto row = display::newGroup();
    auto name = text(row, platform::getString(entry, "name", ""), 20, 10, 18, width / 2);
    std::string id = platform::scalarText(platform::member(entry, "id"));
    // An entry without an id still gets its row, with 0 as its value.
    double value = id.empty() ? 0 : player.getStat(id);
    text(row, platform::scalarText(numberValue(value)), 20, width / 2, 18, width / 2 - 10, TextAlign::Right);
    if (auto line = display::newImageRect(KORVANEL_PROFILE_CELL_LINE_FILE, width, 2, {row, layer}).lock())
      line->setPosition(width / 2, kStatsRowHeight - 1);
    statsList->insertRow(row, kStatsRowHeight);
  }
  // Called from display(), where the profile tab is the open one, so the finished group ends up
  // hidden.
  setShown(statsGroup, tabSelected == STATS_TAB);
}

// Without a player id or an API manager no request is made and the Gifts tab stays empty, with no
// message.
void KorvanelProfileView::getGifts() {
  Value id = player.getUserId();
  if (!platform::isPresent(id) || !apiManager) return;
  std::weak_ptr<PopupBase> weak = weak_from_this();
  // Checks two things: the view object must exist and its group must be alive. The object can
  // outlast its group, and drawing into a closed popup has to be prevented.
  auto live = [weak]() -> std::shared_ptr<KorvanelProfileView> {
    auto view = std::static_pointer_cast<KorvanelProfileView>(weak.lock());
    return view && view->group.alive() ? view : nullptr;  // a reply after the close is dropped
  };
  apiManager->getGifts(
      id,
      [live](const Value& reply) {
        if (auto view = live()) view->onGetGiftsSuccess(reply);
      },
      [live](const Value& reply) {
        if (auto view = live()) view->onGetGiftsFailure(reply);
      });
}

void KorvanelProfileView::onGetGiftsSuccess(const Value& response) {
  const Value& gifts = platform::member(response, "gifts");
  // A reply without a list is treated as no gifts, not as an error.
  if (!gifts.is_array()) return;
  platform::RectF r = inner();
  const double width = r.w - 40;
  giftList = listIn(giftGroup, kGiftRowHeight, gifts.size());
  bool first = true;
  for (const Value& received : gifts) {
    auto row = display::newGroup();
    // Every row draws a line at its bottom and the first one another at its top, so three gifts
    // show four lines.
    auto divider = [&](double y) {
      if (auto line = display::newImageRect(KORVANEL_PROFILE_CELL_LINE_FILE, width, 2, {row, layer}).lock())
        line->setPosition(width / 2, y);
    };
    if (first) divider(1);
    first = false;
    Value catalogId = platform::member(received, "gift_catalog_id");
    auto gift = GiftCatalog::getGift(catalogId);
    if (auto image = GiftCatalog::getImage(catalogId, layer).lock()) {
      image->setPosition(40, kGiftRowHeight / 2);
      if (auto g = row.lock()) g->insert(image->handle());
    }
    // A gift that the catalogue does not know becomes an empty object: its name and description
    // stay blank, but the row with the sender is still shown.
    Value g = gift.value_or(Value::object());
    text(row, platform::getString(g, "name", ""), 14, 90, 16, width / 2);
    text(row, platform::getString(g, "description", ""), 10, 90, 38, width / 2);
    Picture sender = ui.newProfilePicture ? ui.newProfilePicture({.url = platform::member(received, "from_user_picture"),
                                                                  .width = 50,
                                                                  .height = 50,
                                                                  .callback = fitToPlaceholder,
                                                                  .layer = layer})
                                          : Picture();
    if (auto s = sender.lock()) {
      s->setPosition(width - 50, 30);
      if (auto rg = row.lock()) rg->insert(s->handle());
    }
    text(row, platform::getString(received, "from_user_display_name", ""), 10, width - 110, 58, 120, TextAlign::Center);
    divider(kGiftRowHeight - 1);
    giftList->insertRow(row, kGiftRowHeight);
  }
  if (auto g = giftGroup.lock()) g->toFront();
  // The reply can come while another tab is open; the rows then wait hidden until toggleTab()
  // shows them.
  setShown(giftGroup, tabSelected == GIFTS_TAB);
}

// The request starts with display(), so this message can appear whichever tab is open, as long as
// the popup is.
void KorvanelProfileView::onGetGiftsFailure(const Value& response) {
  platform::dialogs::show("Error Getting Gifts", platform::getString(response, "error"), {"OK"}, true, nullptr);
}

// ---------------------------------------------------------------- actions on another player

void KorvanelProfileView::like() {
  // Button and record change at once, without waiting for an answer from the server. addFriend()
  // differs here: it changes the record in the reply.
  Value id = player.getUserId();
  if (apiManager) apiManager->likePlayer(id);
  if (likeButton) {
    if (auto t = likeButton->getButtonText().lock()) t->setText("liked");
    likeButton->disable();
  }
  if (record()) record()->addLikedFriend(id);
  trackEvent(PROFILE_LIKE_MEMBER_EVENT);
}

namespace {
// The fields shared by the add and remove requests. A missing session or user id is sent as null,
// so the keys are present in either case.
Value friendFields(const Value& toUser) {
  auto session = RequestManager::sessionToken ? RequestManager::sessionToken() : std::nullopt;
  auto mine = record() ? record()->getUserId() : std::nullopt;
  return {{"session", session ? Value(*session) : Value()},
          {"user_id", mine ? Value(*mine) : Value()},
          {"to_user_id", toUser}};
}
}  // namespace

void KorvanelProfileView::addFriend() {
  Value id = player.getUserId();
  // A player who is a friend already is not asked again.
  if (!record() || record()->isFriend(id)) return;
  // The reply handlers capture the id and not the view, so the record is updated even if the
  // profile was closed in the meantime. A successful request adds the player as pending, not yet
  // as a friend.
  RequestManager::sendPost(
      KORVANEL_API_ADD_FRIEND, friendFields(id),
      [id](const Value&) {
        if (record()) record()->addPendingFriend(id);
      },
      [](const Value&) { platform::log("KorvanelProfileView: add friend failed"); });
  // Slot 0 has to be freed for the remove button below. remove() comes before reset(), because
  // after the reset the button could no longer be reached.
  for (auto* b : {&friendButton, &reportButton})
    if (*b) (*b)->remove(), b->reset();
  removeButton = rowButton(KORVANEL_PROFILE_REMOVE_BUTTON_FILE, "remove", 0, &KorvanelProfileView::removeFriend);
  trackEvent(PROFILE_ADD_FRIEND_EVENT);
}

void KorvanelProfileView::removeFriend() {
  Value id = player.getUserId();
  // Works only for a player whom the record lists as a friend; otherwise no request is sent and
  // the buttons stay.
  if (!record() || !record()->isFriend(id)) return;
  RequestManager::sendPost(
      KORVANEL_API_REMOVE_FRIEND, friendFields(id),
      [id](const Value&) {
        if (record()) record()->removeFriend(id);
      },
      [](const Value&) { platform::log("KorvanelProfileView: remove friend failed"); });
  // Turns the exchange in addFriend() around: remove leaves slot 0 to report, and add comes into
  // slot 3.
  if (removeButton) removeButton->remove(), removeButton.reset();
  reportButton = rowButton(KORVANEL_PROFILE_REPORT_BUTTON_FILE, "report", 0, &KorvanelProfileView::report);
  friendButton = rowButton(KORVANEL_PROFILE_FRIEND_BUTTON_FILE, "add", 3, &KorvanelProfileView::addFriend);
  trackEvent(PROFILE_REMOVE_FRIEND_EVENT);
}

void KorvanelProfileView::report() {
  Value id = player.getUserId();
  // Does nothing if the button or its text is gone, so the report itself does not depend on the
  // label.
  auto label = [&](const char* s) {
    if (reportButton)
      if (auto t = reportButton->getButtonText().lock()) t->setText(s);
  };
  // Acts as a switch: unset or false sends a report and offers "undo", true withdraws it and
  // offers "report" again. The state lives in this view and is cleared by display().
  if (!reported.value_or(false)) {
    label("undo");
    reported = true;
    TransactionManager::reportPlayer(id);
    trackEvent(PROFILE_REPORT_MEMBER_EVENT);
  } else {
    label("report");
    // The second argument marks the withdrawal of the earlier report.
    TransactionManager::reportPlayer(id, true);
    reported = false;
    trackEvent(PROFILE_UNREPORT_MEMBER_EVENT);
  }
}

void KorvanelProfileView::giftButtonPress() {
  // Each press makes a new store. It is handed this view as a weak pointer, and the table, if
  // there is one, together with the player who is to receive the gift.
  auto store = std::make_shared<GiftStoreView>();
  store->init(weak_from_this());
  store->display(player.getUserId(), cardTable);
}

void KorvanelProfileView::join() {
  Value room = player.getCurrentRoomId();
  // Set before the loading scene is shown below, and also when the player turns out to be in
  // another app.
  currentJoinRoomTarget = room;
  Value appId = player.getAppId();
  // Same app: go through the loading scene, but only if the player is in a room. Another app: look
  // for it among the configured games and open or install it.
  if (appId == Value(KORVANEL_APP_ID)) {
    if (!platform::isPresent(room)) return;
    trackEvent(PROFILE_JOIN_FRIEND_EVENT);
    if (sceneManager) sceneManager->show(LOADING_TABLE_SCENE_PATH);
    return;
  }
  Value games = ConfigManager::getValue(MORE_GAMES_CONFIG);
  if (!games.is_array()) return;
  // Points into games, which therefore has to stay alive until the end of the function.
  const Value* found = nullptr;
  // The loop does not stop at a match, so of two entries with the same app id the later one is
  // used.
  for (const Value& g : games)
    if (g.is_object() && platform::isPresent(appId) && platform::member(g, "app_id") == appId) found = &g;
  if (!found) return;
  std::string scheme = platform::getString(*found, "urlScheme");
  // A scheme that can be opened means the app is installed. An entry without a scheme goes
  // straight to the installation.
  if (!scheme.empty() && canOpenUrl(scheme))
    openUrl(scheme);
  else
    installApp(*found);
}

// ---------------------------------------------------------------- own profile

void KorvanelProfileView::facebookLoginButtonTouch() {
  // The button is not removed after a login, so a press with a valid session has to end here,
  // before reward and login.
  if (FacebookManager::sessionValid()) return;
  User* me = record();
  // Paid once: a press that is cancelled and pressed again must not pay again.
  if (me && !platform::isPresent(me->getFacebookId()) &&
      !platform::getBool(me->getGameData(), kConnectRewardPaidKey)) {
    // Paid at the press, before the login starts, and only to a user without a Facebook id. A
    // configured value that is not a number gives the default of 110.
    Value reward = ConfigManager::getValue(FACEBOOK_CONNECT_REWARD_CONFIG, kDefaultConnectReward);
    me->addPremiumCurrency(reward.is_number() ? reward.get<double>() : kDefaultConnectReward);
    // Written straight into the game data, past any setter, so the key has to be marked as written
    // by hand in the next line.
    me->getGameData()[kConnectRewardPaidKey] = true;
    me->markWritten(Section::GameData, kConnectRewardPaidKey);
  }
  trackEvent(PLAYERS_CLUB_FACEBOOOK_BUTTON_PRESSED_EVENT);
  FacebookManager::login(true);
}

void KorvanelProfileView::showGamecenter() {
  // The service may not be registered, in which case the button does nothing. If it does not
  // report itself as supported, the press leads to the sign-in instead of the leaderboards.
  auto* center = services::get<services::GameCenter>();
  if (!center) return;
  if (center->supported())
    center->showLeaderboards();
  else
    center->signIn();
}

// Both crew views open over the profile, which stays open beneath them.
void KorvanelProfileView::clanDetailButtonTouch(const Value& clanId) {
  auto view = std::make_shared<ClanDetailView>();
  clanDetailView = view;
  view->init(clanId);
}

// For a user without a crew, so unlike the detail view it is given no crew id.
void KorvanelProfileView::clanButtonTouch() {
  auto view = std::make_shared<ClanView>();
  clanView = view;
  view->init();
}

// The edit view starts from the player shown here and writes its changes to the user record, not
// back into this view.
void KorvanelProfileView::showEditPage() {
  auto view = std::make_shared<KorvanelProfileEditView>();
  editView = view;
  view->init(player);
}

}  // namespace engine
