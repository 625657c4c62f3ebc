// The limits of match chat: what text may be relayed, and how fast one player may talk.
#pragma once

#include <cstdint>
#include <deque>
#include <string_view>

namespace server {

// 1 to 200 bytes, not only spaces, no control characters.
bool chat_text_allowed(std::string_view text);

// At most 5 messages per sliding 10 s window. Of the messages refused for speed, the first in a
// window earns the sender one warning.
class ChatRate {
 public:
  enum class Verdict { Relay, Drop, DropAndWarn };
  Verdict check(std::int64_t now_ms);

 private:
  std::deque<std::int64_t> sent_;  // times of the relayed messages of the last window
  std::int64_t warned_at_ = 0;
  bool warned_ = false;
};

}  // namespace server
