/*
 * Checks links against a scheme list and a set of refused characters, then starts xdg-open for
 * them or, while recording, only notes them. open goes through isAllowed before anything else;
 * canOpen answers from the registered schemes and the PATH and starts nothing. Started processes
 * are remembered in the shared State and collected by a loop handler once they end.
 */
#include "platform/system/links.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/core/log.h"
#include "platform/core/reset.h"
#include "platform/core/loop.h"

// POSIX leaves this declaration to the program.
extern char** environ;

namespace platform::links {

namespace {
constexpr const char* kOpenSchemes[] = {"http", "https", "market", "itms-apps", "itms-appss", "itms", "amzn"};

struct State {
  bool recording = false;
  std::vector<std::string> opened;
  std::vector<std::string> asked;
  std::vector<std::string> installed;
  std::vector<pid_t> children;
  ListenerId reaper = 0;
};
State& state() {
  static State* s = [] {
    addReset("links", [] { reset(); });
    return new State();
  }();
  return *s;
}

// The scheme in lower case, or "" when the URL does not start with one.
std::string schemeOf(const std::string& url) {
  std::size_t colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return "";
  if (!std::isalpha(static_cast<unsigned char>(url[0]))) return "";
  std::string s;
  for (std::size_t i = 0; i < colon; ++i) {
    char c = url[i];
    // A character no scheme may hold before the colon means there is none: "a/b:c" gives "".
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return "";
    s += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return s;
}

bool hasShellCharacter(const std::string& url) {
  // Unsigned, so that UTF-8 bytes from 0x80 up do not compare as negative and count as control
  // characters.
  for (unsigned char c : url)
    if (c < 0x21 || c == 0x7F || std::strchr("'\"`$\\<>|;", c)) return true;
  return false;
}

// Walks the PATH entries as a shell would look them up, but skips empty ones: "/usr/bin::/bin"
// checks two folders.
bool xdgOpenPresent() {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!dir.empty() && ::access((dir + "/xdg-open").c_str(), X_OK) == 0) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

void reapChildren() {
  auto& c = state().children;
  // waitpid gives 0 while the child runs, its pid once it has ended and -1 when there is nothing
  // to wait for; the last two drop the entry. Without this, ended children would stay as zombies.
  std::erase_if(c, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
}

bool spawnXdgOpen(const std::string& url) {
  auto& s = state();
  std::vector<char*> argv{const_cast<char*>("xdg-open"), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = 0;
  // Returns the error number itself instead of setting errno, hence strerror(rc).
  int rc = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv.data(), environ);
  if (rc != 0) {
    log("cannot open link: xdg-open not started", std::strerror(rc));
    return false;
  }
  s.children.push_back(pid);
  // Installed with the first started link and kept from then on; 0 means not yet installed.
  if (!s.reaper) s.reaper = loop().addPhaseHandler(Phase::Services, [](double) { reapChildren(); });
  return true;
}
}  // namespace

bool isAllowed(const std::string& url) {
  std::string scheme = schemeOf(url);
  if (scheme.empty() || hasShellCharacter(url)) return false;
  return std::any_of(std::begin(kOpenSchemes), std::end(kOpenSchemes), [&](const char* s) { return scheme == s; });
}

bool open(const std::string& url) {
  if (!isAllowed(url)) {
    std::string scheme = schemeOf(url);
    log("refused to open link", scheme.empty() ? "(no scheme)" : scheme,
        hasShellCharacter(url) ? "unsafe characters" : "scheme not allowed");
    return false;
  }
  auto& s = state();
  // Comes after the check, so a refused link is not recorded even in recording mode.
  if (s.recording) {
    s.opened.push_back(url);
    return true;
  }
  return spawnXdgOpen(url);
}

bool canOpen(const std::string& url) {
  auto& s = state();
  std::string scheme = schemeOf(url);
  // Noted before any check, so refused URLs appear among the questions too.
  if (s.recording) s.asked.push_back(url);
  if (scheme.empty() || hasShellCharacter(url)) return false;
  // Registered schemes need not be in kOpenSchemes, so a true answer here does not mean that
  // open() accepts the URL.
  if (std::find(s.installed.begin(), s.installed.end(), scheme) != s.installed.end()) return true;
  if (scheme != "http" && scheme != "https") return false;
  // While recording, the answer does not depend on what the machine has installed.
  return s.recording || xdgOpenPresent();
}

void setRecording(bool on) { state().recording = on; }
bool recording() { return state().recording; }
const std::vector<std::string>& opened() { return state().opened; }
const std::vector<std::string>& asked() { return state().asked; }

// Lowered because schemeOf returns lower case; entries are compared whole, so they carry no colon.
void setInstalledSchemes(std::vector<std::string> schemes) {
  for (auto& s : schemes)
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  state().installed = std::move(schemes);
}

// The children and their handler are kept, since processes already started still have to be
// collected.
void reset() {
  auto& s = state();
  s.recording = false;
  s.opened.clear();
  s.asked.clear();
  s.installed.clear();
}

}  // namespace platform::links
