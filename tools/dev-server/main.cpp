// tinselpark-dev-server [--port N] [--db FILE] [--config FILE] [--social-port N] [--social-fixture FILE]
#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

#include "dev-server.h"

namespace {
int usage() {
  std::cerr << "usage: tinselpark-dev-server [--port N] [--db FILE] [--config FILE] [--social-port N]"
               " [--social-fixture FILE]\n";
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  devserver::Options options;
  options.dbPath = "tinselpark-dev.db";
  options.configPath = "data/config.json";
  options.socialFixturePath = "data/social-network.json";
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Options come in pairs, so a name without a value after it, such as a lone --help, ends in
    // the usage text and exit code 2.
    if (i + 1 >= argc) return usage();
    std::string value = argv[++i];
    if (arg == "--port" || arg == "--social-port") {
      int port = -1;
      try {
        // stoi throws on text without a leading number and on a number too big for int; both count
        // as bad usage.
        port = std::stoi(value);
      } catch (const std::exception&) {
        return usage();
      }
      // 0 passes this check, which is why the lines printed after the start take the ports from
      // the server and not from the options.
      if (port < 0 || port > 65535) return usage();
      (arg == "--port" ? options.port : options.socialPort) = port;
    } else if (arg == "--social-fixture") {
      options.socialFixturePath = value;
    } else if (arg == "--db") {
      options.dbPath = value;
    } else if (arg == "--config") {
      options.configPath = value;
    } else {
      return usage();
    }
  }

  // Blocked before the server's threads start, so that they inherit the mask and the
  // stop signal always reaches the wait below.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  devserver::DevServer server(options);
  if (!server.start()) return 1;
  std::printf("listening on 127.0.0.1:%d\n", server.port());
  std::printf("social network on 127.0.0.2:%d\n", server.socialPort());
  // Output to a pipe is buffered in blocks; without the flush a program waiting for these lines
  // would not see them until exit.
  std::fflush(stdout);

  int received = 0;
  // sigwait takes the blocked signal as an ordinary return value, so stop() runs in normal code
  // and not inside a signal handler.
  sigwait(&stopSignals, &received);
  server.stop();
  return 0;
}
