// PNG encoding through libspng's encoder, into memory.
#include "png.hpp"

#include <spng.h>

#include <cstring>
#include <memory>

namespace assetgen {

// The context is freed by the unique_ptr on every return path. SPNG_ENCODE_TO_BUFFER makes libspng
// write into its own memory, which is fetched once encoding has finished.
common::expected<std::vector<std::uint8_t>, std::string> encode_png(const Canvas& canvas) {
  std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(SPNG_CTX_ENCODER),
                                                          &spng_ctx_free);
  if (!ctx) return common::unexpected(std::string("png: out of memory"));
  spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
  spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, 6);

  spng_ihdr ihdr{};
  ihdr.width = static_cast<std::uint32_t>(canvas.width());
  ihdr.height = static_cast<std::uint32_t>(canvas.height());
  ihdr.bit_depth = 8;
  // spng_encode_image reads the pixel buffer as 8-bit RGBA rows of the width and height set here.
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  if (int rc = spng_set_ihdr(ctx.get(), &ihdr); rc != 0)
    return common::unexpected(std::string("png: ") + spng_strerror(rc));

  std::vector<std::uint8_t> pixels = canvas.to_rgba8();
  if (int rc = spng_encode_image(ctx.get(), pixels.data(), pixels.size(), SPNG_FMT_PNG,
                                 SPNG_ENCODE_FINALIZE);
      rc != 0)
    return common::unexpected(std::string("png: ") + spng_strerror(rc));

  size_t size = 0;
  int err = 0;
  // libspng hands the caller its buffer, so it is copied into a vector and then released with
  // std::free.
  void* data = spng_get_png_buffer(ctx.get(), &size, &err);
  if (!data || err != 0) return common::unexpected(std::string("png: ") + spng_strerror(err));
  std::vector<std::uint8_t> out(size);
  std::memcpy(out.data(), data, size);
  std::free(data);
  return out;
}

}  // namespace assetgen
