#pragma once
// The one random generator. Seeded with the time in whole seconds at start-up; tests
// inject a source of their own (a fixed seed or a scripted list of values).
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <random>

namespace platform {

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // A uniform integer in [lo, hi]; only called with lo <= hi.
  virtual std::int64_t uniform(std::int64_t lo, std::int64_t hi) = 0;
  // A uniform real in [0, 1).
  virtual double unit() = 0;
};

class SeededRandom : public RandomSource {
 public:
  explicit SeededRandom(std::uint64_t seed) : engine_(seed) {}
  std::int64_t uniform(std::int64_t lo, std::int64_t hi) override;
  double unit() override;

 private:
  std::mt19937_64 engine_;
};

// Hands out queued values in order (each clamped into the asked range), then falls back
// to a seeded generator.
class ScriptedRandom : public RandomSource {
 public:
  explicit ScriptedRandom(std::deque<std::int64_t> ints = {}, std::deque<double> units = {})
      : ints_(std::move(ints)), units_(std::move(units)) {}
  void pushInt(std::int64_t v) { ints_.push_back(v); }
  void pushUnit(double v) { units_.push_back(v); }
  std::int64_t uniform(std::int64_t lo, std::int64_t hi) override;
  double unit() override;

 private:
  std::deque<std::int64_t> ints_;
  std::deque<double> units_;
  SeededRandom fallback_{1};
};

void seedRandom(std::uint64_t seed);
void setRandomSource(std::unique_ptr<RandomSource> source);
RandomSource& randomSource();

// nullopt when lo > hi, so a bad range is the caller's to handle and never undefined.
std::optional<std::int64_t> randomInt(std::int64_t lo, std::int64_t hi);
double randomUnit();

}  // namespace platform
