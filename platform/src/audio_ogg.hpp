// Ogg Vorbis decoding from memory into 16-bit interleaved PCM, with caps on channels, sample rate
// and decoded length, because sounds arrive over the network.
#pragma once

#include <cstddef>
#include <string>

#include "../../common/src/expected.hpp"
#include "raylib.h"

namespace platform::audio {

inline constexpr unsigned kMinSampleRate = 1000;
inline constexpr unsigned kMaxSampleRate = 384000;
inline constexpr unsigned kMaxSeconds = 600;
// Ten minutes of 48 kHz stereo 16-bit, whatever the stream's own rate.
inline constexpr std::size_t kMaxDecodedBytes = std::size_t{kMaxSeconds} * 48000 * 2 * 2;

// On success the Wave's data is malloc'd (UnloadWave frees it) and holds at least one frame.
common::expected<Wave, std::string> decode_ogg_vorbis(const unsigned char* data, std::size_t size);

}  // namespace platform::audio
