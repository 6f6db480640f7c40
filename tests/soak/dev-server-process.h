#pragma once
// The development server as its own program, out of the game's process, as scripts/play
// starts it; stopped (SIGTERM) and waited for when it goes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace soak {

class DevServerProcess {
 public:
  DevServerProcess() = default;
  DevServerProcess(const DevServerProcess&) = delete;
  DevServerProcess& operator=(const DevServerProcess&) = delete;
  ~DevServerProcess() { stop(); }

  // Starts the program with the arguments; true once it named both of its ports.
  bool start(const std::string& program, const std::vector<std::string>& args) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    for (auto& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, raw.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
      pid_ = 0;
      close(fds[0]);
      return false;
    }
    std::string out;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((port_ == 0 || socialPort_ == 0) && std::chrono::steady_clock::now() < until) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 200) <= 0) continue;
      char buf[256];
      ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<std::size_t>(n));
      port_ = portAfter(out, "listening on 127.0.0.1:");
      socialPort_ = portAfter(out, "social network on 127.0.0.2:");
    }
    close(fds[0]);
    return port_ != 0 && socialPort_ != 0;
  }

  // Stops the server; true when it ended by itself on the signal.
  bool stop() {
    if (pid_ == 0) return true;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = 0;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  int port() const { return port_; }
  int socialPort() const { return socialPort_; }

 private:
  static int portAfter(const std::string& out, const std::string& mark) {
    auto at = out.find(mark);
    if (at == std::string::npos || out.find('\n', at) == std::string::npos) return 0;
    return std::atoi(out.c_str() + at + mark.size());
  }
  pid_t pid_ = 0;
  int port_ = 0, socialPort_ = 0;
};

}  // namespace soak
