/*
 * Simulates a social network's log-in and sharing dialogs over HTTP. A log-in runs in steps: fetch
 * the accounts, let the player choose one, look up its proof, post it, and store the token with
 * its expiry. Each step starts from the callback of the one before, and loggingIn_ stays set until
 * an outcome is reported. The request and feed dialogs then send their forms with that token.
 * Outcomes reach the listeners through report(), which defers them to the loop.
 */
#include "services/social-network.h"

#include <chrono>
#include <cmath>

#include "platform/core/log.h"
#include "platform/system/dialogs.h"
#include "platform/system/files.h"
#include "platform/system/settings.h"

namespace services {

namespace http = platform::http;
using platform::Value;

std::unique_ptr<SocialNetwork> SocialNetwork::makeSimulator() { return std::make_unique<SimulatedSocialNetwork>(); }

void SocialNetwork::setListener(SocialEvent event, std::function<void()> listener) {
  listeners_[static_cast<int>(event)] = std::move(listener);
}

void SocialNetwork::report(SocialEvent event) {
  // Deferred, so a listener never runs inside the call that caused the event. It is looked up when
  // the queued call runs, so one set in between hears the event.
  platform::loop().postService(
      [this, event] {
        // A copy: the listener may set another one while it runs.
        auto listener = listeners_[static_cast<int>(event)];
        if (listener) listener();
      },
      owner_.id);
}

// ---------------------------------------------------------------- the simulator

namespace {
// Wall-clock time with fractions of a second, comparable with the stored expiry.
double epochSeconds() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

// The chooser's buttons hold at most this many accounts, beside "Cancel".
constexpr std::size_t kChooserAccounts = 2;

// The account's log-in proof from the stand-in's account file (the setting
// SOCIAL_ACCOUNTS_FILE), which the stand-in itself never serves. Never logged.
std::optional<std::string> proofFor(const std::string& accountId) {
  // An unset path, an unreadable file or a missing accounts array all end as nullopt, which the
  // caller reports as a failed log-in.
  std::string path = platform::settings::getString("SOCIAL_ACCOUNTS_FILE");
  auto text = path.empty() ? std::nullopt : platform::files::readPath(path);
  Value file = text ? platform::parseJson(*text) : Value();
  const Value& accounts = platform::member(file, "accounts");
  if (!accounts.is_array()) return std::nullopt;
  for (const Value& a : accounts) {
    const Value& secret = platform::member(a, "secret");
    // An entry with a matching id but an empty or non-string secret is passed over, and the search
    // goes on.
    if (platform::member(a, "id") == accountId && secret.is_string() && !secret.get<std::string>().empty())
      return secret.get<std::string>();
  }
  return std::nullopt;
}
}  // namespace

void SimulatedSocialNetwork::init(const std::string& appId, const std::optional<std::string>&) {
  initialised = true;
  appId_ = appId;
  // Logs whether an app id was given, not the id itself.
  platform::log("social network started", appId.empty() ? "without an app id" : "with an app id");
}

bool SimulatedSocialNetwork::sessionValid() {
  // Without a token there is no session, whatever the expiry says. An expiry that is not a number,
  // or is 0 or less, counts as no expiry.
  if (token_.empty()) return false;
  // An expiry in epoch seconds that has passed ends the session.
  if (expiry_.is_number() && expiry_.get<double>() > 0) return expiry_.get<double>() > epochSeconds();
  return true;
}

std::string SimulatedSocialNetwork::root() const {
  // Drops trailing slashes because callers append paths that begin with one: "host//" becomes
  // "host", and then "host/dialog/feed".
  std::string r = platform::settings::getString("FACEBOOK_GRAPH_API_ROOT");
  while (!r.empty() && r.back() == '/') r.pop_back();
  return r;
}

void SimulatedSocialNetwork::login(const std::vector<std::string>& permissions) {
  // The SDK shows one log-in at a time; a second ask while it is open is ignored.
  if (loggingIn_) return;
  loggingIn_ = true;
  std::string scope;
  // Joins with commas and no leading one: "a" and "b" give "a,b".
  for (const auto& p : permissions) scope += (scope.empty() ? "" : ",") + p;
  http::Request req;
  req.url = root() + "/dialog/accounts";
  http::transport().send(
      std::move(req),
      [this, scope](const http::Response& r) {
        // Any status but 200 leaves reply null, so it takes the same path as a reply without
        // accounts.
        Value reply = r.status == 200 ? platform::parseJson(r.body) : Value();
        const Value& accounts = platform::member(reply, "data");
        if (!accounts.is_array() || accounts.empty()) {
          platform::log("social network: no accounts to log in with", r.noReply ? r.error : std::to_string(r.status));
          // Each way out of the log-in must clear this flag, or every later login() would be
          // ignored.
          loggingIn_ = false;
          report(SocialEvent::DidNotLogIn);
          return;
        }
        chooseAccount(accounts, scope);
      },
      owner_.id);
}

void SimulatedSocialNetwork::chooseAccount(const Value& accounts, const std::string& scope) {
  std::vector<std::string> buttons;
  std::vector<std::string> ids;
  for (const Value& a : accounts) {
    // Counts accepted accounts only, so entries skipped below for lacking a string id or name do
    // not use up a button.
    if (ids.size() == kChooserAccounts) break;
    const Value& id = platform::member(a, "id");
    const Value& name = platform::member(a, "name");
    if (!id.is_string() || !name.is_string()) continue;
    // ids and buttons grow together, so button n belongs to ids[n - 1].
    ids.push_back(id.get<std::string>());
    buttons.push_back("Log in as " + name.get<std::string>());
  }
  // Comes last, so its index lies just past the accounts.
  buttons.push_back("Cancel");
  platform::dialogs::show(
      "Facebook", "Tinsel Park would like to use your public profile, friend list and e-mail address.", buttons,
      true,
      [this, ids, scope](const platform::dialogs::Result& result) {
        // Button indexes start at 1. With two accounts, 1 and 2 pick an account, and 3 is Cancel;
        // an index below 1 also counts as no choice.
        if (result.index < 1 || static_cast<std::size_t>(result.index) > ids.size()) {
          loggingIn_ = false;
          report(SocialEvent::DidNotLogIn);
          return;
        }
        const std::string& id = ids[result.index - 1];
        auto proof = proofFor(id);
        if (!proof) {
          platform::log("social network: no log-in proof for that account", id);
          loggingIn_ = false;
          report(SocialEvent::DidNotLogIn);
          return;
        }
        http::Request req;
        req.method = http::Method::Post;
        req.url = root() + "/dialog/oauth";
        req.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
        // Each value is percent-encoded, so an "&" or "=" inside it cannot split the form.
        req.body = "account_id=" + http::percentEncode(id, true) + "&client_id=" + http::percentEncode(appId_, true) +
                   "&scope=" + http::percentEncode(scope, true) + "&proof=" + http::percentEncode(*proof, true);
        http::transport().send(std::move(req), [this](const http::Response& r) { takeToken(r); }, owner_.id);
      },
      owner_.id);
}

void SimulatedSocialNetwork::takeToken(const http::Response& r) {
  // Cleared before the reply is checked, so success and refusal both allow another log-in.
  loggingIn_ = false;
  Value reply = r.status == 200 ? platform::parseJson(r.body) : Value();
  const Value& token = platform::member(reply, "access_token");
  const Value& expiresIn = platform::member(reply, "expires_in");
  // A token without a numeric lifetime is refused too, and an earlier token_ and expiry_ then stay
  // in place.
  if (!token.is_string() || token.get<std::string>().empty() || !expiresIn.is_number()) {
    platform::log("social network: log-in refused", r.noReply ? r.error : std::to_string(r.status));
    report(SocialEvent::DidNotLogIn);
    return;
  }
  token_ = token.get<std::string>();
  // Turns the lifetime into a point in time, rounding the current time down: at 1000.7 with 3600
  // seconds to live, the expiry is 4600.
  expiry_ = platform::normalized(std::floor(epochSeconds()) + expiresIn.get<double>());
  report(SocialEvent::DidLogIn);
}

// Sends no request and shows no dialog; the answer depends only on the current session and comes
// as a log-in event.
void SimulatedSocialNetwork::requestWritePermissions(const std::vector<std::string>&) {
  // The stand-in's tokens carry every permission asked at log-in.
  report(sessionValid() ? SocialEvent::DidLogIn : SocialEvent::DidNotLogIn);
}

void SimulatedSocialNetwork::sendDialog(const std::string& path, std::string form) {
  // Checked after the player confirms, since the session can run out while the dialog is open.
  if (!sessionValid()) {
    report(SocialEvent::DialogDidNotComplete);
    return;
  }
  http::Request req;
  req.method = http::Method::Post;
  req.url = root() + path;
  req.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  // form is appended directly, so it must be empty or begin with "&", as both callers build it.
  req.body = "access_token=" + http::percentEncode(token_, true) + form;
  http::transport().send(
      std::move(req),
      [this](const http::Response& r) {
        report(r.status == 200 ? SocialEvent::DialogDidComplete : SocialEvent::DialogDidNotComplete);
      },
      owner_.id);
}

void SimulatedSocialNetwork::showRequestDialog(const std::string& message, const std::optional<std::string>& recipient) {
  std::string form = "&message=" + http::percentEncode(message, true);
  // Without a recipient the "to" field is left out, and the dialog text names all friends instead.
  if (recipient) form += "&to=" + http::percentEncode(*recipient, true);
  platform::dialogs::show(
      "Send Request", message + (recipient ? "" : "\n\nTo: all your friends"), {"Send", "Cancel"}, true,
      [this, form](const platform::dialogs::Result& result) {
        if (result.index == 1)
          sendDialog("/dialog/apprequests", form);
        else
          report(SocialEvent::DialogDidNotComplete);
      },
      owner_.id);
}

void SimulatedSocialNetwork::showFeedDialog(const Value& fields) {
  std::string form;
  std::string shown;
  // Anything but an object gives an empty form and an empty dialog text, and the dialog is still
  // shown.
  if (fields.is_object())
    for (auto it = fields.begin(); it != fields.end(); ++it) {
      std::string text = platform::scalarText(it.value());
      form += "&" + http::percentEncode(it.key(), true) + "=" + http::percentEncode(text, true);
      // Every field is sent, but the player sees only a non-empty name and description, one per
      // line.
      if ((it.key() == "name" || it.key() == "description") && !text.empty()) shown += (shown.empty() ? "" : "\n") + text;
    }
  platform::dialogs::show(
      "Share on Facebook", shown, {"Share", "Cancel"}, true,
      [this, form](const platform::dialogs::Result& result) {
        // Only the first button sends; any other result reports the dialog as not completed.
        if (result.index == 1)
          sendDialog("/dialog/feed", form);
        else
          report(SocialEvent::DialogDidNotComplete);
      },
      owner_.id);
}

}  // namespace services
