// libvorbisfile over an in-memory reader.
#include "audio_ogg.hpp"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace platform::audio {
namespace {

// Cursor over a caller-owned byte range. OggFile passes it to libvorbisfile as the datasource, so
// the reader and its bytes must outlive the OggFile.
struct MemoryReader {
  const unsigned char* data;
  std::size_t size;
  std::size_t position;
};

// Works like fread and copies whole items only. With item_size 4, items 10 and 6 bytes left, count
// = 6 / 4 * 4 = 4 bytes, and it returns 1. At the end of data it returns 0.
std::size_t read_memory(void* destination, std::size_t item_size, std::size_t items, void* source) {
  auto* reader = static_cast<MemoryReader*>(source);
  if (item_size == 0) return 0;
  const std::size_t wanted = item_size * items;
  const std::size_t available = reader->size - reader->position;
  const std::size_t count = (wanted < available ? wanted : available) / item_size * item_size;
  std::memcpy(destination, reader->data + reader->position, count);
  reader->position += count;
  return count / item_size;
}

// Returns -1 for an unknown whence or a target before 0 or past size. With size 100, SEEK_END and
// -10 gives position 90, while SEEK_END and +5 is rejected because 5 > 100 - 100.
int seek_memory(void* source, ogg_int64_t offset, int whence) {
  auto* reader = static_cast<MemoryReader*>(source);
  ogg_int64_t base = 0;
  switch (whence) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = static_cast<ogg_int64_t>(reader->position); break;
    case SEEK_END: base = static_cast<ogg_int64_t>(reader->size); break;
    default: return -1;
  }
  if (offset < -base || offset > static_cast<ogg_int64_t>(reader->size) - base) return -1;
  reader->position = static_cast<std::size_t>(base + offset);
  return 0;
}

long tell_memory(void* source) { return static_cast<long>(static_cast<MemoryReader*>(source)->position); }

class OggFile {
 public:
  explicit OggFile(MemoryReader& reader) {
    // The close callback is null, so ov_clear leaves the reader and its bytes alone.
    const ov_callbacks callbacks{read_memory, seek_memory, nullptr, tell_memory};
    // open_ records success so that the destructor calls ov_clear only on a file that was opened.
    open_ = ov_open_callbacks(&reader, &file_, nullptr, 0, callbacks) == 0;
  }
  ~OggFile() {
    if (open_) ov_clear(&file_);
  }
  // file_ holds decoder state, so a copy would be cleared twice.
  OggFile(const OggFile&) = delete;
  OggFile& operator=(const OggFile&) = delete;

  bool is_open() const { return open_; }
  OggVorbis_File* get() { return &file_; }

 private:
  OggVorbis_File file_{};
  bool open_ = false;
};

common::unexpected<std::string> ogg_failure(const char* what) { return common::unexpected(std::string(what)); }

}  // namespace

common::expected<Wave, std::string> decode_ogg_vorbis(const unsigned char* data, std::size_t size) {
  if (data == nullptr || size == 0) return ogg_failure("empty Ogg data");
  MemoryReader reader{data, size, 0};
  OggFile file(reader);
  if (!file.is_open()) return ogg_failure("not an Ogg Vorbis stream");

  const vorbis_info* info = ov_info(file.get(), -1);
  if (info == nullptr) return ogg_failure("Ogg Vorbis stream without header");
  const int channels = info->channels;
  const long rate = info->rate;
  if (channels < 1 || channels > 2) return ogg_failure("unsupported channel count");
  if (rate < static_cast<long>(kMinSampleRate) || rate > static_cast<long>(kMaxSampleRate)) {
    return ogg_failure("unsupported sample rate");
  }
  const std::size_t frame_bytes = static_cast<std::size_t>(channels) * sizeof(std::int16_t);
  // The frame cap is the smaller of the byte cap and the time cap. For stereo at 96 kHz the byte
  // cap gives 28,800,000 frames against 57,600,000 from the time cap, so it allows 300 seconds.
  // For stereo at 44.1 kHz the time cap wins at 26,460,000 frames.
  const std::size_t max_frames = std::min(kMaxDecodedBytes / frame_bytes,
                                          std::size_t{kMaxSeconds} * static_cast<std::size_t>(rate));

  std::vector<std::int16_t> samples;
  const ogg_int64_t declared = ov_pcm_total(file.get(), -1);
  // The buffer is reserved only when the declared length is within the cap, so a header claiming a
  // huge length cannot force a large allocation.
  if (declared > 0 && static_cast<std::uint64_t>(declared) <= max_frames) {
    samples.reserve(static_cast<std::size_t>(declared) * static_cast<std::size_t>(channels));
  }

  // Requests native-endian, 16-bit, signed samples, matching the int16_t vector.
  constexpr int kBigEndian = std::endian::native == std::endian::big ? 1 : 0;
  constexpr int kMaxHoles = 64;
  char chunk[8192];
  int holes = 0;
  for (;;) {
    int section = 0;
    const long got = ov_read(file.get(), chunk, sizeof chunk, kBigEndian, 2, 1, &section);
    // A return of 0 is the end of the stream. OV_HOLE marks a gap in the data and is skipped up to
    // kMaxHoles times.
    if (got == 0) break;
    if (got == OV_HOLE) {
      if (++holes > kMaxHoles) return ogg_failure("Ogg Vorbis stream too damaged");
      continue;
    }
    if (got < 0) return ogg_failure("Ogg Vorbis decode error");
    // A chained stream may switch format mid-way; the interleaving would no longer line up.
    const vorbis_info* section_info = ov_info(file.get(), section);
    if (section_info == nullptr || section_info->channels != channels || section_info->rate != rate) {
      return ogg_failure("Ogg Vorbis stream changes format");
    }
    const std::size_t got_samples = static_cast<std::size_t>(got) / sizeof(std::int16_t);
    // The check runs before the resize, so samples never grows past the cap.
    if ((samples.size() + got_samples) / static_cast<std::size_t>(channels) > max_frames) {
      return ogg_failure("Ogg Vorbis stream too long");
    }
    const std::size_t old_size = samples.size();
    samples.resize(old_size + got_samples);
    std::memcpy(samples.data() + old_size, chunk, got_samples * sizeof(std::int16_t));
  }

  const std::size_t frames = samples.size() / static_cast<std::size_t>(channels);
  if (frames == 0) return ogg_failure("Ogg Vorbis stream has no samples");
  // Only whole frames are copied: a trailing partial frame, if any, is dropped by the integer
  // division above.
  const std::size_t bytes = frames * frame_bytes;
  // The data is malloc'd rather than taken from the vector, so UnloadWave can free it.
  void* pcm = std::malloc(bytes);
  if (pcm == nullptr) return ogg_failure("out of memory for decoded audio");
  std::memcpy(pcm, samples.data(), bytes);
  return Wave{static_cast<unsigned>(frames), static_cast<unsigned>(rate), 16u,
              static_cast<unsigned>(channels), pcm};
}

}  // namespace platform::audio
