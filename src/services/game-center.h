#pragma once
// Game Center: supported only on iOS; available once the player is signed in. The
// simulator signs in on the next frame where it is supported, keeps the reported
// scores, and "shows" a leaderboard view by logging it.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "services/loop-work.h"
#include "services/recorder.h"

namespace services {

class GameCenter {
 public:
  virtual ~GameCenter() = default;
  virtual bool supported() = 0;
  virtual bool available() = 0;
  // Starts the sign-in; done (optional) hears whether it worked, in the Services phase.
  virtual void signIn(std::function<void(bool)> done = {}) = 0;
  virtual void reportScore(std::int64_t score, const std::string& board) = 0;
  virtual void reportAchievement(const std::string& id, double percentComplete) = 0;
  virtual void showLeaderboards(const std::string& board = "") = 0;
  static std::unique_ptr<GameCenter> makeSimulator();
};

class SimulatedGameCenter : public GameCenter {
 public:
  bool supported() override;
  bool available() override { return signedIn; }
  void signIn(std::function<void(bool)> done) override;
  void reportScore(std::int64_t score, const std::string& board) override;
  void reportAchievement(const std::string& id, double percentComplete) override;
  void showLeaderboards(const std::string& board) override;

  bool signedIn = false;
  std::map<std::string, std::int64_t> bestScores;
  std::map<std::string, double> achievements;

 private:
  LoopWork work_;
};

class FakeGameCenter : public GameCenter, public Recorder {
 public:
  bool supported() override { return record("supported"), isSupported; }
  bool available() override { return record("available"), isAvailable; }
  void signIn(std::function<void(bool)> done) override { record("signIn"), signInDone = std::move(done); }
  void reportScore(std::int64_t s, const std::string& b) override { record("reportScore", {s, b}); }
  void reportAchievement(const std::string& id, double p) override { record("reportAchievement", {id, p}); }
  void showLeaderboards(const std::string& b) override { record("showLeaderboards", {b}); }

  bool isSupported = true;
  bool isAvailable = false;
  std::function<void(bool)> signInDone;
};

}  // namespace services
