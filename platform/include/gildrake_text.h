// gildrake_text.h — fonts in two steps beyond raylib's API: rasterising and packing a TrueType font
// needs no GL context and may run on any thread; only the upload needs the render thread.
// LoadFontFromMemory is the two in a row.
#ifndef GILDRAKE_TEXT_H
#define GILDRAKE_TEXT_H

#include "raylib.h"

#ifdef __cplusplus
extern "C" {
#endif

// A font's glyph metrics and packed single-channel atlas, not yet on the GPU.
typedef struct GildrakeFontPixels GildrakeFontPixels;

// Rasterises `codepoints` (printable ASCII when null) of a TrueType file at `fontSize` pixels and
// packs them into one atlas. Any thread, no window needed. Null, with a warning, when the data
// cannot be read or packed.
GildrakeFontPixels *GildrakeRasteriseFont(const unsigned char *fileData, int dataSize, int fontSize,
                                          const int *codepoints, int codepointCount);

// Uploads the atlas and returns the font exactly as LoadFontFromMemory would have built it
// (render thread, window open); takes ownership of `pixels`, null included.
Font GildrakeUploadFont(GildrakeFontPixels *pixels);

// Frees pixels that will not be uploaded.
void GildrakeFreeFontPixels(GildrakeFontPixels *pixels);

#ifdef __cplusplus
}
#endif

#endif  // GILDRAKE_TEXT_H
