// Storage of painted card faces: large render-target pages holding many 256 x 392 faces each, so
// that the cards of a frame are drawn from one texture and batch into few draw calls. Each page
// also keeps a white patch (for the drop shadows) and copies of the digit glyphs the card numbers
// use, so shadow, face and numbers of a card all sample the same texture.
//
// Faces are painted in face coordinates (0..256 x 0..392, y down) between begin_face and
// end_face; a PaintBatch keeps the page bound across many faces (the bundle warm-up). Pages are
// created on demand and never shrink: faces are never evicted. Render thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "raylib.h"
#include "renderer/renderer.hpp"

namespace client::face_atlas {

inline constexpr int kFaceWidth = 256;
inline constexpr int kFaceHeight = 392;
// What one face adds to the renderer's card face bytes.
inline constexpr std::uint64_t kFaceBytes = static_cast<std::uint64_t>(kFaceWidth) * kFaceHeight * 4;

// A painted face: the page texture and the source rectangle that shows it upright (its height is
// negative: render targets are stored upside down).
struct FaceView {
  Texture2D texture{};
  Rectangle source{};
  std::uint32_t page = 0;
};

// The face stored under `key`, or null when it has not been painted into a page.
const FaceView* find(renderer::Renderer& renderer, std::string_view key);

// A cell reserved for a new face; `ready` is false when no page could be created, and then the
// face is painted into nothing.
struct FaceCell {
  bool ready = false;
  std::uint32_t page = 0;
  int x = 0;
  int y = 0;
};

// Reserves a cell, binds its page and moves the origin to the cell's top-left corner. While a face
// is painted, culling uses the face's own size and the clip stack is set aside, so a small window
// or an open scroll panel cannot cut into a face that is cached for good.
FaceCell begin_face(renderer::Renderer& renderer);

// Stores the face under `key` (also in the renderer's card faces, with its bytes counted) and,
// outside a PaintBatch, unbinds the page again.
void end_face(renderer::Renderer& renderer, const FaceCell& cell, std::string_view key);

// Keeps the page bound between faces and brings the mipmaps of every page painted into up to date
// at its end.
class PaintBatch {
 public:
  explicit PaintBatch(renderer::Renderer& renderer);
  ~PaintBatch();
  PaintBatch(const PaintBatch&) = delete;
  PaintBatch& operator=(const PaintBatch&) = delete;

 private:
  renderer::Renderer& renderer_;
};

// Regenerates the page's mipmaps when faces were painted into it since the last time.
void prepare_page(std::uint32_t page);

// The page's white patch as the shapes texture (shadows drawn next batch with the face), and back.
void use_page_for_shapes(std::uint32_t page);
void restore_shapes_texture();

// Draws `text` (digits and '-') in `font` from the glyph copies of the face's page, exactly where
// DrawTextPro(font, text, position, origin, rotation, baseSize, 1) puts it. False, with nothing
// drawn, when the page cannot hold the glyphs; the caller then draws through the font itself.
bool draw_digits(renderer::Renderer& renderer, std::uint32_t page, const Font& font, int font_size,
                 std::string_view text, Vector2 position, Vector2 origin, float rotation, Color colour);

// Unloads every page and empties the renderer's face cache and its byte count (tests, benchmarks).
void release_all(renderer::Renderer& renderer);

}  // namespace client::face_atlas
