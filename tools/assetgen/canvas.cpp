// Raster, distance functions, paints and noise for the procedural art.
#include "canvas.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace assetgen {

namespace {

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
Vec2 sub(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
float length(Vec2 a) { return std::sqrt(dot(a, a)); }

}  // namespace

Rgba mix(Rgba a, Rgba b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
          a.a + (b.a - a.a) * t};
}

Rgba with_alpha(Rgba c, float a) { return {c.r, c.g, c.b, a}; }

// Mixes toward black while keeping the alpha; amount 0.25 scales r, g and b by 0.75.
Rgba darker(Rgba c, float amount) {
  Rgba black{0, 0, 0, c.a};
  return mix(c, black, amount);
}

// Mixes toward white while keeping the alpha; amount 0.5 turns a red of 0.2 into 0.6.
Rgba lighter(Rgba c, float amount) {
  Rgba white{1, 1, 1, c.a};
  return mix(c, white, amount);
}

// Pixels are stored row-major, one Rgba each, and the width times height product is taken in
// size_t.
Canvas::Canvas(int width, int height, Rgba fill)
    : width_(width), height_(height), px_(static_cast<size_t>(width) * height, fill) {}

// Source-over compositing of unpremultiplied colour, with coverage scaling the source alpha;
// points off the canvas are silently dropped.
void Canvas::blend(int x, int y, Rgba c, float coverage) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  float sa = clamp01(c.a * coverage);
  if (sa <= 0.0f) return;
  Rgba& d = px_[static_cast<size_t>(y) * width_ + x];
  // For example, sa 0.5 over a destination alpha of 0.5 gives out_a 0.75 and keep 0.25, so the
  // colour is 2/3 source and 1/3 destination.
  float out_a = sa + d.a * (1.0f - sa);
  if (out_a <= 0.0f) {
    d = {};
    return;
  }
  float keep = d.a * (1.0f - sa);
  d.r = (c.r * sa + d.r * keep) / out_a;
  d.g = (c.g * sa + d.g * keep) / out_a;
  d.b = (c.b * sa + d.b * keep) / out_a;
  d.a = out_a;
}

// Evaluates the shape at every pixel of the canvas.
void Canvas::fill(const Shape& shape, const Paint& paint) { fill_box(shape, paint, 0, 0, width_, height_); }

// Only visits a box around near plus or minus radius, widened by 1 pixel at the low end and 2 at
// the exclusive high end, then clipped to the canvas; anything of the shape outside it is not
// drawn. Near (10, 10) with radius 4 covers x and y from 5 up to 16.
void Canvas::fill(const Shape& shape, Rgba colour, Vec2 near, float radius) {
  int x0 = static_cast<int>(std::floor(near.x - radius)) - 1, y0 = static_cast<int>(std::floor(near.y - radius)) - 1;
  int x1 = static_cast<int>(std::ceil(near.x + radius)) + 2, y1 = static_cast<int>(std::ceil(near.y + radius)) + 2;
  fill_box(shape, paint::solid(colour), std::max(x0, 0), std::max(y0, 0), std::min(x1, width_),
           std::min(y1, height_));
}

void Canvas::fill_box(const Shape& shape, const Paint& paint, int x0, int y0, int x1, int y1) {
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      Vec2 p{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
      // The distance at the pixel centre becomes coverage: -0.5 or less is full, 0.5 or more is
      // none, and a centre exactly on the edge gets half, which gives a one-pixel antialiased rim.
      float coverage = clamp01(0.5f - shape(p));
      if (coverage > 0.0f) blend(x, y, paint(p), coverage);
    }
  }
}

void Canvas::fill(const Shape& shape, Rgba colour) { fill(shape, paint::solid(colour)); }

// Composites other with its top-left at (ox, oy), scaling each pixel by opacity; blend clips
// whatever falls outside.
void Canvas::draw(const Canvas& other, int ox, int oy, float opacity) {
  for (int y = 0; y < other.height(); ++y)
    for (int x = 0; x < other.width(); ++x) blend(ox + x, oy + y, other.at(x, y), opacity);
}

std::vector<std::uint8_t> Canvas::to_rgba8() const {
  std::vector<std::uint8_t> out(px_.size() * 4);
  // Clamps to 0..1 and rounds to 0..255, so 0.5 becomes 128.
  auto q = [](float v) { return static_cast<std::uint8_t>(std::lround(clamp01(v) * 255.0f)); };
  for (size_t i = 0; i < px_.size(); ++i) {
    const Rgba& c = px_[i];
    // Fully transparent pixels carry no colour, so they compress to one value.
    bool clear = q(c.a) == 0;
    out[i * 4 + 0] = clear ? 0 : q(c.r);
    out[i * 4 + 1] = clear ? 0 : q(c.g);
    out[i * 4 + 2] = clear ? 0 : q(c.b);
    out[i * 4 + 3] = q(c.a);
  }
  return out;
}

namespace sdf {

// Shapes return a signed distance in pixels: negative inside, zero on the edge, positive outside.
Shape circle(Vec2 c, float r) {
  return [=](Vec2 p) { return length(sub(p, c)) - r; };
}

Shape ellipse(Vec2 c, float rx, float ry) {
  // Scaled-circle approximation: exact on the axes, close enough elsewhere for edge shading.
  return [=](Vec2 p) {
    Vec2 q{(p.x - c.x) / rx, (p.y - c.y) / ry};
    float k = length(q);
    // Multiplying by the smaller radius keeps the value close to pixel units near the edge.
    return (k - 1.0f) * std::min(rx, ry);
  };
}

// The corner radius is capped at half the shorter side, so an oversized radius gives fully rounded
// ends.
Shape rounded_rect(float x, float y, float w, float h, float radius) {
  float hx = w * 0.5f, hy = h * 0.5f;
  float r = std::min({radius, hx, hy});
  Vec2 c{x + hx, y + hy};
  return [=](Vec2 p) {
    // qx and qy measure how far p lies past the inner rectangle; the outside part is Euclidean,
    // and inside, the larger of the two gives the negative depth.
    float qx = std::fabs(p.x - c.x) - hx + r;
    float qy = std::fabs(p.y - c.y) - hy + r;
    float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    return outside + std::min(std::max(qx, qy), 0.0f) - r;
  };
}

// A capsule: p is projected onto the segment and clamped to its ends; a zero-length segment
// becomes a circle of diameter thickness around a.
Shape segment(Vec2 a, Vec2 b, float thickness) {
  return [=](Vec2 p) {
    Vec2 pa = sub(p, a), ba = sub(b, a);
    float denom = dot(ba, ba);
    float h = denom > 0 ? clamp01(dot(pa, ba) / denom) : 0.0f;
    Vec2 d{pa.x - ba.x * h, pa.y - ba.y * h};
    return length(d) - thickness * 0.5f;
  };
}

Shape polygon(std::vector<Vec2> v) {
  // The bounding box is computed once here, not on every sample.
  Vec2 lo{1e9f, 1e9f}, hi{-1e9f, -1e9f};
  for (Vec2 q : v) {
    lo = {std::min(lo.x, q.x), std::min(lo.y, q.y)};
    hi = {std::max(hi.x, q.x), std::max(hi.y, q.y)};
  }
  return [v = std::move(v), lo, hi](Vec2 p) {
    size_t n = v.size();
    // Fewer than three vertices give a shape that is far outside everywhere.
    if (n < 3) return 1e9f;
    // Far from the bounding box, its distance is a lower bound that is already well outside
    // anything a fill, outline or shadow needs; it saves walking every edge.
    float bx = std::max({lo.x - p.x, 0.0f, p.x - hi.x}), by = std::max({lo.y - p.y, 0.0f, p.y - hi.y});
    float box_distance = std::sqrt(bx * bx + by * by);
    if (box_distance > 24.0f) return box_distance;
    // d holds squared distances, so the square root is taken only once at the end.
    float d = dot(sub(p, v[0]), sub(p, v[0]));
    float s = 1.0f;
    for (size_t i = 0, j = n - 1; i < n; j = i, ++i) {
      Vec2 e = sub(v[j], v[i]);
      Vec2 w = sub(p, v[i]);
      float ee = dot(e, e);
      float h = ee > 0 ? clamp01(dot(w, e) / ee) : 0.0f;
      Vec2 b{w.x - e.x * h, w.y - e.y * h};
      d = std::min(d, dot(b, b));
      // Flips the sign for each edge that spans p.y with p on the matching side, an even-odd test
      // that leaves inside points negative.
      bool c1 = p.y >= v[i].y, c2 = p.y < v[j].y, c3 = e.x * w.y > e.y * w.x;
      if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
    }
    return s * std::sqrt(d);
  };
}

// Builds 2 * points vertices that alternate between outer and inner radius, pi / points apart;
// with rotation 0 the first vertex is straight up, because y is subtracted. Five points give ten
// vertices 36 degrees apart.
Shape star(Vec2 c, int points, float outer, float inner, float rotation) {
  std::vector<Vec2> v;
  for (int i = 0; i < points * 2; ++i) {
    float r = (i % 2 == 0) ? outer : inner;
    float a = rotation + static_cast<float>(i) * 3.14159265f / static_cast<float>(points);
    v.push_back({c.x + r * std::sin(a), c.y - r * std::cos(a)});
  }
  return polygon(std::move(v));
}

// Places sides vertices evenly on a circle, the first straight up when rotation is 0.
Shape regular(Vec2 c, int sides, float radius, float rotation) {
  std::vector<Vec2> v;
  for (int i = 0; i < sides; ++i) {
    float a = rotation + static_cast<float>(i) * 2.0f * 3.14159265f / static_cast<float>(sides);
    v.push_back({c.x + radius * std::sin(a), c.y - radius * std::cos(a)});
  }
  return polygon(std::move(v));
}

// The normal is normalised so that the value is a true distance; the side the normal points to is
// outside.
Shape half_plane(Vec2 point, Vec2 normal) {
  float n = length(normal);
  Vec2 u{normal.x / n, normal.y / n};
  return [=](Vec2 p) { return dot(sub(p, point), u); };
}

// Union takes the nearer surface, subtract keeps a outside b by negating b, and intersect takes
// the farther surface; the sign is always right, though away from edges the value may not be an
// exact distance.
Shape unite(Shape a, Shape b) {
  return [a = std::move(a), b = std::move(b)](Vec2 p) { return std::min(a(p), b(p)); };
}

Shape subtract(Shape a, Shape b) {
  return [a = std::move(a), b = std::move(b)](Vec2 p) { return std::max(a(p), -b(p)); };
}

Shape intersect(Shape a, Shape b) {
  return [a = std::move(a), b = std::move(b)](Vec2 p) { return std::max(a(p), b(p)); };
}

// Turns the edge of a into a band of the given width centred on it.
Shape stroke(Shape a, float width) {
  return [a = std::move(a), width](Vec2 p) { return std::fabs(a(p)) - width * 0.5f; };
}

// Pushes the edge out by by pixels; a negative value shrinks the shape.
Shape grow(Shape a, float by) {
  return [a = std::move(a), by](Vec2 p) { return a(p) - by; };
}

// Samples at p minus by, so the shape moves by plus by.
Shape moved(Shape a, Vec2 by) {
  return [a = std::move(a), by](Vec2 p) { return a({p.x - by.x, p.y - by.y}); };
}

// The sample point is turned by -radians about pivot, so the shape appears turned by radians; the
// cosine and sine are computed once.
Shape rotated(Shape a, Vec2 pivot, float radians) {
  float c = std::cos(-radians), s = std::sin(-radians);
  return [=, a = std::move(a)](Vec2 p) {
    Vec2 d = sub(p, pivot);
    return a({pivot.x + d.x * c - d.y * s, pivot.y + d.x * s + d.y * c});
  };
}

}  // namespace sdf

namespace paint {

Paint solid(Rgba c) {
  return [c](Vec2) { return c; };
}

// Projects p onto the from-to line and clamps the result to the two colours; len2 has a floor, so
// when from equals to the whole fill is c0.
Paint linear(Vec2 from, Rgba c0, Vec2 to, Rgba c1) {
  Vec2 d = sub(to, from);
  float len2 = std::max(dot(d, d), 1e-6f);
  return [=](Vec2 p) { return mix(c0, c1, clamp01(dot(sub(p, from), d) / len2)); };
}

// Distance over radius picks the colour; from the radius outward the fill is outer.
Paint radial(Vec2 centre, float radius, Rgba inner, Rgba outer) {
  return [=](Vec2 p) { return mix(inner, outer, clamp01(length(sub(p, centre)) / radius)); };
}

}  // namespace paint

// Deterministic integer mixer made of alternating xor-shifts and multiplies, so equal inputs
// always give equal outputs.
std::uint32_t hash32(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

// FNV-1a over the bytes, read as unsigned so the result does not depend on char signedness, then
// passed through hash32 to spread the bits.
std::uint32_t hash_text(const char* data, std::size_t size) {
  std::uint32_t h = 2166136261u;  // FNV-1a
  for (std::size_t i = 0; i < size; ++i) {
    h ^= static_cast<unsigned char>(data[i]);
    h *= 16777619u;
  }
  return hash32(h);
}

// A state_ of zero stays zero forever, so the generator only varies from a non-zero state.
std::uint32_t Rng::next() {
  // xorshift32: small, fast and the same on every platform.
  state_ ^= state_ << 13;
  state_ ^= state_ >> 17;
  state_ ^= state_ << 5;
  return state_;
}

// Uses the top 24 bits over 2^24, so the result is in [0, 1) and never reaches 1.
float Rng::uniform() { return static_cast<float>(next() >> 8) / 16777216.0f; }
float Rng::range(float lo, float hi) { return lo + (hi - lo) * uniform(); }
// Returns 0 for n of 0 or below; otherwise the result is in [0, n).
int Rng::below(int n) { return n <= 0 ? 0 : static_cast<int>(next() % static_cast<std::uint32_t>(n)); }

namespace {

// Returns the value at an integer grid point, wrapped by the period so that a point and the same
// point one period on get the same value. A non-positive period acts as 1, and the double modulo
// maps negatives too: x -1 with period 4 gives 3.
float lattice(int x, int y, int period_x, int period_y, std::uint32_t seed) {
  period_x = period_x > 0 ? period_x : 1;
  period_y = period_y > 0 ? period_y : 1;
  int px = ((x % period_x) + period_x) % period_x;
  int py = ((y % period_y) + period_y) % period_y;
  std::uint32_t h = hash32(static_cast<std::uint32_t>(px) * 73856093u ^
                           static_cast<std::uint32_t>(py) * 19349663u ^ seed * 83492791u);
  // 24 hash bits over 2^24 - 1, so values lie in [0, 1] inclusive.
  return static_cast<float>(h & 0xffffffu) / 16777215.0f;
}

// Smoothstep, 3t^2 - 2t^3: it maps 0, 0.5 and 1 to themselves and has zero slope at both ends, so
// neighbouring cells join without creases.
float smooth(float t) { return t * t * (3.0f - 2.0f * t); }

}  // namespace

// Value noise: a bilinear blend of the four surrounding lattice values with smoothed weights; it
// stays within [0, 1] and repeats every period_x in x and every period_y in y.
float periodic_noise(float x, float y, int period_x, int period_y, std::uint32_t seed) {
  float fx = std::floor(x), fy = std::floor(y);
  int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
  float tx = smooth(x - fx), ty = smooth(y - fy);
  float a = lattice(ix, iy, period_x, period_y, seed);
  float b = lattice(ix + 1, iy, period_x, period_y, seed);
  float c = lattice(ix, iy + 1, period_x, period_y, seed);
  float d = lattice(ix + 1, iy + 1, period_x, period_y, seed);
  return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

// Octave o samples at 2^o times the frequency with a period 2^o times larger, so every octave
// repeats over the same base period. Amplitudes halve each octave and the sum is divided by their
// total (0.875 for three octaves), which keeps the result in [0, 1].
float periodic_fbm(float x, float y, int period_x, int period_y, int octaves, std::uint32_t seed) {
  float sum = 0, amp = 0.5f, norm = 0;
  for (int o = 0; o < octaves; ++o) {
    float k = static_cast<float>(1 << o);
    sum += amp * periodic_noise(x * k, y * k, period_x << o, period_y << o,
                                seed + static_cast<std::uint32_t>(o));
    norm += amp;
    amp *= 0.5f;
  }
  return sum / norm;
}

}  // namespace assetgen
