// Sound recipes. Notes are in Hz; C major throughout so the chimes sound like one set.
#include "sounds.hpp"

#include <string>

namespace assetgen {

namespace {

constexpr float C5 = 523.25f, E5 = 659.25f, G5 = 783.99f, C6 = 1046.5f, E6 = 1318.5f, G6 = 1568.0f;

Track click() {
  // A 0.06 s track holds 0.06 × 44100 = 2646 samples; a 20 ms bright noise tick is layered over a
  // 30 ms downward sweep from 2200 to 1400 Hz.
  Track t(0.06f);
  t.noise(0, 0.5f, 0.02f, 0.9f, 11);
  t.sweep(0, 2200, 1400, 0.6f, 0.03f);
  t.finish(0.7f);
  return t;
}

Track success() {
  Track t(0.9f);
  t.bell(0.0f, C6, 0.6f, 0.18f);
  // The G6 strike starts 0.12 s in and rings for 6 × 0.22 = 1.32 s, so it runs past the 0.9 s
  // track; the add helper drops the overflow and finish fades the cut end.
  t.bell(0.12f, G6, 0.7f, 0.22f);
  t.finish(0.7f);
  return t;
}

Track buy() {
  // Two bright coin strikes and the rustle of a purse.
  Track t(0.6f);
  t.noise(0, 0.25f, 0.08f, 0.4f, 21);
  t.bell(0.02f, 2637.0f, 0.5f, 0.08f);
  // The second strike lands 90 ms after the first.
  t.bell(0.11f, 3136.0f, 0.6f, 0.12f);
  t.finish(0.7f);
  return t;
}

Track levelup() {
  Track t(1.3f);
  float notes[] = {C5, E5, G5, C6};
  // Arpeggio onsets at 0, 0.1, 0.2 and 0.3 s, then a two-note chord enters at 0.4 s.
  for (int i = 0; i < 4; ++i) t.bell(0.1f * static_cast<float>(i), notes[i], 0.5f, 0.2f);
  t.tone(0.4f, E6, 0.25f, 0.8f, 0.3f);
  t.tone(0.4f, C6, 0.25f, 0.8f, 0.3f);
  t.finish(0.75f);
  return t;
}

Track fail() {
  Track t(0.6f);
  t.tone(0.0f, 220.0f, 0.5f, 0.25f, 1.0f);
  // The second tone starts before the first ends, so the two overlap from 0.2 to 0.25 s.
  t.tone(0.2f, 174.6f, 0.5f, 0.4f, 1.0f);
  t.finish(0.6f);
  return t;
}

Track draw_card() {
  Track t(0.22f);
  t.whoosh(0, 0.8f, 0.2f, 0.7f, 31);
  t.finish(0.6f);
  return t;
}

Track place(int n) {
  // A card slapped onto the table: a low thump with a papery snap; each variant differs a little.
  Track t(0.18f);
  // For n from 1 to 6 the start pitch runs 164 to 234 Hz and falls to 55% of that; for example, n
  // = 1 slides from 164 to about 90 Hz. The noise colour goes from 0.43 to 0.83 and the seed from
  // 41 to 46.
  float pitch = 150.0f + 14.0f * static_cast<float>(n);
  t.sweep(0, pitch, pitch * 0.55f, 0.8f, 0.12f);
  t.noise(0, 0.45f, 0.05f, 0.35f + 0.08f * static_cast<float>(n), 40u + static_cast<unsigned>(n));
  t.finish(0.75f);
  return t;
}

Track shuffle() {
  Track t(0.8f);
  // Nine bursts 70 ms apart start between 0 and 0.56 s, with gains cycling 0.40, 0.43, 0.46. The
  // closing whoosh runs from 0.6 to 0.78 s, inside the 0.8 s track.
  for (int i = 0; i < 9; ++i)
    t.noise(0.07f * static_cast<float>(i), 0.4f + 0.03f * static_cast<float>(i % 3), 0.05f, 0.5f,
            60u + static_cast<unsigned>(i));
  t.whoosh(0.6f, 0.5f, 0.18f, 0.6f, 70);
  t.finish(0.6f);
  return t;
}

Track coins_jingle() {
  Track t(0.9f);
  const float times[] = {0.0f, 0.05f, 0.13f, 0.2f, 0.26f, 0.35f, 0.47f};
  const float freqs[] = {2637.0f, 3322.0f, 2960.0f, 3520.0f, 2794.0f, 3136.0f, 3951.0f};
  // Strike gains fall from 0.40 to 0.22. The last strike at 0.47 s rings 6 × 0.07 = 0.42 s, ending
  // at 0.89 s, just inside the track.
  for (int i = 0; i < 7; ++i) t.bell(times[i], freqs[i], 0.4f - 0.03f * static_cast<float>(i), 0.07f);
  t.noise(0, 0.15f, 0.4f, 0.8f, 81);
  t.finish(0.65f);
  return t;
}

Track win() {
  // A short brass-like fanfare: two pick-up notes and a held chord.
  Track t(1.5f);
  t.tone(0.0f, G5, 0.4f, 0.16f, 0.8f);
  t.tone(0.16f, G5, 0.4f, 0.16f, 0.8f);
  // The held chord starts at 0.32 s, right after the two 0.16 s pick-ups, and lasts 1.1 s, ending
  // at 1.42 s of the 1.5 s track.
  t.tone(0.32f, C6, 0.45f, 1.1f, 0.8f);
  t.tone(0.32f, E5, 0.3f, 1.1f, 0.8f);
  t.tone(0.32f, G5, 0.3f, 1.1f, 0.8f);
  t.bell(0.32f, C6 * 2, 0.2f, 0.25f);
  t.finish(0.75f);
  return t;
}

}  // namespace

std::vector<NamedTrack> make_sounds() {
  std::vector<NamedTrack> out;
  out.push_back({"gui_click", click()});
  out.push_back({"gui_success", success()});
  out.push_back({"gui_buy", buy()});
  out.push_back({"gui_levelup", levelup()});
  out.push_back({"gui_fail", fail()});
  out.push_back({"gui_eq", draw_card()});
  // This yields place_1 to place_6; each calls place with its own n, so each gets a distinct pitch
  // and seed.
  for (int n = 1; n <= 6; ++n) out.push_back({"place_" + std::to_string(n), place(n)});
  out.push_back({"gui_shuffle", shuffle()});
  out.push_back({"gui_coins", coins_jingle()});
  out.push_back({"gui_win", win()});
  return out;
}

}  // namespace assetgen
