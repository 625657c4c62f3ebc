// The table of built-in textures over the PNG bytes generated at build time, and their decoding
// with a mipmap chain built on the CPU.
#include "renderer/builtin_textures.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "builtin_textures_png.hpp"

namespace client::builtin_textures {

namespace {

// The order of this table is the order all() returns. The width and height listed here are not
// read by decode_with_mipmaps, which takes the size from the decoded PNG.
const std::array<BuiltinTexture, 6> kBuiltins{{
    {"cursor", 48, 48, png::k_cursor_png},
    {"gui", 128, 128, png::k_gui_png},
    {"card_icon_normal", 64, 64, png::k_card_icon_normal_png},
    {"card_icon_rare", 64, 64, png::k_card_icon_rare_png},
    {"card_icon_epic", 64, 64, png::k_card_icon_epic_png},
    {"card_icon_legendary", 64, 64, png::k_card_icon_legendary_png},
}};

// Counts levels down to a largest side of 1. For example, 48 gives 48, 24, 12, 6, 3 and 1, which
// is six levels; 64 gives seven and 128 gives eight.
int level_count(int width, int height) {
  int levels = 1;
  for (int largest = std::max(width, height); largest > 1; largest /= 2) ++levels;
  return levels;
}

// One level down: each texel averages the 2 x 2 block above it (clamped at odd edges).
void shrink(const std::uint8_t* from, int width, int height, std::uint8_t* to) {
  // Each side is halved with flooring and never goes below 1. A 3 x 1 level becomes 1 x 1, and a 1
  // x 4 level becomes 1 x 2.
  const int w = std::max(1, width / 2);
  const int h = std::max(1, height / 2);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The clamp repeats the last row or column when the source side is odd or 1. In a 1 x 4
      // source, x1 = min(1, 0) = 0, so each output texel averages one column's two texels counted
      // twice. The +2 rounds the sum of four to the nearest integer.
      const int x0 = std::min(2 * x, width - 1);
      const int x1 = std::min(2 * x + 1, width - 1);
      const int y0 = std::min(2 * y, height - 1);
      const int y1 = std::min(2 * y + 1, height - 1);
      for (int c = 0; c < 4; ++c) {
        auto at = [&](int px, int py) { return static_cast<int>(from[(py * width + px) * 4 + c]); };
        to[(y * w + x) * 4 + c] = static_cast<std::uint8_t>((at(x0, y0) + at(x1, y0) + at(x0, y1) + at(x1, y1) + 2) / 4);
      }
    }
}

}  // namespace

std::span<const BuiltinTexture> all() { return kBuiltins; }

Image decode_with_mipmaps(const BuiltinTexture& texture) {
  Image base = LoadImageFromMemory(".png", texture.png.data(), static_cast<int>(texture.png.size()));
  // Only RGBA8 is accepted because shrink and the size arithmetic assume 4 bytes per texel.
  if (base.data == nullptr || base.format != PIXELFORMAT_UNCOMPRESSED_R8G8B8A8) {
    UnloadImage(base);
    return Image{nullptr, 0, 0, 0, 0};
  }
  const int levels = level_count(base.width, base.height);
  std::size_t total = 0;
  // For a 64 x 64 image this sums 4 x (4096 + 1024 + 256 + 64 + 16 + 4 + 1), which is 21844 bytes
  // for the whole chain.
  for (int level = 0, w = base.width, h = base.height; level < levels; ++level, w = std::max(1, w / 2), h = std::max(1, h / 2))
    total += static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4;
  // malloc, since UnloadImage releases with free.
  auto* chain = static_cast<std::uint8_t*>(std::malloc(total));
  if (chain == nullptr) {
    UnloadImage(base);
    return Image{nullptr, 0, 0, 0, 0};
  }
  std::memcpy(chain, base.data, static_cast<std::size_t>(base.width) * static_cast<std::size_t>(base.height) * 4);
  std::uint8_t* level_data = chain;
  // Each level is written directly after the one it was shrunk from, and level_data walks the
  // chain one level at a time.
  for (int level = 1, w = base.width, h = base.height; level < levels; ++level) {
    std::uint8_t* next = level_data + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4;
    shrink(level_data, w, h, next);
    level_data = next;
    w = std::max(1, w / 2);
    h = std::max(1, h / 2);
  }
  // The result owns chain, so a later UnloadImage frees it; base is freed here separately.
  const Image result{chain, base.width, base.height, levels, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
  UnloadImage(base);
  return result;
}

}  // namespace client::builtin_textures
