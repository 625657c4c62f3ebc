// Emblems drawn from distance shapes: one motif per card kind (star, horned head, shield, axe,
// wing, crystal, pitchfork, crown, skull, leaf, sword) plus the shared "emblem" look — drop
// shadow, ink outline, top-lit gradient fill — that icons, kind tiles and card pictures all use.
#pragma once

#include <cstddef>

#include "canvas.hpp"

namespace assetgen {

inline constexpr float kPi = 3.14159265f;

// Maps unit coordinates ([-1, 1] around a centre, y down) to pixels.
struct Frame {
  Vec2 centre;
  float half;  // pixels per unit
  Vec2 at(float x, float y) const { return {centre.x + x * half, centre.y + y * half}; }
  float len(float units) const { return units * half; }
};

struct EmblemStyle {
  Rgba fill;
  Rgba ink;
  float outline = 2.0f;       // pixels
  float shadow_offset = 2.0f; // pixels, 0 for none
};

// Draws a shape with drop shadow, outline and a top-lit gradient of the fill colour.
void draw_emblem(Canvas& canvas, const Shape& shape, const Frame& frame, const EmblemStyle& style);

// Draws the motif of card kind `kind` (variant index 0..10) inside the frame.
void draw_kind_motif(Canvas& canvas, std::size_t kind, const Frame& frame, const EmblemStyle& style);

}  // namespace assetgen
