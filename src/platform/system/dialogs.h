#pragma once
// Native dialogs as a model: a title, a message and up to three buttons in places
// (positive, neutral, negative; an empty text leaves a place out), cancelable or not.
// They are modal for the game but never block the loop: show() returns at once and
// the result comes through the callback, posted on the loop. The backend draws the open
// dialogs on top of everything (see setPresenter); tests answer them by index.
//
// Button index: 1 is the first button shown, in the order positive, neutral, negative
// (places left out are skipped). A cancelled dialog answers index 0, place Cancelled.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/loop.h"

namespace platform::dialogs {

enum class Place { Positive, Neutral, Negative, Cancelled };
const char* placeName(Place p);

struct Result {
  int index = 0;
  Place place = Place::Cancelled;
  std::string label;
};

using DialogId = std::uint64_t;

struct Button {
  Place place;
  std::string label;
};

struct Dialog {
  DialogId id = 0;
  std::string title;
  std::string message;
  std::vector<Button> buttons;
  bool cancelable = true;
};

using Callback = std::function<void(const Result&)>;

DialogId show(std::string title, std::string message, std::string positive, std::string neutral,
              std::string negative, bool cancelable, Callback done, OwnerId owner = kNoOwner);
// Buttons by list: the first goes in the positive place, the second in the neutral,
// the third in the negative; more than three are dropped (logged).
DialogId show(std::string title, std::string message, const std::vector<std::string>& buttons, bool cancelable,
              Callback done, OwnerId owner = kNoOwner);

// Open dialogs, oldest first; the last one is on top and takes the answers.
const std::vector<Dialog>& open();
const Dialog* top();

// Press button `index` (1-based, see above) of the top dialog / of a given dialog.
// False (nothing happens) for no dialog or an index out of range.
bool answer(int index);
bool answer(DialogId id, int index);
// Back key or a touch outside: closes the top dialog only when it is cancelable.
bool cancel();
// Closes a dialog without an answer (its owner went away).
void dismiss(DialogId id);

// The backend's drawing hook: called after every change of the open list.
void setPresenter(std::function<void()> presenter);

// Drops every open dialog without answers (tests).
void reset();

}  // namespace platform::dialogs
