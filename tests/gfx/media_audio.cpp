// Audio: Ogg Vorbis decoding (fixtures encoded here with libvorbisenc), hostile Ogg data, wave to
// mixer conversion, and playback through the mixer on SDL's dummy driver, checked sample by sample
// through the mixing hook. Also: without an audio device everything stays silent and works.
#include <gtest/gtest.h>
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "gildrake_media.h"
#include "raylib.h"

namespace media_audio_test {

using Bytes = std::vector<unsigned char>;

constexpr double kPi = 3.14159265358979323846;

// An Ogg page is serialized as its header bytes followed by its body bytes, so appending pages in
// the order libogg emits them yields a complete Ogg file.
void append_page(Bytes& out, const ogg_page& page) {
  out.insert(out.end(), page.header, page.header + page.header_len);
  out.insert(out.end(), page.body, page.body + page.body_len);
}

// A sine of the given frequency and amplitude, the same on every channel.
Bytes encode_sine_ogg(int channels, long rate, int frames, double frequency, float amplitude) {
  vorbis_info info;
  vorbis_info_init(&info);
  // EXPECT rather than ASSERT, because a fatal assertion cannot return from a function that
  // returns Bytes; a failed setup is recorded and encoding carries on. The quality is on
  // libvorbis's VBR scale.
  EXPECT_EQ(vorbis_encode_init_vbr(&info, channels, rate, 0.5f), 0);
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block block;
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, 1234);

  Bytes out;
  ogg_packet header, comment_header, code_header;
  // Vorbis needs its three header packets (identification, comment, setup) before any audio;
  // flushing right after them forces them onto their own pages, ahead of every audio page.
  vorbis_analysis_headerout(&dsp, &comment, &header, &comment_header, &code_header);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &comment_header);
  ogg_stream_packetin(&stream, &code_header);
  ogg_page page;
  while (ogg_stream_flush(&stream, &page) != 0) append_page(out, page);

  // Pulls each block the analysis has completed, encodes it and queues the resulting packets;
  // ogg_stream_pageout only returns full pages, so a partly filled page waits for the final flush.
  auto drain = [&] {
    ogg_packet packet;
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page) != 0) append_page(out, page);
      }
    }
  };
  // Samples go in chunks of at most 1024 frames. For 22050 frames that is 21 full chunks and a
  // last one of 22050 - 21504 = 546.
  constexpr int kChunk = 1024;
  for (int start = 0; start < frames; start += kChunk) {
    const int count = std::min(kChunk, frames - start);
    float** buffer = vorbis_analysis_buffer(&dsp, count);
    for (int i = 0; i < count; ++i) {
      // The phase comes from the absolute frame index start + i, so the sine continues across
      // chunk boundaries without a jump. For 441 Hz at 44100 Hz one period is exactly 100 frames.
      const float value = amplitude * static_cast<float>(std::sin(2.0 * kPi * frequency * (start + i) / rate));
      for (int c = 0; c < channels; ++c) buffer[c][i] = value;
    }
    vorbis_analysis_wrote(&dsp, count);
    drain();
  }
  // Writing zero frames marks end of input, so libvorbis releases the last blocks and the
  // end-of-stream packet; the flush that follows writes the final, partly filled page.
  vorbis_analysis_wrote(&dsp, 0);
  drain();
  while (ogg_stream_flush(&stream, &page) != 0) append_page(out, page);

  // Teardown runs in reverse order of initialisation.
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return out;
}

Wave load_ogg(const Bytes& bytes) {
  // The ".ogg" file type selects the Vorbis decoder; the size is narrowed to int because the
  // loader takes an int length.
  return LoadWaveFromMemory(".ogg", bytes.data(), static_cast<int>(bytes.size()));
}

int peak_of(const Wave& wave) {
  // Reads the data as 16-bit samples, which is the only sample size the decoded waves here are
  // expected to have.
  const auto* samples = static_cast<const int16_t*>(wave.data);
  int peak = 0;
  // The count is formed in size_t from frameCount times channels, covering every interleaved
  // sample. The sample is widened to int before std::abs, so -32768 gives 32768 instead of
  // overflowing int16_t.
  for (size_t i = 0; i < size_t{wave.frameCount} * wave.channels; ++i) peak = std::max(peak, std::abs(int{samples[i]}));
  return peak;
}

// Two floats per frame, interleaved left and right. 123 lies far outside the -1..1 range of mixed
// audio, so any sample the mixer skips fails the test's expectations.
std::vector<float> mix(int frames) {
  std::vector<float> out(static_cast<size_t>(frames) * 2, 123.0f);  // stale values must be overwritten
  GildrakeAudioMix(out.data(), frames);
  return out;
}

// Largest absolute sample over both channels; 0 means complete silence.
float peak_of(const std::vector<float>& samples) {
  float peak = 0;
  for (float s : samples) peak = std::max(peak, std::fabs(s));
  return peak;
}

// A 16-bit wave built by hand; the vector keeps the samples alive.
Wave pcm16_wave(std::vector<int16_t>& samples, unsigned rate, unsigned channels) {
  // Fields follow raylib's Wave order: frame count, rate, bits per sample, channels, data. The
  // frame count is the sample count divided by channels, so {6 samples, 2 channels} gives 3
  // frames.
  return Wave{static_cast<unsigned>(samples.size() / channels), rate, 16, channels, samples.data()};
}

class MediaAudio : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The driver must be chosen in the environment before any InitAudioDevice, so SDL opens its
    // dummy driver and no sound hardware is needed.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The fixture is 22050 frames of 441 Hz mono at 44100 Hz, which is 0.5 s at amplitude 0.5. It
    // is encoded once on the heap, shared by the tests and freed in TearDownTestSuite.
    sine_ = new Bytes(encode_sine_ogg(1, 44100, 22050, 441.0, 0.5f));
  }
  static void TearDownTestSuite() {
    delete sine_;
    sine_ = nullptr;
  }
  void TearDown() override {
    // Each test then starts with no device and full master volume.
    // WithoutDeviceEverythingIsSilentAndWorks asserts the first of these, and the volume tests
    // rely on the second.
    CloseAudioDevice();
    SetMasterVolume(1.0f);
  }

  // Opens the dummy device with its callback paused, so only GildrakeAudioMix advances voices.
  static void open_device() {
    InitAudioDevice();
    // A fatal failure here returns only from open_device, not from the calling test.
    ASSERT_TRUE(IsAudioDeviceReady());
    GildrakeAudioPauseDevice(true);
  }

  static Bytes* sine_;
};
Bytes* MediaAudio::sine_ = nullptr;

TEST_F(MediaAudio, DecodesGeneratedOggVorbis) {
  struct Case {
    int channels;
    long rate;
    int frames;
  };
  // Mono and stereo at three rates. For example, 12000 frames at 48000 Hz is 0.25 s.
  for (const Case c : {Case{1, 44100, 22050}, Case{2, 48000, 12000}, Case{2, 22050, 30000}}) {
    SCOPED_TRACE(testing::Message() << c.channels << " ch " << c.rate << " Hz");
    const Wave wave = load_ogg(encode_sine_ogg(c.channels, c.rate, c.frames, 440.0, 0.5f));
    ASSERT_TRUE(IsWaveReady(wave));
    EXPECT_EQ(wave.sampleRate, static_cast<unsigned>(c.rate));
    EXPECT_EQ(wave.channels, static_cast<unsigned>(c.channels));
    EXPECT_EQ(wave.sampleSize, 16u);
    // The tolerance is 1% of the length. For 22050 frames that allows ±220.5.
    EXPECT_NEAR(static_cast<double>(wave.frameCount), c.frames, c.frames * 0.01);
    // Amplitude 0.5 becomes about 16384 in int16, and the tolerance is ±3277.
    EXPECT_NEAR(peak_of(wave), 0.5 * 32768, 0.1 * 32768);  // lossy, but the level survives
    UnloadWave(wave);
  }
}

TEST_F(MediaAudio, HostileOggIsRejected) {
  const Bytes& good = *sine_;
  std::mt19937 rng(11);
  Bytes random(4096);
  for (auto& b : random) b = static_cast<unsigned char>(rng());
  Bytes capture_then_random = random;
  // Keeps the first 64 bytes of a real stream, so the loader gets past the capture pattern and
  // must fail on the random data after it.
  std::memcpy(capture_then_random.data(), good.data(), 64);

  struct Case {
    const char* name;
    Bytes bytes;
  };
  const std::vector<Case> cases = {
      {"capture pattern only", Bytes(good.begin(), good.begin() + 4)},
      {"cut inside the first page", Bytes(good.begin(), good.begin() + 40)},
      {"cut inside the headers", Bytes(good.begin(), good.begin() + 200)},
      {"random bytes", random},
      {"first page header then random", capture_then_random},
      {"three channels", encode_sine_ogg(3, 44100, 4410, 440.0, 0.5f)},
      {"single zero byte", Bytes{0}},
  };
  // Each case must give null data and an unready wave. Unloading that wave must be harmless, and a
  // sound made from it must also be unready; no device is open in this test.
  for (const auto& c : cases) {
    const Wave wave = load_ogg(c.bytes);
    EXPECT_EQ(wave.data, nullptr) << c.name;
    EXPECT_FALSE(IsWaveReady(wave)) << c.name;
    UnloadWave(wave);
    const Sound sound = LoadSoundFromWave(wave);
    EXPECT_FALSE(IsSoundReady(sound)) << c.name;
  }
  // Zero length, null data, a non-Ogg file type and a null file type are each refused, even when
  // the bytes themselves are a valid stream.
  EXPECT_FALSE(IsWaveReady(LoadWaveFromMemory(".ogg", good.data(), 0)));
  EXPECT_FALSE(IsWaveReady(LoadWaveFromMemory(".ogg", nullptr, 10)));
  EXPECT_FALSE(IsWaveReady(LoadWaveFromMemory(".mp3", good.data(), static_cast<int>(good.size()))));
  EXPECT_FALSE(IsWaveReady(LoadWaveFromMemory(nullptr, good.data(), static_cast<int>(good.size()))));
}

TEST_F(MediaAudio, DamagedAudioPagesNeverYieldMoreThanTheStream) {
  // Long enough that most of the file is audio pages rather than headers.
  const Bytes stream = encode_sine_ogg(1, 22050, 22050 * 12, 300.0, 0.5f);
  const Wave whole = load_ogg(stream);
  ASSERT_TRUE(IsWaveReady(whole));
  std::mt19937 rng(5);
  for (int round = 0; round < 20; ++round) {
    Bytes damaged = stream;
    // Damage the second half, past the headers, where the audio pages are.
    const size_t half = damaged.size() / 2;
    // Two random bytes in the second half each get XORed with a value from 1 to 255, never 0, so
    // every chosen byte really changes.
    for (int i = 0; i < 2; ++i) damaged[half + rng() % half] ^= static_cast<unsigned char>(1 + rng() % 255);
    const Wave wave = load_ogg(damaged);
    // A damaged stream may be refused or partly decoded. If it loads, it must still be mono and
    // may exceed the intact length by no more than 4096 frames.
    if (IsWaveReady(wave)) {
      EXPECT_EQ(wave.channels, 1u);
      EXPECT_LE(wave.frameCount, whole.frameCount + 4096);
    }
    UnloadWave(wave);
  }
  // Cutting the file in half must never produce more audio than the whole file did.
  const Bytes truncated(stream.begin(), stream.begin() + static_cast<long>(stream.size() / 2));
  const Wave half = load_ogg(truncated);
  if (IsWaveReady(half)) {
    EXPECT_LT(half.frameCount, whole.frameCount);
  }
  UnloadWave(half);
  UnloadWave(whole);
}

TEST_F(MediaAudio, SoundFromWaveConvertsToStereoFloatAtMixerRate) {
  open_device();
  // The mixer rate is queried so that the first waves match it exactly and pass through without
  // resampling.
  const int rate = GildrakeAudioMixerRate();

  // Same rate, stereo: samples come through unchanged (scaled to float).
  std::vector<int16_t> stereo = {16384, -16384, 8192, 0, -32768, 32767};
  Sound sound = LoadSoundFromWave(pcm16_wave(stereo, static_cast<unsigned>(rate), 2));
  ASSERT_TRUE(IsSoundReady(sound));
  EXPECT_EQ(sound.frameCount, 3u);
  PlaySound(sound);
  std::vector<float> out = mix(4);
  // int16 values are divided by 32768: 16384 gives 0.5, -32768 gives -1.0 and 32767 gives
  // 32767/32768. The fourth frame is zero because the three-frame sound has ended, and it proves
  // the 123 fill was overwritten.
  const std::vector<float> expected = {0.5f, -0.5f, 0.25f, 0.0f, -1.0f, 32767.0f / 32768.0f, 0.0f, 0.0f};
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_FLOAT_EQ(out[i], expected[i]) << i;
  UnloadSound(sound);

  // Half the rate, mono: every second output frame is the mean of its neighbours, on both sides.
  std::vector<int16_t> mono = {0, 16384, -16384};
  // At half the rate, the 3 source frames become 6 output frames. Frames 0, 2 and 4 are the
  // sources 0, 0.5 and -0.5. Frame 1 is (0 + 0.5)/2 = 0.25, frame 3 is (0.5 - 0.5)/2 = 0, and
  // frame 5 repeats -0.5 because there is no next sample.
  sound = LoadSoundFromWave(pcm16_wave(mono, static_cast<unsigned>(rate / 2), 1));
  ASSERT_TRUE(IsSoundReady(sound));
  EXPECT_EQ(sound.frameCount, 6u);
  PlaySound(sound);
  out = mix(6);
  const std::vector<float> left = {0.0f, 0.25f, 0.5f, 0.0f, -0.5f, -0.5f};
  for (size_t i = 0; i < left.size(); ++i) {
    EXPECT_FLOAT_EQ(out[2 * i], left[i]) << i;
    EXPECT_FLOAT_EQ(out[2 * i + 1], left[i]) << i;
  }
  UnloadSound(sound);

  // 8-bit unsigned and 32-bit float sources.
  unsigned char u8[] = {128, 192, 64};
  // Unsigned 8-bit is centred on 128, so 192 gives (192-128)/128 = 0.5 and 64 gives -0.5. out[2]
  // and out[4] are the left channels of frames 1 and 2.
  sound = LoadSoundFromWave(Wave{3, static_cast<unsigned>(rate), 8, 1, u8});
  ASSERT_TRUE(IsSoundReady(sound));
  PlaySound(sound);
  out = mix(3);
  EXPECT_FLOAT_EQ(out[2], 0.5f);
  EXPECT_FLOAT_EQ(out[4], -0.5f);
  UnloadSound(sound);
  float f32[] = {0.75f, -0.25f};
  // One stereo frame of 32-bit floats is passed through unscaled.
  sound = LoadSoundFromWave(Wave{1, static_cast<unsigned>(rate), 32, 2, f32});
  ASSERT_TRUE(IsSoundReady(sound));
  PlaySound(sound);
  out = mix(1);
  EXPECT_FLOAT_EQ(out[0], 0.75f);
  EXPECT_FLOAT_EQ(out[1], -0.25f);
  UnloadSound(sound);

  // Waves the mixer cannot take.
  int16_t some[8] = {};
  struct Bad {
    const char* name;
    Wave wave;
  };
  // Each wave lacks data or frames, has a channel count or sample size the mixer refuses, has a
  // zero rate, or has an implausible length. None may yield a ready sound, so none is ever played.
  for (const Bad& bad : {Bad{"no data", Wave{4, 48000, 16, 1, nullptr}}, Bad{"no frames", Wave{0, 48000, 16, 1, some}},
                         Bad{"three channels", Wave{2, 48000, 16, 3, some}}, Bad{"24-bit", Wave{2, 48000, 24, 1, some}},
                         Bad{"zero rate", Wave{4, 0, 16, 1, some}}, Bad{"hours long", Wave{4000000000u, 1000, 16, 1, some}}}) {
    EXPECT_FALSE(IsSoundReady(LoadSoundFromWave(bad.wave))) << bad.name;
  }
}

TEST_F(MediaAudio, PlaysOnTheDummyDeviceScaledByVolumes) {
  open_device();
  const Wave wave = load_ogg(*sine_);
  ASSERT_TRUE(IsWaveReady(wave));
  const Sound sound = LoadSoundFromWave(wave);
  UnloadWave(wave);
  ASSERT_TRUE(IsSoundReady(sound));
  // 0.5 s at 44.1 kHz, resampled to the mixer's rate.
  EXPECT_NEAR(static_cast<double>(sound.frameCount), 0.5 * GildrakeAudioMixerRate(), 0.01 * GildrakeAudioMixerRate());

  EXPECT_FALSE(IsSoundPlaying(sound));
  PlaySound(sound);
  EXPECT_TRUE(IsSoundPlaying(sound));
  const std::vector<float> full = mix(2048);
  // 2048 frames span many periods of the 441 Hz tone, so the peak reaches the encoded amplitude of
  // 0.5 within the allowance for lossy encoding.
  EXPECT_NEAR(peak_of(full), 0.5f, 0.06f);

  // Playing again restarts from the beginning, now at half the sound's volume.
  SetSoundVolume(sound, 0.5f);
  PlaySound(sound);
  std::vector<float> half = mix(2048);
  // Because PlaySound restarts from frame 0, these 2048 frames are the same samples as before.
  // Only the volume factor differs, so the comparison can be nearly exact.
  for (size_t i = 0; i < full.size(); ++i) ASSERT_NEAR(half[i], full[i] * 0.5f, 1e-6f) << i;

  // Master volume multiplies on top.
  SetMasterVolume(0.5f);
  EXPECT_FLOAT_EQ(GetMasterVolume(), 0.5f);
  PlaySound(sound);
  const std::vector<float> quarter = mix(2048);
  // The sound's 0.5 times the master's 0.5 gives 0.25. TearDown restores the master volume
  // afterwards.
  for (size_t i = 0; i < full.size(); ++i) ASSERT_NEAR(quarter[i], full[i] * 0.25f, 1e-6f) << i;

  // Mixing past the end finishes the sound; the tail is silence.
  const std::vector<float> rest = mix(static_cast<int>(sound.frameCount));
  EXPECT_FALSE(IsSoundPlaying(sound));
  EXPECT_EQ(rest.back(), 0.0f);
  EXPECT_EQ(peak_of(mix(256)), 0.0f);

  PlaySound(sound);
  StopSound(sound);
  EXPECT_FALSE(IsSoundPlaying(sound));
  EXPECT_EQ(peak_of(mix(256)), 0.0f);

  // Unloading a playing sound takes it off the mixer first.
  PlaySound(sound);
  // After unloading a sound that is still playing, the next mix must be silent, so the mixer no
  // longer reads the freed sound.
  UnloadSound(sound);
  EXPECT_EQ(peak_of(mix(256)), 0.0f);
}

TEST_F(MediaAudio, LoudMixIsClippedAndVoicesAreShared) {
  open_device();
  // 64 frames at 30000, about 0.916 each, at the mixer rate so no resampling takes place. Forty
  // copies are started at once.
  std::vector<int16_t> loud(64, 30000);
  const Wave wave = pcm16_wave(loud, static_cast<unsigned>(GildrakeAudioMixerRate()), 1);
  std::vector<Sound> sounds;
  for (int i = 0; i < 40; ++i) sounds.push_back(LoadSoundFromWave(wave));
  for (const Sound& s : sounds) PlaySound(s);

  // More sounds than voices: the latest ones play, the total stays bounded by the voice count.
  int playing = 0;
  for (const Sound& s : sounds) playing += IsSoundPlaying(s) ? 1 : 0;
  EXPECT_GT(playing, 0);
  EXPECT_LT(playing, 40);
  // The most recently started sound is still playing, so a new sound takes a voice rather than
  // being dropped.
  EXPECT_TRUE(IsSoundPlaying(sounds.back()));

  const std::vector<float> out = mix(8);
  // The many voices at about 0.916 each add up far above 1, and the output is clamped to exactly
  // 1.0.
  EXPECT_EQ(out[0], 1.0f);
  for (const Sound& s : sounds) UnloadSound(s);
}

TEST_F(MediaAudio, WithoutDeviceEverythingIsSilentAndWorks) {
  // TearDown closed any earlier device and this test opens none. Decoding and loading must still
  // work, PlaySound must do nothing, and mixing must return zeros rather than the 123 fill.
  ASSERT_FALSE(IsAudioDeviceReady());
  const Wave wave = load_ogg(*sine_);
  ASSERT_TRUE(IsWaveReady(wave));
  const Sound sound = LoadSoundFromWave(wave);
  UnloadWave(wave);
  ASSERT_TRUE(IsSoundReady(sound));
  SetMasterVolume(0.3f);
  SetSoundVolume(sound, 1.0f);
  PlaySound(sound);
  EXPECT_FALSE(IsSoundPlaying(sound));
  EXPECT_EQ(peak_of(mix(1024)), 0.0f);
  StopSound(sound);
  UnloadSound(sound);
  // Closing when no device is open must be harmless.
  CloseAudioDevice();
}

TEST_F(MediaAudio, FailedDeviceStaysSilent) {
  // An unknown driver makes InitAudioDevice fail. The variable is restored at once, so the retry
  // below and later tests use the dummy driver.
  setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
  InitAudioDevice();
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  EXPECT_FALSE(IsAudioDeviceReady());
  const Wave wave = load_ogg(*sine_);
  const Sound sound = LoadSoundFromWave(wave);
  UnloadWave(wave);
  ASSERT_TRUE(IsSoundReady(sound));
  PlaySound(sound);
  EXPECT_FALSE(IsSoundPlaying(sound));
  UnloadSound(sound);

  // A later attempt with a working driver succeeds.
  InitAudioDevice();
  // A failed attempt leaves nothing behind that blocks a retry; TearDown closes this device.
  EXPECT_TRUE(IsAudioDeviceReady());
}

}  // namespace media_audio_test
