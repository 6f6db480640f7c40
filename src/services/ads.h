#pragma once
// The ad network (its "more apps" page, rewarded videos, purchase tracking), the video
// network (rewarded videos in zones) and the offer wall. The desktop simulators behave
// like the networks on loop time: a cache request is ready after kCacheSeconds, a video
// "plays" for kPlaySeconds under a dialog with a "Close" button and then its reward
// listener gets the amount; a video closed early reports nothing; showing what is not
// ready does nothing (logged). Listeners are called from loop timers, never inside the
// call that started the video.
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/core/loop.h"
#include "platform/core/value.h"
#include "services/loop-work.h"
#include "services/recorder.h"

namespace services {

using RewardListener = std::function<void(const std::string& placeOrZone, int amount)>;

class AdNetwork {
 public:
  virtual ~AdNetwork() = default;
  virtual void start(const std::string& appId, const std::string& signature) = 0;
  virtual void cacheMoreApps(const std::string& location) = 0;
  virtual bool hasMoreApps(const std::string& location) = 0;
  virtual void showMoreApps(const std::string& location) = 0;
  virtual void cacheRewardedVideo(const std::string& location) = 0;
  virtual bool hasRewardedVideo(const std::string& location) = 0;
  virtual void showRewardedVideo(const std::string& location) = 0;
  // Completed rewarded video: location and amount. Setting replaces the former.
  virtual void setRewardedVideoListener(RewardListener fn) = 0;
  // A completed store purchase, with the fields the store gave (product id, price ...).
  virtual void trackPurchase(const platform::Value& purchase) = 0;
  static std::unique_ptr<AdNetwork> makeSimulator();
};

class VideoNetwork {
 public:
  virtual ~VideoNetwork() = default;
  virtual void start(const std::string& appId, const std::vector<std::string>& zones) = 0;
  virtual bool isReady(const std::string& zone) = 0;
  virtual void play(const std::string& zone, bool preRewardPrompt, bool postRewardConfirmation) = 0;
  // The virtual-currency reward: zone and amount. Setting replaces the former.
  virtual void setRewardListener(RewardListener fn) = 0;
  static std::unique_ptr<VideoNetwork> makeSimulator();
};

class OfferWall {
 public:
  virtual ~OfferWall() = default;
  virtual void start(const std::string& appId, const std::string& secretKey) = 0;
  virtual void setUserId(const std::string& userId) = 0;
  virtual void show() = 0;
  // Coins earned on the wall. The game credits awards through its server; this only
  // tells that the wall reported one. Setting replaces the former.
  virtual void setAwardListener(std::function<void(int amount)> fn) = 0;
  static std::unique_ptr<OfferWall> makeSimulator();
};

// Shared by the two video simulators: what is cached, what plays, what it pays.
class SimulatedVideos {
 public:
  static constexpr double kCacheSeconds = 1.0;
  static constexpr double kPlaySeconds = 3.0;
  int rewardAmount = 25;

  void cache(const std::string& place);
  bool ready(const std::string& place) const { return ready_.count(place) != 0; }
  bool playing() const { return playing_; }
  // Plays a ready video; false (logged) when none is ready or one is playing.
  bool play(const std::string& place, const RewardListener& listener);
  // The viewer closes the playing video before its end: no reward.
  void closeEarly();

 private:
  std::set<std::string> ready_;
  std::set<std::string> loading_;
  bool playing_ = false;
  platform::TimerId end_ = 0;
  std::uint64_t dialog_ = 0;
  LoopWork owner_;  // its dialog may outlive it: the answer is dropped with the owner
};

class SimulatedAdNetwork : public AdNetwork {
 public:
  void start(const std::string& appId, const std::string& signature) override;
  void cacheMoreApps(const std::string& location) override;
  bool hasMoreApps(const std::string& location) override;
  void showMoreApps(const std::string& location) override;
  void cacheRewardedVideo(const std::string& location) override { videos.cache(location); }
  bool hasRewardedVideo(const std::string& location) override { return videos.ready(location); }
  void showRewardedVideo(const std::string& location) override;
  void setRewardedVideoListener(RewardListener fn) override { listener_ = std::move(fn); }
  void trackPurchase(const platform::Value& purchase) override;

  SimulatedVideos videos;
  bool started = false;
  std::set<std::string> moreAppsCached;

 private:
  RewardListener listener_;
};

class SimulatedVideoNetwork : public VideoNetwork {
 public:
  void start(const std::string& appId, const std::vector<std::string>& zones) override;
  bool isReady(const std::string& zone) override { return videos.ready(zone); }
  void play(const std::string& zone, bool preRewardPrompt, bool postRewardConfirmation) override;
  void setRewardListener(RewardListener fn) override { listener_ = std::move(fn); }

  SimulatedVideos videos;
  std::vector<std::string> zones;

 private:
  RewardListener listener_;
};

class SimulatedOfferWall : public OfferWall {
 public:
  static constexpr double kOpenSeconds = 2.0;
  void start(const std::string& appId, const std::string& secretKey) override;
  void setUserId(const std::string& id) override { userId = id; }
  void show() override;
  void setAwardListener(std::function<void(int)> fn) override { listener_ = std::move(fn); }

  std::string userId;
  int awardPerShow = 0;  // coins the wall reports when it closes (0: none)
  bool started = false;
  bool showing = false;

 private:
  std::function<void(int)> listener_;
  LoopWork owner_;
};

// Recording fakes: every call kept; tests fire the listeners themselves.
class FakeAdNetwork : public AdNetwork, public Recorder {
 public:
  void start(const std::string& appId, const std::string& signature) override {
    record("start", {!appId.empty(), !signature.empty()});
  }
  void cacheMoreApps(const std::string& l) override { record("cacheMoreApps", {l}); }
  bool hasMoreApps(const std::string& l) override { return record("hasMoreApps", {l}), moreAppsReady; }
  void showMoreApps(const std::string& l) override { record("showMoreApps", {l}); }
  void cacheRewardedVideo(const std::string& l) override { record("cacheRewardedVideo", {l}); }
  bool hasRewardedVideo(const std::string& l) override { return record("hasRewardedVideo", {l}), videoReady; }
  void showRewardedVideo(const std::string& l) override { record("showRewardedVideo", {l}); }
  void setRewardedVideoListener(RewardListener fn) override { record("setRewardedVideoListener"), listener = std::move(fn); }
  void trackPurchase(const platform::Value& p) override { record("trackPurchase", {p}); }
  void completeVideo(const std::string& location, int amount) { if (listener) listener(location, amount); }

  bool moreAppsReady = false;
  bool videoReady = false;
  RewardListener listener;
};

class FakeVideoNetwork : public VideoNetwork, public Recorder {
 public:
  void start(const std::string& appId, const std::vector<std::string>& zones) override {
    record("start", {!appId.empty(), zones});
  }
  bool isReady(const std::string& z) override { return record("isReady", {z}), ready; }
  void play(const std::string& z, bool pre, bool post) override { record("play", {z, pre, post}); }
  void setRewardListener(RewardListener fn) override { record("setRewardListener"), listener = std::move(fn); }
  void reward(const std::string& zone, int amount) { if (listener) listener(zone, amount); }

  bool ready = false;
  RewardListener listener;
};

class FakeOfferWall : public OfferWall, public Recorder {
 public:
  void start(const std::string& appId, const std::string& secretKey) override {
    record("start", {!appId.empty(), !secretKey.empty()});
  }
  void setUserId(const std::string& id) override { record("setUserId", {id}); }
  void show() override { record("show"); }
  void setAwardListener(std::function<void(int)> fn) override { record("setAwardListener"), listener = std::move(fn); }
  void award(int amount) { if (listener) listener(amount); }

  std::function<void(int)> listener;
};

}  // namespace services
