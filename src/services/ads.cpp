/*
 * Simulates the ad services with loop timers that carry their owner's id. Both video simulators
 * hand their work to SimulatedVideos, where a place goes from loading to ready and is used up by
 * playing. The offer wall runs its own timer, and the remaining calls just log or note what was
 * asked.
 */
#include "services/ads.h"

#include "platform/core/log.h"
#include "platform/system/dialogs.h"

namespace services {

using platform::loop;

std::unique_ptr<AdNetwork> AdNetwork::makeSimulator() { return std::make_unique<SimulatedAdNetwork>(); }
std::unique_ptr<VideoNetwork> VideoNetwork::makeSimulator() { return std::make_unique<SimulatedVideoNetwork>(); }
std::unique_ptr<OfferWall> OfferWall::makeSimulator() { return std::make_unique<SimulatedOfferWall>(); }

void SimulatedVideos::cache(const std::string& place) {
  // A repeated request for a place that is loading or ready adds no second timer.
  if (ready_.count(place) || loading_.count(place)) return;
  loading_.insert(place);
  loop().addTimer(
      kCacheSeconds,
      [this, place] {
        loading_.erase(place);
        ready_.insert(place);
      },
      1, owner_.id);
}

// One video plays at a time across all places of this object. Starting uses up the cached copy, so
// the place must be cached again before it can play again.
bool SimulatedVideos::play(const std::string& place, const RewardListener& listener) {
  if (playing_ || !ready_.count(place)) {
    platform::log("simulated video not ready", place);
    return false;
  }
  ready_.erase(place);
  playing_ = true;
  platform::log("simulated video playing", place);
  // Copied now, so a change of rewardAmount during the video applies from the next one.
  int amount = rewardAmount;
  end_ = loop().addTimer(
      kPlaySeconds,
      [this, place, listener, amount] {
        // Cleared before the dialog goes and the listener runs: closeEarly() then returns at once
        // if the dismissal triggers it, and the listener may start another video.
        playing_ = false;
        platform::dialogs::dismiss(dialog_);
        if (listener) listener(place, amount);
      },
      1, owner_.id);
  dialog_ = platform::dialogs::show("Rewarded Video", "A video is playing (" + place + ")", {"Close"}, true,
                                    [this](const platform::dialogs::Result&) { closeEarly(); }, owner_.id);
  return true;
}

void SimulatedVideos::closeEarly() {
  if (!playing_) return;
  platform::log("simulated video closed early: no reward");
  playing_ = false;
  // Without this the end timer would still fire and pay the reward.
  loop().cancelTimer(end_);
  platform::dialogs::dismiss(dialog_);
}

void SimulatedAdNetwork::start(const std::string&, const std::string&) {
  started = true;
  platform::log("ad network started");
}

void SimulatedAdNetwork::cacheMoreApps(const std::string& location) { moreAppsCached.insert(location); }
bool SimulatedAdNetwork::hasMoreApps(const std::string& location) { return moreAppsCached.count(location) != 0; }
void SimulatedAdNetwork::showMoreApps(const std::string& location) {
  platform::log("simulated more-apps page", location);
}

void SimulatedAdNetwork::showRewardedVideo(const std::string& location) { videos.play(location, listener_); }

void SimulatedAdNetwork::trackPurchase(const platform::Value&) { platform::log("ad network: purchase tracked"); }

void SimulatedVideoNetwork::start(const std::string&, const std::vector<std::string>& zoneList) {
  zones = zoneList;
  // Zones become ready about kCacheSeconds later, not when start() returns.
  for (auto& z : zones) videos.cache(z);
  platform::log("video network started", zones.size());
}

void SimulatedVideoNetwork::play(const std::string& zone, bool, bool) {
  // After a video the zone loads its next one, as the network does.
  RewardListener listener = listener_;
  videos.play(zone, [this, listener](const std::string& z, int amount) {
    // Comes before the listener, so the zone is already loading when the listener runs.
    videos.cache(z);
    if (listener) listener(z, amount);
  });
}

void SimulatedOfferWall::start(const std::string&, const std::string&) {
  started = true;
  platform::log("offer wall started");
}

void SimulatedOfferWall::show() {
  if (showing) return;
  showing = true;
  platform::log("simulated offer wall open");
  loop().addTimer(
      kOpenSeconds,
      [this] {
        showing = false;
        // Amount and listener are read at closing time, so changes made while the wall is open
        // count. showing is already false, so the listener may open the wall again.
        if (awardPerShow > 0 && listener_) listener_(awardPerShow);
      },
      1, owner_.id);
}

}  // namespace services
