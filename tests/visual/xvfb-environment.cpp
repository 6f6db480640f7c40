// Every visual test program runs against an X server of its own: Xvfb on a free display
// (it reports the number through -displayfd), so that the tests need no desktop and
// never draw on one. Audio goes to SDL's dummy driver.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

class XvfbEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // SDL unloads the GL driver when video ends; the leak checker then cannot name the
    // driver's own process-lifetime allocations. Keep the driver loaded to the end.
    for (const char* lib : {"libGL.so.1", "libGLX_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
      dlopen(lib, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The software GL driver's render threads can still be running when the program exits,
    // and the leak checker's thread stop then crashes now and again: draw on the calling thread.
    setenv("LP_NUM_THREADS", "0", 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::string fd = std::to_string(fds[1]);
    const char* args[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24", "-nolisten", "tcp",
                          "-noreset", nullptr};
    const pid_t parent = getpid();
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      // The server must neither outlive a test program that crashes nor hold its output
      // open, or ctest waits for the pipe to close until its time-out.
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
    ASSERT_FALSE(number.empty()) << "Xvfb did not start (is it installed? scripts/setup installs it)";
    setenv("DISPLAY", (":" + number).c_str(), 1);
  }

  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }

 private:
  pid_t pid_ = -1;
};

[[maybe_unused]] ::testing::Environment* const xvfb = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

}  // namespace
