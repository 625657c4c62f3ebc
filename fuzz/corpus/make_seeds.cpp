// Writes the seed corpus of the fuzz targets: valid inputs that reach every packet variant, so
// that mutation starts from deep inside the decoders instead of at the first length check.
//
//   gildrake_fuzz_seeds <dir>    creates <dir>/<target>/ for each fuzz target and fills it
//
// The values are random but fixed by the seed below, so every run writes the same files.
#include <zlib.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common.hpp"
#include "protocol/codec.hpp"
#include "protocol/mod.hpp"
#include "sample_values.hpp"
#include "seed_packets.hpp"

namespace {

namespace fs = std::filesystem;
using common::protocol::Packet;
using ByteVector = std::vector<std::uint8_t>;

// Above the size from which the frame extractor decodes in place.
constexpr std::size_t kLargeTextureBytes = 70 * 1024;

// Each writer owns one target directory under the root. A write failure only sets failed_, so
// every remaining seed is still attempted and ok() reports the failure at the end.
class CorpusWriter {
 public:
  CorpusWriter(fs::path root, std::string_view target) : dir_(std::move(root) / target) {
    // Clearing the directory first removes seeds left by an earlier run. These overloads throw
    // std::filesystem::filesystem_error rather than setting failed_.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }

  void write(std::string_view name, std::span<const std::uint8_t> bytes) {
    std::ofstream out(dir_ / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) failed_ = true;
    // count_ counts every attempt, including failed writes.
    ++count_;
  }

  bool ok() const { return !failed_; }
  std::size_t count() const { return count_; }

 private:
  fs::path dir_;
  bool failed_ = false;
  std::size_t count_ = 0;
};

ByteVector frame_of(std::span<const Packet> packets) { return common::protocol::encode_packets(packets); }

// Removes the first 8 bytes of the frame and keeps the rest for the body decoder. This relies on
// encode_packets returning at least 8 bytes, even for an empty batch.
ByteVector body_of(std::span<const Packet> packets) {
  ByteVector frame = frame_of(packets);
  frame.erase(frame.begin(), frame.begin() + 8);
  return frame;
}

template <class T>
ByteVector encoded(const T& value) {
  ByteVector out;
  common::protocol::encode_value(value, out);
  return out;
}

// compressBound gives the worst-case output size, compress2 replaces size with the real length,
// and resize trims the vector to it. On failure the result is empty and is written as an empty
// seed.
ByteVector compressed(std::span<const std::uint8_t> raw, int level) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  ByteVector out(size);
  if (compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), level) != Z_OK) return {};
  out.resize(size);
  return out;
}

// Each packet draws its own random variant through SampleFiller's Sum branch.
std::vector<Packet> random_batch(fuzz::SampleFiller& filler, std::size_t count) {
  std::vector<Packet> batch;
  for (std::size_t i = 0; i < count; ++i) batch.push_back(filler.make<Packet>());
  return batch;
}

// An asset bundle large enough that the frame extractor shares its buffer with the packet.
Packet large_init_response(fuzz::SampleFiller& filler) {
  common::AssetsFile assets = filler.make<common::AssetsFile>();
  ByteVector texture(kLargeTextureBytes);
  // The cast keeps the low 8 bits: i = 251 gives (7781 + 1) mod 256 = 102.
  for (std::size_t i = 0; i < texture.size(); ++i) texture[i] = static_cast<std::uint8_t>(i * 31 + i / 251);
  assets.textures.emplace_back("card_icon_epic", common::Bytes(std::move(texture)));
  return Packet::InitResponse{common::InitResponseMessage{std::move(assets), 0x1234'5678}};
}

bool write_body_seeds(const fs::path& root, const std::vector<fuzz::SeedPacket>& packets,
                      fuzz::SampleFiller& filler) {
  CorpusWriter out(root, "fuzz_decode_body");
  // A one-element span frames the packet without building a vector.
  for (const auto& [name, packet] : packets) out.write(name, body_of(std::span(&packet, 1)));
  out.write("empty_batch", body_of({}));
  // Batches hold 2 + i % 3 packets, which cycles 2, 3, 4.
  for (std::size_t i = 0; i < 8; ++i) out.write("batch_" + std::to_string(i), body_of(random_batch(filler, 2 + i % 3)));
  std::printf("fuzz_decode_body: %zu seeds\n", out.count());
  return out.ok();
}

bool write_stream_seeds(const fs::path& root, const std::vector<fuzz::SeedPacket>& packets,
                        fuzz::SampleFiller& filler) {
  CorpusWriter out(root, "fuzz_frame_extractor");
  for (const auto& [name, packet] : packets) out.write(name, frame_of(std::span(&packet, 1)));
  out.write("empty_batch", frame_of({}));
  // Each stream joins 2 to 5 whole frames (2 + i % 4), and frame f carries 1 + f % 3 packets.
  for (std::size_t i = 0; i < 12; ++i) {
    ByteVector stream;
    for (std::size_t f = 0; f < 2 + i % 4; ++f) {
      const ByteVector frame = frame_of(random_batch(filler, 1 + f % 3));
      stream.insert(stream.end(), frame.begin(), frame.end());
    }
    // Streams 2, 5, 8 and 11 lose 1 to 8 trailing bytes. With at least two frames of 8 or more
    // bytes each, the stream is always long enough.
    if (i % 3 == 2) stream.resize(stream.size() - 1 - filler.below(8));  // ends inside a frame
    out.write("stream_" + std::to_string(i), stream);
  }
  const Packet large = large_init_response(filler);
  out.write("large_frame", frame_of(std::span(&large, 1)));
  std::printf("fuzz_frame_extractor: %zu seeds\n", out.count());
  return out.ok();
}

// Each of the 6 rounds writes the raw inventory and lot list, plus each one compressed at levels 1
// and 9. That makes 6 files per round, and with the empty stream 37 in all.
bool write_payload_seeds(const fs::path& root, fuzz::SampleFiller& filler) {
  CorpusWriter out(root, "fuzz_inflate_decode");
  for (std::size_t i = 0; i < 6; ++i) {
    const ByteVector inventory = encoded(filler.make<common::PlayerInventory>());
    const ByteVector lots = encoded(filler.make<std::vector<common::MarketLot>>());
    const std::string n = std::to_string(i);
    out.write("inventory_raw_" + n, inventory);
    out.write("lots_raw_" + n, lots);
    for (const int level : {1, 9}) {
      out.write("inventory_z" + std::to_string(level) + "_" + n, compressed(inventory, level));
      out.write("lots_z" + std::to_string(level) + "_" + n, compressed(lots, level));
    }
  }
  // Compressing zero bytes still yields a complete zlib stream, giving the decoder an empty
  // payload to inflate.
  out.write("empty_stream", compressed({}, 6));
  std::printf("fuzz_inflate_decode: %zu seeds\n", out.count());
  return out.ok();
}

bool write_assets_seeds(const fs::path& root, fuzz::SampleFiller& filler) {
  CorpusWriter out(root, "fuzz_decode_assets");
  for (std::size_t i = 0; i < 12; ++i) out.write("assets_" + std::to_string(i), encoded(filler.make<common::AssetsFile>()));
  // A default AssetsFile adds the all-empty case to the 12 random ones.
  out.write("empty_assets", encoded(common::AssetsFile{}));
  std::printf("fuzz_decode_assets: %zu seeds\n", out.count());
  return out.ok();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus-dir>\n", argv[0]);
    return 2;
  }
  const fs::path root = argv[1];
  std::error_code error;
  // The error_code overload reports the failure instead of throwing, and it does not fail when the
  // directory already exists.
  fs::create_directories(root, error);
  if (error) {
    std::fprintf(stderr, "cannot create %s: %s\n", root.c_str(), error.message().c_str());
    return 1;
  }
  // All seeds come from one filler in a fixed order: every_variant first, then each writer in
  // turn. Reordering these calls changes the content of every later file.
  fuzz::SampleFiller filler(fuzz::kSeed);
  const auto packets = fuzz::every_variant(filler);
  // && stops at the first writer that fails, so the targets after it are not written.
  const bool ok = write_body_seeds(root, packets, filler) && write_stream_seeds(root, packets, filler) &&
                  write_payload_seeds(root, filler) && write_assets_seeds(root, filler);
  if (!ok) std::fprintf(stderr, "writing the seed corpus under %s failed\n", root.c_str());
  return ok ? 0 : 1;
}
