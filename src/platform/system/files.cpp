/*
 * Keeps the game's files in one documents folder, whose path is remembered once it is set or
 * worked out. Calls that take a folder and a name go through pathOf, which refuses unsafe names
 * before the disk is touched. Whole-file writes go to a temp file that replaces the target by
 * rename, so a reader sees the old content or the new. A write cut short can leave its temp file
 * behind, which removeStaleTemps clears.
 */
#include "platform/system/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/kill-point.h"
#include "platform/core/log.h"
#include "platform/core/reset.h"

namespace fs = std::filesystem;

namespace platform::files {

namespace {
// Empty until set or first asked: then the default.
std::string& documents() {
  // The string is never destroyed, so other statics can still use it while they go away at exit.
  static auto* d = [] {
    addReset("files", [] { documents().clear(); });
    return new std::string();
  }();
  return *d;
}

// A variable set to an empty text counts as unset. With HOME=/home/u alone the result is
// /home/u/.local/share/tinselpark; with neither variable it is relative to the working directory.
std::string defaultDocuments() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/tinselpark";
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/tinselpark";
  return "tinselpark-documents";
}

bool safeFolder(std::string_view folder) { return folder.empty() || isSafeName(folder); }

// Writes all of bytes; the errno of the failure, else 0.
int writeAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    // write() may take only part of the bytes: of 100 with 60 taken, the next round offers the
    // last 40.
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return 0;
}

// A rename is durable only once its folder is synced.
void syncFolder(const fs::path& target) {
  std::string dir = target.has_parent_path() ? target.parent_path().string() : ".";
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int err = fd < 0 ? errno : ::fsync(fd) != 0 ? errno : 0;
  if (fd >= 0) ::close(fd);
  // Some file systems cannot sync a folder; theirs is no failure of the write.
  if (err != 0 && err != EINVAL) log("error syncing the folder of a write", target.string(), std::strerror(err));
}
}  // namespace

void setDocumentsFolder(const std::string& path) { documents() = path; }

std::string documentsFolder() {
  auto& d = documents();
  if (d.empty()) d = defaultDocuments();
  return d;
}

// Any ".." is refused, even inside a name such as a..b. A zero byte would end the path early once
// it reaches a C call.
bool isSafeName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos) return false;
  if (name.find("..") != std::string_view::npos) return false;
  return name.find('\0') == std::string_view::npos;
}

std::optional<std::string> pathOf(std::string_view folder, std::string_view name) {
  if (!safeFolder(folder) || !isSafeName(name)) {
    log("refused file name", std::string(folder), std::string(name));
    return std::nullopt;
  }
  std::string p = documentsFolder();
  if (!folder.empty()) p += "/" + std::string(folder);
  return p + "/" + std::string(name);
}

bool writeAtomic(const std::string& path, std::string_view bytes, unsigned mode) {
  std::error_code ec;
  fs::path target(path);
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  // The temp file lies beside the target because rename() works only within one file system. The
  // process id keeps instances sharing the folder apart; within one process, writes to one path
  // must not overlap.
  std::string tmp = path + ".tmp" + std::to_string(::getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) {
    log("error opening file for write", path, std::strerror(errno));
    return false;
  }
  ::fchmod(fd, mode);
  int err = writeAll(fd, bytes);
  // The bytes must be on disk before the rename; otherwise a crash could leave the new name on
  // incomplete data.
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0) killPoint("write-before");
  if (err == 0 && ::rename(tmp.c_str(), path.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(tmp.c_str());
    log("error opening file for write", path, std::strerror(err));
    return false;
  }
  // The new content is already in place, so a failure here is only logged and the write still
  // counts as done.
  syncFolder(target);
  killPoint("write-after");
  return true;
}

// Writes straight into the file, with no temp file and no fsync, so a failure part-way leaves the
// bytes that were already added.
bool append(std::string_view folder, std::string_view name, std::string_view bytes) {
  auto p = pathOf(folder, name);
  if (!p) return false;
  std::error_code ec;
  fs::create_directories(fs::path(*p).parent_path(), ec);
  int fd = ::open(p->c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  int err = fd < 0 ? errno : 0;
  if (fd >= 0) {
    // A file an older version made with other rights gets the folder's own.
    ::fchmod(fd, 0600);
    err = writeAll(fd, bytes);
    if (::close(fd) != 0 && err == 0) err = errno;
  }
  if (err != 0) log("error appending to file", *p, std::strerror(err));
  return err == 0;
}

std::optional<std::string> readPath(const std::string& path, std::size_t maxBytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string out;
  char buf[1 << 16];
  while (in) {
    in.read(buf, sizeof buf);
    if (in.bad()) return std::nullopt;
    // Checked before appending, so out never grows beyond maxBytes; exactly that size passes. The
    // last read is usually short and ends the loop, but its bytes still count.
    if (out.size() + static_cast<std::size_t>(in.gcount()) > maxBytes) {
      log("file too large; not read", path);
      return std::nullopt;
    }
    out.append(buf, static_cast<std::size_t>(in.gcount()));
  }
  return out;
}

void removeStaleTemps(const std::string& dir) {
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (it->is_directory(ec)) {
      removeStaleTemps(it->path().string());
      continue;
    }
    auto at = name.rfind(".tmp");
    // save.json.tmp4321 has at = 9 and its digits from 13 on. Names with nothing before .tmp, no
    // digits or more than nine are left alone; nine digits fit a 32-bit pid.
    if (at == std::string::npos || at == 0 || at + 4 == name.size() || at + 4 + 9 < name.size()) continue;
    if (name.find_first_not_of("0123456789", at + 4) != std::string::npos) continue;
    if (!it->is_regular_file(ec)) continue;
    // A writer still running (another instance sharing the folder) keeps its file.
    pid_t pid = static_cast<pid_t>(std::stol(name.substr(at + 4)));
    // Signal 0 only tests whether the process exists; EPERM means it does, under another user. A
    // file with our own id is taken as left by an earlier process with the same number, so this
    // must not run during a write of ours.
    if (pid != ::getpid() && (::kill(pid, 0) == 0 || errno == EPERM)) continue;
    log("removed temp file of an unfinished write", name);
    fs::remove(it->path(), ec);
  }
}

bool write(std::string_view folder, std::string_view name, std::string_view bytes) {
  auto p = pathOf(folder, name);
  return p && writeAtomic(*p, bytes);
}

std::optional<std::string> read(std::string_view folder, std::string_view name) {
  auto p = pathOf(folder, name);
  if (!p) return std::nullopt;
  return readPath(*p);
}

bool exists(std::string_view folder, std::string_view name) {
  auto p = pathOf(folder, name);
  std::error_code ec;
  return p && fs::is_regular_file(*p, ec);
}

bool remove(std::string_view folder, std::string_view name) {
  auto p = pathOf(folder, name);
  std::error_code ec;
  return p && fs::remove(*p, ec);
}

std::vector<std::string> list(std::string_view folder) {
  std::vector<std::string> names;
  if (!safeFolder(folder)) {
    log("refused folder name", std::string(folder));
    return names;
  }
  std::string dir = documentsFolder() + (folder.empty() ? "" : "/" + std::string(folder));
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec)) names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace platform::files
