/*
 * Draws a chat overlay and sends one line from it, either a canned line or one typed into the
 * field. show builds everything into one new group: the canned column at the right, the earlier
 * lines at the left and the input field with its close button below them. A pressed canned line
 * goes through chatButtonPressed and a typed one through onReturn; both encode it with messageFor,
 * send it through SmartFoxManager and end in hide. The handlers hold the window weakly and do
 * nothing once it is gone.
 */
#include "game-engine/chat-window.h"

#include "game-engine/application-globals.h"
#include "game-engine/config-keys.h"
#include "game-engine/config-manager.h"
#include "game-engine/device-helpers.h"
#include "game-engine/layer-names.h"
#include "game-engine/smartfox-manager.h"
#include "game-engine/track.h"
#include "game-engine/ui/util.h"
#include "game-engine/user.h"
#include "platform/system/device.h"

namespace engine {

namespace display = platform::display;
using platform::Value;

constinit const Module kChatWindowModule{
    "game-engine/chat-window",
    {&kUiUtilModule, &kButtonModule, &kInputCellModule, &kConfigManagerModule, &kSmartFoxManagerModule, &kTrackModule},
    nullptr};

namespace {

}  // namespace

std::vector<std::string> ChatWindow::cannedLines() {
  Value configured = ConfigManager::getValue(CANNED_CHAT_MESSAGES_CONFIG);
  // The default lines stand in only when the setting is no array. An array without any text gives
  // an empty result, and the window then has no canned buttons.
  if (!configured.is_array()) return {"Nice Hand", "You're Hot"};
  std::vector<std::string> lines;
  for (const Value& v : configured)
    if (v.is_string()) lines.push_back(v.get<std::string>());
  return lines;
}

std::string ChatWindow::messageFor(const std::string& line) {
  // Built by the encoder: whatever the line holds stays inside its own string.
  Value m = {{"text", line}};
  Value name = globalAppUser ? globalAppUser->getDisplayName() : Value();
  // Without a user or a name the field is left out of the message instead of being sent as null.
  if (platform::isPresent(name)) m["display_name"] = name;
  return m.dump();
}

void ChatWindow::show(const platform::Handle<platform::Group>& sceneGroup, const std::vector<ChatLine>& lines,
                      Callback cb) {
  // A window shown again starts a new showing: the earlier overlay goes first.
  if (auto old = group.lock()) old->remove();
  chatButtons.clear();
  lineTexts.clear();
  hidden = false;

  trackEvent(CHAT_WINDOW_SHOW);
  callback = std::move(cb);
  auto g = display::newGroup();
  group = g;
  platform::LayerRef popupLayer = resolveLayer(nullptr, std::string(POPUP_LAYER));
  platform::LayerRef chatLayer = resolveLayer(nullptr, std::string(CHAT_LAYER));
  newTranslucentBackground({.group = g, .alpha = 60, .layer = popupLayer});
  // The window owns its buttons and its input cell, so a strong reference in their handlers would
  // form a cycle and keep all of them alive.
  std::weak_ptr<ChatWindow> self = weak_from_this();

  // Canned lines: a scrolling column down the right edge.
  std::vector<platform::Handle<platform::Group>> rows;
  // The column is as wide as the button picture, and the earlier lines get what remains to the
  // left of it.
  double columnWidth = imageSize(KORVANEL_CHAT_BUTTON_FILE).w;
  for (const std::string& text : cannedLines()) {
    auto row = display::newGroup();
    chatButtons.push_back(createButtonWithOptions({.defaultImage = KORVANEL_CHAT_BUTTON_FILE,
                                                   .x = columnWidth / 2,
                                                   .y = kCannedRowHeight / 2,
                                                   .group = row,
                                                   .action =
                                                       [self, text](Button&, const platform::TouchEvent&) {
                                                         if (auto w = self.lock()) w->chatButtonPressed(text);
                                                       },
                                                   .layer = popupLayer,
                                                   .inList = true,
                                                   .text = text,
                                                   .textSize = 14}));
    rows.push_back(row);
  }
  double left = viewWidth - columnWidth - 10;
  cannedList = newRowList(rows, kCannedRowHeight, {left, 0, columnWidth, viewHeight}, left, g, popupLayer);

  // Earlier lines: the last four take rows 1 to 4, older ones lie above the screen.
  std::size_t n = lines.size();
  display::TextOptions t;
  t.font = "MyriadProBold";
  t.size = 16;
  t.group = g;
  t.layer = popupLayer;
  t.align = platform::TextAlign::Left;
  t.left = 10, t.width = left - 20, t.height = kLineHeight;
  for (std::size_t i = 1; i <= n; ++i) {
    double row = n > 4 ? static_cast<double>(i) - static_cast<double>(n) + 4 : static_cast<double>(i);
    t.text = lines[i - 1].name + ": " + lines[i - 1].message;
    t.top = row * kLineHeight - 10;
    lineTexts.push_back(display::newText(t));
  }

  // The field and its band, over everything else of the overlay.
  double fieldY = 5 * kLineHeight + 30;
  band = display::newRect(0, fieldY - 30, viewWidth, 60, {g, chatLayer});
  if (auto r = band.lock()) r->setColor(0, 0, 0, 150);
  chatInputCell = newInputFieldWithOptions({.group = g,
                                            .backgroundImage = KORVANEL_CHAT_FORM_FIELD_FILE,
                                            .value = "",
                                            .x = viewWidth / 2,
                                            .y = fieldY,
                                            .layer = chatLayer,
                                            .onReturn = [self] {
                                              if (auto w = self.lock()) w->onReturn();
                                            }});
  // The close button is placed from the width of the finished cell, so the cell has to be created
  // first.
  double fieldRight = viewWidth / 2 + chatInputCell->originalWidth / 2;
  closeButton = createButton(KORVANEL_CHAT_CLOSE_BUTTON_FILE, KORVANEL_CHAT_CLOSE_BUTTON_FILE, fieldRight + 40, fieldY,
                             g,
                             [self](Button&, const platform::TouchEvent&) {
                               auto w = self.lock();
                               if (!w) return;
                               w->hide();
                               // hide leaves chatInputCell set, which is why the input can still
                               // be ended after the overlay has been removed.
                               if (w->chatInputCell) w->chatInputCell->endInput();
                             },
                             false, chatLayer);
  if (platform::device::isIOS()) chatInputCell->setActive();

  if (auto sg = sceneGroup.lock()) sg->insert(group);
  // The handlers' weak references do not keep the window alive, so a strong one is handed over
  // together with the group. shared_from_this throws when no shared_ptr owns the window.
  keepWhile(group, shared_from_this());
}

void ChatWindow::chatButtonPressed(const std::string& line) {
  if (track) track->logEventWithParam(CHAT_WINDOW_CANNED_MESSAGE, line);
  if (chatInputCell) chatInputCell->endInput();
  std::string json = messageFor(line);
  // The callback runs before the message is sent and receives the same JSON text. Its user id is
  // null when there is no user or the user has no id. Typed lines do not reach it.
  if (callback) {
    auto id = globalAppUser ? globalAppUser->getUserId() : std::nullopt;
    callback(id ? Value(*id) : Value(), json);
  }
  SmartFoxManager::sendPublicMessageRequest(json);
  // This stays last: line may refer to the text inside the pressed button's handler, and hide
  // empties chatButtons.
  hide();
}

void ChatWindow::onReturn() {
  std::string typed = chatInputCell ? chatInputCell->getText() : std::string();
  // Return on an empty field sends nothing and only closes the window.
  if (!typed.empty()) {
    std::string json = messageFor(typed);
    trackEvent(CHAT_WINDOW_CUSTOM_MESSAGE);
    SmartFoxManager::sendPublicMessageRequest(json);
  }
  hide();
}

void ChatWindow::hide() {
  // The flag keeps a second call from tracking the hide event again; show resets it for the next
  // showing.
  if (hidden) return;
  hidden = true;
  trackEvent(CHAT_WINDOW_HIDE);
  for (auto& b : chatButtons) b->remove();
  chatButtons.clear();
  if (cannedList) cannedList->remove();
  if (auto g = group.lock()) g->remove();
}

}  // namespace engine
