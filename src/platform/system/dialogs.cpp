/*
 * Keeps the list of open dialogs and delivers each answer through the loop. show() adds an entry,
 * and answer(), cancel() and dismiss() all end in close(), which removes it. Every change to the
 * list goes through changed(), which rebuilds the public copy, marks the loop changed and calls
 * the presenter. Callbacks are posted rather than called, so they don't run inside the call that
 * closed the dialog.
 */
#include "platform/system/dialogs.h"

#include <algorithm>
#include <utility>

#include "platform/core/log.h"
#include "platform/core/reset.h"

namespace platform::dialogs {

// The dialogs and the presenter: a fresh start.
void resetAllState();

namespace {
struct Entry {
  Dialog dialog;
  Callback done;
  OwnerId owner;
};
struct State {
  std::vector<Dialog> open;  // mirrors entries, for readers
  std::vector<Entry> entries;
  std::function<void()> presenter;
  DialogId nextId = 1;
};
// Declared ahead because state() registers it as a cancel hook, while its body needs state().
void ownerCancelled(OwnerId owner);
State& state() {
  static State* s = [] {
    addReset("dialogs", [] { resetAllState(); });
    loop().addCancelHook(&ownerCancelled);
    return new State();
  }();
  return *s;
}

// A dialog stays open when its owner goes, as the system's would, but its answer goes
// nowhere: the callback is dropped with the owner (after the list is consistent).
void ownerCancelled(OwnerId owner) {
  // Holds the callbacks until the loop is over, since destroying one may run code that reaches
  // this list.
  std::vector<Callback> dropped;
  for (auto& e : state().entries)
    if (e.owner == owner && e.done) dropped.push_back(std::exchange(e.done, nullptr));
}

void changed() {
  auto& s = state();
  // Invalidates pointers from top() and references to elements of open(); don't keep them across a
  // change.
  s.open.clear();
  for (auto& e : s.entries) s.open.push_back(e.dialog);
  loop().markChanged();  // the overlay shows the dialogs
  if (s.presenter) s.presenter();
}

// Takes the dialog off the list and posts its result.
bool close(DialogId id, Result r, bool withCallback) {
  auto& s = state();
  auto it = std::find_if(s.entries.begin(), s.entries.end(), [id](auto& e) { return e.dialog.id == id; });
  if (it == s.entries.end()) return false;
  // Moved out before changed() runs, because the presenter may open or close dialogs and so shift
  // the entries.
  Entry e = std::move(*it);
  s.entries.erase(it);
  changed();
  if (withCallback && e.done) loop().postService([done = std::move(e.done), r] { done(r); }, e.owner);
  return true;
}
}  // namespace

const char* placeName(Place p) {
  switch (p) {
    case Place::Positive: return "positive";
    case Place::Neutral: return "neutral";
    case Place::Negative: return "negative";
    case Place::Cancelled: break;
  }
  // Cancelled and values outside the enum both end here.
  return "cancelled";
}

DialogId show(std::string title, std::string message, std::string positive, std::string neutral,
              std::string negative, bool cancelable, Callback done, OwnerId owner) {
  auto& s = state();
  Dialog d;
  d.id = s.nextId++;
  d.title = std::move(title);
  d.message = std::move(message);
  d.cancelable = cancelable;
  // An empty label leaves its button out and the rest close up: with only positive and negative
  // given, negative is button 2.
  if (!positive.empty()) d.buttons.push_back({Place::Positive, std::move(positive)});
  if (!neutral.empty()) d.buttons.push_back({Place::Neutral, std::move(neutral)});
  if (!negative.empty()) d.buttons.push_back({Place::Negative, std::move(negative)});
  // Saved because d is moved into the list on the next line.
  DialogId id = d.id;
  s.entries.push_back({std::move(d), std::move(done), owner});
  changed();
  return id;
}

DialogId show(std::string title, std::string message, const std::vector<std::string>& buttons, bool cancelable,
              Callback done, OwnerId owner) {
  if (buttons.size() > 3) log("dialog has more than three buttons; the rest are left out", title);
  // Missing labels become empty strings, which the other show() leaves out.
  auto at = [&](std::size_t i) { return i < buttons.size() ? buttons[i] : std::string(); };
  return show(std::move(title), std::move(message), at(0), at(1), at(2), cancelable, std::move(done), owner);
}

const std::vector<Dialog>& open() { return state().open; }

const Dialog* top() { return state().open.empty() ? nullptr : &state().open.back(); }

bool answer(DialogId id, int index) {
  auto& s = state();
  auto it = std::find_if(s.entries.begin(), s.entries.end(), [id](auto& e) { return e.dialog.id == id; });
  // Button indices start at 1; 0 is the index cancel() reports.
  if (it == s.entries.end() || index < 1 || index > static_cast<int>(it->dialog.buttons.size())) return false;
  const Button& b = it->dialog.buttons[index - 1];
  // The place and label go into the result before close() removes the entry that b refers to.
  return close(id, {index, b.place, b.label}, true);
}

bool answer(int index) {
  const Dialog* d = top();
  return d && answer(d->id, index);
}

bool cancel() {
  // Only the topmost dialog can be cancelled; one that isn't cancelable blocks those below it.
  const Dialog* d = top();
  if (!d || !d->cancelable) return false;
  return close(d->id, {0, Place::Cancelled, ""}, true);
}

// Closes without an answer: the callback is dropped, and an unknown id does nothing.
void dismiss(DialogId id) { close(id, {}, false); }

void setPresenter(std::function<void()> presenter) { state().presenter = std::move(presenter); }

void reset() {
  // No callback is called. The entries live in a local until the end, so their callbacks are
  // destroyed after the list is empty and the presenter has been told.
  auto entries = std::move(state().entries);
  state().entries.clear();
  changed();
}

void resetAllState() {
  // Runs first, so the presenter sees the empty list once more before it is dropped.
  reset();
  state().presenter = nullptr;
}

}  // namespace platform::dialogs
