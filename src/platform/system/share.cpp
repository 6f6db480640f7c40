/*
 * Appends mail and share requests to two in-memory lists, in call order, until reset() renews
 * them.
 */
#include "platform/system/share.h"

#include "platform/core/log.h"
#include "platform/core/reset.h"

namespace platform::share {

namespace {
struct State {
  std::vector<Mail> mails;
  std::vector<std::string> shared;
};
State& state() {
  static State* s = [] {
    addReset("share", [] { reset(); });
    return new State();
  }();
  return *s;
}
}  // namespace

void composeMail(Mail mail) {
  log("mail composer opened (recorded)");
  state().mails.push_back(std::move(mail));
}

void shareText(std::string text) {
  log("share sheet opened (recorded)");
  state().shared.push_back(std::move(text));
}

// The list is live: a held reference sees later requests, but appending can move the elements, so
// don't keep pointers to them.
const std::vector<Mail>& mails() { return state().mails; }
const std::vector<std::string>& shared() { return state().shared; }
void reset() { renew(state()); }

}  // namespace platform::share
