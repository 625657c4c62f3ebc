// Sample format conversion and linear resampling to the mixer format.
#include "audio_convert.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace platform::audio {
namespace {

// Reads one sample of the wave as float in [-1, 1].
float read_sample(const Wave& wave, std::size_t frame, unsigned channel) {
  // Samples are interleaved by channel, so frame 3, channel 1 of a stereo wave is sample 7.
  const std::size_t index = frame * wave.channels + channel;
  switch (wave.sampleSize) {
    case 8: {
      const auto value = static_cast<const unsigned char*>(wave.data)[index];
      // 8-bit samples are unsigned and centred on 128: 0 maps to -1.0 and 255 to about 0.992.
      return (static_cast<float>(value) - 128.0f) / 128.0f;
    }
    case 16: {
      std::int16_t value;
      // memcpy reads the sample without assuming the data is aligned for int16_t.
      std::memcpy(&value, static_cast<const unsigned char*>(wave.data) + index * 2, sizeof value);
      return static_cast<float>(value) / 32768.0f;
    }
    default: {
      float value;
      std::memcpy(&value, static_cast<const unsigned char*>(wave.data) + index * 4, sizeof value);
      // Reached for 32-bit float samples. Non-finite values are silenced instead of passed to the
      // mixer.
      return std::isfinite(value) ? value : 0.0f;
    }
  }
}

common::unexpected<std::string> failure(const char* what) { return common::unexpected(std::string(what)); }

}  // namespace

common::expected<std::unique_ptr<rAudioBuffer>, std::string> convert_wave(const Wave& wave) {
  if (wave.data == nullptr || wave.frameCount == 0) return failure("wave has no samples");
  if (wave.channels < 1 || wave.channels > 2) return failure("unsupported channel count");
  if (wave.sampleSize != 8 && wave.sampleSize != 16 && wave.sampleSize != 32) {
    return failure("unsupported sample size");
  }
  if (wave.sampleRate == 0) return failure("wave has no sample rate");

  const std::uint64_t in_frames = wave.frameCount;
  // Rounds up: 1000 frames at 22050 Hz give ceil(48,000,000 / 22050) = 2177 mixer frames.
  const std::uint64_t out_frames = (in_frames * kMixerRate + wave.sampleRate - 1) / wave.sampleRate;
  // Caps sounds at 600 seconds of mixer frames, which also bounds the fixed-point arithmetic
  // below.
  if (out_frames == 0 || out_frames > kMaxMixerFrames) return failure("sound too long");

  auto buffer = std::make_unique<rAudioBuffer>();
  buffer->samples = static_cast<float*>(std::malloc(out_frames * kMixerChannels * sizeof(float)));
  if (buffer->samples == nullptr) return failure("out of memory for sound");
  buffer->frames = static_cast<std::uint32_t>(out_frames);

  // Source position in 32.32 fixed point; out_frames * step stays far below 2^64 within the caps.
  const std::uint64_t step = (std::uint64_t{wave.sampleRate} << 32) / kMixerRate;
  // A mono wave reads channel 0 for both output channels.
  const unsigned right = wave.channels == 2 ? 1u : 0u;
  float* out = buffer->samples;
  for (std::uint64_t i = 0; i < out_frames; ++i) {
    const std::uint64_t position = i * step;
    // Clamps to the last source frame, and next repeats it, so the tail holds the final sample
    // instead of reading past the end.
    const std::size_t frame = static_cast<std::size_t>(std::min(position >> 32, in_frames - 1));
    const std::size_t next = frame + 1 < in_frames ? frame + 1 : frame;
    const float t = static_cast<float>(position & 0xffffffffu) * (1.0f / 4294967296.0f);
    const float l0 = read_sample(wave, frame, 0), l1 = read_sample(wave, next, 0);
    const float r0 = read_sample(wave, frame, right), r1 = read_sample(wave, next, right);
    *out++ = l0 + (l1 - l0) * t;
    *out++ = r0 + (r1 - r0) * t;
  }
  return buffer;
}

}  // namespace platform::audio
