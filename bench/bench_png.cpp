// PNG decode throughput: LoadImageFromMemory against a plain single-threaded libspng decode of the
// same card-sized files. Bytes processed are the encoded PNG bytes.
#include <benchmark/benchmark.h>
#include <spng.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "raylib.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Every card is 512×768 RGBA, so card_pixels yields 512*768*4 = 1,572,864 bytes per image before
// encoding.
constexpr int kWidth = 512;
constexpr int kHeight = 768;
// Each benchmark iteration decodes all 20 files, and the byte and item counters are scaled by this
// count.
constexpr int kImageCount = 20;

// Card-like art: gradients, a frame, blobs and grain, so the deflate stream is neither trivial nor
// incompressible.
Bytes card_pixels(int seed) {
  // The card index is the seed, so every run builds the same set of files and results stay
  // comparable between runs.
  std::mt19937 rng(static_cast<unsigned>(seed));
  Bytes pixels(static_cast<size_t>(kWidth) * kHeight * 4);
  // The blob centre lands at x 100..399 and y 150..599, with radius 60..179, all drawn from the
  // seeded generator.
  const int cx = 100 + static_cast<int>(rng() % 300), cy = 150 + static_cast<int>(rng() % 450);
  const int radius = 60 + static_cast<int>(rng() % 120);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      unsigned char* p = &pixels[(static_cast<size_t>(y) * kWidth + x) * 4];
      const bool frame = x < 12 || y < 12 || x >= kWidth - 12 || y >= kHeight - 12;
      const int dx = x - cx, dy = y - cy;
      const bool blob = dx * dx + dy * dy < radius * radius;
      // A new grain of -4..4 is drawn for each pixel, so neighbouring pixels do not repeat exactly
      // and the rows cannot compress to almost nothing.
      const int grain = static_cast<int>(rng() % 9) - 4;
      // Red follows x and green follows y, except inside the 12-pixel frame, which has a fixed
      // colour; clamp stops the grain from wrapping past 0 or 255.
      p[0] = static_cast<unsigned char>(frame ? 200 : std::clamp((x * 255 / kWidth) + grain, 0, 255));
      p[1] = static_cast<unsigned char>(frame ? 170 : std::clamp((y * 255 / kHeight) + grain, 0, 255));
      // Blue mixes an x^y pattern with the seed: for seed 2 at x=3, y=5 it is (3^5)&0x3f = 6, plus
      // 14, plus grain. Inside the blob blue is 230 and alpha 255; elsewhere alpha is 220.
      p[2] = static_cast<unsigned char>(blob ? 230 : std::clamp(((x ^ y) & 0x3f) + seed * 7 + grain, 0, 255));
      p[3] = static_cast<unsigned char>(blob ? 255 : 220);
    }
  }
  return pixels;
}

Bytes encode(const Bytes& pixels) {
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  // Encoding to a buffer lets spng_get_png_buffer return the whole file after the finalizing
  // encode call.
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  ihdr.width = kWidth;
  ihdr.height = kHeight;
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  spng_set_ihdr(ctx, &ihdr);
  spng_encode_image(ctx, pixels.data(), pixels.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  size_t size = 0;
  int error = 0;
  auto* png = static_cast<unsigned char*>(spng_get_png_buffer(ctx, &size, &error));
  Bytes out;
  // On an encode error or a null buffer the returned vector is empty; otherwise the buffer is
  // copied out and then released with std::free.
  if (error == 0 && png != nullptr) out.assign(png, png + size);
  std::free(png);
  spng_ctx_free(ctx);
  return out;
}

const std::vector<Bytes>& card_pngs() {
  // The files are encoded once, on the first call, and both benchmarks share them, so encoding
  // always happens before any timed loop starts.
  static const std::vector<Bytes> files = [] {
    std::vector<Bytes> out;
    for (int i = 0; i < kImageCount; ++i) out.push_back(encode(card_pixels(i)));
    return out;
  }();
  return files;
}

int64_t total_bytes(const std::vector<Bytes>& files) {
  int64_t total = 0;
  for (const Bytes& f : files) total += static_cast<int64_t>(f.size());
  return total;
}

void BM_png_LoadImageFromMemory(benchmark::State& state) {
  const auto& files = card_pngs();
  for (auto _ : state) {
    for (const Bytes& file : files) {
      Image image = LoadImageFromMemory(".png", file.data(), static_cast<int>(file.size()));
      // A null data pointer means the load failed; the run is marked as an error instead of timing
      // a partial set.
      if (image.data == nullptr) {
        state.SkipWithError("decode failed");
        return;
      }
      // DoNotOptimize keeps the decoded pixels observable, so the load cannot be dropped as dead
      // work.
      benchmark::DoNotOptimize(image.data);
      UnloadImage(image);
    }
  }
  // Throughput counts encoded input bytes: iterations times the summed file sizes, and one item
  // per file.
  state.SetBytesProcessed(state.iterations() * total_bytes(files));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(files.size()));
}

void BM_png_plain_spng(benchmark::State& state) {
  const auto& files = card_pngs();
  for (auto _ : state) {
    for (const Bytes& file : files) {
      // Flags 0 create a decoder context; each file gets a fresh one, created and freed inside the
      // timed loop.
      spng_ctx* ctx = spng_ctx_new(0);
      spng_set_png_buffer(ctx, file.data(), file.size());
      size_t size = 0;
      // The RGBA8 output size is queried first so the malloc matches what spng_decode_image
      // writes, 512*768*4 bytes for these cards.
      spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size);
      void* pixels = std::malloc(size);
      // SPNG_DECODE_TRNS applies any tRNS transparency while expanding to RGBA8.
      const int rc = spng_decode_image(ctx, pixels, size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
      // The context is freed before rc is checked, so it is released on both the success path and
      // the error path.
      spng_ctx_free(ctx);
      if (rc != 0) {
        std::free(pixels);
        state.SkipWithError("decode failed");
        return;
      }
      benchmark::DoNotOptimize(pixels);
      std::free(pixels);
    }
  }
  state.SetBytesProcessed(state.iterations() * total_bytes(files));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(files.size()));
}

}  // namespace

BENCHMARK(BM_png_LoadImageFromMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_png_plain_spng)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
