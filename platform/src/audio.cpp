// raylib's audio API on an SDL2 audio device with our own mixer. The device runs at the mixer's
// format (stereo float, 48 kHz) and SDL converts to the hardware. Without a device every call
// stays silent and harmless; waves and sounds still load.
#include <SDL.h>
#include <strings.h>

#include <cmath>
#include <cstdlib>

#include "audio_convert.hpp"
#include "audio_mixer.hpp"
#include "audio_ogg.hpp"
#include "gildrake_media.h"
#include "raylib.h"

namespace {

using platform::audio::kMixerChannels;
using platform::audio::kMixerRate;

// Shared between the main thread and the SDL audio callback, which receives it as userdata.
platform::audio::Mixer g_mixer;
SDL_AudioDeviceID g_device = 0;  // 0 while no device is open; touched by the main thread only

// Runs on SDL's audio thread with the device lock held. length is in bytes: 8192 bytes are 8192 /
// (4*2) = 1024 stereo float frames.
void SDLCALL fill_device(void* userdata, Uint8* stream, int length) {
  auto* mixer = static_cast<platform::audio::Mixer*>(userdata);
  mixer->mix(reinterpret_cast<float*>(stream),
             static_cast<std::size_t>(length) / (sizeof(float) * kMixerChannels));
}

// Holds the device lock (which the callback runs under) while voices change.
class DeviceLock {
 public:
  // Does nothing when no device is open; then no callback runs, so there is nothing to exclude.
  DeviceLock() {
    if (g_device != 0) SDL_LockAudioDevice(g_device);
  }
  ~DeviceLock() {
    if (g_device != 0) SDL_UnlockAudioDevice(g_device);
  }
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;
};

// NaN, infinities and values of zero or below become 0. Values above 1 pass unchanged, for example
// 2.5.
float sanitised_volume(float volume) { return std::isfinite(volume) && volume > 0.0f ? volume : 0.0f; }

Wave empty_wave() { return Wave{0, 0, 0, 0, nullptr}; }
Sound empty_sound() { return Sound{AudioStream{nullptr, nullptr, 0, 0, 0}, 0}; }

}  // namespace

extern "C" {

void InitAudioDevice(void) {
  // A second call only warns, and the open device is kept.
  if (g_device != 0) {
    TraceLog(LOG_WARNING, "AUDIO: Device already initialized");
    return;
  }
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    TraceLog(LOG_WARNING, "AUDIO: Failed to initialize audio: %s", SDL_GetError());
    return;
  }
  SDL_AudioSpec wanted{};
  wanted.freq = static_cast<int>(kMixerRate);
  wanted.format = AUDIO_F32SYS;
  wanted.channels = static_cast<Uint8>(kMixerChannels);
  // 1024 frames per callback, about 21 ms at 48 kHz.
  wanted.samples = 1024;
  wanted.callback = fill_device;
  wanted.userdata = &g_mixer;
  SDL_AudioSpec obtained{};
  g_device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (g_device == 0) {
    TraceLog(LOG_WARNING, "AUDIO: Failed to open audio device: %s", SDL_GetError());
    // The subsystem is shut down again when the device cannot be opened, so every successful init
    // is paired with a quit.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  // SDL opens devices paused, so playback starts here.
  SDL_PauseAudioDevice(g_device, 0);
  TraceLog(LOG_INFO, "AUDIO: Device initialized successfully (%s, %d Hz)",
           SDL_GetCurrentAudioDriver(), obtained.freq);
}

void CloseAudioDevice(void) {
  if (g_device == 0) return;
  SDL_CloseAudioDevice(g_device);  // waits for the callback to finish
  g_device = 0;
  // The device is already closed here, so the voices are cleared without DeviceLock.
  g_mixer.stop_all();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool IsAudioDeviceReady(void) { return g_device != 0; }

void SetMasterVolume(float volume) { g_mixer.set_master_volume(sanitised_volume(volume)); }

float GetMasterVolume(void) { return g_mixer.master_volume(); }

Wave LoadWaveFromMemory(const char* fileType, const unsigned char* fileData, int dataSize) {
  // Only Ogg Vorbis is decoded, and the extension is matched case-insensitively, so ".OGG" also
  // works.
  if (fileType == nullptr || strcasecmp(fileType, ".ogg") != 0) {
    TraceLog(LOG_WARNING, "WAVE: Data format not supported: %s", fileType ? fileType : "(null)");
    return empty_wave();
  }
  if (fileData == nullptr || dataSize <= 0) {
    TraceLog(LOG_WARNING, "WAVE: Invalid data, no bytes to decode");
    return empty_wave();
  }
  auto wave = platform::audio::decode_ogg_vorbis(fileData, static_cast<std::size_t>(dataSize));
  if (!wave) {
    TraceLog(LOG_WARNING, "WAVE: Failed to load OGG data: %s", wave.error().c_str());
    return empty_wave();
  }
  return *wave;
}

bool IsWaveReady(Wave wave) {
  return wave.data != nullptr && wave.frameCount > 0 && wave.sampleRate > 0 && wave.sampleSize > 0 &&
         wave.channels > 0;
}

void UnloadWave(Wave wave) { std::free(wave.data); }

Sound LoadSoundFromWave(Wave wave) {
  auto buffer = platform::audio::convert_wave(wave);
  if (!buffer) {
    TraceLog(LOG_WARNING, "SOUND: Failed to create sound from wave: %s", buffer.error().c_str());
    return empty_sound();
  }
  const unsigned frames = (*buffer)->frames;
  // The Sound takes ownership of the converted buffer until UnloadSound. The 32-bit sample size
  // reflects float samples.
  return Sound{AudioStream{buffer->release(), nullptr, kMixerRate, 32, kMixerChannels}, frames};
}

bool IsSoundReady(Sound sound) {
  return sound.stream.buffer != nullptr && sound.frameCount > 0;
}

void UnloadSound(Sound sound) {
  if (sound.stream.buffer == nullptr) return;
  {
    // Every voice using the buffer is stopped under the lock before deletion, so the callback
    // cannot read freed samples.
    DeviceLock lock;
    g_mixer.stop(sound.stream.buffer);
  }
  delete sound.stream.buffer;
}

void PlaySound(Sound sound) {
  // Without a device, playing is ignored, though the sound stays loaded.
  if (g_device == 0 || sound.stream.buffer == nullptr) return;
  DeviceLock lock;
  g_mixer.play(sound.stream.buffer);
}

void StopSound(Sound sound) {
  if (g_device == 0) return;
  DeviceLock lock;
  g_mixer.stop(sound.stream.buffer);
}

bool IsSoundPlaying(Sound sound) {
  if (g_device == 0) return false;
  DeviceLock lock;
  return g_mixer.is_playing(sound.stream.buffer);
}

void SetSoundVolume(Sound sound, float volume) {
  if (sound.stream.buffer == nullptr) return;
  // volume is atomic, so it is set without the device lock and the mixer picks it up on its next
  // pass.
  sound.stream.buffer->volume.store(sanitised_volume(volume), std::memory_order_relaxed);
}

int GildrakeAudioMixerRate(void) { return static_cast<int>(kMixerRate); }

void GildrakeAudioPauseDevice(bool paused) {
  if (g_device != 0) SDL_PauseAudioDevice(g_device, paused ? 1 : 0);
}

void GildrakeAudioMix(float* out, int frameCount) {
  if (out == nullptr || frameCount <= 0) return;
  // Advances the same voices as the device callback, so it takes the lock to avoid mixing
  // concurrently with it.
  DeviceLock lock;
  g_mixer.mix(out, static_cast<std::size_t>(frameCount));
}

}  // extern "C"
