// Build-time tool: draws the client's built-in pixel art (cursor, GUI sheet, rarity icons),
// encodes each image as PNG and writes a C++ header holding the PNG bytes, so that the program
// carries them the same way the asset bundle delivers textures.
//
// Usage: builtin_art <output header> [directory for copies of the PNG files]
#include <spng.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// Channels are straight, not premultiplied, 8 bits each. The default is fully transparent black,
// which is what every new Picture pixel starts as and what corner_pixel returns outside the
// rounded corner.
struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
};

constexpr Rgba kInk{43, 42, 40, 255};
constexpr Rgba kFrame{57, 57, 66, 255};
constexpr Rgba kCream{240, 232, 210, 255};
constexpr Rgba kGold{192, 129, 55, 255};
constexpr Rgba kDanger{212, 21, 59, 255};
constexpr Rgba kWhite{255, 255, 255, 255};

// Interpolates each channel, alpha included, and rounds: t = 0 gives a and t = 1 gives b. For
// example, mix(kCream, kGold, 0.5) has red 240 + (192 - 240) * 0.5 = 216. Callers keep t within
// 0..1 so the result stays inside 0..255.
Rgba mix(Rgba a, Rgba b, float t) {
  auto lerp = [t](std::uint8_t x, std::uint8_t y) {
    return static_cast<std::uint8_t>(std::lround(static_cast<float>(x) + (static_cast<float>(y) - static_cast<float>(x)) * t));
  };
  return Rgba{lerp(a.r, b.r), lerp(a.g, b.g), lerp(a.b, b.b), lerp(a.a, b.a)};
}

// Which pixels a shape covers, tested at pixel centres.
struct Mask {
  int width = 0;
  int height = 0;
  std::vector<bool> bits;

  // Bits are stored row-major at y * width + x and start all clear.
  Mask(int w, int h) : width(w), height(h), bits(static_cast<std::size_t>(w * h), false) {}
  // Coordinates outside the mask read as not covered, so neighbour probes in ring_around and
  // draw_button can step past the edges without their own bounds checks.
  bool at(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height && bits[static_cast<std::size_t>(y * width + x)];
  }
  // Has no bounds check; callers only pass coordinates inside the mask.
  void set(int x, int y) { bits[static_cast<std::size_t>(y * width + x)] = true; }
};

// Samples the shape once per pixel at its centre, so pixel (0, 0) is tested at (0.5, 0.5).
Mask shape(int w, int h, const std::function<bool(float, float)>& inside) {
  Mask mask(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (inside(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f)) mask.set(x, y);
  return mask;
}

struct Point {
  float x, y;
};

// Even-odd rule.
bool in_polygon(const std::vector<Point>& poly, float px, float py) {
  // Casts a ray from the point towards +x and toggles for each edge crossing the horizontal line y
  // = py. j starts at the last vertex, so the closing edge is included. The strict > on both ends
  // counts a vertex lying exactly on py once, and the division is reached only when a.y and b.y
  // differ. The polygon must be non-empty.
  bool inside = false;
  for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const Point a = poly[i];
    const Point b = poly[j];
    if ((a.y > py) != (b.y > py) && px < (b.x - a.x) * (py - a.y) / (b.y - a.y) + a.x) inside = !inside;
  }
  return inside;
}

// Pixels within `radius` of the mask but not in it.
Mask ring_around(const Mask& mask, float radius) {
  // r is the radius rounded up and bounds the search square; the exact test uses squared integer
  // offsets. With radius 2, offset (2, 0) counts (4 <= 4) but (1, 2) does not (5 > 4). Mask pixels
  // are skipped, so the ring never overlaps the mask.
  Mask ring(mask.width, mask.height);
  const int r = static_cast<int>(std::ceil(radius));
  for (int y = 0; y < mask.height; ++y)
    for (int x = 0; x < mask.width; ++x) {
      if (mask.at(x, y)) continue;
      bool near = false;
      for (int dy = -r; dy <= r && !near; ++dy)
        for (int dx = -r; dx <= r && !near; ++dx)
          if (static_cast<float>(dx * dx + dy * dy) <= radius * radius && mask.at(x + dx, y + dy)) near = true;
      if (near) ring.set(x, y);
    }
  return ring;
}

// The name becomes both the PNG file name and the header identifier. Pixels are row-major, like
// Mask.
struct Picture {
  std::string name;
  int width = 0;
  int height = 0;
  std::vector<Rgba> pixels;

  Picture(std::string n, int w, int h) : name(std::move(n)), width(w), height(h), pixels(static_cast<std::size_t>(w * h)) {}
  // Has no bounds check; draw_corner writes through it directly, replacing pixels rather than
  // blending.
  Rgba& at(int x, int y) { return pixels[static_cast<std::size_t>(y * width + x)]; }

  // Source-over blend of `colour` into the pixel.
  void blend(int x, int y, Rgba colour) {
    // Drops pixels outside the picture, so a mask painted with an offset, like the cursor shadow
    // at (2, 2), is clipped silently.
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    Rgba& d = at(x, y);
    const float sa = static_cast<float>(colour.a) / 255.0f;
    const float da = static_cast<float>(d.a) / 255.0f;
    // Porter-Duff over: each colour is weighted by its contribution and divided by the output
    // alpha to stay straight. Example: black at alpha 70 onto a transparent pixel gives sa ≈ 0.275
    // and oa = sa, so the channels stay black and the alpha stays 70.
    const float oa = sa + da * (1.0f - sa);
    // Both pixels are fully transparent; leaving the pixel as is avoids dividing by zero.
    if (oa <= 0.0f) return;
    auto channel = [&](std::uint8_t s, std::uint8_t dst) {
      const float v = (static_cast<float>(s) * sa + static_cast<float>(dst) * da * (1.0f - sa)) / oa;
      return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 255.0f)));
    };
    d = Rgba{channel(colour.r, d.r), channel(colour.g, d.g), channel(colour.b, d.b),
             static_cast<std::uint8_t>(std::lround(oa * 255.0f))};
  }

  // Paints the mask placed at (ox, oy), colour chosen per pixel.
  void paint(const Mask& mask, int ox, int oy, const std::function<Rgba(int, int)>& colour) {
    // The colour callback receives mask coordinates, not picture coordinates, so gradients are
    // relative to the shape's own box.
    for (int y = 0; y < mask.height; ++y)
      for (int x = 0; x < mask.width; ++x)
        if (mask.at(x, y)) blend(ox + x, oy + y, colour(x, y));
  }
  void paint(const Mask& mask, int ox, int oy, Rgba colour) {
    paint(mask, ox, oy, [colour](int, int) { return colour; });
  }
};

// --- Cursor: an arrow with a dark outline and a soft shadow. ---

Picture cursor() {
  // Layers blend in paint order: the shadow first, then the outline, then the body, each over what
  // came before.
  Picture p("cursor", 48, 48);
  // Vertices are in pixel units, with the arrow tip at (3, 3).
  const std::vector<Point> arrow{{3, 3}, {3, 37}, {12, 29}, {19, 43}, {25, 40}, {18, 27}, {30, 27}};
  const Mask body = shape(48, 48, [&](float x, float y) { return in_polygon(arrow, x, y); });
  const Mask outline = ring_around(body, 2.0f);
  // The shadow is the union of body and outline, shifted by (2, 2) at alpha 70. Painting it first
  // lets the outline and body cover it.
  Mask silhouette(48, 48);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 48; ++x)
      if (body.at(x, y) || outline.at(x, y)) silhouette.set(x, y);
  p.paint(silhouette, 2, 2, Rgba{0, 0, 0, 70});
  p.paint(outline, 0, 0, kInk);
  // y runs 0..47 in mask coordinates, so t stays below 1: the top row is pure cream, fading
  // towards gold.
  p.paint(body, 0, 0, [](int, int y) { return mix(kCream, kGold, static_cast<float>(y) / 48.0f); });
  return p;
}

// --- GUI sheet: window corners and window buttons on the top row, 16 x 16 cells. ---

// Corner seen from the window's top-left: u, v = distance from the outer edges.
Rgba corner_pixel(int u, int v) {
  // du and dv measure from the pixel centre to the point (4, 4). Pixels of the outer 4 x 4 square
  // farther than 4 from it are transparent. For example, u = v = 0 gives 3.5² + 3.5² = 24.5 > 16,
  // so that pixel is cut; u = 3, v = 0 gives 12.5, so it stays frame.
  const float du = 4.0f - (static_cast<float>(u) + 0.5f);
  const float dv = 4.0f - (static_cast<float>(v) + 0.5f);
  if (u < 4 && v < 4 && du * du + dv * dv > 16.0f) return Rgba{};  // rounded outer corner
  // The rivet is centred on the same (4, 4) point with squared radius 2.5. u = v = 3 gives 0.5 and
  // is gold; u = v = 2 gives 4.5 and is not.
  const float rx = static_cast<float>(u) + 0.5f - 4.0f;
  const float ry = static_cast<float>(v) + 0.5f - 4.0f;
  if (rx * rx + ry * ry <= 2.5f) return kGold;  // rivet
  // An 8-pixel frame band runs along both outer edges, and cream fills the inner part.
  if (std::min(u, v) < 8) return kFrame;
  return kCream;
}

// Mirrors the coordinates, so the one top-left design serves all four corners. It overwrites a 16
// x 16 cell in rows 0..15 starting at cell_x.
void draw_corner(Picture& p, int cell_x, bool right, bool bottom) {
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const int u = right ? 15 - x : x;
      const int v = bottom ? 15 - y : y;
      p.at(cell_x + x, y) = corner_pixel(u, v);
    }
}

enum class Glyph { Cross, Minus, Plus };

void draw_button(Picture& p, int cell_x, Rgba fill, Glyph glyph) {
  // Covers points within 3 of the square [4, 12]², giving a rounded square spanning about 1..15.
  const Mask face = shape(16, 16, [](float x, float y) {
    const float cx = std::clamp(x, 4.0f, 12.0f);
    const float cy = std::clamp(y, 4.0f, 12.0f);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= 9.0f;  // rounded square 1..15
  });
  // Keeps face pixels whose four neighbours are also face pixels. Painting ink on the face and
  // then the fill on this inner mask leaves a 1-pixel ink outline.
  Mask inner(16, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      if (face.at(x, y) && face.at(x - 1, y) && face.at(x + 1, y) && face.at(x, y - 1) && face.at(x, y + 1)) inner.set(x, y);
  p.paint(face, cell_x, 0, kInk);
  // The fill runs from the colour lightened 25% towards white at the top to the plain colour at
  // the bottom.
  p.paint(inner, cell_x, 0, [fill](int, int y) { return mix(mix(fill, kWhite, 0.25f), fill, static_cast<float>(y) / 16.0f); });
  // Inside the open box 4..12, Cross takes bands of half-width 1.1 around the diagonals x = y and
  // x + y = 16, Minus takes the horizontal middle band and Plus adds the vertical one. The centre
  // (8.5, 8.5) has |x - y| = 0, so it belongs to the cross.
  const Mask mark = shape(16, 16, [glyph](float x, float y) {
    const bool in_box = x > 4.0f && x < 12.0f && y > 4.0f && y < 12.0f;
    switch (glyph) {
      case Glyph::Cross:
        return in_box && (std::fabs(x - y) < 1.1f || std::fabs(x + y - 16.0f) < 1.1f);
      case Glyph::Minus:
        return in_box && std::fabs(y - 8.0f) < 1.1f;
      case Glyph::Plus:
        return in_box && (std::fabs(y - 8.0f) < 1.1f || std::fabs(x - 8.0f) < 1.1f);
    }
    // Reached only for values outside the three enumerators.
    return false;
  });
  p.paint(mark, cell_x, 0, kWhite);
}

Picture gui_sheet() {
  // Only the top 16-pixel row is drawn. Cells at x 0, 16, 32 and 48 hold the top-left, top-right,
  // bottom-left and bottom-right corners, and x 64, 80 and 96 hold the cross, minus and plus
  // buttons; the rest stays transparent.
  Picture p("gui", 128, 128);
  draw_corner(p, 0, false, false);
  draw_corner(p, 16, true, false);
  draw_corner(p, 32, false, true);
  draw_corner(p, 48, true, true);
  draw_button(p, 64, kDanger, Glyph::Cross);
  draw_button(p, 80, kGold, Glyph::Minus);
  draw_button(p, 96, kGold, Glyph::Plus);
  return p;
}

// --- Rarity icons: one gem shape per rarity in its colour, lit from the top left. ---

std::vector<Point> regular_polygon(int corners, float radius, float inner_radius, float turn) {
  // Points are centred on (32, 33), with angles measured clockwise from straight up, since screen
  // y grows downwards. A positive inner_radius alternates outer and inner radii over 2 * corners
  // points, making a star. Example: 4 corners, radius 27 and turn 0 give (32, 6), (59, 33), (32,
  // 60) and (5, 33).
  std::vector<Point> points;
  const int steps = inner_radius > 0 ? corners * 2 : corners;
  for (int i = 0; i < steps; ++i) {
    const float r = (inner_radius > 0 && i % 2 == 1) ? inner_radius : radius;
    const float angle = turn + static_cast<float>(i) * 6.2831853f / static_cast<float>(steps);
    points.push_back(Point{32.0f + r * std::sin(angle), 33.0f - r * std::cos(angle)});
  }
  return points;
}

// Draws a 3-pixel ink ring around the body, the diagonal colour gradient inside it, and then a
// glint clipped to the body.
Picture rarity_icon(const std::string& rarity, Rgba colour, const std::function<bool(float, float)>& inside) {
  Picture p("card_icon_" + rarity, 64, 64);
  const Mask body = shape(64, 64, inside);
  p.paint(ring_around(body, 3.0f), 0, 0, kInk);
  p.paint(body, 0, 0, [colour](int x, int y) {
    // t follows the x + y diagonal: 0 up to x + y = 16 and 1 from 96 on. Pixel (28, 28) gives (56
    // - 16) / 80 = 0.5. Colours run from 45% towards white to 20% towards black.
    const float t = std::clamp((static_cast<float>(x + y) - 16.0f) / 80.0f, 0.0f, 1.0f);
    return mix(mix(colour, kWhite, 0.45f), mix(colour, Rgba{0, 0, 0, 255}, 0.2f), t);
  });
  // The glint is an ellipse centred on (24, 20) with radii 6 by 3.5, in the lit top-left area.
  const Mask glint = shape(64, 64, [](float x, float y) {
    const float dx = (x - 24.0f) / 6.0f;
    const float dy = (y - 20.0f) / 3.5f;
    return dx * dx + dy * dy <= 1.0f;
  });
  // Intersecting the ellipse with the body keeps the highlight from spilling outside the gem.
  Mask lit(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      if (glint.at(x, y) && body.at(x, y)) lit.set(x, y);
  p.paint(lit, 0, 0, Rgba{255, 255, 255, 150});
  return p;
}

// This order sets the order of the arrays in the generated header.
std::vector<Picture> all_pictures() {
  std::vector<Picture> pictures;
  pictures.push_back(cursor());
  pictures.push_back(gui_sheet());
  pictures.push_back(rarity_icon("normal", Rgba{57, 57, 66, 255}, [](float x, float y) {
    return (x - 32.0f) * (x - 32.0f) + (y - 32.0f) * (y - 32.0f) <= 24.0f * 24.0f;
  }));
  const auto diamond = regular_polygon(4, 27.0f, 0.0f, 0.0f);
  pictures.push_back(rarity_icon("rare", Rgba{0, 112, 221, 255}, [diamond](float x, float y) { return in_polygon(diamond, x, y); }));
  const auto hexagon = regular_polygon(6, 26.0f, 0.0f, 0.0f);
  pictures.push_back(rarity_icon("epic", Rgba{163, 53, 238, 255}, [hexagon](float x, float y) { return in_polygon(hexagon, x, y); }));
  // Five points with outer radius 28 and inner radius 13, giving 10 vertices.
  const auto star = regular_polygon(5, 28.0f, 13.0f, 0.0f);
  pictures.push_back(rarity_icon("legendary", Rgba{255, 128, 0, 255}, [star](float x, float y) { return in_polygon(star, x, y); }));
  return pictures;
}

// Encodes 8-bit RGBA with libspng into an in-memory buffer. The raw bytes are interleaved r, g, b,
// a in the picture's row-major order. err keeps the first failure: the buffer is fetched only
// after a successful encode and is released with free once copied. Returns true only when there
// was no error and at least one byte was produced.
bool encode_png(const Picture& picture, std::vector<std::uint8_t>& out) {
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  if (ctx == nullptr) return false;
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  ihdr.width = static_cast<std::uint32_t>(picture.width);
  ihdr.height = static_cast<std::uint32_t>(picture.height);
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  spng_set_ihdr(ctx, &ihdr);
  std::vector<std::uint8_t> raw;
  raw.reserve(picture.pixels.size() * 4);
  for (const Rgba& c : picture.pixels) raw.insert(raw.end(), {c.r, c.g, c.b, c.a});
  int err = spng_encode_image(ctx, raw.data(), raw.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  std::size_t length = 0;
  void* png = err == 0 ? spng_get_png_buffer(ctx, &length, &err) : nullptr;
  if (png != nullptr) {
    const auto* bytes = static_cast<const std::uint8_t*>(png);
    out.assign(bytes, bytes + length);
    std::free(png);
  }
  spng_ctx_free(ctx);
  if (err != 0) std::fprintf(stderr, "builtin_art: %s: %s\n", picture.name.c_str(), spng_strerror(err));
  return err == 0 && !out.empty();
}

// For example, "card_icon_rare" becomes "k_card_icon_rare_png".
std::string identifier(const std::string& name) { return "k_" + name + "_png"; }

}  // namespace

// Exits with 2 on a usage error and 1 when encoding or writing fails. The header is built in
// memory and the output file is opened only after every picture has encoded, so a failed encode
// leaves no partial header behind.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: builtin_art <output header> [png directory]\n");
    return 2;
  }
  std::string header =
      "// Generated by builtin_art at build time: PNG bytes of the built-in textures.\n#pragma once\n\n"
      "#include <cstdint>\n\nnamespace client::builtin_textures::png {\n\n";
  for (const Picture& picture : all_pictures()) {
    std::vector<std::uint8_t> png;
    if (!encode_png(picture, png)) return 1;
    if (argc > 2) {
      std::ofstream copy(std::string(argv[2]) + "/" + picture.name + ".png", std::ios::binary);
      copy.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    }
    // Each image becomes an inline constexpr byte array in decimal, 20 bytes per line.
    header += "inline constexpr std::uint8_t " + identifier(picture.name) + "[] = {";
    for (std::size_t i = 0; i < png.size(); ++i) {
      if (i % 20 == 0) header += "\n   ";
      header += " " + std::to_string(png[i]) + ",";
    }
    header += "\n};\n\n";
  }
  header += "}  // namespace client::builtin_textures::png\n";
  std::ofstream out(argv[1], std::ios::binary);
  out << header;
  // The exit status reflects whether writing the header stream succeeded.
  return out.good() ? 0 : 1;
}
