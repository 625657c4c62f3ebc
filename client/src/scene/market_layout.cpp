// Market screen geometry and text rules (see market_layout.hpp).
#include "scene/market_layout.hpp"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

namespace client::scene::market {

MarketLayout market_layout(float width, float height) {
  MarketLayout l;
  const float top = 0.2f * height;
  const float frame_height = 0.7f * height;
  const float columns_end = kColumnX.back() + kColumnWidth.back();
  const float limit = width - kRightMargin;
  if (columns_end <= limit && kFrameLeft + 0.5f * width <= limit) {
    l.frame = Rectangle{kFrameLeft, top, 0.5f * width, frame_height};
    l.column_x = kColumnX;
    l.column_width = kColumnWidth;
    l.highlight_x = 880;
    l.highlight_width = 0.5f * width - 52;
    return l;
  }
  l.scaled = true;
  const float frame_width = std::max(0.0f, limit - kFrameLeft);
  l.frame = Rectangle{kFrameLeft, top, frame_width, frame_height};
  const float scale = frame_width / (columns_end - kColumnX.front());
  for (std::size_t i = 0; i < kColumns; ++i) {
    l.column_x[i] = kFrameLeft + (kColumnX[i] - kColumnX.front()) * scale;
    l.column_width[i] = kColumnWidth[i] * scale;
  }
  // The highlight keeps its insets from the frame: 40 on the left, 12 on the right.
  l.highlight_x = kFrameLeft + 40;
  l.highlight_width = std::max(0.0f, frame_width - 52);
  return l;
}

std::string per_unit_text(std::int64_t price, std::uint64_t q) {
  const float each = static_cast<float>(price) / static_cast<float>(q);
  return fmt::format("{:.2f}", each);
}

std::int64_t parse_price(std::string_view text) {
  const bool plus = !text.empty() && text.front() == '+';
  if (plus) text.remove_prefix(1);
  if (text.empty() || (plus && text.front() == '-')) return 0;
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) return 0;
  return value;
}

}  // namespace client::scene::market
