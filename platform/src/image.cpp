// CPU images: loading from encoded bytes, solid-colour generation, readiness and release.
// Pixel buffers are malloc'd so that every producer of an Image can be released by UnloadImage.
#include <cstdlib>
#include <strings.h>

#include "image_png.hpp"
#include "raylib.h"

namespace {

Image empty_image() { return Image{nullptr, 0, 0, 0, 0}; }

}  // namespace

extern "C" {

// Only PNG data is accepted, and the type comparison ignores case, so ".PNG" passes too; a null
// type is logged as "(null)" rather than passed to the format string.
Image LoadImageFromMemory(const char* fileType, const unsigned char* fileData, int dataSize) {
  if (fileType == nullptr || strcasecmp(fileType, ".png") != 0) {
    TraceLog(LOG_WARNING, "IMAGE: Data format not supported: %s", fileType ? fileType : "(null)");
    return empty_image();
  }
  if (fileData == nullptr || dataSize <= 0) {
    TraceLog(LOG_WARNING, "IMAGE: Invalid data, no bytes to decode");
    return empty_image();
  }
  // dataSize was checked to be positive above, so the cast to size_t keeps its value.
  auto decoded = platform::image::decode_png_rgba8(fileData, static_cast<std::size_t>(dataSize));
  if (!decoded) {
    TraceLog(LOG_WARNING, "IMAGE: Failed to load image data: %s", decoded.error().c_str());
    return empty_image();
  }
  // The pixel buffer was malloc'd by the decoder and now belongs to the returned Image;
  // UnloadImage releases it.
  return Image{decoded->rgba, decoded->width, decoded->height, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
}

Image GenImageColor(int width, int height, Color color) {
  // A zero or negative side gives the empty image, which IsImageReady rejects.
  if (width <= 0 || height <= 0) return empty_image();
  const std::size_t pixel_count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  // Dividing the limit instead of multiplying the sides avoids overflow. This holds generated
  // images to the same byte cap as decoded PNGs: with 4-byte Color and a 256 MiB cap, 8192x8192 is
  // exactly allowed and 8193x8192 is refused.
  if (pixel_count > platform::image::kMaxDecodedBytes / sizeof(Color)) {
    TraceLog(LOG_WARNING, "IMAGE: Requested image %dx%d is too large", width, height);
    return empty_image();
  }
  auto* pixels = static_cast<Color*>(std::malloc(pixel_count * sizeof(Color)));
  if (pixels == nullptr) return empty_image();
  for (std::size_t i = 0; i < pixel_count; ++i) pixels[i] = color;
  return Image{pixels, width, height, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
}

// All five fields must be positive, so the empty image and any image whose allocation failed
// report not ready.
bool IsImageReady(Image image) {
  return image.data != nullptr && image.width > 0 && image.height > 0 && image.format > 0 &&
         image.mipmaps > 0;
}

// Only the pixel buffer is freed. The caller's Image is passed by value and keeps its data
// pointer, so that copy must not be used afterwards.
void UnloadImage(Image image) { std::free(image.data); }

}  // extern "C"
