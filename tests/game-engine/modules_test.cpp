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

TEST_F(Modules, AModuleResetRunsOnlyThatModulesResetAndItLoadsAfreshOnItsNextRequest) {
  requireModule(kA);
  steps.clear();
  resetModule(kB);
  EXPECT_EQ(steps, (std::vector<std::string>{"b"}));
  EXPECT_FALSE(isModuleLoaded("test/b"));
  EXPECT_TRUE(isModuleLoaded("test/a"));
  EXPECT_TRUE(isModuleLoaded("test/c"));
  requireModule(kA);  // still loaded: asks for nothing again
  EXPECT_EQ(steps, (std::vector<std::string>{"b"}));
  requireModule(kB);
  EXPECT_EQ(steps, (std::vector<std::string>{"b", "b"}));

  // A set resets the latest loaded first; one not loaded is skipped.
  static constinit const Module kUnloaded{"test/unloaded", {}, &loadA};
  steps.clear();
  const Module* set[] = {&kC, &kUnloaded, &kB};
  resetModules(set);
  EXPECT_EQ(steps, (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(moduleLoadOrder(), (std::vector<std::string>{"test/a"}));

  // Only what is loaded again takes part in the next fresh start, once each.
  requireModule(kB);
  steps.clear();
  resetAll();
  EXPECT_EQ(steps, (std::vector<std::string>{"b", "c", "a"}));
}

namespace {
extern const Module kSelf;
int selfLoads = 0;
// A reset that asks for its own module again, as a load step that uses what it sets up may.
constinit const Module kSelf{"test/self", {}, [] {
                               ++selfLoads;
                               requireModule(kSelf);
                             }};
}  // namespace

TEST_F(Modules, AResetThatRequestsItsModuleLoadsItOnceAfresh) {
  requireModule(kSelf);
  selfLoads = 0;
  resetModule(kSelf);
  // The reset, then the fresh load it asked for; the registry was consistent for both.
  EXPECT_EQ(selfLoads, 2);
  EXPECT_TRUE(isModuleLoaded("test/self"));
  selfLoads = 0;
  resetAll();
  EXPECT_EQ(selfLoads, 1);  // registered once
}
