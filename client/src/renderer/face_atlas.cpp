// Card-face pages: cell allocation, painting sessions, mipmaps, the shadow patch and the digit
// glyph copies.
//
// Page layout (4096 x 4096, y down as painted): 15 x 9 cells of 272 x 400 pixels, each holding one
// 256 x 392 face at its top-left, then a strip of 496 rows with the white patch and shelves of
// glyph copies. Cells start on multiples of 16 and are separated by transparent gutters, so the
// mip levels a card is drawn with at scales down to 1/16 never mix two faces.
#include "renderer/face_atlas.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "renderer/fonts.hpp"
#include "rlgl.h"

namespace client::face_atlas {

namespace {

constexpr int kPageSize = 4096;
constexpr int kPageLevels = 13;  // 4096 down to 1
constexpr int kCellPitchX = 272;
constexpr int kCellPitchY = 400;
constexpr int kColumns = kPageSize / kCellPitchX;
constexpr int kRows = 9;
constexpr int kCells = kColumns * kRows;
constexpr int kStripTop = kRows * kCellPitchY;
constexpr int kPatchX = 8;
constexpr int kPatchY = kStripTop + 8;
constexpr int kPatchSize = 16;
constexpr int kShelfLeft = kPatchX + kPatchSize + 8;
constexpr int kGlyphGap = 2;
constexpr std::string_view kDigits = "0123456789-";
constexpr int kFontSlots = (fonts::kMaxSize - fonts::kMinSize) / 2 + 1;

static_assert(kStripTop + kPatchSize + 16 < kPageSize, "the strip needs room below the cells");

struct GlyphSet {
  std::array<Rectangle, kDigits.size()> source{};  // upright in the page, padding included
  std::array<int, kDigits.size()> glyph{};         // index in the font
};

struct Page {
  RenderTexture2D target{};
  int used = 0;
  bool stale_mipmaps = false;
  int shelf_x = kShelfLeft;
  int shelf_y = kStripTop + 4;
  int shelf_height = 0;
  std::array<std::optional<GlyphSet>, kFontSlots> glyph_sets;
  std::array<bool, kFontSlots> glyphs_rejected{};
};

struct Atlas {
  std::vector<std::unique_ptr<Page>> pages;
  renderer::NameMap<FaceView> faces;
  int open_sessions = 0;
  bool bound = false;
  std::uint32_t bound_page = 0;
  std::vector<Rectangle> set_aside_clips;
  Vector2 set_aside_screen{};
};

Atlas g_atlas;  // render thread only

// The upright source rectangle of a w x h area painted at (x, y): pages are stored upside down.
Rectangle upright_source(int x, int y, int w, int h) {
  return Rectangle{static_cast<float>(x), static_cast<float>(kPageSize - y - h), static_cast<float>(w),
                   static_cast<float>(-h)};
}

// Pages whose textures went away with the face cache of an earlier Renderer: only the
// framebuffers are still ours to release.
void forget_pages(Atlas& a) {
  for (auto& page : a.pages) {
    RenderTexture2D without_texture = page->target;
    without_texture.texture.id = 0;
    UnloadRenderTexture(without_texture);
  }
  a.pages.clear();
  a.faces.clear();
  a.bound = false;
}

Atlas& atlas_for(renderer::Renderer& renderer) {
  // The face cache only grows during a Renderer's life; empty again means a new Renderer.
  if (!g_atlas.faces.empty() && renderer.card_faces.empty() && g_atlas.open_sessions == 0) forget_pages(g_atlas);
  return g_atlas;
}

void bind(Atlas& a, std::uint32_t page) {
  if (a.bound && a.bound_page == page) return;
  BeginTextureMode(a.pages[page]->target);
  a.bound = true;
  a.bound_page = page;
}

void unbind(Atlas& a) {
  if (!a.bound) return;
  EndTextureMode();
  a.bound = false;
}

void refresh_mipmaps(Page& page) {
  if (!page.stale_mipmaps) return;
  GenTextureMipmaps(&page.target.texture);
  SetTextureFilter(page.target.texture, TEXTURE_FILTER_TRILINEAR);
  page.stale_mipmaps = false;
}

// While painting into a page, culling works in face coordinates and the window's clip rectangle
// must not scissor the page.
void open_session(renderer::Renderer& renderer, Atlas& a) {
  if (a.open_sessions++ > 0) return;
  a.set_aside_screen = renderer.screen_size;
  renderer.screen_size = Vector2{static_cast<float>(kFaceWidth), static_cast<float>(kFaceHeight)};
  a.set_aside_clips.swap(renderer.clip_stack);
  if (!a.set_aside_clips.empty()) rlDisableScissorTest();
}

void close_session(renderer::Renderer& renderer, Atlas& a) {
  if (--a.open_sessions > 0) return;
  unbind(a);
  for (auto& page : a.pages) refresh_mipmaps(*page);
  renderer.screen_size = a.set_aside_screen;
  for (const Rectangle& clip : a.set_aside_clips) renderer::push_clip(renderer, clip);
  a.set_aside_clips.clear();
}

// A colour-only target: faces never use depth, and a depth buffer the size of a page would cost as
// much memory again. The texture is created with room for all its mip levels, so generating them
// later fills that storage instead of reallocating and copying the whole page.
RenderTexture2D load_page_target() {
  RenderTexture2D target{};
  const unsigned texture = rlLoadTexture(nullptr, kPageSize, kPageSize, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8, kPageLevels);
  const unsigned fbo = texture == 0 ? 0 : rlLoadFramebuffer();
  if (fbo != 0) rlFramebufferAttach(fbo, texture, RL_ATTACHMENT_COLOR_CHANNEL0, RL_ATTACHMENT_TEXTURE2D, 0);
  if (fbo == 0 || !rlFramebufferComplete(fbo)) {
    TraceLog(LOG_WARNING, "FBO: Framebuffer object can not be created");
    UnloadRenderTexture(RenderTexture2D{fbo, Texture2D{}, Texture2D{}});
    UnloadTexture(Texture2D{texture, kPageSize, kPageSize, kPageLevels, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8});
    return target;
  }
  target.id = fbo;
  target.texture = Texture2D{texture, kPageSize, kPageSize, kPageLevels, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
  return target;
}

std::optional<std::uint32_t> new_page(Atlas& a) {
  const RenderTexture2D target = load_page_target();
  if (target.id == 0) return std::nullopt;
  SetTextureWrap(target.texture, TEXTURE_WRAP_CLAMP);
  auto page = std::make_unique<Page>();
  page->target = target;
  a.pages.push_back(std::move(page));
  const auto index = static_cast<std::uint32_t>(a.pages.size() - 1);
  bind(a, index);
  ClearBackground(Color{0, 0, 0, 0});
  DrawRectangle(kPatchX, kPatchY, kPatchSize, kPatchSize, WHITE);
  return index;
}

std::optional<std::uint32_t> page_with_room(Atlas& a) {
  if (!a.pages.empty() && a.pages.back()->used < kCells) return static_cast<std::uint32_t>(a.pages.size() - 1);
  return new_page(a);
}

// Copies the digit glyphs of `font` into the page's strip, coverage and all, the first time that
// size is drawn from this page.
const GlyphSet* glyph_set(renderer::Renderer& renderer, Atlas& a, std::uint32_t page_index, const Font& font,
                          int font_size) {
  if (font_size < fonts::kMinSize || font_size > fonts::kMaxSize || font_size % 2 != 0) return nullptr;
  const auto slot = static_cast<std::size_t>((font_size - fonts::kMinSize) / 2);
  Page& page = *a.pages[page_index];
  if (page.glyph_sets[slot]) return &*page.glyph_sets[slot];
  if (page.glyphs_rejected[slot] || font.glyphs == nullptr || font.recs == nullptr) return nullptr;

  GlyphSet set;
  const int pad = font.glyphPadding;
  int width = 0;
  int height = 0;
  for (std::size_t i = 0; i < kDigits.size(); ++i) {
    set.glyph[i] = GetGlyphIndex(font, kDigits[i]);
    const Rectangle& rec = font.recs[set.glyph[i]];
    width += static_cast<int>(rec.width) + 2 * pad + kGlyphGap;
    height = std::max(height, static_cast<int>(rec.height) + 2 * pad);
  }
  if (page.shelf_x + width > kPageSize) {
    page.shelf_x = kShelfLeft;
    page.shelf_y += page.shelf_height + kGlyphGap;
    page.shelf_height = 0;
  }
  if (page.shelf_y + height > kPageSize || kShelfLeft + width > kPageSize) {
    page.glyphs_rejected[slot] = true;
    return nullptr;
  }

  open_session(renderer, a);
  bind(a, page_index);
  // Added onto the cleared strip, the copy keeps the font's white-with-coverage texels exactly.
  BeginBlendMode(BLEND_ADD_COLORS);
  int x = page.shelf_x;
  for (std::size_t i = 0; i < kDigits.size(); ++i) {
    const Rectangle& rec = font.recs[set.glyph[i]];
    const int w = static_cast<int>(rec.width) + 2 * pad;
    const int h = static_cast<int>(rec.height) + 2 * pad;
    const Rectangle from{rec.x - static_cast<float>(pad), rec.y - static_cast<float>(pad), static_cast<float>(w),
                         static_cast<float>(h)};
    const Rectangle to{static_cast<float>(x), static_cast<float>(page.shelf_y), static_cast<float>(w),
                       static_cast<float>(h)};
    DrawTexturePro(font.texture, from, to, Vector2{0, 0}, 0.0f, WHITE);
    set.source[i] = upright_source(x, page.shelf_y, w, h);
    x += w + kGlyphGap;
  }
  EndBlendMode();
  close_session(renderer, a);

  page.shelf_x += width;
  page.shelf_height = std::max(page.shelf_height, height);
  page.glyph_sets[slot] = set;
  return &*page.glyph_sets[slot];
}

}  // namespace

const FaceView* find(renderer::Renderer& renderer, std::string_view key) {
  Atlas& a = atlas_for(renderer);
  const auto found = a.faces.find(key);
  return found == a.faces.end() ? nullptr : &found->second;
}

FaceCell begin_face(renderer::Renderer& renderer) {
  Atlas& a = atlas_for(renderer);
  open_session(renderer, a);
  const std::optional<std::uint32_t> page_index = page_with_room(a);
  if (!page_index) return FaceCell{};
  Page& page = *a.pages[*page_index];
  const int cell = page.used++;
  const FaceCell out{true, *page_index, (cell % kColumns) * kCellPitchX, (cell / kColumns) * kCellPitchY};
  bind(a, *page_index);
  rlPushMatrix();
  rlTranslatef(static_cast<float>(out.x), static_cast<float>(out.y), 0.0f);
  return out;
}

void end_face(renderer::Renderer& renderer, const FaceCell& cell, std::string_view key) {
  Atlas& a = g_atlas;
  FaceView view;  // a face painted into nothing draws nothing
  if (cell.ready) {
    rlPopMatrix();
    Page& page = *a.pages[cell.page];
    page.stale_mipmaps = true;
    view = FaceView{page.target.texture, upright_source(cell.x, cell.y, kFaceWidth, kFaceHeight), cell.page};
  }
  renderer.card_face_bytes += kFaceBytes;
  renderer.card_faces.insert_or_assign(std::string(key), view.texture);
  a.faces.insert_or_assign(std::string(key), view);
  close_session(renderer, a);
}

PaintBatch::PaintBatch(renderer::Renderer& renderer) : renderer_(renderer) {
  open_session(renderer_, atlas_for(renderer_));
}

PaintBatch::~PaintBatch() { close_session(renderer_, g_atlas); }

void prepare_page(std::uint32_t page) {
  if (page < g_atlas.pages.size() && g_atlas.open_sessions == 0) refresh_mipmaps(*g_atlas.pages[page]);
}

void use_page_for_shapes(std::uint32_t page) {
  if (page >= g_atlas.pages.size()) return;
  const Texture2D& texture = g_atlas.pages[page]->target.texture;
  // The middle of the patch, well clear of its edges.
  SetShapesTexture(texture, Rectangle{static_cast<float>(kPatchX + 4),
                                      static_cast<float>(kPageSize - kPatchY - kPatchSize + 4), 8, 8});
}

void restore_shapes_texture() { SetShapesTexture(Texture2D{}, Rectangle{}); }

bool draw_digits(renderer::Renderer& renderer, std::uint32_t page, const Font& font, int font_size,
                 std::string_view text, Vector2 position, Vector2 origin, float rotation, Color colour) {
  Atlas& a = atlas_for(renderer);
  if (page >= a.pages.size() || a.open_sessions > 0) return false;
  for (char c : text)
    if (kDigits.find(c) == std::string_view::npos) return false;
  const GlyphSet* set = glyph_set(renderer, a, page, font, font_size);
  if (set == nullptr) return false;

  const Texture2D& texture = a.pages[page]->target.texture;
  const float pad = static_cast<float>(font.glyphPadding);
  // DrawTextPro's transform and DrawTextEx's glyph placement at the font's own size.
  rlPushMatrix();
  rlTranslatef(position.x, position.y, 0.0f);
  rlRotatef(rotation, 0.0f, 0.0f, 1.0f);
  rlTranslatef(-origin.x, -origin.y, 0.0f);
  float x = 0.0f;
  for (char c : text) {
    const std::size_t k = kDigits.find(c);
    const int index = set->glyph[k];
    const GlyphInfo& glyph = font.glyphs[index];
    const Rectangle& rec = font.recs[index];
    const Rectangle to{x + static_cast<float>(glyph.offsetX) - pad, static_cast<float>(glyph.offsetY) - pad,
                       rec.width + 2.0f * pad, rec.height + 2.0f * pad};
    DrawTexturePro(texture, set->source[k], to, Vector2{0, 0}, 0.0f, colour);
    x += (glyph.advanceX != 0 ? static_cast<float>(glyph.advanceX) : rec.width) + 1.0f;
  }
  rlPopMatrix();
  return true;
}

void release_all(renderer::Renderer& renderer) {
  Atlas& a = g_atlas;
  unbind(a);
  for (auto& [key, texture] : renderer.card_faces) {
    bool on_page = false;
    for (const auto& page : a.pages) on_page = on_page || page->target.texture.id == texture.id;
    if (!on_page) UnloadTexture(texture);
  }
  for (auto& page : a.pages) UnloadRenderTexture(page->target);
  a.pages.clear();
  a.faces.clear();
  renderer.card_faces.clear();
  renderer.card_face_bytes = 0;
}

}  // namespace client::face_atlas
