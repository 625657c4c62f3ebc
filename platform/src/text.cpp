// Fonts and text: TrueType glyphs rasterised with stb_truetype (in parallel), packed tightly with
// stb_rect_pack into one single-channel atlas per font, and drawn/measured with raylib's rules.
#include <epoxy/gl.h>
#include <stb_rect_pack.h>
#include <stb_truetype.h>
#include <strings.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>
#include <unordered_map>
#include <vector>

#include "gfx_internal.hpp"
#include "gildrake_text.h"
#include "rlgl.h"

namespace {

// Transparent texels around each glyph: packed rects include them on every side, and draw_glyph
// widens both source and destination by them.
constexpr int kGlyphPadding = 4;
// The size the default font is rasterised at, the smallest size DrawText and MeasureText use, and
// the divisor for their spacing (size 20 gives spacing 2).
constexpr int kDefaultFontSize = 10;
constexpr int kWhitePatch = 3;  // opaque texels in every atlas, so shapes can share its draw call
// Atlas side the packing may grow to; wider than any GPU this runs on allows, checked at upload.
constexpr int kPackingLimit = 16384;

// Codepoint -> glyph index, with raylib's fallback to '?' for codepoints the font lacks.
struct GlyphIndex {
  // Direct table for codepoints 0 to 255, holding -1 where the font has no glyph.
  std::array<int, 256> low{};
  // Every other codepoint, negatives included.
  std::unordered_map<int, int> high;
  // Index of the last '?' glyph, or 0 if the font has none.
  int fallback = 0;
};

// Keyed by the glyphs pointer, which every by-value copy of a Font shares; UnloadFont erases the
// entry before freeing, so memory reused at that address cannot find an old index.
std::unordered_map<const GlyphInfo *, GlyphIndex> g_indexes;
// Loaded on demand by GetFontDefault; the flag below stops further attempts after a failure until
// unload_default_font clears it.
Font g_default_font{};
bool g_default_font_tried = false;

// Codepoints 0 to 255 use the table and others the hash map; either miss returns the fallback.
int lookup(const GlyphIndex &index, int codepoint) {
  if (codepoint >= 0 && codepoint < 256) {
    const int i = index.low[static_cast<std::size_t>(codepoint)];
    return i >= 0 ? i : index.fallback;
  }
  auto it = index.high.find(codepoint);
  return it != index.high.end() ? it->second : index.fallback;
}

// Used for fonts with no entry in g_indexes; returns the first glyph with that value, or, if none
// matches, the last '?' in the array, else 0.
int linear_lookup(const Font &font, int codepoint) {
  int fallback = 0;
  for (int i = 0; i < font.glyphCount; ++i) {
    if (font.glyphs[i].value == '?') fallback = i;
    if (font.glyphs[i].value == codepoint) return i;
  }
  return fallback;
}

// Returns nullptr for a font not built by GildrakeUploadFont.
const GlyphIndex *index_of(const Font &font) {
  auto it = g_indexes.find(font.glyphs);
  return it != g_indexes.end() ? &it->second : nullptr;
}

// Running from the back lets lower indices overwrite duplicates, so glyphs 'A' at 3 and 7 leave 3;
// the forward loop below makes the last '?' the fallback, as linear_lookup does.
void build_index(const Font &font) {
  GlyphIndex index;
  index.low.fill(-1);
  for (int i = font.glyphCount - 1; i >= 0; --i) {  // first occurrence wins
    const int value = font.glyphs[i].value;
    if (value >= 0 && value < 256) index.low[static_cast<std::size_t>(value)] = i;
    else index.high[value] = i;
  }
  for (int i = 0; i < font.glyphCount; ++i)
    if (font.glyphs[i].value == '?') index.fallback = i;
  g_indexes[font.glyphs] = std::move(index);
}

// One glyph's bitmap and metrics in pixels; offset_y is measured from the top of the line rather
// than the baseline.
struct RasterGlyph {
  int width = 0;
  int height = 0;
  int offset_x = 0;
  int offset_y = 0;
  int advance = 0;
  std::vector<unsigned char> pixels;
};

void rasterize(const stbtt_fontinfo &info, float scale, int ascent, int font_size, int codepoint, RasterGlyph &out) {
  // A codepoint missing from the face gets its "missing glyph" box (glyph 0).
  const int glyph = stbtt_FindGlyphIndex(&info, codepoint);
  int advance = 0;
  int bearing = 0;
  stbtt_GetGlyphHMetrics(&info, glyph, &advance, &bearing);
  // The advance is truncated toward zero, e.g. 612 font units at scale 0.02 is 12.24, stored as
  // 12.
  out.advance = static_cast<int>(static_cast<float>(advance) * scale);
  // A space becomes a blank cell as wide as its advance and font_size tall.
  if (codepoint == ' ') {
    out.width = out.advance;
    out.height = font_size;
    out.offset_x = 0;
    out.offset_y = ascent;
    out.pixels.assign(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height), 0);
    return;
  }
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  stbtt_GetGlyphBitmapBox(&info, glyph, scale, scale, &x0, &y0, &x1, &y1);
  out.width = std::max(0, x1 - x0);
  out.height = std::max(0, y1 - y0);
  out.offset_x = x0;
  // stb_truetype gives y0 relative to the baseline, negative above it; adding ascent measures from
  // the top, so y0 = -7 with ascent 8 gives offset_y 1.
  out.offset_y = y0 + ascent;
  out.pixels.assign(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height), 0);
  // A glyph with no area, such as one with no outline, keeps an empty bitmap and skips
  // rasterising.
  if (out.width > 0 && out.height > 0)
    stbtt_MakeGlyphBitmap(&info, out.pixels.data(), out.width, out.height, out.width, scale, scale, glyph);
}

// glyphs must already have one entry per codepoint. Each thread writes only the entries it is
// assigned, so the results need no locking, and all threads are joined before returning.
void rasterize_all(const stbtt_fontinfo &info, float scale, int ascent, int font_size, const std::vector<int> &codepoints,
                   std::vector<RasterGlyph> &glyphs) {
  const std::size_t count = codepoints.size();
  const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
  // Fewer than 128 codepoints stay on the calling thread: 95 codepoints use 1 worker, 191 on an
  // 8-core machine use 4.
  const std::size_t workers = count < 128 ? 1 : std::min<std::size_t>(hardware, 4);
  auto work = [&](std::size_t first) {
    // Worker t handles indices t, t + workers, t + 2*workers and so on, so each index has exactly
    // one writer.
    for (std::size_t i = first; i < count; i += workers) rasterize(info, scale, ascent, font_size, codepoints[i], glyphs[i]);
  };
  std::vector<std::thread> threads;
  for (std::size_t t = 1; t < workers; ++t) threads.emplace_back(work, t);
  work(0);
  for (auto &thread : threads) thread.join();
}

// Atlas size found by pack, and the rects with their placed positions.
struct Packing {
  int width = 0;
  int height = 0;
  std::vector<stbrp_rect> rects;
};

// Packs with a width near the square root of the total area and crops the height to what was
// used, so atlases stay tight at any font size.
bool pack(std::vector<stbrp_rect> &rects, int limit, Packing &out) {
  long long area = 0;
  int widest = 1;
  for (const auto &r : rects) {
    area += static_cast<long long>(r.w) * r.h;
    widest = std::max(widest, r.w);
  }
  // Start from the widest rect or ceil(sqrt(area * 1.1)), whichever is larger; an area of 10000
  // starts at 105.
  int width = std::max(widest, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(area) * 1.1))));
  std::vector<stbrp_node> nodes;
  while (width <= limit) {
    nodes.resize(static_cast<std::size_t>(width));
    stbrp_context context;
    // The target is limit tall, so an attempt fails only for lack of width; the height is cropped
    // to what was used afterwards.
    stbrp_init_target(&context, width, limit, nodes.data(), width);
    for (auto &r : rects) r.was_packed = 0;
    if (stbrp_pack_rects(&context, rects.data(), static_cast<int>(rects.size())) == 1) {
      // The height is the lowest bottom edge among the rects, at least 1.
      int height = 1;
      for (const auto &r : rects) height = std::max(height, r.y + r.h);
      out.width = width;
      out.height = height;
      out.rects = rects;
      return true;
    }
    // After a failed attempt at exactly limit there is nothing wider to try.
    if (width == limit) break;
    // The width grows by a quarter plus one, clamped so the last try is exactly limit: 105, 132,
    // 166 and so on.
    width = std::min(limit, width + width / 4 + 1);
  }
  return false;
}

// Texture id 0 and null glyphs, which every function here treats as no font.
Font empty_font() { return Font{0, 0, 0, Texture2D{0, 0, 0, 0, 0}, nullptr, nullptr}; }

// Source and destination both grow by the padding on every side, the destination scaled: a font of
// base size 10 drawn at 20 has scale 2, so the glyph's offset is doubled and the quad starts 8
// pixels further up and left.
void draw_glyph(const Font &font, int index, Vector2 position, float font_size, Color tint) {
  const float scale = font_size / static_cast<float>(font.baseSize);
  const float pad = static_cast<float>(font.glyphPadding);
  const GlyphInfo &glyph = font.glyphs[index];
  const Rectangle &rec = font.recs[index];
  const Rectangle dest{position.x + static_cast<float>(glyph.offsetX) * scale - pad * scale,
                       position.y + static_cast<float>(glyph.offsetY) * scale - pad * scale,
                       (rec.width + 2.0f * pad) * scale, (rec.height + 2.0f * pad) * scale};
  const Rectangle source{rec.x - pad, rec.y - pad, rec.width + 2.0f * pad, rec.height + 2.0f * pad};
  DrawTexturePro(font.texture, source, dest, Vector2{0.0f, 0.0f}, 0.0f, tint);
}

int glyph_index(const Font &font, const GlyphIndex *index, int codepoint) {
  return index != nullptr ? lookup(*index, codepoint) : linear_lookup(font, codepoint);
}

}  // namespace

namespace gildrake::gfx {

// g_default_font is cleared before UnloadFont, which refuses to free glyphs equal to
// g_default_font.glyphs; resetting the flag lets GetFontDefault load it again.
void unload_default_font() {
  if (g_default_font.glyphs != nullptr) {
    Font font = g_default_font;
    g_default_font = empty_font();
    UnloadFont(font);
  }
  g_default_font = empty_font();
  g_default_font_tried = false;
}

}  // namespace gildrake::gfx

using namespace gildrake::gfx;

// Everything GildrakeUploadFont needs, produced by GildrakeRasteriseFont without any GL call; the
// raster entries keep their metrics but give their pixels to atlas, and patch_x, patch_y mark the
// white patch's top-left texel.
struct GildrakeFontPixels {
  int font_size = 0;
  std::vector<int> codepoints;
  std::vector<RasterGlyph> raster;
  Packing packing;
  int patch_x = 0;
  int patch_y = 0;
  std::vector<unsigned char> atlas;
};

extern "C" {

// Only .ttf and .otf are accepted, in any case. The window check is skipped for invalid data so
// that GildrakeRasteriseFont reports the invalid input instead.
Font LoadFontFromMemory(const char *fileType, const unsigned char *fileData, int dataSize, int fontSize,
                        int *codepoints, int codepointCount) {
  if (fileType == nullptr || (strcasecmp(fileType, ".ttf") != 0 && strcasecmp(fileType, ".otf") != 0)) {
    TraceLog(LOG_WARNING, "FONT: Data format not supported: %s", fileType ? fileType : "(null)");
    return empty_font();
  }
  if (fileData != nullptr && dataSize > 0 && fontSize > 0 && !batch_ready()) {
    TraceLog(LOG_WARNING, "FONT: Failed to load font, no window is open");
    return empty_font();
  }
  // GildrakeUploadFont takes ownership of the result, nullptr included.
  return GildrakeUploadFont(GildrakeRasteriseFont(fileData, dataSize, fontSize, codepoints, codepointCount));
}


// Returns a heap object the caller must pass to GildrakeUploadFont or GildrakeFreeFontPixels, or
// nullptr on invalid input, unreadable data or a failed pack.
GildrakeFontPixels *GildrakeRasteriseFont(const unsigned char *fileData, int dataSize, int fontSize,
                                          const int *codepoints, int codepointCount) {
  if (fileData == nullptr || dataSize <= 0 || fontSize <= 0) {
    TraceLog(LOG_WARNING, "FONT: Invalid font data or size");
    return nullptr;
  }
  stbtt_fontinfo info;
  // Only the first face is used, and its offset is checked against dataSize before stb_truetype
  // reads it.
  const int offset = stbtt_GetFontOffsetForIndex(fileData, 0);
  if (offset < 0 || offset >= dataSize || stbtt_InitFont(&info, fileData, offset) == 0) {
    TraceLog(LOG_WARNING, "FONT: Failed to process TTF font data");
    return nullptr;
  }

  auto out = std::make_unique<GildrakeFontPixels>();
  out->font_size = fontSize;
  std::vector<int> &list = out->codepoints;
  // Duplicates are kept, each getting its own glyph; the default list is printable ASCII 32 to
  // 126, 95 glyphs.
  if (codepoints != nullptr && codepointCount > 0) list.assign(codepoints, codepoints + codepointCount);
  else for (int c = 32; c < 127; ++c) list.push_back(c);

  // The scale maps the font's ascent-to-descent span onto fontSize pixels.
  const float scale = stbtt_ScaleForPixelHeight(&info, static_cast<float>(fontSize));
  int ascent = 0, descent = 0, line_gap = 0;
  stbtt_GetFontVMetrics(&info, &ascent, &descent, &line_gap);
  const int ascent_px = static_cast<int>(static_cast<float>(ascent) * scale);

  out->raster.resize(list.size());
  rasterize_all(info, scale, ascent_px, fontSize, list, out->raster);

  // One extra rect after the glyphs holds the white patch; stbrp_pack_rects keeps the array order,
  // so packing.rects[i] still matches glyph i and back() is the patch.
  std::vector<stbrp_rect> rects(list.size() + 1);
  for (std::size_t i = 0; i < list.size(); ++i) {
    rects[i].id = static_cast<int>(i);
    // Padding goes on every side, so a 6x9 glyph needs a 14x17 rect.
    rects[i].w = out->raster[i].width + 2 * kGlyphPadding;
    rects[i].h = out->raster[i].height + 2 * kGlyphPadding;
  }
  rects.back().id = static_cast<int>(list.size());
  rects.back().w = kWhitePatch + 2 * kGlyphPadding;
  rects.back().h = kWhitePatch + 2 * kGlyphPadding;

  // The GPU's own limit is checked at upload; the packing only grows past its first width when
  // the glyphs do not fit, so the limit does not change an atlas that fits.
  Packing &packing = out->packing;
  if (!pack(rects, kPackingLimit, packing)) {
    TraceLog(LOG_WARNING, "FONT: Failed to pack %i glyphs of size %i into one atlas", static_cast<int>(list.size()),
             fontSize);
    return nullptr;
  }

  const auto atlas_width = static_cast<std::size_t>(packing.width);
  // The atlas starts at zero so padding and gaps are transparent.
  out->atlas.assign(atlas_width * static_cast<std::size_t>(packing.height), 0);
  for (std::size_t i = 0; i < list.size(); ++i) {
    const RasterGlyph &g = out->raster[i];
    // Glyph rows are copied one at a time into the area inside the padding, because the atlas row
    // stride is its full width.
    const int x = packing.rects[i].x + kGlyphPadding;
    const int y = packing.rects[i].y + kGlyphPadding;
    for (int row = 0; row < g.height; ++row) {
      std::copy_n(g.pixels.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(g.width),
                  static_cast<std::size_t>(g.width),
                  out->atlas.data() + static_cast<std::size_t>(y + row) * atlas_width + static_cast<std::size_t>(x));
    }
    std::vector<unsigned char>().swap(out->raster[i].pixels);  // the atlas holds them now
  }
  const stbrp_rect &patch = packing.rects.back();
  out->patch_x = patch.x + kGlyphPadding;
  out->patch_y = patch.y + kGlyphPadding;
  // A 3x3 block of 255, which the swizzle set at upload shows as opaque white.
  for (int row = 0; row < kWhitePatch; ++row)
    std::fill_n(out->atlas.data() + static_cast<std::size_t>(out->patch_y + row) * atlas_width +
                    static_cast<std::size_t>(out->patch_x),
                kWhitePatch, static_cast<unsigned char>(255));
  // Ownership passes to the caller here; every earlier return lets the unique_ptr free the object.
  return out.release();
}

void GildrakeFreeFontPixels(GildrakeFontPixels *pixels) { delete pixels; }

Font GildrakeUploadFont(GildrakeFontPixels *pixels) {
  // Ownership is taken at once so pixels is freed on every return path.
  const std::unique_ptr<GildrakeFontPixels> owned(pixels);
  Font font = empty_font();
  if (pixels == nullptr) return font;
  if (!batch_ready()) {
    TraceLog(LOG_WARNING, "FONT: Failed to load font, no window is open");
    return font;
  }
  const Packing &packing = pixels->packing;
  const std::vector<int> &list = pixels->codepoints;
  GLint limit = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
  // pack allows up to kPackingLimit, so the GPU's real maximum is checked here.
  if (packing.width > limit || packing.height > limit) {
    TraceLog(LOG_WARNING, "FONT: Failed to pack %i glyphs of size %i into one atlas", static_cast<int>(list.size()),
             pixels->font_size);
    return font;
  }

  auto *glyphs = static_cast<GlyphInfo *>(std::calloc(list.size(), sizeof(GlyphInfo)));
  auto *recs = static_cast<Rectangle *>(std::calloc(list.size(), sizeof(Rectangle)));
  if (glyphs == nullptr || recs == nullptr) {
    std::free(glyphs);
    std::free(recs);
    return font;
  }
  // recs mark the bitmap without its padding; draw_glyph adds the padding back when drawing.
  for (std::size_t i = 0; i < list.size(); ++i) {
    const RasterGlyph &g = pixels->raster[i];
    const int x = packing.rects[i].x + kGlyphPadding;
    const int y = packing.rects[i].y + kGlyphPadding;
    recs[i] = Rectangle{static_cast<float>(x), static_cast<float>(y), static_cast<float>(g.width),
                        static_cast<float>(g.height)};
    // Glyph bitmaps live only in the atlas; the per-glyph images are left empty.
    glyphs[i] = GlyphInfo{list[i], g.offset_x, g.offset_y, g.advance,
                          Image{nullptr, g.width, g.height, 1, PIXELFORMAT_UNCOMPRESSED_GRAYSCALE}};
  }

  // glBindTexture below replaces the bound texture, so vertices already queued in the batch are
  // drawn first.
  flush();
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  // Rows are packing.width bytes with no padding, so alignment 1 keeps rows of any width, such as
  // 105, from being read skewed.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, packing.width, packing.height, 0, GL_RED, GL_UNSIGNED_BYTE,
               pixels->atlas.data());
  // With one stored channel, RGB read as 1 and alpha as the coverage, so text samples as white
  // scaled by coverage and takes its colour from the tint.
  const GLint swizzle[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
  glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  // A single level with NEAREST filtering leaves the texture complete without mipmaps.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  // The white texel is the patch centre, e.g. patch_x 100 on a 128-wide atlas gives u = 101.5/128.
  register_alpha_only(id);
  register_white_texel(
      id, (static_cast<float>(pixels->patch_x) + kWhitePatch * 0.5f) / static_cast<float>(packing.width),
      (static_cast<float>(pixels->patch_y) + kWhitePatch * 0.5f) / static_cast<float>(packing.height));

  font.baseSize = pixels->font_size;
  font.glyphCount = static_cast<int>(list.size());
  font.glyphPadding = kGlyphPadding;
  // The reported format matches what the swizzle presents, not the single-channel storage.
  font.texture = Texture2D{id, packing.width, packing.height, 1, PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA};
  font.recs = recs;
  font.glyphs = glyphs;
  // The index is keyed by font.glyphs, so it is built only after that pointer is set.
  build_index(font);
  TraceLog(LOG_INFO, "FONT: Data loaded successfully (%i pixel size | %i glyphs)", font.baseSize, font.glyphCount);
  TraceLog(LOG_INFO, "TEXTURE: [ID %i] Texture loaded successfully (%ix%i | GRAY_ALPHA | 1 mipmaps)", id,
           packing.width, packing.height);
  return font;
}

bool IsFontReady(Font font) {
  return font.texture.id > 0 && font.baseSize > 0 && font.glyphCount > 0 && font.recs != nullptr &&
         font.glyphs != nullptr;
}

void UnloadFont(Font font) {
  // Fonts without glyphs and the default font are ignored; unload_default_font gets past this by
  // clearing g_default_font first.
  if (font.glyphs == nullptr || font.glyphs == g_default_font.glyphs) return;
  g_indexes.erase(font.glyphs);
  std::free(font.glyphs);
  std::free(font.recs);
  UnloadTexture(font.texture);
  TraceLog(LOG_DEBUG, "FONT: Unloaded font data from RAM and VRAM");
}

Font GetFontDefault(void) {
  // The load is tried at most once per unload_default_font: printable ASCII plus 160 to 255, 191
  // glyphs at size 10. The returned Font is a copy sharing the global's glyphs and texture.
  if (g_default_font.texture.id == 0 && !g_default_font_tried && window_ready()) {
    g_default_font_tried = true;
    int size = 0;
    const unsigned char *bytes = default_font_bytes(&size);
    if (bytes != nullptr) {
      std::vector<int> codepoints;
      for (int c = 32; c < 127; ++c) codepoints.push_back(c);
      for (int c = 160; c < 256; ++c) codepoints.push_back(c);
      g_default_font = LoadFontFromMemory(".ttf", bytes, size, kDefaultFontSize, codepoints.data(),
                                          static_cast<int>(codepoints.size()));
    }
    if (g_default_font.texture.id == 0) TraceLog(LOG_WARNING, "FONT: Default font is not available");
    else set_shapes_texture(g_default_font.texture.id, false);
  }
  return g_default_font;
}

// Decodes one UTF-8 sequence: C3 A9 gives (0x03 << 6) | 0x29 = 233 with size 2. A bad lead byte or
// truncated sequence returns '?' with size 1, so the caller moves past one byte.
int GetCodepointNext(const char *text, int *codepointSize) {
  int size_storage = 0;
  // A null codepointSize writes the size to a local instead.
  int &size = codepointSize != nullptr ? *codepointSize : size_storage;
  if (text == nullptr) {
    size = 0;
    return 0;
  }
  const auto *p = reinterpret_cast<const unsigned char *>(text);
  size = 1;
  // Continuation bytes are checked one at a time so a terminating NUL stops the read.
  auto cont = [&](int i) { return (p[i] & 0xC0) == 0x80; };
  if ((p[0] & 0xF8) == 0xF0) {
    if (!cont(1) || !cont(2) || !cont(3)) return '?';
    size = 4;
    return ((p[0] & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
  }
  if ((p[0] & 0xF0) == 0xE0) {
    if (!cont(1) || !cont(2)) return '?';
    size = 3;
    return ((p[0] & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
  }
  if ((p[0] & 0xE0) == 0xC0) {
    if (!cont(1)) return '?';
    size = 2;
    return ((p[0] & 0x1F) << 6) | (p[1] & 0x3F);
  }
  // ASCII bytes return as they are; NUL returns 0 with size 1.
  if ((p[0] & 0x80) == 0) return p[0];
  return '?';
}

int GetCodepoint(const char *text, int *codepointSize) { return GetCodepointNext(text, codepointSize); }

// A font without glyphs returns index 0.
int GetGlyphIndex(Font font, int codepoint) {
  if (font.glyphs == nullptr) return 0;
  return glyph_index(font, index_of(font), codepoint);
}

void DrawTextCodepoint(Font font, int codepoint, Vector2 position, float fontSize, Color tint) {
  if (font.glyphs == nullptr || font.baseSize <= 0) return;
  draw_glyph(font, GetGlyphIndex(font, codepoint), position, fontSize, tint);
}

void DrawTextEx(Font font, const char *text, Vector2 position, float fontSize, float spacing, Color tint) {
  if (text == nullptr) return;
  // A font whose texture id is 0 is replaced by the default font.
  if (font.texture.id == 0) font = GetFontDefault();
  if (font.texture.id == 0 || font.glyphs == nullptr || font.baseSize <= 0) return;
  const GlyphIndex *index = index_of(font);
  const float scale = fontSize / static_cast<float>(font.baseSize);
  float offset_x = 0.0f;
  float offset_y = 0.0f;
  for (int i = 0; text[i] != '\0';) {
    int size = 0;
    const int codepoint = GetCodepointNext(text + i, &size);
    i += size;
    if (codepoint == '\n') {
      // Each newline moves down by baseSize * 1.5 * scale, truncated: base 10 at fontSize 15 gives
      // 22.5, so 22.
      offset_y += static_cast<float>(static_cast<int>(static_cast<float>(font.baseSize) * 1.5f * scale));
      offset_x = 0.0f;
      continue;
    }
    const int g = glyph_index(font, index, codepoint);
    // Spaces and tabs take their advance but draw nothing.
    if (codepoint != ' ' && codepoint != '\t')
      draw_glyph(font, g, Vector2{position.x + offset_x, position.y + offset_y}, fontSize, tint);
    const float advance = font.glyphs[g].advanceX != 0 ? static_cast<float>(font.glyphs[g].advanceX)
                                                        : font.recs[g].width;
    // A glyph with advanceX 0 advances by its rect width; spacing is added after every glyph, the
    // last included.
    offset_x += advance * scale + spacing;
  }
}

void DrawTextPro(Font font, const char *text, Vector2 position, Vector2 origin, float rotation, float fontSize,
                 float spacing, Color tint) {
  // The rlgl matrix stack moves to position, rotates about z by rotation degrees, then shifts by
  // -origin, so origin is the pivot; text is drawn at (0, 0) in that space.
  rlPushMatrix();
  rlTranslatef(position.x, position.y, 0.0f);
  rlRotatef(rotation, 0.0f, 0.0f, 1.0f);
  rlTranslatef(-origin.x, -origin.y, 0.0f);
  DrawTextEx(font, text, Vector2{0.0f, 0.0f}, fontSize, spacing, tint);
  rlPopMatrix();
}

void DrawText(const char *text, int posX, int posY, int fontSize, Color color) {
  const Font font = GetFontDefault();
  if (font.texture.id == 0) return;
  // Sizes below 10 are raised to 10, and spacing uses integer division, so size 25 gets spacing 2.
  if (fontSize < kDefaultFontSize) fontSize = kDefaultFontSize;
  const int spacing = fontSize / kDefaultFontSize;
  DrawTextEx(font, text, Vector2{static_cast<float>(posX), static_cast<float>(posY)}, static_cast<float>(fontSize),
             static_cast<float>(spacing), color);
}

Vector2 MeasureTextEx(Font font, const char *text, float fontSize, float spacing) {
  Vector2 result{0.0f, 0.0f};
  if (text == nullptr || font.texture.id == 0 || font.glyphs == nullptr || font.baseSize <= 0) return result;
  const GlyphIndex *index = index_of(font);
  const float scale = fontSize / static_cast<float>(font.baseSize);
  float line_width = 0.0f;
  float widest = 0.0f;
  // Height starts at one line of baseSize and grows by 1.5 lines per newline, all scaled at the
  // end, so "ab\nc" at base 10 measures 25 * scale.
  float height = static_cast<float>(font.baseSize);
  int line_count = 0;
  int longest_count = 0;
  for (int i = 0; text[i] != '\0';) {
    int size = 0;
    const int codepoint = GetCodepointNext(text + i, &size);
    i += size;
    ++line_count;
    if (codepoint != '\n') {
      const int g = glyph_index(font, index, codepoint);
      // A glyph with advanceX 0 counts its rect width plus offsetX.
      line_width += font.glyphs[g].advanceX != 0
                        ? static_cast<float>(font.glyphs[g].advanceX)
                        : font.recs[g].width + static_cast<float>(font.glyphs[g].offsetX);
    } else {
      widest = std::max(widest, line_width);
      line_width = 0.0f;
      line_count = 0;
      height += static_cast<float>(font.baseSize) * 1.5f;
    }
    // longest_count is the most codepoints on any line, which can come from a different line than
    // the widest one; spacing is added that many times less one.
    longest_count = std::max(longest_count, line_count);
  }
  widest = std::max(widest, line_width);
  // Empty text gives longest_count 0, so the width would be -spacing; it is clamped to 0.
  result.x = std::max(0.0f, widest * scale + static_cast<float>(longest_count - 1) * spacing);
  result.y = height * scale;
  return result;
}

int MeasureText(const char *text, int fontSize) {
  const Font font = GetFontDefault();
  if (text == nullptr || font.texture.id == 0) return 0;
  // Same size floor and spacing rule as DrawText, so both measure and draw alike; the width is
  // truncated to an int.
  if (fontSize < kDefaultFontSize) fontSize = kDefaultFontSize;
  const int spacing = fontSize / kDefaultFontSize;
  return static_cast<int>(MeasureTextEx(font, text, static_cast<float>(fontSize), static_cast<float>(spacing)).x);
}

}  // extern "C"
