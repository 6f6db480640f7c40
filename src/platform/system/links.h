#pragma once
// Opening links in the browser, a store or another app. Only these schemes open:
// http, https, and the store schemes market, itms-apps, itms-appss, itms, amzn.
// A URL with a character a shell or xdg-open could give meaning to (white space,
// control characters, quotes, `, $, \, <, >, |, ;) or another scheme (file:, javascript:,
// a custom app scheme ...) is refused with a logged error. Allowed links are handed to
// xdg-open with posix_spawnp, never through a shell; a missing xdg-open is logged and
// the link is not opened. In recording mode nothing is started and every request is
// kept.
#include <string>
#include <vector>

namespace platform::links {

bool isAllowed(const std::string& url);
// True when the link was handed on (or recorded).
bool open(const std::string& url);
// "Can an installed app answer this link": true for http and https (the browser)
// when xdg-open is there, and for schemes registered with setInstalledSchemes.
bool canOpen(const std::string& url);

void setRecording(bool on);
bool recording();
// Every URL that open() accepted while recording, and every canOpen question.
const std::vector<std::string>& opened();
const std::vector<std::string>& asked();
void setInstalledSchemes(std::vector<std::string> schemes);
void reset();

}  // namespace platform::links
