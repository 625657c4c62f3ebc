// A small floating-point RGBA raster with anti-aliased drawing.
//
// Shapes are signed distance functions (negative inside, in pixels); a pixel's coverage is taken
// from the distance at its centre, which gives one-pixel-wide anti-aliased edges for any shape that
// can be written as a distance. Paints give the colour at a point, so gradients and textures fill
// shapes the same way flat colours do. Colours are straight (not premultiplied) alpha in 0..1.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace assetgen {

struct Rgba {
  float r = 0, g = 0, b = 0, a = 0;
};

// From 8-bit channels.
constexpr Rgba rgb(int r, int g, int b, int a = 255) {
  return {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f,
          static_cast<float>(b) / 255.0f, static_cast<float>(a) / 255.0f};
}

Rgba mix(Rgba from, Rgba to, float t);
Rgba with_alpha(Rgba c, float a);
Rgba darker(Rgba c, float amount);   // towards black by amount (0..1)
Rgba lighter(Rgba c, float amount);  // towards white by amount (0..1)

struct Vec2 {
  float x = 0, y = 0;
};

using Shape = std::function<float(Vec2)>;
using Paint = std::function<Rgba(Vec2)>;

class Canvas {
 public:
  Canvas(int width, int height, Rgba fill = {});

  int width() const { return width_; }
  int height() const { return height_; }
  Rgba at(int x, int y) const { return px_[static_cast<size_t>(y) * width_ + x]; }
  void set(int x, int y, Rgba c) { px_[static_cast<size_t>(y) * width_ + x] = c; }

  // Source-over composite of c at the given coverage (0..1).
  void blend(int x, int y, Rgba c, float coverage);

  // Fills the shape with the paint. With `near`, only pixels within that box are visited: the
  // caller promises the shape lies inside it, which keeps small shapes cheap.
  void fill(const Shape& shape, const Paint& paint);
  void fill(const Shape& shape, Rgba colour);
  void fill(const Shape& shape, Rgba colour, Vec2 near, float radius);

  // Draws another canvas over this one with its top-left corner at (x, y).
  void draw(const Canvas& other, int x, int y, float opacity = 1.0f);

  // 8-bit RGBA rows, top to bottom.
  std::vector<std::uint8_t> to_rgba8() const;

 private:
  void fill_box(const Shape& shape, const Paint& paint, int x0, int y0, int x1, int y1);
  int width_;
  int height_;
  std::vector<Rgba> px_;
};

// Distance functions and combinators.
namespace sdf {
Shape circle(Vec2 centre, float radius);
Shape ellipse(Vec2 centre, float rx, float ry);
Shape rounded_rect(float x, float y, float w, float h, float radius);
Shape segment(Vec2 a, Vec2 b, float thickness);  // a capsule
Shape polygon(std::vector<Vec2> points);
Shape star(Vec2 centre, int points, float outer, float inner, float rotation);
Shape regular(Vec2 centre, int sides, float radius, float rotation);
Shape half_plane(Vec2 point, Vec2 normal);  // inside where (p - point) . normal < 0
Shape unite(Shape a, Shape b);
Shape subtract(Shape a, Shape b);
Shape intersect(Shape a, Shape b);
Shape stroke(Shape a, float width);  // a band of the given width along the outline
Shape grow(Shape a, float by);       // positive grows outwards
Shape moved(Shape a, Vec2 by);
Shape rotated(Shape a, Vec2 pivot, float radians);
}  // namespace sdf

// Paints.
namespace paint {
Paint solid(Rgba c);
Paint linear(Vec2 from, Rgba c0, Vec2 to, Rgba c1);
Paint radial(Vec2 centre, float radius, Rgba inner, Rgba outer);
}  // namespace paint

// Periodic value noise in 0..1: repeats every `period_x` lattice cells in x and `period_y` in y,
// so a texture that samples it across exactly one period tiles without seams.
float periodic_noise(float x, float y, int period_x, int period_y, std::uint32_t seed);
// Sum of octaves of periodic noise (each octave doubles the frequency and keeps the tile period).
float periodic_fbm(float x, float y, int period_x, int period_y, int octaves, std::uint32_t seed);

// Deterministic hashing and a small random generator for seeded art.
std::uint32_t hash32(std::uint32_t x);
std::uint32_t hash_text(const char* data, std::size_t size);

class Rng {
 public:
  explicit Rng(std::uint32_t seed) : state_(seed ? seed : 0x9e3779b9u) {}
  std::uint32_t next();
  float uniform();                     // [0, 1)
  float range(float lo, float hi);     // [lo, hi)
  int below(int n);                    // [0, n)

 private:
  std::uint32_t state_;
};

}  // namespace assetgen
