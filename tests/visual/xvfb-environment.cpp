// Every visual test program runs against an X server of its own: Xvfb on a free display
// (it reports the number through -displayfd), so that the tests need no desktop and
// never draw on one. Audio goes to SDL's dummy driver.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

#include "xvfb.h"

namespace {

class XvfbEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // SDL unloads the GL driver when video ends; the leak checker then cannot name the
    // driver's own process-lifetime allocations. Keep the driver loaded to the end.
    for (const char* lib : {"libGL.so.1", "libGLX_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
      dlopen(lib, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    // The software GL driver's render threads can still be running when the program exits,
    // and the leak checker's thread stop then crashes now and again: draw on the calling thread.
    setenv("LP_NUM_THREADS", "0", 1);
    std::string error;
    pid_ = xvfb::start(error);
    ASSERT_GT(pid_, 0) << error;
  }

  void TearDown() override { xvfb::stop(pid_); }

 private:
  pid_t pid_ = -1;
};

[[maybe_unused]] ::testing::Environment* const xvfbServer = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

}  // namespace
