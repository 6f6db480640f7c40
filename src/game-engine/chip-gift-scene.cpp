/*
 * Runs a full-screen list of received requests, with its state in one ChipGiftScene that lives
 * from onCreate to onEnd. onCreate draws from the requests FacebookManager holds or asks for them
 * first, in which case appRequestsReceived continues; both ways lead to displayGifts. Each row's
 * handlers carry a copy of the request, and those for accepting and removing also its build
 * position, which is not renumbered during a showing. Accepting or removing a request also takes
 * it out of the held list, so the next showing does not build it again.
 */
#include "game-engine/chip-gift-scene.h"

#include "game-engine/application-globals.h"
#include "game-engine/application.h"
#include "game-engine/bet-manager.h"
#include "game-engine/device-helpers.h"
#include "game-engine/display-helpers.h"
#include "game-engine/facebook-manager.h"
#include "game-engine/helpers.h"
#include "game-engine/layer-names.h"
#include "game-engine/picture-manager.h"
#include "game-engine/player-saves.h"
#include "game-engine/string-manager.h"
#include "game-engine/track.h"
#include "game-engine/user.h"
#include "platform/core/log.h"
#include "platform/scene/scene-manager.h"

namespace engine {

namespace display = platform::display;
using platform::Value;

namespace {

constexpr double kRowHeight = 120, kRowWidth = 900;
constexpr char kPhotoFrame[] = "engine-images/engine/photo-straight-midsize.png";

// Null between showings. The functions that need the list or its rows test for that, because an
// answer or a press can arrive after the scene has ended.
std::unique_ptr<ChipGiftScene>& state() {
  static std::unique_ptr<ChipGiftScene> s;
  return s;
}

std::string text(const char* key, const char* def) { return StringManager::getString(key, def); }

// Returns a pointer into the list FacebookManager holds, not a copy, so dropHeld can change that
// list through it. Null means that nothing is held yet or that its data is no array.
Value* heldData() {
  Value* held = FacebookManager::getReceivedAppRequests();
  if (!held || !held->is_object()) return nullptr;
  Value& data = (*held)["data"];
  return data.is_array() ? &data : nullptr;
}

// The request leaves the held list, so that no later showing in the run lists it.
void dropHeld(const Value& id) {
  if (Value* data = heldData()) {
    // The rest is copied into a new array that then replaces the old one, so positions in the held
    // list shift. The rows on screen are unaffected, since they go by build position and their own
    // copy of the request.
    Value kept = Value::array();
    for (auto& r : *data)
      if (platform::member(r, "id") != id) kept.push_back(r);
    *data = std::move(kept);
  }
}

std::string idOf(const Value& request) { return platform::scalarText(platform::member(request, "id")); }

platform::Handle<platform::Text> label(const std::string& content, double size, const std::optional<std::string>& font,
                                       double left, double top, double width, platform::TextAlign align,
                                       const platform::Handle<platform::Group>& group) {
  display::TextOptions t;
  t.text = content;
  t.font = font.value_or(DEFAULT_APP_FONT.value_or(""));
  t.size = size;
  // The box is 10 higher than the text size. A row message of size 14 is 24 high and starts at 48,
  // which centres it on the row's middle at 60.
  t.left = left, t.top = top, t.width = width, t.height = size + 10;
  t.align = align;
  t.color = {255, 255, 255, 255};
  t.group = group;
  return display::newText(t);
}

// A picture that could not be made is skipped. Level 0 means that the picture keeps the level it
// has.
void place(const platform::Handle<platform::Image>& image, double x, double y, int level = 0) {
  if (auto i = image.lock()) {
    i->setPosition(x, y);
    if (level) i->setLevel(level);
  }
}

// Shown in place of the list when no request is held, so inviteButton is the large button here and
// the small one when there are rows.
void showEmptyPrompt(ChipGiftScene& s) {
  s.inviteButton = createButtonWithOptions({.defaultImage = CHIP_GIFT_BIG_BUTTON_IMAGE,
                                            .x = viewWidth / 2,
                                            .y = viewHeight / 3,
                                            .group = s.group,
                                            .action = [](Button&, const platform::TouchEvent&) { inviteGiftButtonPressed(); },
                                            .text = "Give gifts",
                                            .font = APP_SHADOW_FONT,
                                            .textSize = 20});
  s.emptyPrompt = label("Send gifts to get gifts", 16, APP_MAIN_FONT, 0, viewHeight / 2, viewWidth,
                        platform::TextAlign::Center, s.group);
}

// position has to be the index this row will have both in the scene's rows and in the list view,
// because acceptButtonPressed and cancelGiftButtonPressed look the row up by it.
ChipGiftRow buildRow(const Value& request, std::size_t position, const platform::Handle<platform::Group>& row) {
  ChipGiftRow r;
  r.request = request;
  const Value& from = platform::member(request, "from");
  double mid = kRowHeight / 2;
  r.picture = getPictureForId(platform::member(from, "id"), 2.0,
                              [](const std::string& bytes, const Picture& placeholder) { imageLoaded(bytes, placeholder); });
  // The picture is not created in the row as the other images are, so it is inserted by hand. That
  // happens before the frame is made, so the frame comes after it in the row.
  if (auto g = row.lock(); g && r.picture) g->insert(r.picture);
  place(r.picture, 70, mid);
  place(display::newImage(kPhotoFrame, {row, nullptr}), 70, mid);
  place(display::newImage(CHIP_GIFT_COIN_IMAGE, {row, nullptr}), 150, mid);
  // A sender without a name, or a name without a letter or digit, shows no name.
  std::string first = getFirstName(platform::getString(from, "name", "")).value_or("");
  r.message = label(text("FACEBOOK_GIFT_RECEIVED_MESSAGE_START", "") + first +
                        text("FACEBOOK_GIFT_RECEIVED_MESSAGE_END", " sent you a surprise gift"),
                    14, APP_MAIN_FONT, 190, mid - 12, kRowWidth / 3, platform::TextAlign::Left, row);
  r.acceptButton = createButtonWithOptions(
      {.defaultImage = CHIP_GIFT_BUTTON_IMAGE,
       .x = 560,
       .y = mid,
       .group = row,
       .action = [position, request](Button&, const platform::TouchEvent&) { acceptButtonPressed(position, request); },
       .inList = true,
       .text = "ACCEPT",
       .font = APP_SHADOW_FONT,
       .textSize = 16,
       .textColor = platform::Color{255, 255, 255, 255}});
  // The grey text does not mean that the button is disabled: a gift can be sent back before or
  // after accepting, and as often as the button is pressed.
  r.giftBackButton = createButtonWithOptions(
      {.defaultImage = CHIP_GIFT_BUTTON_IMAGE,
       .x = 720,
       .y = mid,
       .group = row,
       .action = [request](Button&, const platform::TouchEvent&) { giftBackButtonPressed(request); },
       .inList = true,
       .text = "GIFT BACK",
       .font = APP_SHADOW_FONT,
       .textSize = 16,
       .textColor = platform::Color{160, 160, 160, 255}});
  r.removeButton = createButton(
      KORVANEL_GIFT_CANCEL_BUTTON, KORVANEL_GIFT_CANCEL_BUTTON, 860, mid, row,
      [position, request](Button&, const platform::TouchEvent&) { cancelGiftButtonPressed(request, position); }, true);
  return r;
}

// Used both for a request that arrives already accepted and for one just paid. The disabled state
// is what acceptButtonPressed checks before it pays.
void markAccepted(ChipGiftRow& r) {
  r.acceptButton->disable();
  if (auto t = r.acceptButton->getButtonText().lock()) t->setText("ACCEPTED");
}

class Scene : public platform::Scene {
 public:
  void onCreate(const Value&) override {
    // The state has to exist before any drawing, because displayGifts finds its group and rows
    // through chipGiftScene.
    state() = std::make_unique<ChipGiftScene>();
    ChipGiftScene& s = *state();
    s.group = group();
    double cx = viewWidth / 2, cy = viewHeight / 2;
    if (!SLOTS_BACKGROUND_IMAGE.empty()) place(display::newImage(SLOTS_BACKGROUND_IMAGE, {group(), nullptr}), cx, cy, 3);
    Value* held = FacebookManager::getReceivedAppRequests();
    // Null means that the requests have not been fetched, so they are asked for now. A held but
    // empty list goes straight to displayGifts, which shows the invitation.
    if (!held) {
      FacebookManager::retrieveAppRequests(appRequestsReceived, group());
    } else {
      displayGifts();
    }
    auto back = createButton(CHIP_GIFT_BACK_BUTTON_IMAGE, CHIP_GIFT_BACK_BUTTON_IMAGE, 50, 40, group(),
                             [](Button&, const platform::TouchEvent&) { closeButtonTouch(); });
    back->setLevel(500);
    s.removedRows.clear();
    place(display::newImage(CHIP_GIFT_HEADER_IMAGE, {group(), nullptr}), cx, 45, 500);
    place(display::newImage(CHIP_GIFT_HEADER_LIGHTS_IMAGE, {group(), nullptr}), cx, 45, 500);
    place(display::newImage(CHIP_GIFT_LOGO_IMAGE, {group(), nullptr}), cx, 45, 500);
    // The header pictures are made after the back button and share its level of 500, so the button
    // is raised again to stay above them.
    back->bringToFront();
    // The two lines mark the upper and lower edge of the list's clip area, which runs from 200
    // above the centre to 250 below it. Change them together with the clip in displayGifts.
    for (double y : {cy - 200, cy + 250}) place(display::newImage(KORVANEL_PROFILE_CELL_LINE_FILE, {group(), nullptr}), cx, y);
    if (auto frame = display::newImageRect(FRAME_IMAGE, viewWidth, viewHeight, {group(), display::layer(HUD_LAYER)}))
      frame->setPosition(cx, cy);
    trackEvent(GIFTS_OPEN_EVENT);
  }
  void onEnd() override {
    if (auto& s = state()) {
      if (s->list) s->list->remove();
    }
    // From here on chipGiftScene returns null, so an answer to a request still under way draws
    // nothing.
    state().reset();
    trackEvent(GIFTS_CLOSE_EVENT);
  }
};

void load() {
  state().reset();
  platform::SceneRegistry::add(CHIP_GIFT_SCENE_PATH, [] { return std::make_unique<Scene>(); });
}

}  // namespace

constinit const Module kChipGiftSceneModule{CHIP_GIFT_SCENE_PATH,
                                            {&kFacebookManagerModule, &kBetManagerModule, &kPlayerSavesModule,
                                             &kPictureManagerModule, &kStringManagerModule, &kButtonModule},
                                            &load};

ChipGiftScene* chipGiftScene() { return state().get(); }

// Expects a state without rows. A second run in the same showing would append to rows, and the
// build positions would no longer match their indexes.
void displayGifts() {
  ChipGiftScene* s = chipGiftScene();
  if (!s) return;
  Value* data = heldData();
  if (!data || data->empty()) {
    showEmptyPrompt(*s);
    return;
  }
  s->inviteButton = createButtonWithOptions({.defaultImage = CHIP_GIFT_BUTTON_IMAGE,
                                             .x = viewWidth - 130,
                                             .y = 130,
                                             .group = s->group,
                                             .action = [](Button&, const platform::TouchEvent&) { inviteGiftButtonPressed(); },
                                             .text = "Give gifts",
                                             .font = APP_SHADOW_FONT,
                                             .textSize = 16,
                                             .textColor = platform::Color{0, 0, 0, 255}});
  std::vector<platform::Handle<platform::Group>> rows;
  for (std::size_t i = 0; i < data->size(); ++i) {
    auto row = display::newGroup();
    if (auto g = row.lock()) g->setLevel(4);
    s->rows.push_back(buildRow((*data)[i], i, row));
    // Such a request was paid earlier, so its button is disabled before the player can press it.
    if (platform::getBool((*data)[i], "accepted", false)) markAccepted(s->rows.back());
    rows.push_back(row);
  }
  // The closing picture is a list row of its own without a ChipGiftRow, so the list has one row
  // more than there are requests.
  auto bottom = display::newGroup();
  place(display::newImage(CHIP_GIFT_LIST_BOTTOM_IMAGE, {bottom, nullptr}), kRowWidth / 2, 20);
  rows.push_back(bottom);

  double elements = static_cast<double>(rows.size());
  // With a viewHeight of 768, 3 requests make 4 elements, and 6 * 120 = 720 fits, so the list
  // stays at 190. With 6 requests there are 7 elements and minY is 768 - 840 - 190 = -262;
  // scrolled that far, the list ends at 578, which is 190 above the bottom edge.
  double minY = (elements + 2) * kRowHeight < viewHeight ? 190 : viewHeight - elements * kRowHeight - 190;
  s->list = platform::ListView::create({.x = viewWidth / 2 - kRowWidth / 2,
                                        .y = 190,
                                        .rowHeight = kRowHeight,
                                        .minY = std::min(minY, 190.0),
                                        .maxY = 190,
                                        .maxForce = static_cast<double>(MAX_SCROLLING_FORCE),
                                        .clip = platform::RectF{viewWidth / 2 - 500, viewHeight / 2 - 200, 1000, 450},
                                        .group = s->group});
  for (auto& row : rows) s->list->insertRow(row);
}

// The flag is ignored: what counts is whether the scene is still shown and whether requests are
// held now.
void appRequestsReceived(bool) {
  if (chipGiftScene() && FacebookManager::getReceivedAppRequests()) displayGifts();
}

void acceptButtonPressed(std::size_t i, const Value& item) {
  ChipGiftScene* s = chipGiftScene();
  trackEvent(GIFTS_GIFT_ACCEPT_BUTTON_PRESSED_EVENT);
  // The press has been tracked by now, but a closed scene, an unknown position or an accepted row
  // ends here without payment.
  if (!s || i >= s->rows.size() || s->rows[i].acceptButton->disabled) return;
  // A missing pay table draws nothing (logged): nothing is paid and the request stays.
  std::optional<Value> gift = betManager ? betManager->getMysteryGift() : std::nullopt;
  // Nothing has been changed at this point, so the button stays active and the player can press it
  // again.
  if (!gift || !gift->is_number() || !globalAppUser) {
    platform::log("chip gift: no mystery gift drawn; the request stays");
    return;
  }
  freeScratchMode = true;
  globalAppUser->addPremiumCurrency(gift->get<double>());
  ChipGiftRow& row = s->rows[i];
  if (auto m = row.message.lock())
    m->setText(text("FACEBOOK_GIFT_REVEALED_MESSAGE_START", " sent you a surprise gift") +
               platform::scalarText(platform::normalized(*gift)) + text("FACEBOOK_GIFT_REVEALED_MESSAGE_END", " credits"));
  markAccepted(row);
  // Paid and remembered in one write, then the server; the delete follows.
  FacebookManager::acceptRequest(idOf(item));
  PlayerSaves::saveUserToDisk(globalAppUser.get());
  PlayerSaves::saveUserToServer(globalAppUser.get());
  // item is the handler's own copy, so it outlives its entry in the held list. The row itself
  // stays on screen, marked as accepted, until the scene is left.
  dropHeld(platform::member(item, "id"));
}

// Needs no scene state and leaves the row and the held request as they are. The sender's id makes
// this a request to one person, while inviteGiftButtonPressed names nobody.
void giftBackButtonPressed(const Value& item) {
  trackEvent(GIFTS_GIFT_BACK_BUTTON_PRESSED_EVENT);
  FacebookManager::postRequest(text("FACEBOOK_GIFT_REQUEST_MESSAGE", "Here is a suprise chip gift!"),
                               platform::scalarText(platform::member(platform::member(item, "from"), "id")));
}

void inviteGiftButtonPressed() {
  trackEvent(GIFTS_INVITE_BUTTON_PRESSED_EVENT);
  FacebookManager::postRequest(text("FACEBOOK_GIFT_REQUEST_MESSAGE", "Here is a suprise chip gift!"));
}

void cancelGiftButtonPressed(const Value& item, std::size_t cellIndex) {
  ChipGiftScene* s = chipGiftScene();
  if (s && s->list) {
    // The list view closes up after each removal while cellIndex still counts from the build. If
    // row 1 is gone and row 3 is removed, one earlier removal makes it list row 2. removedRows is
    // in order of removal, so it is counted through in full.
    std::size_t earlier = 0;
    for (std::size_t removed : s->removedRows)
      if (removed < cellIndex) ++earlier;
    // A second press for the same row must not remove another one that has moved into its place.
    if (std::find(s->removedRows.begin(), s->removedRows.end(), cellIndex) == s->removedRows.end()) {
      s->list->removeRow(cellIndex - earlier);
      s->list->scrollBy(100);
      s->removedRows.push_back(cellIndex);
    }
  }
  // The request is cancelled and dropped even when there is no list to take the row from.
  FacebookManager::cancelRequest(idOf(item));
  dropHeld(platform::member(item, "id"));
  trackEvent(GIFTS_GIFT_CANCEL_BUTTON_PRESSED_EVENT);
}

// Only changes the scene; the list and the state are cleaned up in onEnd.
void closeButtonTouch() { showLobby(); }

}  // namespace engine
