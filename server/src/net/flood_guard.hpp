// Token bucket over a connection's packets: 400 at once, refilled at 100 per second. A client that
// empties it is flooding and gets closed; an honest client never comes near it.
#pragma once

#include <algorithm>
#include <chrono>

namespace server {

class FloodGuard {
 public:
  static constexpr double kCapacity = 400;
  static constexpr double kPerSecond = 100;

  // False when the packet arriving at `now` is over the limit.
  bool admit(std::chrono::steady_clock::time_point now) {
    if (started_) {
      const double elapsed = std::chrono::duration<double>(now - last_).count();
      tokens_ = std::min(kCapacity, tokens_ + std::max(0.0, elapsed) * kPerSecond);
    }
    started_ = true;
    last_ = now;
    if (tokens_ < 1) return false;
    tokens_ -= 1;
    return true;
  }

 private:
  double tokens_ = kCapacity;
  std::chrono::steady_clock::time_point last_{};
  bool started_ = false;
};

}  // namespace server
