#pragma once
// A program run as a process of its own for the benchmarks that time starts: its output
// dropped, timed until a file it writes appears, then waited for to its end.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace bench {

struct Outcome {
  double ms = 0;
  double exitMs = 0;  // from the frame file to the end
  double peakMb = 0;
  bool ok = false;
};

// Runs the program to its end (killed after a minute) with its output dropped, timing it
// until `frame` exists.
inline Outcome runProcess(const std::vector<std::string>& args, const std::filesystem::path& frame) {
  namespace fs = std::filesystem;
  fs::remove(frame);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  auto t0 = std::chrono::steady_clock::now();
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  Outcome out;
  if (rc != 0) return out;
  int status = 0;
  rusage usage{};
  std::optional<double> shown;
  auto elapsed = [&] { return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count(); };
  while (wait4(pid, &status, WNOHANG, &usage) == 0) {
    if (!shown && fs::exists(frame)) shown = elapsed();
    if (std::chrono::steady_clock::now() - t0 > std::chrono::minutes(1)) {
      kill(pid, SIGKILL);
      wait4(pid, &status, 0, &usage);
      return out;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  const double ended = elapsed();
  if (!shown && fs::exists(frame)) shown = ended;
  out.ms = shown.value_or(0);
  out.exitMs = ended - out.ms;
  out.peakMb = usage.ru_maxrss / 1024.0;
  out.ok = shown && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return out;
}

}  // namespace bench
