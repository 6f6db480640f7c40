#pragma once
// An X server of the caller's own: Xvfb on a free display, which it reports through
// -displayfd; DISPLAY is set to it. Audio goes to SDL's dummy driver. Shared by the
// visual tests, the kill loop and the benchmarks that open the game's window.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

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
  const pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    error = "cannot start Xvfb";
    return -1;
  }
  if (pid == 0) {
    // The server must neither outlive a program that crashes nor hold its output open,
    // or ctest waits for the pipe to close until its time-out.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(1);
    close(fds[0]);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execvp("Xvfb", const_cast<char**>(args));
    _exit(127);
  }
  close(fds[1]);
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) {
    error = "Xvfb did not start (is it installed? scripts/setup installs it)";
    waitpid(pid, nullptr, 0);
    return -1;
  }
  setenv("DISPLAY", (":" + number).c_str(), 1);
  return pid;
}

// start(), or -1 once stderr says why (as "who: why").
inline pid_t startOrSay(const char* who) {
  std::string error;
  pid_t pid = start(error);
  if (pid < 0) std::fprintf(stderr, "%s: %s\n", who, error.c_str());
  return pid;
}

inline void stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

}  // namespace xvfb
