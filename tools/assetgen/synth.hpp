// A tiny deterministic synthesiser for interface sounds: a mono float buffer and a few voices
// (bell partials, plucked tones, noise bursts, pitch-swept thumps) mixed into it at a time.
#pragma once

#include <cstdint>
#include <vector>

namespace assetgen {

inline constexpr int kSampleRate = 44100;

class Track {
 public:
  explicit Track(float seconds);

  float seconds() const;
  const std::vector<float>& samples() const { return samples_; }

  // A struck bell: a few inharmonic partials with exponential decay.
  void bell(float at, float freq, float gain, float decay);
  // A plain tone with a short attack and exponential decay; `bright` adds odd harmonics.
  void tone(float at, float freq, float gain, float length, float bright);
  // A tone whose pitch slides from f0 to f1 (thumps, swooshes).
  void sweep(float at, float f0, float f1, float gain, float length);
  // Filtered noise: `colour` 0 is dark (heavy low-pass), 1 is bright (nearly white).
  void noise(float at, float gain, float length, float colour, std::uint32_t seed);
  // A noise burst whose loudness rises then falls (a whoosh).
  void whoosh(float at, float gain, float length, float colour, std::uint32_t seed);

  // Scales the mix so its peak is `peak`, and fades the last few milliseconds to silence.
  void finish(float peak);

 private:
  void add(std::size_t index, float value);
  std::vector<float> samples_;
};

}  // namespace assetgen
