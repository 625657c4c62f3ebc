// The wall clock as the protocol carries it: pings, chat messages and deadlines are milliseconds
// since 1970-01-01 UTC.
#pragma once

#include <chrono>
#include <cstdint>

namespace client {

inline std::int64_t unix_millis_now() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace client
