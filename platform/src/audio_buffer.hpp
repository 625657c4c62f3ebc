// The sample buffer behind a Sound: interleaved stereo float frames at the mixer's rate, shared by
// reference between the Sound handle and the voice that plays it.
#pragma once

#include <atomic>
#include <cstdint>

#include "raylib.h"

namespace platform::audio {

inline constexpr unsigned kMixerRate = 48000;
inline constexpr unsigned kMixerChannels = 2;
inline constexpr unsigned kMaxVoices = 32;

}  // namespace platform::audio

// Named by raylib.h's opaque AudioStream pointer; only this layer sees its members.
struct rAudioBuffer {
  float* samples = nullptr;           // malloc'd, kMixerChannels floats per frame
  std::uint32_t frames = 0;
  std::atomic<float> volume{1.0f};    // written by the main thread, read by the mixer

  rAudioBuffer() = default;
  rAudioBuffer(const rAudioBuffer&) = delete;
  rAudioBuffer& operator=(const rAudioBuffer&) = delete;
  ~rAudioBuffer();
};
