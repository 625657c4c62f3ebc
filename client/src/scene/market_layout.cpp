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

namespace {

float needed(const ColumnNeed& n, int size) { return std::max(n.header, n.cell) + column_gap(size); }

// Columns side by side from the frame's left edge.
MarketColumns place(const MarketLayout& l, const std::array<float, kColumns>& width, int size, bool shortened) {
  MarketColumns c;
  c.width = width;
  c.font_size = size;
  c.shortened = shortened;
  float x = l.frame.x;
  for (std::size_t i = 0; i < kColumns; ++i) {
    c.x[i] = x;
    x += width[i];
  }
  return c;
}

float part_total() {
  float total = 0;
  for (const float w : kColumnWidth) total += w;
  return total;
}

}  // namespace

MarketColumns fit_columns(const MarketLayout& l, const std::function<ColumnNeeds(int size)>& needs) {
  const ColumnNeeds base = needs(kListFontSize);
  if (!l.scaled) {
    bool fits = true;
    for (std::size_t i = 0; i < kColumns; ++i) fits = fits && needed(base[i], kListFontSize) <= kColumnWidth[i];
    if (fits) {
      MarketColumns c;
      c.x = l.column_x;
      c.width = l.column_width;
      return c;
    }
  }
  const float room = std::max(0.0f, l.frame.width - kListScrollbarRoom);

  // Measured widths plus a share of the spare width, at the largest font that fits.
  ColumnNeeds at = base;
  for (int size = kListFontSize; size >= kMinListFontSize; size -= 2) {
    if (size != kListFontSize) at = needs(size);
    std::array<float, kColumns> width{};
    float total = 0;
    for (std::size_t i = 0; i < kColumns; ++i) total += width[i] = needed(at[i], size);
    if (total > room) continue;
    const float spare = room - total;
    for (std::size_t i = 0; i < kColumns; ++i) width[i] += spare * kColumnWidth[i] / part_total();
    return place(l, width, size, false);
  }

  // At the smallest font the Good and Seller columns give way: the others keep their measured
  // widths, the two share the rest, each at least as wide as its header and at most its need.
  constexpr int kSize = kMinListFontSize;
  const auto need = [&](std::size_t i) { return needed(at[i], kSize); };
  std::array<float, kColumns> width{};
  float fixed = 0;
  for (std::size_t i = 0; i < kColumns; ++i)
    if (i != kGoodColumn && i != kSellerColumn) fixed += width[i] = need(i);
  float rest = std::max(0.0f, room - fixed);
  const std::array<std::size_t, 2> cut{kGoodColumn, kSellerColumn};
  for (const std::size_t i : cut) {
    width[i] = at[i].header + column_gap(kSize);
    rest = std::max(0.0f, rest - width[i]);
  }
  // Shared in proportion to the fixed widths; what one column cannot use goes to the other.
  for (int pass = 0; pass < 2 && rest > 0; ++pass) {
    float weights = 0;
    for (const std::size_t i : cut)
      if (width[i] < need(i)) weights += kColumnWidth[i];
    if (weights == 0) break;
    float used = 0;
    for (const std::size_t i : cut) {
      if (width[i] >= need(i)) continue;
      const float grow = std::min(rest * kColumnWidth[i] / weights, need(i) - width[i]);
      width[i] += grow;
      used += grow;
    }
    rest -= used;
  }
  return place(l, width, kSize, true);
}

std::string ellipsize(std::string_view text, float max_width, const std::function<float(std::string_view)>& measure) {
  if (measure(text) <= max_width) return std::string(text);
  constexpr std::string_view kEllipsis = "\u2026";
  std::string cut(text);
  while (!cut.empty()) {
    // Drop one whole UTF-8 sequence from the end.
    std::size_t end = cut.size() - 1;
    while (end > 0 && (static_cast<unsigned char>(cut[end]) & 0xC0) == 0x80) --end;
    cut.resize(end);
    if (measure(cut + std::string(kEllipsis)) <= max_width) break;
  }
  return cut + std::string(kEllipsis);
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
