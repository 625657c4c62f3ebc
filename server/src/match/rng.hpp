// The one source of randomness of the server's rules: mt19937_64 through helpers whose results
// are fixed by their definition, so that one seed replays a match, an upgrade roll or a starter kit
// byte for byte on every platform (the standard distributions are not portable).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "game.hpp"

namespace server {

class Rng {
 public:
  explicit Rng(std::uint64_t seed) : engine_(seed) {}

  std::uint64_t next() { return engine_(); }

  // Uniform in [0, n) by rejection, for n >= 1 (n = 0 is treated as 1).
  std::uint64_t below(std::uint64_t n) {
    if (n <= 1) {
      next();  // keeps the stream position independent of the pool size
      return 0;
    }
    // 2^64 - (2^64 mod n), computed without 128-bit arithmetic.
    const std::uint64_t rem = (std::uint64_t{0} - n) % n;  // == 2^64 mod n
    const std::uint64_t limit = std::uint64_t{0} - rem;    // 0 stands for 2^64 (rem == 0)
    for (;;) {
      const std::uint64_t x = next();
      if (limit == 0 || x < limit) return x % n;
    }
  }

  // True with probability p percent, to a hundredth of a percent; always draws once.
  bool chance(float p) {
    const std::int64_t t =
        std::clamp<std::int64_t>(common::game::round_to_i64(static_cast<double>(p) * 100.0), 0, 10'000);
    return static_cast<std::int64_t>(below(10'000)) < t;
  }

  // The first min(k, size) elements of a partial Fisher-Yates pass over `pool`, in that order.
  template <class T>
  std::vector<T> choose(std::vector<T> pool, std::size_t k) {
    const std::size_t count = std::min(k, pool.size());
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t j = i + static_cast<std::size_t>(below(pool.size() - i));
      std::swap(pool[i], pool[j]);
    }
    pool.resize(count);
    return pool;
  }

  template <class T>
  void shuffle(std::vector<T>& list) {
    for (std::size_t i = list.size(); i-- > 1;) {
      const std::size_t j = static_cast<std::size_t>(below(i + 1));
      std::swap(list[i], list[j]);
    }
  }

 private:
  std::mt19937_64 engine_;
};

}  // namespace server
