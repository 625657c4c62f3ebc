// Voice allocation and the mixing loop.
#include "audio_mixer.hpp"

#include <algorithm>
#include <cstdlib>

// Frees the samples allocated with malloc in convert_wave; free on null does nothing.
rAudioBuffer::~rAudioBuffer() { std::free(samples); }

namespace platform::audio {

void Mixer::play(const rAudioBuffer* buffer) {
  if (buffer == nullptr || buffer->frames == 0) return;
  Voice* target = nullptr;
  // If the buffer is already on a voice, that voice restarts; otherwise the first free voice is
  // used.
  for (Voice& voice : voices_) {
    if (voice.buffer == buffer) {
      target = &voice;
      break;
    }
    if (target == nullptr && voice.buffer == nullptr) target = &voice;
  }
  if (target == nullptr) {
    // When all voices are busy, the one furthest into its sound is taken over.
    target = &*std::max_element(voices_.begin(), voices_.end(),
                                [](const Voice& a, const Voice& b) { return a.position < b.position; });
  }
  target->buffer = buffer;
  target->position = 0;
}

void Mixer::stop(const rAudioBuffer* buffer) {
  for (Voice& voice : voices_) {
    // Clears every voice playing this buffer, not only the first.
    if (voice.buffer == buffer) voice = Voice{};
  }
}

void Mixer::stop_all() { voices_.fill(Voice{}); }

bool Mixer::is_playing(const rAudioBuffer* buffer) const {
  if (buffer == nullptr) return false;
  return std::any_of(voices_.begin(), voices_.end(),
                     [buffer](const Voice& voice) { return voice.buffer == buffer; });
}

void Mixer::mix(float* out, std::size_t frames) {
  const std::size_t sample_count = frames * kMixerChannels;
  std::fill(out, out + sample_count, 0.0f);
  for (Voice& voice : voices_) {
    if (voice.buffer == nullptr) continue;
    const rAudioBuffer& buffer = *voice.buffer;
    const float gain = buffer.volume.load(std::memory_order_relaxed);
    // Cannot underflow, because a voice is reset as soon as its position reaches the end.
    const std::size_t remaining = buffer.frames - voice.position;
    const std::size_t count = std::min(frames, remaining);
    const float* source = buffer.samples + std::size_t{voice.position} * kMixerChannels;
    for (std::size_t i = 0; i < count * kMixerChannels; ++i) out[i] += source[i] * gain;
    voice.position += static_cast<std::uint32_t>(count);
    if (voice.position >= buffer.frames) voice = Voice{};
  }
  const float master = master_volume();
  // Master volume is applied after summing, then clamped: two voices at 0.8 give 1.6, which
  // becomes 1.0.
  for (std::size_t i = 0; i < sample_count; ++i) out[i] = std::clamp(out[i] * master, -1.0f, 1.0f);
}

}  // namespace platform::audio
