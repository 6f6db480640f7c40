#pragma once
// The platform log: one line per call, arguments joined by tabs, to standard error.
// Tests capture it with LogCapture.
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/value.h"

namespace platform {

void writeLogLine(const std::string& line);
// A muted log writes nothing and formats nothing, unless a capture listens.
void setLogMuted(bool muted);
bool logWanted();

namespace detail {
inline void appendLogPart(std::ostringstream& out, const Value& v) { out << (v.is_string() ? v.get<std::string>() : v.dump()); }
inline void appendLogPart(std::ostringstream& out, bool b) { out << (b ? "true" : "false"); }
inline void appendLogPart(std::ostringstream& out, const char* s) { out << (s ? s : "nil"); }
inline void appendLogPart(std::ostringstream& out, std::string_view s) { out << s; }
inline void appendLogPart(std::ostringstream& out, const std::string& s) { out << s; }
template <typename T>
void appendLogPart(std::ostringstream& out, const T& v) { out << v; }
}  // namespace detail

template <typename... Args>
void log(const Args&... args) {
  if (!logWanted()) return;
  std::ostringstream out;
  bool first = true;
  ((out << (first ? "" : "\t"), detail::appendLogPart(out, args), first = false), ...);
  writeLogLine(out.str());
}

// Collects every log line written while it lives (nested captures each see the lines).
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<std::string>& lines() const { return lines_; }
  std::string text() const;
  bool contains(std::string_view fragment) const;
  void clear() { lines_.clear(); }
  // Keep lines off standard error while capturing (tests that log a lot on purpose).
  static void setQuiet(bool quiet);

 private:
  friend void writeLogLine(const std::string& line);
// A muted log writes nothing and formats nothing, unless a capture listens.
void setLogMuted(bool muted);
bool logWanted();
  std::vector<std::string> lines_;
};

}  // namespace platform
