// PNG loading through LoadImageFromMemory: pixel-exact round trips for each PNG colour type, and
// damaged or hostile files rejected without a crash. Fixtures are encoded here with libspng.
#include <gtest/gtest.h>
#include <spng.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "raylib.h"

namespace media_image_test {

using Bytes = std::vector<unsigned char>;

// Encodes 8-bit PNG data into memory. pixels must hold width × height × channels tightly packed
// bytes. EXPECT is used instead of ASSERT because the function returns a value.
Bytes encode_png(int width, int height, int color_type, const Bytes& pixels) {
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  EXPECT_NE(ctx, nullptr);
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  ihdr.width = static_cast<uint32_t>(width);
  ihdr.height = static_cast<uint32_t>(height);
  ihdr.bit_depth = 8;
  ihdr.color_type = static_cast<uint8_t>(color_type);
  EXPECT_EQ(spng_set_ihdr(ctx, &ihdr), 0);
  // SPNG_ENCODE_FINALIZE completes the file, including its end chunk, so the buffer is a whole
  // PNG.
  EXPECT_EQ(spng_encode_image(ctx, pixels.data(), pixels.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE), 0);
  size_t size = 0;
  int error = 0;
  auto* png = static_cast<unsigned char*>(spng_get_png_buffer(ctx, &size, &error));
  EXPECT_EQ(error, 0);
  // The encoder's buffer belongs to the caller, so it is copied into the vector and then released
  // with std::free.
  Bytes out(png, png + size);
  std::free(png);
  spng_ctx_free(ctx);
  return out;
}

Image load_png(const Bytes& bytes) {
  return LoadImageFromMemory(".png", bytes.data(), static_cast<int>(bytes.size()));
}

// Recomputes the CRC of the chunk whose length field starts at offset.
void fix_chunk_crc(Bytes& png, size_t offset) {
  // A chunk is a 4-byte big-endian length, a 4-byte type, the data and a 4-byte CRC covering type
  // and data. For IHDR, with length 13, the CRC covers 17 bytes from offset 12 and is stored at
  // offsets 29 to 32.
  const uint32_t length = (uint32_t{png[offset]} << 24) | (uint32_t{png[offset + 1]} << 16) |
                          (uint32_t{png[offset + 2]} << 8) | png[offset + 3];
  const uLong crc = crc32(0, png.data() + offset + 4, 4 + length);
  const size_t at = offset + 8 + length;
  for (int i = 0; i < 4; ++i) png[at + i] = static_cast<unsigned char>(crc >> (24 - 8 * i));
}

// IHDR is always the first chunk, right after the 8-byte signature.
constexpr size_t kIhdrOffset = 8;

void set_ihdr_size(Bytes& png, uint32_t width, uint32_t height) {
  for (int i = 0; i < 4; ++i) {
    // Width is at bytes 16 to 19 (signature 8 + length 4 + type 4) and height at 20 to 23, both
    // big-endian. Recomputing the CRC afterwards means only the size is wrong, not the checksum.
    png[16 + i] = static_cast<unsigned char>(width >> (24 - 8 * i));
    png[20 + i] = static_cast<unsigned char>(height >> (24 - 8 * i));
  }
  fix_chunk_crc(png, kIhdrOffset);
}

// The first IDAT chunk's offset, found by walking the chunk list.
size_t find_idat(const Bytes& png) {
  size_t offset = 8;
  // The walk stops when fewer than 8 bytes remain for a length and type. Each step skips 12 header
  // and CRC bytes plus the data.
  while (offset + 8 <= png.size()) {
    const uint32_t length = (uint32_t{png[offset]} << 24) | (uint32_t{png[offset + 1]} << 16) |
                            (uint32_t{png[offset + 2]} << 8) | png[offset + 3];
    if (std::memcmp(&png[offset + 4], "IDAT", 4) == 0) return offset;
    offset += 12 + length;
  }
  ADD_FAILURE() << "no IDAT chunk";
  // Offset 0 is returned only after recording the failure, so callers get a defined value.
  return 0;
}

Bytes textured_pixels(int width, int height, int channels) {
  Bytes pixels(static_cast<size_t>(width * height * channels));
  // Byte i is (i*37 + i/7) mod 256, so neighbouring channels differ: i=0 gives 0, i=1 gives 37,
  // i=7 gives 260 & 255 = 4. A channel swap or row-stride error then shows up as a mismatch.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>((i * 37 + i / 7) & 0xff);
  return pixels;
}

struct ColourTypeCase {
  const char* name;
  int color_type;
  int channels;
};

// Makes gtest print the case name instead of the struct's raw bytes.
void PrintTo(const ColourTypeCase& c, std::ostream* os) { *os << c.name; }

class PngColourTypes : public testing::TestWithParam<ColourTypeCase> {};

TEST_P(PngColourTypes, DecodesToExactRgba8) {
  const auto& param = GetParam();
  constexpr int kWidth = 7, kHeight = 5;  // odd sizes catch row-stride mistakes
  const Bytes source = textured_pixels(kWidth, kHeight, param.channels);
  const Image image = load_png(encode_png(kWidth, kHeight, param.color_type, source));

  ASSERT_TRUE(IsImageReady(image));
  EXPECT_EQ(image.width, kWidth);
  EXPECT_EQ(image.height, kHeight);
  EXPECT_EQ(image.mipmaps, 1);
  EXPECT_EQ(image.format, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
  const auto* rgba = static_cast<const unsigned char*>(image.data);
  for (int p = 0; p < kWidth * kHeight; ++p) {
    const unsigned char* in = &source[static_cast<size_t>(p * param.channels)];
    const bool gray = param.channels <= 2;
    // Grey is copied into R, G and B. Alpha comes from the second channel for grey+alpha and the
    // fourth for RGBA, and is 255 otherwise. For example, gray_alpha pixel 0 is {0, 0, 0, 37}.
    const unsigned char expected[4] = {
        in[0], gray ? in[0] : in[1], gray ? in[0] : in[2],
        param.channels == 2 ? in[1] : param.channels == 4 ? in[3] : static_cast<unsigned char>(255)};
    ASSERT_EQ(0, std::memcmp(expected, rgba + p * 4, 4)) << "pixel " << p;
  }
  UnloadImage(image);
}

INSTANTIATE_TEST_SUITE_P(
    Media, PngColourTypes,
    testing::Values(ColourTypeCase{"rgba", SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 4},
                    ColourTypeCase{"rgb", SPNG_COLOR_TYPE_TRUECOLOR, 3},
                    ColourTypeCase{"gray", SPNG_COLOR_TYPE_GRAYSCALE, 1},
                    ColourTypeCase{"gray_alpha", SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MediaImage, FileTypeIsCaseInsensitiveAndOthersAreRefused) {
  const Bytes png = encode_png(2, 2, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, textured_pixels(2, 2, 4));
  // The same bytes load under ".PNG", so the file type match ignores case.
  const Image upper = LoadImageFromMemory(".PNG", png.data(), static_cast<int>(png.size()));
  EXPECT_TRUE(IsImageReady(upper));
  UnloadImage(upper);

  // A different extension, a missing dot, an empty string and a compound suffix are all refused
  // even though the bytes are a valid PNG.
  for (const char* type : {".jpg", "png", "", ".png.gz"}) {
    const Image image = LoadImageFromMemory(type, png.data(), static_cast<int>(png.size()));
    EXPECT_EQ(image.data, nullptr) << type;
    EXPECT_FALSE(IsImageReady(image)) << type;
  }
  EXPECT_FALSE(IsImageReady(LoadImageFromMemory(nullptr, png.data(), static_cast<int>(png.size()))));
}

TEST(MediaImage, HostilePngsAreRejected) {
  const Bytes good = encode_png(16, 16, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, textured_pixels(16, 16, 4));
  const size_t idat = find_idat(good);

  struct Case {
    const char* name;
    Bytes bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"signature only", Bytes(good.begin(), good.begin() + 8)});
  // 20 bytes cut inside IHDR's data, which spans bytes 16 to 28.
  cases.push_back({"cut inside IHDR", Bytes(good.begin(), good.begin() + 20)});
  // The IDAT data starts at idat + 8, so the cut falls 12 bytes into the compressed data.
  cases.push_back({"cut inside IDAT", Bytes(good.begin(), good.begin() + static_cast<long>(idat) + 20)});
  {
    Bytes b = good;
    // Byte 18 is the third width byte, so width 16 becomes 272, and only the checksum reveals it.
    b[18] ^= 0x01;  // width byte, CRC left stale
    cases.push_back({"IHDR CRC mismatch", b});
  }
  {
    Bytes b = good;
    b[idat + 10] ^= 0x40;  // compressed data, CRC left stale
    cases.push_back({"IDAT CRC mismatch", b});
  }
  {
    // An ancillary chunk with a stale CRC: the file is damaged even if the pixels are intact.
    const unsigned char text[] = {0, 0, 0, 4, 't', 'E', 'X', 't', 'a', 0, 'b', 'c', 0, 0, 0, 0};
    Bytes b = good;
    b.insert(b.begin() + static_cast<long>(idat), std::begin(text), std::end(text));
    cases.push_back({"tEXt CRC mismatch", b});
  }
  {
    Bytes b = good;
    // Twenty bytes of compressed data are overwritten and the CRC is recomputed, so only
    // decompression can detect the damage.
    for (size_t i = idat + 10; i < idat + 30; ++i) b[i] = 0xA5;
    fix_chunk_crc(b, idat);
    cases.push_back({"garbage deflate with valid CRC", b});
  }
  {
    Bytes b = good;
    // Each size case rewrites only IHDR with a valid CRC, so refusal has to come from the stated
    // dimensions.
    set_ihdr_size(b, 0, 16);
    cases.push_back({"zero width", b});
  }
  {
    Bytes b = good;
    set_ihdr_size(b, 100000, 100000);
    cases.push_back({"100000x100000", b});
  }
  {
    Bytes b = good;
    // 16000 × 16000 pixels × 4 bytes is 1,024,000,000 bytes.
    set_ihdr_size(b, 16000, 16000);  // within the dimension limit, 1 GB decoded
    cases.push_back({"over the decoded size cap", b});
  }
  {
    Bytes b = good;
    // The data holds 16 rows of 65 bytes (a filter byte plus 64), while a 64 × 64 RGBA image needs
    // 64 rows of 257 bytes.
    set_ihdr_size(b, 64, 64);  // claims more rows than the data holds
    cases.push_back({"fewer rows than declared", b});
  }
  {
    std::mt19937 rng(7);
    Bytes b(4096);
    for (auto& byte : b) byte = static_cast<unsigned char>(rng());
    cases.push_back({"random bytes", b});
    Bytes signed_random = b;
    std::memcpy(signed_random.data(), good.data(), 8);
    // Only the 8-byte signature is real, so the loader must fail on the chunk data after it.
    cases.push_back({"signature then random bytes", signed_random});
  }

  for (const auto& c : cases) {
    const Image image = load_png(c.bytes);
    EXPECT_EQ(image.data, nullptr) << c.name;
    EXPECT_FALSE(IsImageReady(image)) << c.name;
    // Unloading a failed image must be harmless.
    UnloadImage(image);
  }
  // Zero and negative sizes and null data are refused even with a valid file type.
  EXPECT_FALSE(IsImageReady(LoadImageFromMemory(".png", good.data(), 0)));
  EXPECT_FALSE(IsImageReady(LoadImageFromMemory(".png", good.data(), -5)));
  EXPECT_FALSE(IsImageReady(LoadImageFromMemory(".png", nullptr, 100)));

  // The untouched file still loads, so the cases above fail for their damage alone.
  const Image image = load_png(good);
  EXPECT_TRUE(IsImageReady(image));
  UnloadImage(image);
}

TEST(MediaImage, GenImageColorFillsEveryPixel) {
  const Color colour{12, 34, 56, 78};
  const Image image = GenImageColor(3, 4, colour);
  ASSERT_TRUE(IsImageReady(image));
  EXPECT_EQ(image.width, 3);
  EXPECT_EQ(image.height, 4);
  EXPECT_EQ(image.mipmaps, 1);
  EXPECT_EQ(image.format, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
  const auto* pixels = static_cast<const Color*>(image.data);
  // Each of the 3 × 4 = 12 pixels is compared bytewise against the fill colour, alpha included.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(0, std::memcmp(&pixels[i], &colour, sizeof colour)) << i;
  UnloadImage(image);

  // A zero or negative dimension yields an unready image.
  EXPECT_FALSE(IsImageReady(GenImageColor(0, 4, colour)));
  EXPECT_FALSE(IsImageReady(GenImageColor(4, -1, colour)));
}

}  // namespace media_image_test
