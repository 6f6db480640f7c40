// tinselpark-dev-server [--port N] [--db FILE] [--config FILE]
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "dev-server.h"

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }

int usage() {
  std::cerr << "usage: tinselpark-dev-server [--port N] [--db FILE] [--config FILE]\n";
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  devserver::Options options;
  options.dbPath = "tinselpark-dev.db";
  options.configPath = "data/config.json";
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (i + 1 >= argc) return usage();
    std::string value = argv[++i];
    if (arg == "--port") {
      try {
        options.port = std::stoi(value);
      } catch (const std::exception&) {
        return usage();
      }
      if (options.port < 0 || options.port > 65535) return usage();
    } else if (arg == "--db") {
      options.dbPath = value;
    } else if (arg == "--config") {
      options.configPath = value;
    } else {
      return usage();
    }
  }

  devserver::DevServer server(options);
  if (!server.start()) return 1;
  std::printf("listening on 127.0.0.1:%d\n", server.port());
  std::fflush(stdout);

  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  while (!stopRequested) pause();
  server.stop();
  return 0;
}
