// libspng decoding into RGBA8 with the limits declared in image_png.hpp.
#include "image_png.hpp"

#include <spng.h>

#include <cstdlib>
#include <memory>

namespace platform::image {
namespace {

// Lets the unique_ptr free the libspng context on every return path of decode_png_rgba8, including
// the early failures.
struct CtxDeleter {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using CtxPtr = std::unique_ptr<spng_ctx, CtxDeleter>;

// Builds a message such as "PNG header: <libspng text>" from a stage name and a libspng error
// code.
common::unexpected<std::string> failure(const char* what, int code) {
  return common::unexpected(std::string(what) + ": " + spng_strerror(code));
}

}  // namespace

// Produces a malloc'd, tightly packed RGBA8 buffer that the caller owns. The steps are: configure
// limits, read the header, check the size against the cap, allocate exactly the reported size,
// then decode. Every failure returns a message and holds no allocated pixels.
common::expected<DecodedPng, std::string> decode_png_rgba8(const unsigned char* data, std::size_t size) {
  if (data == nullptr || size == 0) return common::unexpected(std::string("empty PNG data"));

  // Flags 0 create a decoding context rather than an encoding one.
  CtxPtr ctx(spng_ctx_new(0));
  if (!ctx) return common::unexpected(std::string("cannot create PNG decoder"));

  // A corrupted chunk is an error, also for ancillary chunks: the bytes are not to be trusted.
  int rc = spng_set_crc_action(ctx.get(), SPNG_CRC_ERROR, SPNG_CRC_ERROR);
  // Each setup call runs only if the previous one returned 0, so the first failing code is the one
  // reported.
  if (rc == 0) rc = spng_set_image_limits(ctx.get(), kMaxPngDimension, kMaxPngDimension);
  if (rc == 0) rc = spng_set_chunk_limits(ctx.get(), kMaxChunkBytes, kMaxChunkCacheBytes);
  if (rc == 0) rc = spng_set_png_buffer(ctx.get(), data, size);
  if (rc != 0) return failure("PNG decoder setup", rc);

  spng_ihdr ihdr{};
  rc = spng_get_ihdr(ctx.get(), &ihdr);
  if (rc != 0) return failure("PNG header", rc);
  // A header that declares zero width or height is refused before any size arithmetic.
  if (ihdr.width == 0 || ihdr.height == 0) return common::unexpected(std::string("PNG has no pixels"));

  // Computed in 64 bits: 16384 * 16384 * 4 does not fit 32.
  const std::uint64_t expected_bytes = std::uint64_t{ihdr.width} * ihdr.height * 4u;
  // With the 256 MiB cap, the largest square image that passes is 8192x8192 (8192*8192*4 equals
  // the cap, and only a larger value is refused), well below the 16384 dimension limit.
  if (expected_bytes > kMaxDecodedBytes) {
    return common::unexpected(std::string("PNG too large to decode"));
  }
  std::size_t out_size = 0;
  rc = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &out_size);
  if (rc != 0) return failure("PNG size", rc);
  // This cross-checks libspng's size for RGBA8 against width*height*4, so the buffer handed out
  // really has no row padding.
  if (out_size != expected_bytes) return common::unexpected(std::string("PNG size mismatch"));

  auto* pixels = static_cast<unsigned char*>(std::malloc(out_size));
  if (pixels == nullptr) return common::unexpected(std::string("out of memory for PNG pixels"));
  // SPNG_DECODE_TRNS turns a tRNS chunk into alpha values in the output, so palette or colour-key
  // transparency survives the conversion to RGBA8.
  rc = spng_decode_image(ctx.get(), pixels, out_size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
  if (rc != 0) {
    // On a decode failure the buffer is released here; on success its ownership moves to the
    // returned DecodedPng.
    std::free(pixels);
    return failure("PNG decode", rc);
  }
  // Both sides are at most kMaxPngDimension, so the casts to int keep their values.
  return DecodedPng{pixels, static_cast<int>(ihdr.width), static_cast<int>(ihdr.height)};
}

}  // namespace platform::image
