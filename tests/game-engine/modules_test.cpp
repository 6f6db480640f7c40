#include "game-engine/modules.h"

#include "fresh-start.h"

using namespace engine;

namespace {
std::vector<std::string> steps;
void loadA() { steps.push_back("a"); }
void loadB() { steps.push_back("b"); }
void loadC() { steps.push_back("c"); }
extern const Module kA, kB, kC;
constinit const Module kC{"test/c", {}, &loadC};
constinit const Module kB{"test/b", {&kC}, &loadB};
constinit const Module kA{"test/a", {&kB, &kC}, &loadA};
}  // namespace

class Modules : public enginetest::FreshStart {};

TEST_F(Modules, LoadOnceOnFirstRequestInOrder) {
  steps.clear();
  requireModule(kA);
  requireModule(kB);
  requireModule(kA);
  EXPECT_EQ(steps, (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_EQ(moduleLoadOrder(), (std::vector<std::string>{"test/a", "test/b", "test/c"}));
  resetModules();
  EXPECT_FALSE(isModuleLoaded("test/a"));
  requireModule(kB);
  EXPECT_EQ(steps, (std::vector<std::string>{"c", "b", "a", "c", "b"}));
}

TEST_F(Modules, TwoDefinitionsOfOnePathAreReported) {
  static constinit const Module kOther{"test/c", {}, nullptr};
  requireModule(kC);
  requireModule(kOther);
  EXPECT_EQ(duplicateModuleDefinitions(), (std::vector<std::string>{"test/c"}));
  resetModules();
  EXPECT_TRUE(duplicateModuleDefinitions().empty());
}
