// Chat text and rate limits (see chat_limits.hpp).
#include "play/chat_limits.hpp"

#include <algorithm>

#include "match/rules.hpp"

namespace server {

// For example, "   " is refused as spaces only, and a tab is refused as a control byte. Bytes of
// 0x80 and above pass, so UTF-8 text is accepted.
bool chat_text_allowed(std::string_view text) {
  if (text.size() < rules::kChatMinBytes || text.size() > rules::kChatMaxBytes) return false;
  if (text.find_first_not_of(' ') == std::string_view::npos) return false;
  return std::none_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
  });
}

// Drops timestamps that have left the window, then relays if fewer than five remain. Past that,
// one warning is given per window counted from the last warning.
ChatRate::Verdict ChatRate::check(std::int64_t now_ms) {
  while (!sent_.empty() && now_ms - sent_.front() >= rules::kChatWindowMs) sent_.pop_front();
  if (sent_.size() < static_cast<std::size_t>(rules::kChatBurst)) {
    sent_.push_back(now_ms);
    return Verdict::Relay;
  }
  if (warned_ && now_ms - warned_at_ < rules::kChatWindowMs) return Verdict::Drop;
  warned_ = true;
  warned_at_ = now_ms;
  return Verdict::DropAndWarn;
}

}  // namespace server
