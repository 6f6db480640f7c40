/*
 * Shows one crew with its members in a popup and lets the player join or leave it; the helpers in
 * the crew namespace draw and measure for any popup view passed to them. init opens the view and
 * asks for the crew, and the reply is drawn by showClanDetails or reported in an alert. Replies
 * come back through bound, which drops them once the view is gone, or through settled, which still
 * stores a finished join or leave. ClanView::loaded marks an open view and is cleared by close and
 * by both store functions.
 */
#include "game-engine/clan-detail-view.h"

#include "game-engine/api-manager.h"
#include "game-engine/application-globals.h"
#include "game-engine/application.h"
#include "game-engine/clan-view.h"
#include "game-engine/device-helpers.h"
#include "game-engine/korvanel-profile.h"
#include "game-engine/display-helpers.h"
#include "game-engine/player-saves.h"
#include "game-engine/string-manager.h"
#include "game-engine/ui/profile-picture.h"
#include "game-engine/user.h"
#include "platform/core/log.h"
#include "platform/scene/scene-manager.h"
#include "platform/system/dialogs.h"

namespace engine {

namespace display = platform::display;
using platform::Value;

// Forgets the view recorded earlier, so that init does not find one from before the module was
// loaded.
constinit const Module kClanDetailViewModule{"game-engine/clan-detail-view",
                                             {&kPopupBaseModule, &kApiManagerModule, &kPlayerSavesModule},
                                             [] { ClanDetailView::openView.reset(); }};

// ---------------------------------------------------------------- shared by the crew views

namespace {
constexpr char kMemberRowImage[] = "assets/casino/leaderboard/cell_seperate.png";
}  // namespace

namespace crew {

namespace {
platform::Color colourOf(const RgbColor& c) {
  return {static_cast<double>(c.r), static_cast<double>(c.g), static_cast<double>(c.b), 255};
}
}  // namespace

platform::Handle<platform::Text> label(const PopupBase& view, const platform::Handle<platform::Group>& group,
                                       const std::string& text, double size, double left, double top, double width,
                                       platform::TextAlign align, const std::optional<std::string>& font) {
  display::TextOptions t;
  t.text = text;
  // A caller's font wins, then the app's default. If neither is set, the font name is empty.
  t.font = font ? *font : DEFAULT_APP_FONT.value_or("");
  t.size = size;
  t.left = left, t.top = top;
  t.width = width;
  t.align = align;
  t.color = colourOf(KORVANEL_CLAN_VIEW_TEXT_COLOR);
  t.group = group;
  t.layer = view.layer;
  return display::newText(t);
}

// Returns options without an action; the caller adds the handler and may still change picture and
// text before creating the button.
ButtonOptions labelled(const std::string& image, const std::string& text, double x, double y,
                       const platform::Handle<platform::Group>& group, const platform::LayerRef& layer) {
  const RgbColor& c = KORVANEL_PROFILE_TAB_BUTTON_TEXT_COLOR;
  return {.defaultImage = image,
          .over = image,
          .x = x,
          .y = y,
          .group = group,
          .layer = layer,
          .text = text,
          .font = KORVANEL_PROFILE_TAB_FONT,
          .textSize = static_cast<double>(KORVANEL_PROFILE_TAB_BUTTON_TEXT_SIZE),
          .textColor = colourOf(c)};
}

void alert(const std::string& title, const std::string& message) {
  platform::dialogs::show(title, message, {"OK"}, false, nullptr);
}

std::string errorOf(const Value& reply) { return platform::scalarText(platform::member(reply, "error")); }

// Gives a text such as "3/50". A crew whose members are missing or no array counts as 0.
std::string memberCount(const Value& clan) {
  const Value& members = platform::member(clan, "members");
  std::size_t n = members.is_array() ? members.size() : 0;
  return std::to_string(n) + "/" + platform::scalarText(platform::normalized(platform::member(clan, "max_members")));
}

Panel panelOf(const PopupBase& view) {
  auto bg = view.popupBackground.lock();
  // A missing background picture is a small placeholder: keep the panel's own size.
  bool sized = bg && bg->contentWidth() > 200 && bg->contentHeight() > 200;
  return {viewWidth / 2, viewHeight / 2, sized ? bg->contentWidth() : 720, sized ? bg->contentHeight() : 560};
}

std::shared_ptr<platform::ListView> newList(const PopupBase& view, const platform::Handle<platform::Group>& group,
                                            double left, double top, double width, double height, double rowHeight,
                                            std::size_t rows) {
  platform::ListViewOptions o;
  o.x = left;
  o.y = top;
  o.rowHeight = rowHeight;
  o.maxY = top;
  // With top 200, height 340 and 10 rows of 80, the list can move up to 200 + 340 - 800 = -260,
  // where the last row ends at the lower edge. With 3 rows the sum is 300, and the minimum holds
  // the list at 200, so it does not scroll.
  o.minY = std::min(top, top + height - rowHeight * static_cast<double>(rows));
  // Touch area and clip are the same rectangle, so rows scrolled out of sight do not take touches
  // meant for the elements around the list.
  o.touchArea = platform::RectF{left, top, width, height};
  o.clip = platform::RectF{left, top, width, height};
  o.group = group;
  o.layer = view.layer;
  return platform::ListView::create(o);
}

}  // namespace crew

// ---------------------------------------------------------------- the view

std::function<void(const Value&)> ClanDetailView::bound(void (ClanDetailView::*handler)(const Value&)) {
  // shared_from_this gives a pointer to a base class, hence the cast. It also requires that a
  // shared_ptr owns the view, so neither this nor settled may be called from a constructor.
  std::weak_ptr<ClanDetailView> self = std::static_pointer_cast<ClanDetailView>(shared_from_this());
  return [self, handler](const Value& reply) {
    auto view = self.lock();
    // A reply can arrive after the view was closed or its scene was left. The handlers draw into
    // the group, so they run only while the view is showing.
    if (view && view->showing()) ((*view).*handler)(reply);
  };
}

// Just one of the two functions runs. A handler passed here must therefore do the storing itself,
// as onJoinClanSuccess and onLeaveClanSuccess do; otherwise the change would be lost whenever the
// view is still open.
std::function<void(const Value&)> ClanDetailView::settled(void (ClanDetailView::*handler)(const Value&),
                                                          bool (*store)(const Value&)) {
  std::weak_ptr<ClanDetailView> self = std::static_pointer_cast<ClanDetailView>(shared_from_this());
  return [self, handler, store](const Value& reply) {
    auto view = self.lock();
    if (view && view->showing())
      ((*view).*handler)(reply);
    else
      store(reply);
  };
}

void ClanDetailView::init(const Value& clanId) {
  // A flag left set by a view that went with its scene does not block the next one.
  auto open = openView.lock();
  // All three conditions must hold to refuse. After a join or leave the flag is already false, so
  // a new view can open even while the old one is still on screen. A refused view draws nothing
  // and requests nothing.
  if (ClanView::loaded && open && open->showing()) return;
  ClanView::loaded = true;
  openView = std::static_pointer_cast<ClanDetailView>(shared_from_this());
  opened = true;
  // This goes before any drawing: drawInitialElements measures the popup background and puts its
  // elements into the view's group and layer.
  initBase(KORVANEL_CLAN_BACKGROUND_FILE);
  drawInitialElements();
  getClanDetails(clanId);
}

void ClanDetailView::drawInitialElements() {
  crew::Panel p = crew::panelOf(*this);
  std::weak_ptr<ClanDetailView> self = std::static_pointer_cast<ClanDetailView>(shared_from_this());
  closeButton = createButton(KORVANEL_PROFILE_CLOSE_BUTTON_FILE, KORVANEL_PROFILE_CLOSE_BUTTON_FILE,
                             p.left() + p.w - 30, p.top() + 30, group, [self](Button&, const platform::TouchEvent&) {
                               if (auto view = self.lock()) view->close();
                             },
                             false, layer);
  // Stays until the reply comes; both the success and the failure handler remove it.
  loadingText = crew::label(*this, group, "Loading Details...", 20, p.left(), p.cy - 20, p.w, platform::TextAlign::Center);
}

void ClanDetailView::close() {
  doClose();
  opened = false;
  // Without this the flag would stay set after a normal close, and init would have to rely on its
  // check of openView alone.
  ClanView::loaded = false;
}

void ClanDetailView::getClanDetails(const Value& clanId) {
  if (apiManager) apiManager->getClan(clanId, bound(&ClanDetailView::onGetClanSuccess), bound(&ClanDetailView::onGetClanFailure));
}

void ClanDetailView::onGetClanSuccess(const Value& reply) {
  if (auto t = loadingText.lock()) t->remove();
  const Value& clan = platform::member(reply, "clan");
  // A reply counted as a success can still lack the crew. The popup then stays open with just its
  // close button working.
  if (!clan.is_object()) return crew::alert("Error Getting Clan", "need to reload");
  showClanDetails(clan);
}

void ClanDetailView::onGetClanFailure(const Value& reply) {
  if (auto t = loadingText.lock()) t->remove();
  crew::alert("Error Getting Clan", crew::errorOf(reply));
}

void ClanDetailView::showClanDetails(const Value& clan) {
  crew::Panel p = crew::panelOf(*this);
  double left = p.left(), top = p.top();
  // symbolY also sets the height of the join or leave button, so that it lines up with the crew's
  // symbol.
  double symbolX = left + 110, symbolY = top + 120;
  if (auto symbol = display::newImageRect(platform::getString(clan, "image", ""), 100, 100, {group, layer}).lock())
    symbol->setPosition(symbolX, symbolY);
  double textLeft = left + 190;
  crew::label(*this, group, platform::getString(clan, "name", ""), 26, textLeft, top + 40, p.w - 330, platform::TextAlign::Left,
              KORVANEL_PROFILE_FONT);
  // Crews carry no points: the row stays, with a dash.
  const std::pair<std::string, std::string> rows[] = {
      {"Points", "-"},
      {"Members", crew::memberCount(clan)},
      {"Type", platform::scalarText(platform::member(clan, "type"))},
      {"Min Score", platform::scalarText(platform::normalized(platform::member(clan, "min_level")))}};
  double rowTop = top + 80;
  for (const auto& [name, value] : rows) {
    crew::label(*this, group, name, 16, textLeft, rowTop, 110);
    crew::label(*this, group, value, 16, textLeft + 120, rowTop, 200);
    rowTop += 24;
  }

  std::weak_ptr<ClanDetailView> self = std::static_pointer_cast<ClanDetailView>(shared_from_this());
  Value mine = globalAppUser ? globalAppUser->getClanId() : Value();
  // The ids are compared as text, so a stored "7" matches a 7 from the server. A player without a
  // crew is caught by the null check, so an absent crew id is not taken for a match.
  bool own = !mine.is_null() && platform::scalarText(mine) == platform::scalarText(platform::member(clan, "clan_id"));
  // Set up as the join button first; for the player's own crew the pictures, the text and the
  // handler are replaced before it is created.
  ButtonOptions action = crew::labelled(KORVANEL_CLAN_JOIN_BUTTON, "Join", left + p.w - 110, symbolY, group, layer);
  if (own) {
    action.defaultImage = KORVANEL_CLAN_LEAVE_BUTTON;
    action.over = KORVANEL_CLAN_LEAVE_BUTTON;
    action.text = "Leave";
    // The handler keeps its own copy of the crew, because the reply it came from is gone by the
    // time the button is pressed.
    action.action = [self, clan](Button&, const platform::TouchEvent&) {
      if (auto view = self.lock()) view->leaveClanButtonUp(clan);
    };
    leaveButton = createButtonWithOptions(action);
  } else {
    // Drawn only for a crew the player is not in. It closes the popup just as the close button
    // does.
    backButton = createButton(KORVANEL_CLAN_BACK_BUTTON, KORVANEL_CLAN_BACK_BUTTON, left + 50, top + 40, group,
                              [self](Button&, const platform::TouchEvent&) {
                                if (auto view = self.lock()) view->close();
                              },
                              false, layer);
    action.action = [self, clan](Button&, const platform::TouchEvent&) {
      if (auto view = self.lock()) view->joinClanButtonUp(clan);
    };
    joinButton = createButtonWithOptions(action);
  }

  // The members, in the server's order.
  const Value& members = platform::member(clan, "members");
  // Anything but an array counts as no members, so the loop below never indexes into it and the
  // list is created empty.
  std::size_t count = members.is_array() ? members.size() : 0;
  // The list starts 200 below the panel's top and is 220 shorter than the panel, which leaves 20
  // free at the bottom. A panel of 560 gives a list 340 high.
  double listTop = top + 200, listLeft = left + 30, listWidth = p.w - 60;
  memberList = crew::newList(*this, group, listLeft, listTop, listWidth, p.h - 220, 80, count);
  for (std::size_t i = 0; i < count; ++i) {
    const Value& member = members[i];
    auto row = display::newGroup();
    // The row's background is a button without an action, and its sound is switched off so that
    // touching a member stays silent. Its centre at 40 is half the row height of 80 passed to
    // newList; change the two together.
    auto cell = createButton(kMemberRowImage, kMemberRowImage, listWidth / 2, 40, row, {}, true, layer);
    cell->disableSound();
    if (auto star = display::newImageRect(KORVANEL_CLAN_LEVEL_STAR, 50, 50, {row, layer}).lock()) star->setPosition(40, 40);
    // The box runs from 15 to 65, so the centred number lies over the middle of the star at 40. It
    // is drawn after the star for that reason.
    crew::label(*this, row, platform::scalarText(platform::normalized(platform::member(member, "level_number"))), 16,
                15, 30, 50, platform::TextAlign::Center);
    Picture picture = newProfilePictureWithOptions(
        {.url = platform::member(member, "public_picture"),
         .width = 50,
         .height = 50,
         .callback = [](const std::string& bytes, const Picture& placeholder) {
           imageLoadedWithWidthAndHeight(bytes, placeholder);
         },
         .layer = layer});
    // The picture is created outside the row, so it has to be inserted by hand. If none could be
    // made, the row is still shown with level and name.
    if (auto pic = picture.lock()) {
      if (auto r = row.lock()) r->insert(picture);
      pic->setPosition(110, 40);
    }
    crew::label(*this, row, platform::getString(member, "display_name", ""), 18, 150, 28, listWidth - 170);
    memberList->insertRow(row);
  }
}

void ClanDetailView::joinClanButtonUp(const Value& clan) {
  if (apiManager)
    apiManager->joinClan(platform::member(clan, "clan_id"), settled(&ClanDetailView::onJoinClanSuccess, &storeJoinedCrew),
                         bound(&ClanDetailView::onJoinClanFailure));
}

void ClanDetailView::leaveClanButtonUp(const Value& clan) {
  if (apiManager)
    apiManager->leaveClan(platform::member(clan, "clan_id"), settled(&ClanDetailView::onLeaveClanSuccess, &storeLeftCrew),
                          bound(&ClanDetailView::onLeaveClanFailure));
}

// Static, so that settled can call it when the view no longer exists. It returns false only if the
// reply holds no crew, and then changes nothing; with a crew but no user it skips the saving and
// still returns true.
bool ClanDetailView::storeJoinedCrew(const Value& reply) {
  const Value& clan = platform::member(reply, "clan");
  if (!clan.is_object()) return false;
  if (globalAppUser) {
    globalAppUser->setClan(clan);
    PlayerSaves::saveUserToDisk(globalAppUser.get());
  }
  ClanView::loaded = false;
  return true;
}

// Does not look at the reply: leaving needs no data from the server, so this cannot fail as a join
// can. The result only matches the signature that settled expects.
bool ClanDetailView::storeLeftCrew(const Value&) {
  if (globalAppUser) {
    globalAppUser->clearClan();
    PlayerSaves::saveUserToDisk(globalAppUser.get());
  }
  ClanView::loaded = false;
  return true;
}

void ClanDetailView::onJoinClanSuccess(const Value& reply) {
  // Without the crew there is nothing to store: not a join the player can see.
  if (!storeJoinedCrew(reply)) return crew::alert("Error Joining Crew", "no crew returned");
  crew::alert(StringManager::getString("CLAN_JOIN_DIALOG_TITLE", "Joined a crew"),
              StringManager::getString("CLAN_JOIN_DIALOG_MESSAGE", "Now bring down the house"));
  // The view is not closed through close here; storeJoinedCrew has already cleared
  // ClanView::loaded, so the next view can open.
  showLobby();
}

// Neither the stored crew nor the popup changes, so the player can press the button again.
void ClanDetailView::onJoinClanFailure(const Value& reply) { crew::alert("Error Joining Crew", crew::errorOf(reply)); }

void ClanDetailView::onLeaveClanSuccess(const Value& reply) {
  // The result can be ignored, since storeLeftCrew returns true in every case. The saved user is
  // without a crew before the lobby is shown.
  storeLeftCrew(reply);
  crew::alert(StringManager::getString("CLAN_LEAVE_DIALOG_TITLE", "Crew Left"),
              StringManager::getString("CLAN_LEAVE_DIALOG_MESSAGE", "You are outta that crew"));
  showLobby();
}

void ClanDetailView::onLeaveClanFailure(const Value& reply) { crew::alert("Error Leaving Crew", crew::errorOf(reply)); }

}  // namespace engine
