/*
 * Shows the popup in which a player browses, founds or searches for crews. The three tabs are
 * sibling groups, all built at the start; switching tabs changes only what is visible, so typed
 * text stays. The tab buttons and the crew list wait for the reply to getClans, and search results
 * use the same row drawing as that list. Touching a row opens a ClanDetailView. Founding a crew
 * goes through createClan, whose reply charges the player and stores the crew even if the popup
 * has closed by then.
 */
#include "game-engine/clan-view.h"

#include "game-engine/api-manager.h"
#include "game-engine/application-globals.h"
#include "game-engine/application.h"
#include "game-engine/config-keys.h"
#include "game-engine/config-manager.h"
#include "game-engine/device-helpers.h"
#include "game-engine/korvanel-profile.h"
#include "game-engine/helpers.h"
#include "game-engine/player-saves.h"
#include "game-engine/string-manager.h"
#include "game-engine/ui/util.h"
#include "game-engine/user.h"
#include "platform/core/log.h"
#include "platform/core/random.h"

namespace engine {

namespace display = platform::display;
using platform::Value;

constinit const Module kClanViewModule{"game-engine/clan-view",
                                       {&kClanDetailViewModule, &kInputCellModule, &kConfigManagerModule},
                                       [] { ClanView::loaded = false; }};

// Entry 0 is crew_icon_1.png and entry 11 is crew_icon_12.png. The path itself is sent as the new
// crew's image, and the rows draw whatever path a crew's image field holds, so renaming these
// files also affects crews that already carry the old path.
const std::array<std::string, 12> CLAN_SYMBOLS = [] {
  std::array<std::string, 12> s;
  for (int i = 0; i < 12; ++i) s[i] = "engine-images/engine/crews/icons/crew_icon_" + std::to_string(i + 1) + ".png";
  return s;
}();

namespace {

constexpr char kCellImage[] = "engine-images/engine/crews/clan-cell.png";
// Serves both as the list's row height and for centring the cell and icon, at 55. The label
// offsets 14, 46 and 70 in drawClanList are chosen within it and do not follow a change.
constexpr double kCellHeight = 110;
constexpr double kDefaultCost = 1000;

// The price on the form, the check in createClan and the charge in storeCreatedCrew all come from
// here, so change the price here and not in one of them. A configured value that is not a number
// counts as 1000.
double crewCost() {
  Value v = ConfigManager::getValue(CREATE_CLAN_COST_CONFIG, kDefaultCost);
  return v.is_number() ? v.get<double>() : kDefaultCost;
}

// The first entry of a configured list of labels; without one, what the request sends.
std::string firstOf(const char* key, const char* sent) {
  Value list = ConfigManager::getValue(key, Value::array());
  return list.is_array() && !list.empty() ? platform::scalarText(list[0]) : std::string(sent);
}

}  // namespace

// Wraps a reply handler for a request that may outlast the view. The weak pointer keeps a pending
// request from holding the view alive, and showing() drops a reply for a view that exists but is
// closed. shared_from_this needs the view to be owned by a shared_ptr already, so this can't be
// called from a constructor.
std::function<void(const Value&)> ClanView::bound(void (ClanView::*handler)(const Value&)) {
  std::weak_ptr<ClanView> self = std::static_pointer_cast<ClanView>(shared_from_this());
  return [self, handler](const Value& reply) {
    auto view = self.lock();
    if (view && view->showing()) ((*view).*handler)(reply);
  };
}

void ClanView::init() {
  initBase(KORVANEL_CLAN_BACKGROUND_FILE);
  tabSelected = CLAN_LIST_TAB;
  display();
}

void ClanView::display() {
  crew::Panel p = crew::panelOf(*this);
  // Set before drawNoClanScene sends the request, because both reply handlers of getClans remove
  // this text through the handle.
  loadingText = crew::label(*this, group, "Loading...", 20, p.left(), p.cy - 20, p.w, platform::TextAlign::Center);
  drawNoClanScene();
  // The view owns its buttons and the buttons own their actions. A shared pointer in an action
  // would close that circle and the view would not be freed, hence the weak one here and in the
  // other actions.
  std::weak_ptr<ClanView> self = std::static_pointer_cast<ClanView>(shared_from_this());
  closeButton = createButton(KORVANEL_PROFILE_CLOSE_BUTTON_FILE, KORVANEL_PROFILE_CLOSE_BUTTON_FILE,
                             p.left() + p.w - 30, p.top() + 30, group, [self](Button&, const platform::TouchEvent&) {
                               if (auto view = self.lock()) view->close();
                             },
                             false, layer);
}

// The groups come first, since the reply to getClans draws into listGroup and the two forms into
// theirs. The forms don't depend on the reply and are built at once, then hidden; listGroup stays
// visible but empty until the crews arrive.
void ClanView::drawNoClanScene() {
  listGroup = display::newGroup(group);
  createGroup = display::newGroup(group);
  searchGroup = display::newGroup(group);
  getClans();
  drawCreateClanGroup();
  drawSearchClanGroup();
  for (auto& g : {createGroup, searchGroup})
    if (auto gg = g.lock()) gg->setVisible(false);
}

void ClanView::getClans() {
  if (apiManager) apiManager->getClans(bound(&ClanView::onGetClansSuccess), bound(&ClanView::onGetClansFailure));
}

// Draws one row per crew into the given group, for the List tab and the search results alike. top
// and bottom are in the popup's coordinates, while everything inside a row is measured from the
// row's own corner. The caller keeps the returned list and removes it before drawing another in
// its place.
std::shared_ptr<platform::ListView> ClanView::drawClanList(const platform::Handle<platform::Group>& into,
                                                           const Value& clans, double top, double bottom) {
  crew::Panel p = crew::panelOf(*this);
  const double width = 620, left = p.cx - width / 2;
  double height = bottom - top;
  // A reply without an array of crews gives a count of 0 and so an empty list, not an error.
  std::size_t count = clans.is_array() ? clans.size() : 0;
  auto list = crew::newList(*this, into, left, top, width, height, kCellHeight, count);
  std::weak_ptr<ClanView> self = std::static_pointer_cast<ClanView>(shared_from_this());
  for (std::size_t i = 0; i < count; ++i) {
    const Value& clan = clans[i];
    auto row = display::newGroup();
    auto cell = createButton(kCellImage, kCellImage, width / 2, kCellHeight / 2, row,
                             [self, clan](Button&, const platform::TouchEvent&) {
                               if (auto view = self.lock()) view->showClanDetails(clan);
                             },
                             true, layer);
    cells.push_back(cell);
    if (auto icon = display::newImageRect(platform::getString(clan, "image", ""), 80, 80, {row, layer}).lock())
      icon->setPosition(60, kCellHeight / 2);
    crew::label(*this, row, platform::getString(clan, "name", ""), 22, 120, 14, width - 140, platform::TextAlign::Left,
                KORVANEL_PROFILE_FONT);
    crew::label(*this, row, "Tap for details", 14, 120, 46, 250);
    crew::label(*this, row, "Members: " + crew::memberCount(clan), 16, 120, 70, 250);
    list->insertRow(row);
  }
  return list;
}

void ClanView::onGetClansSuccess(const Value& reply) {
  if (auto t = loadingText.lock()) t->remove();
  crew::Panel p = crew::panelOf(*this);
  std::weak_ptr<ClanView> self = std::static_pointer_cast<ClanView>(shared_from_this());
  // One set of options serves all three tab buttons. make overwrites the text, the x and the
  // action before each creation, so the "List" and x given here are only placeholders; image, y
  // and style are shared.
  ButtonOptions o = crew::labelled(KORVANEL_PROFILE_PROFILE_TAB_FILE, "List", p.cx - 210, p.top() + 90, group, layer);
  auto make = [&](const char* text, double x, int which) {
    o.text = text;
    o.x = x;
    o.action = [self, which](Button&, const platform::TouchEvent&) {
      if (auto view = self.lock()) view->toggleTab(which);
    };
    return createButtonWithOptions(o);
  };
  listTabButton = make("List", p.cx - 210, CLAN_LIST_TAB);
  createTabButton = make("Create", p.cx, CLAN_CREATE_TAB);
  searchTabButton = make("Search", p.cx + 210, CLAN_SEARCH_TAB);

  crew::label(*this, listGroup, "JOIN A CREW", 26, p.left(), p.top() + 24, p.w, platform::TextAlign::Center,
              KORVANEL_PROFILE_FONT);
  // The list starts below the tab buttons, which sit at 90. In a panel 600 high it runs from 130
  // to 580, a window of 450 that shows four rows of 110 and a sliver of the fifth.
  clanList = drawClanList(listGroup, platform::member(reply, "clans"), p.top() + 130, p.top() + p.h - 20);
  // Comes after the three buttons are made, because toggleTab skips a missing button and the List
  // tab would not get its pressed look.
  toggleTab(CLAN_LIST_TAB);
}

void ClanView::onGetClansFailure(const Value& reply) {
  if (auto t = loadingText.lock()) t->remove();
  crew::alert("Error Getting Clans", crew::errorOf(reply));
}

// Sets the visibility of all three groups and the look of all three buttons on each call, so it
// needs no knowledge of the tab shown before and may be called again with the same tab.
void ClanView::toggleTab(int tab) {
  const std::pair<int, platform::Handle<platform::Group>> groups[] = {
      {CLAN_LIST_TAB, listGroup}, {CLAN_CREATE_TAB, createGroup}, {CLAN_SEARCH_TAB, searchGroup}};
  for (const auto& [which, g] : groups)
    if (auto gg = g.lock()) gg->setVisible(which == tab);
  tabSelected = tab;
  const std::pair<int, std::shared_ptr<Button>> buttons[] = {
      {CLAN_LIST_TAB, listTabButton}, {CLAN_CREATE_TAB, createTabButton}, {CLAN_SEARCH_TAB, searchTabButton}};
  for (const auto& [which, b] : buttons) {
    if (!b) continue;
    // The tab shown looks pressed: darker, and deaf to touches.
    if (which == tab) {
      b->disable();
      b->setPenColor(150, 150, 150);
    } else {
      b->enable();
      b->setPenColor(255, 255, 255);
    }
  }
}

// Passes on only the crew's id, not the row's data. init may refuse when a detail view is open
// already; the reference made here ends with the statement, so a refused view is simply freed.
void ClanView::showClanDetails(const Value& clan) {
  std::make_shared<ClanDetailView>()->init(platform::member(clan, "clan_id"));
}

void ClanView::drawCreateClanGroup() {
  crew::Panel p = crew::panelOf(*this);
  double left = p.left(), top = p.top();
  std::weak_ptr<ClanView> self = std::static_pointer_cast<ClanView>(shared_from_this());
  auto g = createGroup;
  crew::label(*this, g, "FORM A CREW", 26, left, top + 24, p.w, platform::TextAlign::Center, KORVANEL_PROFILE_FONT);
  const double labelLeft = left + 50, fieldX = left + 420;
  auto field = [&](double y, std::optional<double> shift) {
    return createInputCell(g, KORVANEL_CLAN_LONG_EMPTY_CELL, std::nullopt, DEFAULT_APP_FONT, 20, {}, fieldX, y, layer,
                           true, shift);
  };
  crew::label(*this, g, "Name", 20, labelLeft, top + 142, 150);
  nameField = field(top + 155, std::nullopt);

  crew::label(*this, g, "Symbol", 20, labelLeft, top + 222, 150);
  // The bounds must match CLAN_SYMBOLS, whose last index is 11: a larger bound could read past the
  // array, and a smaller one would leave symbols undrawn. If no number comes back the first symbol
  // is taken, so symbol has a value before the player picks one.
  auto drawn = platform::randomInt(0, 11).value_or(0);
  symbol = CLAN_SYMBOLS[static_cast<std::size_t>(drawn)];
  symbolImage = display::newImageRect(symbol, 70, 70, {g, layer});
  if (auto img = symbolImage.lock()) img->setPosition(left + 310, top + 235);
  symbolButton = createButtonWithOptions(crew::labelled(KORVANEL_CLAN_ICON_CHANGE_BUTTON, "Change", left + 480, top + 235, g, layer));
  symbolButton->setAction([self](Button&, const platform::TouchEvent&) {
    if (auto view = self.lock()) view->showSymbolSelector();
  });

  crew::label(*this, g, "Description", 20, labelLeft, top + 302, 150);
  // Lifted while typed in, so that the keyboard leaves it in sight.
  descriptionField = field(top + 315, 200);

  double arrowsY[] = {top + 385, top + 435};
  const char* labels[] = {"Type", "Min Level"};
  const char* keys[] = {CLAN_TYPE_OPTIONS_CONFIG, CLAN_REQUIREMENTS_CONFIG};
  const char* sent[] = {"public", "12"};
  for (int i = 0; i < 2; ++i) {
    crew::label(*this, g, labels[i], 20, labelLeft, arrowsY[i] - 12, 150);
    createButton(KORVANEL_CLAN_LEFT_SELECT_BUTTON, KORVANEL_CLAN_LEFT_SELECT_BUTTON, left + 250, arrowsY[i], g, {},
                 false, layer);
    crew::label(*this, g, firstOf(keys[i], sent[i]), 20, left + 280, arrowsY[i] - 12, 200, platform::TextAlign::Center);
    createButton(KORVANEL_CLAN_RIGHT_SELECT_BUTTON, KORVANEL_CLAN_RIGHT_SELECT_BUTTON, left + 510, arrowsY[i], g, {},
                 false, layer);
  }

  crew::label(*this, g, "$" + platform::scalarText(platform::normalized(Value(crewCost()))), 24, left + p.w - 420,
              top + p.h - 62, 160, platform::TextAlign::Right);
  createFormButton = createButtonWithOptions(crew::labelled(KORVANEL_CLAN_CREATE_BUTTON, "Create", left + p.w - 140,
                                                      top + p.h - 50, g, layer));
  createFormButton->setAction([self](Button&, const platform::TouchEvent&) {
    if (auto view = self.lock()) view->createClan();
  });
}

void ClanView::drawSearchClanGroup() {
  crew::Panel p = crew::panelOf(*this);
  auto g = searchGroup;
  std::weak_ptr<ClanView> self = std::static_pointer_cast<ClanView>(shared_from_this());
  crew::label(*this, g, "SEARCH FOR CREWS", 26, p.left(), p.top() + 24, p.w, platform::TextAlign::Center,
              KORVANEL_PROFILE_FONT);
  crew::label(*this, g, "Search Crews", 20, p.left() + 50, p.top() + 142, 200);
  searchField = createInputCell(g, KORVANEL_CLAN_LONG_EMPTY_CELL, std::nullopt, DEFAULT_APP_FONT, 20, {},
                                p.left() + 420, p.top() + 155, layer, true);
  searchButton = createButtonWithOptions(crew::labelled(KORVANEL_CLAN_SEARCH_BUTTON, "Search", p.cx, p.top() + p.h - 50, g, layer));
  searchButton->setAction([self](Button&, const platform::TouchEvent&) {
    // The field is looked up at the touch, through the view, so the button needs no reference of
    // its own to it.
    if (auto view = self.lock()) view->searchForClan(view->searchField);
  });
}

void ClanView::showSymbolSelector() {
  // Removes a selector that is still open, so that touching Change twice does not stack two of
  // them.
  hideSymbolSelector();
  auto g = display::newGroup(group);
  symbolSelector = g;
  if (auto gg = g.lock()) gg->setLevel(1000);  // above everything else in the view
  newTranslucentBackground({.group = g, .alpha = 60, .layer = layer});
  auto back = createButtonWithOptions({.defaultImage = KORVANEL_CLAN_BACKGROUND_FILE,
                                       .over = KORVANEL_CLAN_BACKGROUND_FILE,
                                       .x = viewWidth / 2,
                                       .y = viewHeight / 2,
                                       .group = g,
                                       .layer = layer});
  // The backdrop is a button without an action, so touching it does nothing and should not click
  // either.
  back->disableSound();
  selectorButtons = {back};
  std::weak_ptr<ClanView> self = std::static_pointer_cast<ClanView>(shared_from_this());
  for (std::size_t i = 0; i < CLAN_SYMBOLS.size(); ++i) {
    // Four columns and three rows, 130 apart, centred on the view. Symbol 0 lies at -195, -130
    // from the centre, symbol 5 at -65, 0 and symbol 11 at +195, +130. i / 4 must stay an integer
    // division to give the row, and the 1.5 and 1 centre the grid only for twelve symbols.
    double x = viewWidth / 2 + (static_cast<double>(i % 4) - 1.5) * 130;
    double y = viewHeight / 2 + (static_cast<double>(i / 4) - 1) * 130;
    std::string path = CLAN_SYMBOLS[i];
    selectorButtons.push_back(createButton(path, path, x, y, g, [self, path](Button&, const platform::TouchEvent&) {
      if (auto view = self.lock()) view->selectSymbol(path);
    }, false, layer));
  }
}

// The form's image is replaced, not changed: the new one takes the old one's position and goes
// into createGroup, so it hides with the Create tab.
void ClanView::selectSymbol(const std::string& path) {
  symbol = path;
  if (auto old = symbolImage.lock()) {
    double x = old->x(), y = old->y();
    old->remove();
    symbolImage = display::newImageRect(path, 70, 70, {createGroup, layer});
    if (auto img = symbolImage.lock()) img->setPosition(x, y);
  }
  // Must stay last. path refers to the string held by the touched button's action, and hiding
  // gives up the view's reference to that button, so path may not be read afterwards.
  hideSymbolSelector();
}

// Does nothing harmful when no selector is open: the vector is empty and the handle gives no
// group. showSymbolSelector relies on that.
void ClanView::hideSymbolSelector() {
  selectorButtons.clear();
  if (auto g = symbolSelector.lock()) g->remove();
}

void ClanView::createClan() {
  // One creation at a time: a second touch must not found and pay for a second crew.
  if (creating) return;
  double cost = crewCost();
  double coins = globalAppUser ? globalAppUser->getPremiumCurrency() : 0;
  // The balance must exceed the price: at a price of 1000, 1000 coins are refused and 1001 pass.
  // Without a user the balance counts as 0.
  if (coins - cost <= 0) return crew::alert("Error", "Not enough currency to create clan");
  std::string name = nameField ? nameField->getText() : "", description = descriptionField ? descriptionField->getText() : "";
  if (name.empty() || description.empty()) return crew::alert("Error", "Please fill out all fields");
  Value fields{{"name", trim(name)}, {"description", trim(description)}, {"type", "public"}, {"image", symbol},
               {"min_level", 12}};
  if (!apiManager) return;
  // Set only after every early return, since from here on the two callbacks are what clears it.
  // They do so for a closed view too, before looking at whether it is shown.
  creating = true;
  std::weak_ptr<ClanView> self = std::static_pointer_cast<ClanView>(shared_from_this());
  // A crew paid for is stored also when the view has closed meanwhile.
  apiManager->createClan(
      fields,
      [self](const Value& reply) {
        auto view = self.lock();
        if (view) view->creating = false;
        if (view && view->showing())
          view->onCreateClanSuccess(reply);
        else
          storeCreatedCrew(reply);
      },
      [self](const Value& reply) {
        auto view = self.lock();
        if (view) view->creating = false;
        if (view && view->showing()) view->onCreateClanFailure(reply);
      });
}

// The result tells whether the reply held a crew, not whether anything was saved: with no user
// loaded it is still true. On false the player is not charged. It uses no view, so the reply
// callback can call it after the view has gone.
bool ClanView::storeCreatedCrew(const Value& reply) {
  const Value& clan = platform::member(reply, "clan");
  if (!clan.is_object()) {
    printError("no clan returned from create call");
    return false;
  }
  if (globalAppUser) {
    // Charged and stored in one save, so that a kill cannot leave a paid crew unstored.
    globalAppUser->subtractPremiumCurrency(crewCost());
    globalAppUser->setClan(clan);
    PlayerSaves::saveUserToDisk(globalAppUser.get());
  }
  return true;
}

// Reached only while the view is shown; otherwise the callback in createClan calls
// storeCreatedCrew itself. Exactly one of the two paths runs, so keep the storing in one place on
// each or the player pays twice.
void ClanView::onCreateClanSuccess(const Value& reply) {
  // Without the crew it is no success: no word of one, and no charge.
  if (!storeCreatedCrew(reply)) return crew::alert("Error Creating Clan", "no crew returned");
  crew::alert(StringManager::getString("CLAN_CREATE_DIALOG_TITLE", "New Crew"),
              StringManager::getString("CLAN_CREATE_DIALOG_MESSAGE", "Your crew is born"));
  showLobby();
}

// The player's record is untouched and creating is already cleared, so the form can be sent again
// as it stands.
void ClanView::onCreateClanFailure(const Value& reply) { crew::alert("Error Creating Clan", crew::errorOf(reply)); }

// Old results go before the text is checked, so a refused search leaves no list that belongs to an
// earlier name. A missing field counts as empty text; "a" is refused and "ab" is sent.
void ClanView::searchForClan(const std::shared_ptr<InputCell>& field) {
  if (searchResults) {
    searchResults->remove();
    searchResults.reset();
  }
  std::string text = field ? field->getText() : "";
  if (text.size() <= 1) return crew::alert("Name to short", "please enter some more characters");
  if (apiManager) apiManager->findClan(trim(text), bound(&ClanView::onSearchClansSuccess), bound(&ClanView::onSearchClansFailure));
}

void ClanView::onSearchClansSuccess(const Value& reply) {
  // Needed although searchForClan clears the list too: with two searches under way, the second
  // reply finds the list drawn by the first, and without this both would lie on top of each other.
  if (searchResults) searchResults->remove();
  crew::Panel p = crew::panelOf(*this);
  // Between the field and the Search button; shown with the Search tab.
  searchResults = drawClanList(searchGroup, platform::member(reply, "clans"), p.top() + 195, p.top() + p.h - 90);
}

void ClanView::onSearchClansFailure(const Value& reply) { crew::alert("Error finding Clan", crew::errorOf(reply)); }

}  // namespace engine
