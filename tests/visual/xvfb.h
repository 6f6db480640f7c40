#pragma once
// An X server of the caller's own: Xvfb on a free display, which it reports through
// -displayfd; DISPLAY is set to it. Audio goes to SDL's dummy driver. Shared by the
// visual tests and the start benchmarks.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

extern char** environ;

namespace xvfb {

// The server's process, or -1 with `error` set.
inline pid_t start(std::string& error) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  int fds[2];
  if (pipe(fds) != 0) {
    error = "no pipe for Xvfb";
    return -1;
  }
  std::string fd = std::to_string(fds[1]);
  const char* args[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24", "-nolisten", "tcp",
                        "-noreset", nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(args), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string number;
  char c;
  while (rc == 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (rc != 0) {
    error = "Xvfb is not installed (scripts/setup installs it)";
    return -1;
  }
  if (number.empty()) {
    error = "Xvfb did not start";
    waitpid(pid, nullptr, 0);
    return -1;
  }
  setenv("DISPLAY", (":" + number).c_str(), 1);
  return pid;
}

inline void stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

}  // namespace xvfb
