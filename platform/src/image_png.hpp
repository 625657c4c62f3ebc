// PNG decoding for the image loader: libspng into tightly packed RGBA8, with limits on dimensions,
// chunk sizes and the decoded size, because textures arrive over the network.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "../../common/src/expected.hpp"

namespace platform::image {

// Decoding limits; any PNG beyond them is rejected before the pixel buffer is allocated.
inline constexpr std::uint32_t kMaxPngDimension = 16384;
inline constexpr std::size_t kMaxDecodedBytes = std::size_t{256} << 20;
// libspng wants the per-chunk limit no larger than the limit on all cached chunks.
inline constexpr std::size_t kMaxChunkBytes = std::size_t{64} << 20;
inline constexpr std::size_t kMaxChunkCacheBytes = std::size_t{64} << 20;

// Pixels owned by malloc, so that UnloadImage can free them.
struct DecodedPng {
  unsigned char* rgba = nullptr;
  int width = 0;
  int height = 0;
};

common::expected<DecodedPng, std::string> decode_png_rgba8(const unsigned char* data, std::size_t size);

}  // namespace platform::image
