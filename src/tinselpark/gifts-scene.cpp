/*
 * Shows the gift requests received from friends as a scrolling table, or an invitation to send
 * gifts when there are none. Opening the scene creates the shared inbox, then lays out the cached
 * list at once or asks for it and lays it out when the answer arrives. Each row's buttons carry
 * their own copy of the request and call the press functions below, which update the table, the
 * cached list and the network. The inbox exists from the scene's creation to its end, so functions
 * that can run outside that span test it first.
 */
#include "tinselpark/gifts-scene.h"

#include <algorithm>

#include "game-engine/application-globals.h"
#include "game-engine/device-helpers.h"
#include "game-engine/display-helpers.h"
#include "game-engine/facebook-manager.h"
#include "game-engine/helpers.h"
#include "game-engine/picture-manager.h"
#include "game-engine/string-manager.h"
#include "game-engine/track.h"
#include "game-engine/ui/util.h"
#include "platform/scene/scene-manager.h"
#include "tinselpark/quintarels-application.h"

namespace tinselpark {

namespace display = platform::display;
using platform::Value;

namespace {

constexpr char ROW_IMAGE[] = "assets/quintarels/gifts/gift_row.png";
constexpr char TABLE_TOP_IMAGE[] = "assets/quintarels/gifts/table_top.png";
constexpr char TABLE_BOTTOM_IMAGE[] = "assets/quintarels/gifts/table_bottom.png";
constexpr char PHOTO_FRAME[] = "assets/quintarels/gifts/photo_frame.png";
constexpr char COIN_ICON[] = "assets/quintarels/gifts/gift_coin.png";
constexpr char SMALL_BUTTON[] = "assets/quintarels/buttons/btn_green_small.png";
constexpr char GIFT_BACK_BUTTON[] = "assets/quintarels/buttons/btn_yellow_medium_short.png";
constexpr char REMOVE_BUTTON[] = "assets/quintarels/gifts/remove_cancel.png";
constexpr char BIG_BUTTON[] = "assets/quintarels/buttons/btn_green_big.png";
constexpr char BACK_BUTTON[] = "assets/quintarels/gifts/back_button.png";
constexpr char LOGO[] = "assets/quintarels/gifts/logo.png";
constexpr platform::Color kWhite{255, 255, 255, 255};
constexpr double kPictureSize = 80;

// State of the gifts scene on screen, shared between the scene object and the free functions used
// as callbacks. Null when the scene is not showing.
std::unique_ptr<GiftsInbox> inbox;

// Returns a pointer into the manager's own cache, not a copy, so a write through it changes what
// the next opening of the scene lists. Null covers both no answer yet and an answer without a list
// in it.
Value* cachedData() {
  Value* held = engine::FacebookManager::getReceivedAppRequests();
  if (!held || !held->is_object()) return nullptr;
  Value& data = (*held)["data"];
  return data.is_array() ? &data : nullptr;
}

std::string idOf(const Value& request) { return engine::AppRequest{request}.id(); }

// Places an image by its centre. Level 0 means the image keeps the level it was created with, and
// an image whose handle no longer locks is skipped silently.
void placed(const std::string& path, double x, double y, const platform::Handle<platform::Group>& into, int level = 0) {
  if (auto i = display::newImage(path, {into, nullptr}).lock()) {
    i->setPosition(x, y);
    if (level) i->setLevel(level);
  }
}

std::string requestMessage() {
  return engine::StringManager::getString("FACEBOOK_GIFT_REQUEST_MESSAGE", "Here are some free scratch cards for you");
}

void showEmptyView(GiftsInbox& s) {
  double w = engine::viewWidth, h = engine::viewHeight;
  s.inviteButton = engine::createButtonWithOptions(
      {.defaultImage = BIG_BUTTON, .x = w / 2, .y = h / 3, .group = s.group,
       .action = [](engine::Button&, const platform::TouchEvent&) { inviteGiftButtonPressed(); },
       .text = std::string("Give gifts"), .font = engine::APP_SHADOW_FONT, .textSize = 28.0});
  display::TextOptions t;
  t.text = "Send gifts to get gifts";
  t.font = engine::APP_MAIN_FONT.value_or("");
  t.size = 24;
  t.left = 0, t.top = h / 2, t.width = w, t.height = 40;
  t.align = platform::TextAlign::Center;
  t.color = kWhite;
  t.group = s.group;
  s.emptyText = display::newText(t);
  // Above the background, which lies at level 3.
  s.inviteButton->setLevel(4);
  if (auto text = s.emptyText.lock()) text->setLevel(4);
}

// One request's row: picture, coin, message, Accept (until accepted), Gift Back and X.
GiftsInbox::Row buildRow(const Value& request, std::size_t position, const platform::Handle<platform::Group>& row,
                         double height) {
  // The button slots start null, and accept stays null for a gift already accepted;
  // acceptButtonPressed tests for that before touching it.
  GiftsInbox::Row r{request, nullptr, nullptr, nullptr};
  engine::AppRequest view{request};
  double mid = height / 2;
  engine::Picture picture = engine::getPictureForId(platform::member(platform::member(request, "from"), "id"), 2.0,
                                                    [](const std::string& bytes, const engine::Picture& old) {
                                                      engine::imageLoaded(bytes, old);
                                                    });
  // The picture goes into the row before the frame is created, so the frame comes later in the
  // group and lies over the picture's edges.
  if (auto p = picture.lock()) {
    if (auto g = row.lock()) g->insert(picture);
    p->setPosition(90, mid);
    // Shown inside the frame; the downloaded picture that replaces it takes the same scale.
    if (double w = p->contentWidth(); w > kPictureSize) {
      // Both axes take the ratio from the width, which keeps the proportions: a picture 160 wide
      // gets 0.5 and is shown 80 wide. Narrower pictures keep their size.
      p->setScale(kPictureSize / w, kPictureSize / w);
      p->fields()["scale"] = kPictureSize / w;
    }
  }
  placed(PHOTO_FRAME, 90, mid, row);
  placed(COIN_ICON, 170, mid, row);
  // A sender whose name has no first word is still someone who sent cards.
  std::string first = engine::getFirstName(view.fromName()).value_or("");
  display::TextOptions t;
  t.text = (first.empty() ? std::string("A friend") : first) + " sent you free cards";
  t.font = engine::APP_MAIN_FONT.value_or("");
  t.size = 20;
  t.left = 205, t.top = mid - 14, t.width = 330, t.height = 30;
  t.align = platform::TextAlign::Left;
  t.color = kWhite;
  t.group = row;
  display::newText(t);
  auto button = [&](const char* image, double x, const char* text, engine::ButtonAction action) {
    return engine::createButtonWithOptions({.defaultImage = image, .x = x, .y = mid, .group = row,
                                            .action = std::move(action), .inList = true, .text = std::string(text),
                                            .font = engine::APP_SHADOW_FONT, .textSize = 18.0});
  };
  // An accepted gift still in the cache keeps its row, with Gift Back and X but no Accept. The
  // captured position indexes inbox->rows, which does not shrink when a row is cancelled, so it
  // stays valid.
  if (!view.accepted())
    r.accept = button(SMALL_BUTTON, 585, "Accept", [request, position](engine::Button&, const platform::TouchEvent&) {
      acceptButtonPressed(request, position);
    });
  r.giftBack = button(GIFT_BACK_BUTTON, 750, "Gift Back", [request](engine::Button&, const platform::TouchEvent&) {
    giftBackButtonPressed(request);
  });
  // The X passes position + 1 because the list's element 0 is the table's top edge: the first
  // gift, position 0, is element 1.
  r.remove = engine::createButton(REMOVE_BUTTON, REMOVE_BUTTON, 880, mid, row,
                                  [request, position](engine::Button&, const platform::TouchEvent&) {
                                    cancelGiftButtonPressed(request, position + 1);
                                  });
  return r;
}

class GiftsScene : public platform::Scene {
 public:
  void onCreate(const Value&) override {
    inbox = std::make_unique<GiftsInbox>();
    inbox->group = group();
    double w = engine::viewWidth, h = engine::viewHeight;
    placed(BACKGROUND_IMAGE, w / 2, h / 2, group(), 3);
    // A null cache means that no answer has come yet, so one is requested. A cache that is present
    // but holds no gifts goes to displayGifts, which shows the empty view.
    Value* cached = engine::FacebookManager::getReceivedAppRequests();
    if (!cached)
      engine::FacebookManager::retrieveAppRequests(appRequestsReceived, group());
    else
      displayGifts();
    auto back = engine::createButtonWithAlpha(BACK_BUTTON, BACK_BUTTON, 0, h / 5, group(),
                                              [](engine::Button&, const platform::TouchEvent&) { closeButtonTouch(); });
    // The width is known only once the button exists. Half of it as the centre puts the left edge
    // at the screen's edge: a width of 90 gives x = 45.
    back->setX(back->originalWidth / 2);
    back->setLevel(500);
    inbox->removedElements.clear();
    placed(HEADER_IMAGE, w / 2, 50, group(), 500);
    placed(HEADER_LIGHTS_IMAGE, w / 2, 50, group(), 500);
    placed(LOGO, w / 2, 50, group(), 500);
    // The header images share level 500 and were added later, so the button has to be raised above
    // them again.
    back->bringToFront();
    engine::trackEvent(engine::GIFTS_OPEN_EVENT);
  }
  void onEnd() override {
    // The list must go while the inbox still holds it. Once the inbox is reset, a late answer from
    // the network finds null and draws nothing.
    if (inbox && inbox->giftList) inbox->giftList->remove();
    inbox.reset();
    if (auto g = group().lock())
      while (!g->children().empty()) g->children().back()->remove();
    engine::trackEvent(engine::GIFTS_CLOSE_EVENT);
  }
};

void load() {
  inbox.reset();
  platform::SceneRegistry::add(GIFTS_SCENE_PATH, [] { return std::make_unique<GiftsScene>(); });
}

}  // namespace

GiftsInbox* giftsInbox() { return inbox.get(); }

// The success flag is ignored: what counts is whether the scene is still open and the cache is
// filled.
void appRequestsReceived(bool) {
  if (inbox && engine::FacebookManager::getReceivedAppRequests()) displayGifts();
}

void displayGifts() {
  if (!inbox) return;
  GiftsInbox& s = *inbox;
  Value* data = cachedData();
  if (!data || data->empty()) {
    showEmptyView(s);
    return;
  }
  double w = engine::viewWidth, h = engine::viewHeight;
  double cell = engine::imageSize(ROW_IMAGE).h;
  std::vector<platform::Handle<platform::Group>> elements;
  auto top = display::newGroup();
  auto topEdge = engine::imageSize(TABLE_TOP_IMAGE);
  // Puts the edge image at the bottom of its cell so that it meets the first gift row: with a cell
  // of 100 and an image 20 high, the centre is at 90 and the image spans 80 to 100.
  placed(TABLE_TOP_IMAGE, w / 2, cell - topEdge.h / 2, top);
  s.inviteButton = engine::createButtonWithOptions(
      {.defaultImage = SMALL_BUTTON, .x = w - 140, .y = cell / 2 - 10, .group = top,
       .action = [](engine::Button&, const platform::TouchEvent&) { inviteGiftButtonPressed(); }, .inList = true,
       .text = std::string("Give gifts"), .font = engine::APP_SHADOW_FONT, .textSize = 18.0});
  elements.push_back(top);
  // A copy: the buttons keep their own request, whatever later happens to the cached list.
  Value requests = *data;
  // Rows and elements grow together, so rows[i] belongs to list element i + 1. The accept and
  // cancel functions rely on this.
  for (std::size_t i = 0; i < requests.size(); ++i) {
    auto row = display::newGroup();
    if (auto g = row.lock()) g->setLevel(4);
    placed(ROW_IMAGE, w / 2, cell / 2, row);
    s.rows.push_back(buildRow(requests[i], i, row, cell));
    elements.push_back(row);
  }
  auto bottom = display::newGroup();
  placed(TABLE_BOTTOM_IMAGE, w / 2, engine::imageSize(TABLE_BOTTOM_IMAGE).h / 2, bottom);
  elements.push_back(bottom);

  double n = static_cast<double>(elements.size());
  double start = cell + 30;
  // The upper scroll limit. A long table stops with its end 120 above the screen's bottom: with h
  // = 640, cell = 100 and 8 gifts, n is 10 and minY is 640 - 120 - 1000 = -480. A short one, such
  // as n = 3, gets 120 and hardly moves. The std::min below keeps minY from exceeding maxY when
  // cells are low.
  double minY = (n + 2) * cell < h ? 120 : h - 120 - n * cell;
  s.giftList = platform::ListView::create({.x = 0,
                                           .y = start,
                                           .rowHeight = cell,
                                           .minY = std::min(minY, start),
                                           .maxY = start,
                                           .maxForce = static_cast<double>(engine::MAX_SCROLLING_FORCE),
                                           .group = s.group});
  for (auto& e : elements) s.giftList->insertRow(e);
  if (auto g = s.giftList->group().lock()) g->setLevel(4);
}

void acceptButtonPressed(const Value& request, std::size_t row) {
  engine::trackEvent(engine::GIFTS_GIFT_ACCEPT_BUTTON_PRESSED_EVENT);
  // One press: the button goes at once, so that a second tap before the lobby shows
  // takes nothing more.
  if (inbox && row < inbox->rows.size() && inbox->rows[row].accept) {
    if (inbox->rows[row].accept->disabled) return;
    inbox->rows[row].accept->disable();
    inbox->rows[row].accept->setVisible(false);
  }
  // Set before the lobby is shown, as this global is what carries the free card out of this scene.
  engine::freeScratchMode = true;
  // Marked accepted in the cache and deleted at the network; the id stays with the
  // player until the delete is known done.
  engine::FacebookManager::acceptRequest(idOf(request));
  if (engine::sceneManager) engine::sceneManager->show(LOBBY_SCENE_PATH);
}

void cancelGiftButtonPressed(const Value& request, std::size_t element) {
  if (inbox && inbox->giftList) {
    auto& removed = inbox->removedElements;
    // A second press of the same X before it went removes nothing else.
    if (std::find(removed.begin(), removed.end(), element) != removed.end()) return;
    // Element numbers are fixed at layout, while the list closes up after each removal. Counting
    // the removed elements before this one gives its present index: with 2 and 4 gone, element 5
    // is now at 5 - 2 = 3.
    std::size_t k = static_cast<std::size_t>(std::count_if(removed.begin(), removed.end(), [&](std::size_t e) { return e < element; }));
    inbox->giftList->removeRow(element - k);
    inbox->giftList->scrollBy(100);
    removed.push_back(element);
  }
  std::string id = idOf(request);
  engine::FacebookManager::cancelRequest(id);
  // Drops the request from the cache as well, or reopening the scene would list it again from
  // there. Matching is by id, since positions in the cache shift with each cancellation.
  if (Value* data = cachedData()) {
    Value kept = Value::array();
    for (const Value& r : *data)
      if (idOf(r) != id) kept.push_back(r);
    *data = std::move(kept);
  }
  engine::trackEvent(engine::GIFTS_GIFT_CANCEL_BUTTON_PRESSED_EVENT);
}

void giftBackButtonPressed(const Value& request) {
  // The callbacks are set before the dialog is posted, so that its outcome is counted as a gift
  // back and not under the invite events. The row and the cached request stay as they are.
  engine::FacebookManager::setDialogCallbacks([] { engine::trackEvent(engine::FACEBOOK_GIFT_BACK_ACCEPT_EVENT); },
                                              [] { engine::trackEvent(engine::FACEBOOK_GIFT_BACK_REJECT_EVENT); });
  engine::trackEvent(engine::FACEBOOK_GIFT_BACK_BUTTON_PRESSED_EVENT);
  engine::FacebookManager::postRequest(requestMessage(), engine::AppRequest{request}.fromId());
}

void inviteGiftButtonPressed() {
  engine::FacebookManager::setDialogCallbacks([] { engine::trackEvent(engine::FACEBOOK_GIFT_INVITE_ACCEPT_EVENT); },
                                              [] { engine::trackEvent(engine::FACEBOOK_GIFT_INVITE_REJECT_EVENT); });
  engine::trackEvent(engine::FACEBOOK_GIFT_INVITE_BUTTON_PRESSED_EVENT);
  // Without a recipient argument, unlike giftBackButtonPressed, which addresses the request to the
  // gift's sender.
  engine::FacebookManager::postRequest(requestMessage());
}

void closeButtonTouch() {
  if (engine::sceneManager) engine::sceneManager->show(LOBBY_SCENE_PATH);
}

// Loading this module registers the scene's factory under the same path that names the module.
// constinit guarantees that the entry is initialised at compile time, so its address can be used
// during static initialisation.
constinit const engine::Module kGiftsSceneModule{
    GIFTS_SCENE_PATH,
    {&engine::kFacebookManagerModule, &engine::kPictureManagerModule, &engine::kStringManagerModule,
     &engine::kButtonModule, &engine::kUiUtilModule},
    &load};

}  // namespace tinselpark
