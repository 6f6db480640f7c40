/*
 * Signs the player in through the loop and keeps scores and achievements in maps. signIn fixes its
 * result when called but applies it in a queued call, and reports made before that call runs are
 * dropped.
 */
#include "services/game-center.h"

#include "platform/core/log.h"
#include "platform/core/loop.h"
#include "platform/system/device.h"

namespace services {

std::unique_ptr<GameCenter> GameCenter::makeSimulator() { return std::make_unique<SimulatedGameCenter>(); }

bool SimulatedGameCenter::supported() { return platform::device::isIOS(); }

void SimulatedGameCenter::signIn(std::function<void(bool)> done) {
  bool ok = supported();
  platform::loop().postService(
      [this, ok, done = std::move(done)] {
        // Set before done runs, so done can report scores at once. A failed attempt keeps an
        // earlier sign-in.
        signedIn = signedIn || ok;
        if (done) done(ok);
      },
      work_.id);
}

void SimulatedGameCenter::reportScore(std::int64_t score, const std::string& board) {
  if (!signedIn) return;
  auto& best = bestScores[board];
  if (score > best) best = score;
}

void SimulatedGameCenter::reportAchievement(const std::string& id, double percentComplete) {
  if (signedIn) achievements[id] = percentComplete;
}

void SimulatedGameCenter::showLeaderboards(const std::string& board) {
  platform::log("simulated game center leaderboards", board);
}

}  // namespace services
