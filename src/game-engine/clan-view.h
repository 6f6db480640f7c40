#pragma once
// The crew view: the engine's modal popup for finding and founding crews, with three
// tabs: List (the crews the server offers the player), Create (a form that founds a
// crew for a price in coins) and Search. Touching a crew opens its detail view. The
// tab buttons come with the crew list, so Create and Search wait for it. Opened only
// from the player's own profile behind CLANS_ENABLED. Made with std::make_shared; it
// lives while its group is shown, and a reply that comes after it closed is dropped.
#include <array>
#include <memory>
#include <string>

#include "game-engine/clan-detail-view.h"
#include "game-engine/modules.h"
#include "game-engine/ui/input-cell.h"
#include "game-engine/ui/popup-base.h"
#include "platform/core/value.h"
#include "platform/display/list-view.h"

namespace engine {

extern const Module kClanViewModule;

// The twelve crew symbols, in order.
extern const std::array<std::string, 12> CLAN_SYMBOLS;

class ClanView : public PopupBase {
 public:
  static constexpr int CLAN_LIST_TAB = 1;
  static constexpr int CLAN_CREATE_TAB = 2;
  static constexpr int CLAN_SEARCH_TAB = 3;
  // True while a crew detail view is open (the detail view sets and clears it).
  static inline bool loaded = false;

  void init();
  void display();
  void drawNoClanScene();
  void getClans();
  void onGetClansSuccess(const platform::Value& reply);
  void onGetClansFailure(const platform::Value& reply);
  void toggleTab(int tab);
  void showClanDetails(const platform::Value& clan);
  void drawCreateClanGroup();
  void drawSearchClanGroup();
  void showSymbolSelector();
  void selectSymbol(const std::string& path);
  void hideSymbolSelector();
  void createClan();
  void onCreateClanSuccess(const platform::Value& reply);
  void onCreateClanFailure(const platform::Value& reply);
  // The record's part of a creation: the crew stored and paid for, once. False (and
  // nothing changed) for a reply without the crew.
  static bool storeCreatedCrew(const platform::Value& reply);
  void searchForClan(const std::shared_ptr<InputCell>& field);
  void onSearchClansSuccess(const platform::Value& reply);
  void onSearchClansFailure(const platform::Value& reply);

  int tabSelected = CLAN_LIST_TAB;
  bool creating = false;  // a create request under way
  platform::Handle<platform::Group> listGroup, createGroup, searchGroup;
  platform::Handle<platform::Text> loadingText;
  std::shared_ptr<Button> listTabButton, createTabButton, searchTabButton, closeButton;
  std::shared_ptr<platform::ListView> clanList, searchResults;
  // The Create form.
  std::shared_ptr<InputCell> nameField, descriptionField, searchField;
  std::string symbol;
  platform::Handle<platform::Image> symbolImage;
  std::shared_ptr<Button> symbolButton, createFormButton, searchButton;
  platform::Handle<platform::Group> symbolSelector;
  std::vector<std::shared_ptr<Button>> selectorButtons;
  std::vector<std::shared_ptr<Button>> cells;  // the list cells of both tabs

 private:
  bool showing() const { return group.alive(); }
  std::function<void(const platform::Value&)> bound(void (ClanView::*handler)(const platform::Value&));
  std::shared_ptr<platform::ListView> drawClanList(const platform::Handle<platform::Group>& into,
                                                   const platform::Value& clans, double top, double bottom);
};

}  // namespace engine
