/*
 * Serves random integers and reals from one process-wide source that can be replaced at run time.
 * The source is made on first use with a time seed, and at that moment registers a reset that
 * installs a newly seeded generator, dropping a scripted one.
 */
#include "platform/core/random.h"

#include <algorithm>
#include <ctime>

#include "platform/core/reset.h"

namespace platform {

std::int64_t SeededRandom::uniform(std::int64_t lo, std::int64_t hi) {
  return std::uniform_int_distribution<std::int64_t>(lo, hi)(engine_);
}

double SeededRandom::unit() { return std::uniform_real_distribution<double>(0.0, 1.0)(engine_); }

std::int64_t ScriptedRandom::uniform(std::int64_t lo, std::int64_t hi) {
  if (ints_.empty()) return fallback_.uniform(lo, hi);
  std::int64_t v = ints_.front();
  ints_.pop_front();
  return std::clamp(v, lo, hi);
}

double ScriptedRandom::unit() {
  if (units_.empty()) return fallback_.unit();
  double v = units_.front();
  units_.pop_front();
  // Keeps a scripted 1.0 inside the half-open range by returning 0.999999999.
  return std::clamp(v, 0.0, 0.999999999);
}

namespace {
std::unique_ptr<RandomSource>& slot() {
  static auto* s = [] {
    addReset("random", [] { seedRandom(static_cast<std::uint64_t>(std::time(nullptr))); });
    return new std::unique_ptr<RandomSource>(std::make_unique<SeededRandom>(static_cast<std::uint64_t>(std::time(nullptr))));
  }();
  return *s;
}
}  // namespace

void seedRandom(std::uint64_t seed) { slot() = std::make_unique<SeededRandom>(seed); }
void setRandomSource(std::unique_ptr<RandomSource> source) {
  if (source) slot() = std::move(source);
}
// The reference ends with the source it names, so fetch it again after seedRandom, setRandomSource
// or a reset.
RandomSource& randomSource() { return *slot(); }

std::optional<std::int64_t> randomInt(std::int64_t lo, std::int64_t hi) {
  if (lo > hi) return std::nullopt;
  return slot()->uniform(lo, hi);
}

double randomUnit() { return slot()->unit(); }

}  // namespace platform
