// Software mixer: a fixed array of voices, each playing one sound buffer from a position, summed
// with per-sound and master volume into stereo float. Never allocates; callers serialise play/stop
// against mix (the device callback runs under the SDL audio device lock).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "audio_buffer.hpp"

namespace platform::audio {

class Mixer {
 public:
  // Starts the buffer from its beginning; a buffer already playing restarts, as in raylib.
  // With every voice busy, the voice that has played longest is taken over.
  void play(const rAudioBuffer* buffer);
  void stop(const rAudioBuffer* buffer);
  void stop_all();
  bool is_playing(const rAudioBuffer* buffer) const;

  void set_master_volume(float volume) { master_volume_.store(volume, std::memory_order_relaxed); }
  float master_volume() const { return master_volume_.load(std::memory_order_relaxed); }

  // Overwrites out with frames stereo frames of the mix and advances the voices.
  void mix(float* out, std::size_t frames);

 private:
  struct Voice {
    const rAudioBuffer* buffer = nullptr;  // null when the voice is free
    std::uint32_t position = 0;
  };
  std::array<Voice, kMaxVoices> voices_{};
  std::atomic<float> master_volume_{1.0f};
};

}  // namespace platform::audio
