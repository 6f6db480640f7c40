#pragma once
// The crew detail view: one crew's card (symbol, name, member count, type, minimum
// level), its members, and the one action that fits the player: Join for a crew that is
// not the player's, Leave for the player's own. Join and Leave change the player's crew,
// write the record to disk and show the lobby. At most one detail view is open at a
// time (ClanView::loaded). Made with std::make_shared; it lives while its group is shown.
#include <memory>
#include <string>

#include "game-engine/modules.h"
#include "game-engine/ui/popup-base.h"
#include "platform/core/value.h"
#include "platform/display/list-view.h"

namespace engine {

extern const Module kClanDetailViewModule;

// What the two crew views share.
namespace crew {
// A text in the crew views' colour, from its top-left corner.
platform::Handle<platform::Text> label(const PopupBase& view, const platform::Handle<platform::Group>& group,
                                       const std::string& text, double size, double left, double top, double width,
                                       platform::TextAlign align = platform::TextAlign::Left,
                                       const std::optional<std::string>& font = std::nullopt);
// A button with a label in the tab buttons' style.
ButtonOptions labelled(const std::string& image, const std::string& text, double x, double y,
                       const platform::Handle<platform::Group>& group, const platform::LayerRef& layer);
void alert(const std::string& title, const std::string& message);
// The reply's error text, as a dialog shows it.
std::string errorOf(const platform::Value& reply);
// "n/max" of a crew: the entries of members and max_members.
std::string memberCount(const platform::Value& clan);
// The popup's panel: its centre and size (the background's, or a fixed panel).
struct Panel {
  double cx, cy, w, h;
  double left() const { return cx - w / 2; }
  double top() const { return cy - h / 2; }
};
Panel panelOf(const PopupBase& view);
// A scrolling list inside the popup: rows of the given height in a window.
std::shared_ptr<platform::ListView> newList(const PopupBase& view, const platform::Handle<platform::Group>& group,
                                            double left, double top, double width, double height, double rowHeight,
                                            std::size_t rows);
}  // namespace crew

class ClanDetailView : public PopupBase {
 public:
  // Opens the view for the crew unless a detail view is open already.
  void init(const platform::Value& clanId);
  void drawInitialElements();
  void close() override;
  void getClanDetails(const platform::Value& clanId);
  void onGetClanSuccess(const platform::Value& reply);
  void onGetClanFailure(const platform::Value& reply);
  void showClanDetails(const platform::Value& clan);
  void joinClanButtonUp(const platform::Value& clan);
  void leaveClanButtonUp(const platform::Value& clan);
  void onJoinClanSuccess(const platform::Value& reply);
  void onJoinClanFailure(const platform::Value& reply);
  void onLeaveClanSuccess(const platform::Value& reply);
  void onLeaveClanFailure(const platform::Value& reply);
  // The record's part of a join or a leave, done also when the view has gone meanwhile.
  static bool storeJoinedCrew(const platform::Value& reply);
  static bool storeLeftCrew(const platform::Value& reply);

  platform::Handle<platform::Text> loadingText;
  std::shared_ptr<Button> closeButton, backButton, joinButton, leaveButton;
  std::shared_ptr<platform::ListView> memberList;
  bool opened = false;
  // The detail view last opened, while it lives.
  static inline std::weak_ptr<ClanDetailView> openView;

 private:
  // The view while it is on screen: a late reply must not draw into a closed one.
  bool showing() const { return opened && group.alive(); }
  // Callbacks that reach this view only while it is shown.
  std::function<void(const platform::Value&)> bound(void (ClanDetailView::*handler)(const platform::Value&));
  // As bound, and without a shown view the record's part still runs.
  std::function<void(const platform::Value&)> settled(void (ClanDetailView::*handler)(const platform::Value&),
                                                      bool (*store)(const platform::Value&));

};

}  // namespace engine
