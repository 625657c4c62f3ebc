// gildrake_platform_stats.h — counters and data of the graphics layer beyond raylib's API, for
// benchmarks and tests. Not available when a system raylib is linked.
#ifndef GILDRAKE_PLATFORM_STATS_H
#define GILDRAKE_PLATFORM_STATS_H

#ifdef __cplusplus
extern "C" {
#endif

// Draw calls issued between the previous two EndDrawing calls.
int GildrakeDrawCallsLastFrame(void);
// Draw calls issued since the window opened.
long long GildrakeDrawCallsTotal(void);
// Samples per pixel of the window's framebuffer: 4 with the MSAA 4x hint, 0 without multisampling
// (and 0 with no window).
int GildrakeWindowSamples(void);
// The TrueType file behind GetFontDefault (NULL and size 0 when none was built in).
const unsigned char *GildrakeDefaultFontData(int *size);

#ifdef __cplusplus
}
#endif

#endif  // GILDRAKE_PLATFORM_STATS_H
