// Converts a Wave (8/16-bit integer or 32-bit float, mono or stereo, any rate) into the mixer's
// format: interleaved stereo float at kMixerRate, resampled linearly.
#pragma once

#include <memory>
#include <string>

#include "../../common/src/expected.hpp"
#include "audio_buffer.hpp"
#include "raylib.h"

namespace platform::audio {

// Longest sound the mixer accepts, in its own frames.
inline constexpr std::uint64_t kMaxMixerFrames = std::uint64_t{600} * kMixerRate;

common::expected<std::unique_ptr<rAudioBuffer>, std::string> convert_wave(const Wave& wave);

}  // namespace platform::audio
