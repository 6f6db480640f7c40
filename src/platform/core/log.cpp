/*
 * Hands each finished line to the live captures and then to standard error. Captures enlist by
 * address in one shared list for as long as they live, and that list also decides whether a muted
 * log still formats its arguments.
 */
#include "platform/core/log.h"

#include <algorithm>
#include <cstdio>

#include "platform/core/reset.h"

namespace platform {

namespace {
std::vector<LogCapture*>& captures() {
  static std::vector<LogCapture*> c;
  return c;
}
bool& quiet() {
  static bool* q = [] {
    addReset("log", [] { quiet() = false; });
    return new bool(false);
  }();
  return *q;
}
bool gMuted = false;
}  // namespace

void setLogMuted(bool muted) { gMuted = muted; }
bool logWanted() { return !gMuted || !captures().empty(); }

void writeLogLine(const std::string& line) {
  for (LogCapture* c : captures()) c->lines_.push_back(line);
  // Quiet takes effect only while some capture is alive, so a flag left on cannot swallow lines
  // that nobody collects.
  if (!(quiet() && !captures().empty())) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
  }
}

LogCapture::LogCapture() { captures().push_back(this); }
LogCapture::~LogCapture() {
  auto& c = captures();
  c.erase(std::remove(c.begin(), c.end(), this), c.end());
}

std::string LogCapture::text() const {
  std::string all;
  for (const auto& l : lines_) {
    all += l;
    all += '\n';
  }
  return all;
}

bool LogCapture::contains(std::string_view fragment) const {
  return std::any_of(lines_.begin(), lines_.end(),
                     [&](const std::string& l) { return l.find(fragment) != std::string::npos; });
}

void LogCapture::setQuiet(bool on) { quiet() = on; }

}  // namespace platform
