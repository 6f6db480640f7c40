// scripts/play: a development server of its own, the game run headless with the
// arguments given, the server stopped at the end, its database kept beside the
// documents folder so that a second start fetches the same player.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "build-paths.h"
#include "temp-folder.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// The build this test program belongs to: <build>/tests/integration_tests.
fs::path buildDir() { return fs::canonical("/proc/self/exe").parent_path().parent_path(); }

std::string readAll(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs scripts/play with the arguments; its output goes to `log`. Returns the exit status.
int play(const std::vector<std::string>& args, const fs::path& log) {
  std::vector<std::string> argv{std::string(TP_SOURCE_DIR) + "/scripts/play"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> raw;
  for (auto& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  std::vector<std::string> env{"TINSELPARK_BUILD_DIR=" + buildDir().string()};
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("TINSELPARK_", 0) != 0) env.emplace_back(*e);
  std::vector<char*> rawEnv;
  for (auto& e : env) rawEnv.push_back(e.data());
  rawEnv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), rawEnv.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The port of the server that the script reported, or 0.
int reportedPort(const std::string& output) {
  const std::string mark = "development server on 127.0.0.1:";
  auto at = output.find(mark);
  return at == std::string::npos ? 0 : std::atoi(output.c_str() + at + mark.size());
}

bool listening(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

}  // namespace

TEST(PlayScript, PlaysTheStartUpAgainstItsOwnServerAndAgainWithTheSamePlayer) {
  if (!fs::exists(buildDir() / "tinselpark") || !fs::exists(buildDir() / "tools/dev-server/tinselpark-dev-server"))
    GTEST_SKIP() << "the game and the development server are not built";
  TempFolder folder{"play-script"};
  fs::create_directories(folder.path);
  fs::path docs = folder.path / "docs";
  std::vector<std::string> args{"--headless", "--run-for", "20", "--documents", docs.string()};

  ASSERT_EQ(play(args, folder.path / "first.log"), 0);
  std::string first = readAll(folder.path / "first.log");
  EXPECT_TRUE(fs::exists(docs / "user.dat"));
  EXPECT_TRUE(fs::exists(docs / "config.dat"));
  EXPECT_TRUE(fs::exists(folder.path / "docs.dev-server.db"));
  EXPECT_NE(first.find("onCreateUserSuccess"), std::string::npos);
  int port = reportedPort(first);
  ASSERT_NE(port, 0);
  EXPECT_FALSE(listening(port)) << "the server stops with the game";

  ASSERT_EQ(play(args, folder.path / "second.log"), 0);
  std::string second = readAll(folder.path / "second.log");
  EXPECT_NE(second.find("onGetUserSuccess\t1"), std::string::npos);
  EXPECT_EQ(second.find("onCreateUserSuccess"), std::string::npos);
}
