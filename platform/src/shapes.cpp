// Shapes with raylib's geometry (rectangles, rounded rectangles, outlines, gradients, circles,
// thick lines), drawn as triangles through a white texel so they batch with textures and text.
#include <cmath>

#include "gfx_internal.hpp"

namespace {

using gildrake::gfx::put;
using gildrake::gfx::Vertex;

// Largest distance allowed between an arc and its polygon when raylib picks the segment count.
constexpr float kSmoothCircleErrorRate = 0.5f;

// Writes vertices straight into a range reserved in the batch; every vertex gets the same
// coordinate (u, v), so each one samples the white texel and the vertex colour alone sets the
// shade.
struct ShapeWriter {
  Vertex *out;
  // Coordinates of the white texel inside the texture that begin_shape reserved the vertices for.
  float u, v;

  void vertex(float x, float y, Color c) { put(out, x, y, u, v, c); }
  void triangle(Vector2 a, Vector2 b, Vector2 c, Color col) {
    vertex(a.x, a.y, col);
    vertex(b.x, b.y, col);
    vertex(c.x, c.y, col);
  }
  // Corners in raylib's order: top-left, bottom-left, bottom-right, top-right.
  void quad(Vector2 tl, Vector2 bl, Vector2 br, Vector2 tr, Color c_tl, Color c_bl, Color c_br, Color c_tr) {
    // Two triangles, tl-bl-br and tl-br-tr, share the tl-br diagonal; each corner keeps its own
    // colour so a gradient is interpolated across the quad.
    vertex(tl.x, tl.y, c_tl);
    vertex(bl.x, bl.y, c_bl);
    vertex(br.x, br.y, c_br);
    vertex(tl.x, tl.y, c_tl);
    vertex(br.x, br.y, c_br);
    vertex(tr.x, tr.y, c_tr);
  }
  // An axis-aligned rectangle in one colour, costing six vertices.
  void rect(float x, float y, float w, float h, Color c) {
    quad({x, y}, {x, y + h}, {x + w, y + h}, {x + w, y}, c, c, c, c);
  }
};

// The count reserved must match what the caller writes: a rect or quad costs 6, a triangle 3, so
// DrawRectangleLinesEx with four rects reserves 24.
ShapeWriter begin_shape(int vertex_count) {
  unsigned texture = 0;
  float u = 0.0f;
  float v = 0.0f;
  // batch_white_texel fills texture, u and v through its reference parameters.
  gildrake::gfx::batch_white_texel(texture, u, v);
  return ShapeWriter{gildrake::gfx::batch_reserve(vertex_count, texture), u, v};
}

// Requests of 4 or more pass through. Otherwise the count per quarter circle follows the error
// rate: radius 10 gives acos(2*0.95^2-1) = acos(0.805), about 0.635 rad, then ceil(2*PI/0.635) =
// 10, divided by 4 is 2.5, truncated to 2 segments.
int arc_segments(float radius, int requested) {
  if (requested >= 4) return requested;
  const float th = std::acos(2.0f * std::pow(1.0f - kSmoothCircleErrorRate / radius, 2.0f) - 1.0f);
  int segments = static_cast<int>(std::ceil(2.0f * PI / th) / 4.0f);
  // A non-positive result becomes 4 segments.
  return segments <= 0 ? 4 : segments;
}

// Roundness is clamped to 1 so the radius is at most half the shorter side; a 100x40 rectangle
// with roundness 0.5 gets radius 40*0.5/2 = 10.
float rounded_radius(Rectangle rec, float roundness) {
  if (roundness >= 1.0f) roundness = 1.0f;
  return rec.width > rec.height ? rec.height * roundness / 2.0f : rec.width * roundness / 2.0f;
}

// Angles run from +x toward +y; with y growing downward, as the corner start angles assume, 90
// points down and 270 points up.
Vector2 on_circle(Vector2 centre, float radius, float degrees) {
  return Vector2{centre.x + std::cos(DEG2RAD * degrees) * radius, centre.y + std::sin(DEG2RAD * degrees) * radius};
}

// Corner centres (top-left, top-right, bottom-right, bottom-left) and their starting angles.
struct Corners {
  Vector2 centre[4];
  float start[4];
};

// Each corner centre is inset by radius on both axes, and each start angle begins that corner's
// outward quarter; the top-left corner sweeps 180 to 270, from left to up.
Corners corners_of(Rectangle rec, float radius) {
  return Corners{{{rec.x + radius, rec.y + radius},
                  {rec.x + rec.width - radius, rec.y + radius},
                  {rec.x + rec.width - radius, rec.y + rec.height - radius},
                  {rec.x + radius, rec.y + rec.height - radius}},
                 {180.0f, 270.0f, 0.0f, 90.0f}};
}

}  // namespace

extern "C" {

void SetShapesTexture(Texture2D texture, Rectangle source) {
  // A zero id, an empty source or a non-positive texture size calls set_shapes_texture(0, false)
  // instead of registering a texel.
  if (texture.id == 0 || source.width == 0.0f || source.height == 0.0f || texture.width <= 0 || texture.height <= 0) {
    gildrake::gfx::set_shapes_texture(0, false);
    return;
  }
  // Shapes sample one texel, so the middle of the rectangle stands for all of it.
  gildrake::gfx::register_white_texel(texture.id, (source.x + source.width * 0.5f) / static_cast<float>(texture.width),
                                      (source.y + source.height * 0.5f) / static_cast<float>(texture.height));
  gildrake::gfx::set_shapes_texture(texture.id, true);
}

void DrawPixel(int posX, int posY, Color color) {
  // A 1x1 rectangle with its top-left corner at the integer position.
  begin_shape(6).rect(static_cast<float>(posX), static_cast<float>(posY), 1.0f, 1.0f, color);
}

// r is perpendicular to the segment with length thick/2: from (0,0) to (10,0) with thick 4, scale
// = 4/20 = 0.2 and r = (0, 2), so the corners sit at y = -2 and y = 2 at each end.
void DrawLineEx(Vector2 startPos, Vector2 endPos, float thick, Color color) {
  const float dx = endPos.x - startPos.x;
  const float dy = endPos.y - startPos.y;
  const float length = std::sqrt(dx * dx + dy * dy);
  // A zero length would divide by zero in scale; such lines and non-positive thickness draw
  // nothing and reserve no vertices.
  if (length <= 0.0f || thick <= 0.0f) return;
  const float scale = thick / (2.0f * length);
  const Vector2 r{-scale * dy, scale * dx};
  const Vector2 a{startPos.x - r.x, startPos.y - r.y};
  const Vector2 b{startPos.x + r.x, startPos.y + r.y};
  const Vector2 c{endPos.x - r.x, endPos.y - r.y};
  const Vector2 d{endPos.x + r.x, endPos.y + r.y};
  ShapeWriter s = begin_shape(6);
  s.triangle(a, b, c, color);
  s.triangle(c, b, d, color);
}

void DrawCircleV(Vector2 center, float radius, Color color) {
  // A non-positive radius still draws a circle of radius 0.1.
  if (radius <= 0.0f) radius = 0.1f;
  // The circle is always 36 fan triangles of 10 degrees each, 108 vertices, whatever the radius.
  constexpr int kSegments = 36;
  constexpr float kStep = 360.0f / kSegments;
  ShapeWriter s = begin_shape(kSegments * 3);
  for (int i = 0; i < kSegments; ++i) {
    const float angle = kStep * static_cast<float>(i);
    s.triangle(center, on_circle(center, radius, angle), on_circle(center, radius, angle + kStep), color);
  }
}

void DrawCircle(int centerX, int centerY, float radius, Color color) {
  DrawCircleV(Vector2{static_cast<float>(centerX), static_cast<float>(centerY)}, radius, color);
}

void DrawRectanglePro(Rectangle rec, Vector2 origin, float rotation, Color color) {
  Vector2 tl, tr, bl, br;
  // Without rotation the rectangle is only shifted by -origin, which skips the trigonometry.
  if (rotation == 0.0f) {
    const float x = rec.x - origin.x;
    const float y = rec.y - origin.y;
    tl = {x, y};
    tr = {x + rec.width, y};
    bl = {x, y + rec.height};
    br = {x + rec.width, y + rec.height};
  } else {
    // With rotation the corners are offset by -origin and rotated about (rec.x, rec.y), so origin
    // becomes the pivot placed at that point; at 90 degrees c = 0 and s = 1, giving tl = (rec.x +
    // origin.y, rec.y - origin.x).
    const float s = std::sin(rotation * DEG2RAD);
    const float c = std::cos(rotation * DEG2RAD);
    const float dx = -origin.x;
    const float dy = -origin.y;
    tl = {rec.x + dx * c - dy * s, rec.y + dx * s + dy * c};
    tr = {rec.x + (dx + rec.width) * c - dy * s, rec.y + (dx + rec.width) * s + dy * c};
    bl = {rec.x + dx * c - (dy + rec.height) * s, rec.y + dx * s + (dy + rec.height) * c};
    br = {rec.x + (dx + rec.width) * c - (dy + rec.height) * s, rec.y + (dx + rec.width) * s + (dy + rec.height) * c};
  }
  begin_shape(6).quad(tl, bl, br, tr, color, color, color, color);
}

void DrawRectangleRec(Rectangle rec, Color color) { DrawRectanglePro(rec, Vector2{0.0f, 0.0f}, 0.0f, color); }

void DrawRectangle(int posX, int posY, int width, int height, Color color) {
  DrawRectangleRec(Rectangle{static_cast<float>(posX), static_cast<float>(posY), static_cast<float>(width),
                             static_cast<float>(height)},
                   color);
}

void DrawRectangleV(Vector2 position, Vector2 size, Color color) {
  DrawRectangleRec(Rectangle{position.x, position.y, size.x, size.y}, color);
}

// col1 to col4 go to the top-left, bottom-left, bottom-right and top-right corners.
void DrawRectangleGradientEx(Rectangle rec, Color col1, Color col2, Color col3, Color col4) {
  const float x = rec.x;
  const float y = rec.y;
  begin_shape(6).quad({x, y}, {x, y + rec.height}, {x + rec.width, y + rec.height}, {x + rec.width, y}, col1, col2,
                      col3, col4);
}

void DrawRectangleGradientV(int posX, int posY, int width, int height, Color color1, Color color2) {
  // color1 colours the top edge and color2 the bottom edge.
  DrawRectangleGradientEx(Rectangle{static_cast<float>(posX), static_cast<float>(posY), static_cast<float>(width),
                                    static_cast<float>(height)},
                          color1, color2, color2, color1);
}

void DrawRectangleGradientH(int posX, int posY, int width, int height, Color color1, Color color2) {
  // color1 colours the left edge and color2 the right edge.
  DrawRectangleGradientEx(Rectangle{static_cast<float>(posX), static_cast<float>(posY), static_cast<float>(width),
                                    static_cast<float>(height)},
                          color1, color1, color2, color2);
}

void DrawRectangleLinesEx(Rectangle rec, float lineThick, Color color) {
  // A thickness larger than a side becomes half the shorter side so the bands meet in the middle;
  // a square keeps lineThick as given.
  if (lineThick > rec.width || lineThick > rec.height) {
    if (rec.width > rec.height) lineThick = rec.height / 2.0f;
    else if (rec.width < rec.height) lineThick = rec.width / 2.0f;
  }
  // The top and bottom bands span the full width and the side bands only the height between them,
  // so no corner is covered twice.
  ShapeWriter s = begin_shape(24);
  s.rect(rec.x, rec.y, rec.width, lineThick, color);
  s.rect(rec.x, rec.y - lineThick + rec.height, rec.width, lineThick, color);
  s.rect(rec.x, rec.y + lineThick, lineThick, rec.height - lineThick * 2.0f, color);
  s.rect(rec.x - lineThick + rec.width, rec.y + lineThick, lineThick, rec.height - lineThick * 2.0f, color);
}

void DrawRectangleLines(int posX, int posY, int width, int height, Color color) {
  DrawRectangleLinesEx(Rectangle{static_cast<float>(posX), static_cast<float>(posY), static_cast<float>(width),
                                 static_cast<float>(height)},
                       1.0f, color);
}

void DrawRectangleRounded(Rectangle rec, float roundness, int segments, Color color) {
  // No rounding, or a side under one pixel, falls back to a plain rectangle.
  if (roundness <= 0.0f || rec.width < 1.0f || rec.height < 1.0f) {
    DrawRectangleRec(rec, color);
    return;
  }
  const float radius = rounded_radius(rec, roundness);
  if (radius <= 0.0f) return;
  segments = arc_segments(radius, segments);
  // Each quarter arc is cut into slices of step degrees, e.g. 45 degrees for 2 segments.
  const float step = 90.0f / static_cast<float>(segments);
  const Corners k = corners_of(rec, radius);

  // Four corner fans of segments triangles each, plus five rects of six vertices; 2 segments
  // reserve 24 + 30 = 54.
  ShapeWriter s = begin_shape(4 * segments * 3 + 5 * 6);
  for (int corner = 0; corner < 4; ++corner) {
    float angle = k.start[corner];
    for (int i = 0; i < segments; ++i, angle += step) {
      // Each slice is a triangle from the corner centre to two arc points step degrees apart.
      s.triangle(k.centre[corner], on_circle(k.centre[corner], radius, angle + step),
                 on_circle(k.centre[corner], radius, angle), color);
    }
  }
  // inner_w and inner_h are the straight lengths between corner centres; the five rects form a
  // cross that the four corner fans complete.
  const float inner_w = rec.width - 2.0f * radius;
  const float inner_h = rec.height - 2.0f * radius;
  s.rect(rec.x + radius, rec.y + radius, inner_w, inner_h, color);  // centre
  s.rect(rec.x + radius, rec.y, inner_w, radius, color);            // top
  s.rect(rec.x + rec.width - radius, rec.y + radius, radius, inner_h, color);  // right
  s.rect(rec.x + radius, rec.y + rec.height - radius, inner_w, radius, color);  // bottom
  s.rect(rec.x, rec.y + radius, radius, inner_h, color);                        // left
}

void DrawRectangleRoundedLinesEx(Rectangle rec, float roundness, int segments, float lineThick, Color color) {
  if (lineThick < 0.0f) lineThick = 0.0f;
  // The outline lies outside the rectangle, as raylib draws it.
  if (roundness <= 0.0f) {
    // Without rounding the rectangle is grown by lineThick on every side, so DrawRectangleLinesEx
    // draws its band just outside rec.
    DrawRectangleLinesEx(Rectangle{rec.x - lineThick, rec.y - lineThick, rec.width + 2.0f * lineThick,
                                   rec.height + 2.0f * lineThick},
                         lineThick, color);
    return;
  }
  const float radius = rounded_radius(rec, roundness);
  if (radius <= 0.0f) return;
  segments = arc_segments(radius, segments);
  const float step = 90.0f / static_cast<float>(segments);
  // The band lies between radius and radius + lineThick around each corner centre, so rec's own
  // edge is its inner edge.
  const float outer = radius + lineThick;
  const Corners k = corners_of(rec, radius);

  // Each arc slice costs two triangles (6 vertices), plus four straight bands of 6.
  ShapeWriter s = begin_shape(4 * segments * 6 + 4 * 6);
  for (int corner = 0; corner < 4; ++corner) {
    float angle = k.start[corner];
    for (int i = 0; i < segments; ++i, angle += step) {
      const Vector2 in_a = on_circle(k.centre[corner], radius, angle);
      const Vector2 in_b = on_circle(k.centre[corner], radius, angle + step);
      const Vector2 out_a = on_circle(k.centre[corner], outer, angle);
      const Vector2 out_b = on_circle(k.centre[corner], outer, angle + step);
      // These two triangles fill the ring slice between the inner arc points and the outer arc
      // points.
      s.triangle(out_a, in_b, in_a, color);
      s.triangle(out_a, out_b, in_b, color);
    }
  }
  const float inner_w = rec.width - 2.0f * radius;
  const float inner_h = rec.height - 2.0f * radius;
  // Straight bands lie just outside each side and span only the part between the corner arcs.
  s.rect(rec.x + radius, rec.y - lineThick, inner_w, lineThick, color);
  s.rect(rec.x + radius, rec.y + rec.height, inner_w, lineThick, color);
  s.rect(rec.x - lineThick, rec.y + radius, lineThick, inner_h, color);
  s.rect(rec.x + rec.width, rec.y + radius, lineThick, inner_h, color);
}

void DrawRectangleRoundedLines(Rectangle rec, float roundness, int segments, float lineThick, Color color) {
  DrawRectangleRoundedLinesEx(rec, roundness, segments, lineThick, color);
}

}  // extern "C"
