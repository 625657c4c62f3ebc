// gildrake_media.h — extras of the audio layer beyond raylib's API, for tests: drive the mixer by
// hand instead of from the device callback.
#ifndef GILDRAKE_MEDIA_H
#define GILDRAKE_MEDIA_H

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

// Sample rate of the mixer's output, in frames per second; output is interleaved stereo float.
int GildrakeAudioMixerRate(void);

// Pauses or resumes the device callback, so that a caller of GildrakeAudioMix sees every frame.
void GildrakeAudioPauseDevice(bool paused);

// Mixes the next frameCount stereo frames of all playing sounds into out (2 * frameCount floats),
// advancing them exactly as the device callback would.
void GildrakeAudioMix(float *out, int frameCount);

#ifdef __cplusplus
}
#endif

#endif  // GILDRAKE_MEDIA_H
