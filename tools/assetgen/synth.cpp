// Voices of the interface-sound synthesiser. All randomness comes from seeded generators, so the
// same recipe always gives the same samples.
#include "synth.hpp"

#include <algorithm>
#include <cmath>

#include "canvas.hpp"

namespace assetgen {

namespace {

constexpr float kTwoPi = 6.28318531f;

std::size_t to_index(float seconds) {
  // Zero or negative times map to sample 0; positive ones truncate, so 0.005 s gives 220 samples.
  return seconds <= 0 ? 0 : static_cast<std::size_t>(seconds * kSampleRate);
}

}  // namespace

Track::Track(float seconds) : samples_(to_index(seconds), 0.0f) {}

float Track::seconds() const { return static_cast<float>(samples_.size()) / kSampleRate; }

void Track::add(std::size_t index, float value) {
  // Writes past the buffer are dropped, so a voice may ring beyond the track length without error.
  if (index < samples_.size()) samples_[index] += value;
}

void Track::bell(float at, float freq, float gain, float decay) {
  // Partial ratios of a small bell; higher partials die faster.
  const float ratios[] = {1.0f, 2.0f, 2.76f, 5.4f};
  const float levels[] = {1.0f, 0.45f, 0.3f, 0.12f};
  std::size_t start = to_index(at);
  // The partials run for six decay constants, by which point the fundamental has fallen to about
  // 0.25%.
  std::size_t n = to_index(decay * 6);
  for (std::size_t i = 0; i < n; ++i) {
    float t = static_cast<float>(i) / kSampleRate;
    float attack = std::min(1.0f, t / 0.002f);
    float v = 0;
    for (int p = 0; p < 4; ++p)
      v += levels[p] * std::sin(kTwoPi * freq * ratios[p] * t) *
           std::exp(-t / (decay / (1.0f + static_cast<float>(p))));
    add(start + i, gain * attack * v);
  }
}

void Track::tone(float at, float freq, float gain, float length, float bright) {
  std::size_t start = to_index(at);
  std::size_t n = to_index(length);
  for (std::size_t i = 0; i < n; ++i) {
    float t = static_cast<float>(i) / kSampleRate;
    // A 10 ms linear attack, then decay to e^-3 (about 5%) by the end of length.
    float env = std::min(1.0f, t / 0.01f) * std::exp(-3.0f * t / length);
    float v = std::sin(kTwoPi * freq * t);
    v += bright * 0.33f * std::sin(3 * kTwoPi * freq * t);
    v += bright * 0.2f * std::sin(5 * kTwoPi * freq * t);
    v += bright * 0.14f * std::sin(7 * kTwoPi * freq * t);
    add(start + i, gain * env * v);
  }
}

void Track::sweep(float at, float f0, float f1, float gain, float length) {
  std::size_t start = to_index(at);
  std::size_t n = to_index(length);
  float phase = 0;
  for (std::size_t i = 0; i < n; ++i) {
    float t = static_cast<float>(i) / kSampleRate;
    float k = t / length;
    // The pitch glides exponentially; at the halfway point of a 2200 to 1400 Hz sweep it is about
    // 1755 Hz.
    float f = f0 * std::pow(f1 / f0, k);
    // Phase is accumulated per sample rather than computed as f·t, so the changing frequency
    // produces no phase jumps.
    phase += kTwoPi * f / kSampleRate;
    float env = std::min(1.0f, t / 0.003f) * std::exp(-5.0f * k);
    add(start + i, gain * env * std::sin(phase));
  }
}

void Track::noise(float at, float gain, float length, float colour, std::uint32_t seed) {
  Rng rng(seed);
  std::size_t start = to_index(at);
  std::size_t n = to_index(length);
  // This is a one-pole low-pass; colour 0.9 gives alpha 0.885 (nearly white), while colour 0 gives
  // 0.03 (dark).
  float lp = 0, alpha = 0.03f + 0.95f * std::clamp(colour, 0.0f, 1.0f);
  for (std::size_t i = 0; i < n; ++i) {
    float t = static_cast<float>(i) / kSampleRate;
    float white = rng.uniform() * 2 - 1;
    lp += alpha * (white - lp);
    float env = std::min(1.0f, t / 0.001f) * std::exp(-6.0f * t / length);
    // Dividing by √alpha makes up for the loudness the heavier filtering removes.
    add(start + i, gain * env * lp / std::sqrt(alpha));
  }
}

void Track::whoosh(float at, float gain, float length, float colour, std::uint32_t seed) {
  Rng rng(seed);
  std::size_t start = to_index(at);
  std::size_t n = to_index(length);
  float lp = 0, hp_prev = 0, out = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // k runs from 0 to just under 1 across the burst and drives both the filter opening and the
    // envelope.
    float k = static_cast<float>(i) / static_cast<float>(n);
    float white = rng.uniform() * 2 - 1;
    // The filter opens as the whoosh peaks, which reads as movement.
    float alpha = 0.02f + (0.1f + 0.5f * colour) * std::sin(3.14159265f * k);
    lp += alpha * (white - lp);
    // A leaky difference, which removes slow drift from the low-passed noise.
    out = 0.9f * (out + lp - hp_prev);
    hp_prev = lp;
    float env = std::sin(3.14159265f * k);
    add(start + i, gain * env * env * out * 3.0f);
  }
}

void Track::finish(float peak) {
  float max = 0;
  for (float s : samples_) max = std::max(max, std::fabs(s));
  // A silent mix gets scale 0 and stays silent. Voices added after finish are not rescaled, so
  // call finish last.
  float scale = max > 0 ? peak / max : 0;
  std::size_t fade = std::min<std::size_t>(samples_.size(), to_index(0.005f));
  for (std::size_t i = 0; i < samples_.size(); ++i) {
    float f = 1.0f;
    std::size_t from_end = samples_.size() - i;
    // Over the last 220 samples the gain ramps from (fade−1)/fade down to exactly 0 on the final
    // sample.
    if (from_end <= fade && fade > 0) f = static_cast<float>(from_end - 1) / static_cast<float>(fade);
    samples_[i] *= scale * f;
  }
}

}  // namespace assetgen
