// Interface textures. Icons are drawn larger than most screens show them (the client scales them
// down with mipmaps), in the emblem look of motifs.cpp so they read as one set.
#include "icons.hpp"

#include <cmath>

#include "card_art.hpp"
#include "motifs.hpp"
#include "palette.hpp"

namespace assetgen {

namespace {

// Draws a coin of radius r centred at p. Every offset and width is a fraction of r, so the coin
// reads the same at any size: a shadow shifted down-right, a dark rim, a face of 0.92r lit from
// the upper left, an engraved ring at 0.74r and an embossed star.
void coin_face(Canvas& c, Vec2 p, float r) {
  c.fill(sdf::circle({p.x + r * 0.06f, p.y + r * 0.08f}, r), with_alpha(palette::ink, 0.45f));
  c.fill(sdf::circle(p, r), palette::gold_dark);
  c.fill(sdf::circle(p, r * 0.92f),
         paint::radial({p.x - r * 0.35f, p.y - r * 0.35f}, r * 1.4f, palette::gold_light, palette::gold));
  c.fill(sdf::stroke(sdf::circle(p, r * 0.74f), r * 0.06f), palette::gold_dark);
  Shape star = sdf::star(p, 5, r * 0.46f, r * 0.2f, 0);
  // The star is drawn first in dark gold, shifted 0.04r down-right, then in light gold on top. A
  // thin dark edge shows on its lower right, so it reads as raised.
  c.fill(sdf::moved(star, {r * 0.04f, r * 0.04f}), palette::gold_dark);
  c.fill(star, palette::gold_light);
}

Canvas coin() {
  Canvas c(128, 128);
  // With centre 62 and radius 54, the shifted shadow reaches about 120 px, still inside the 128 px
  // canvas.
  coin_face(c, {62, 62}, 54);
  return c;
}

Canvas coins() {
  Canvas c(128, 128);
  // A short stack seen from the side, then a coin leaning in front.
  for (int i = 4; i >= 0; --i) {
    float y = 94 - static_cast<float>(i) * 10;
    Vec2 p{44, y};
    // Each coin gets a dark edge 5 px below, an ink ellipse as outline, and a face inset 2 px
    // across and 1.5 px down.
    c.fill(sdf::ellipse({p.x, p.y + 5}, 34, 12), palette::gold_dark);
    c.fill(sdf::ellipse(p, 34, 12), palette::ink);
    c.fill(sdf::ellipse(p, 32, 10.5f), paint::linear({p.x, p.y - 10}, palette::gold_light, {p.x, p.y + 10}, palette::gold));
  }
  coin_face(c, {84, 78}, 38);
  return c;
}

Canvas medal() {
  Canvas c(128, 128);
  // Two ribbon tails, each outlined by filling a copy grown by 2 px in ink before the tail. The
  // coin drawn last covers the place where they meet.
  Shape left = sdf::polygon({{34, 4}, {58, 4}, {72, 62}, {52, 70}});
  Shape right = sdf::polygon({{94, 4}, {70, 4}, {56, 62}, {76, 70}});
  c.fill(sdf::grow(left, 2), palette::ink);
  c.fill(left, palette::royal_blue);
  c.fill(sdf::grow(right, 2), palette::ink);
  c.fill(right, palette::blood);
  coin_face(c, {64, 82}, 40);
  return c;
}

Canvas pvp_icon() {
  Canvas c(128, 128);
  Vec2 mid{64, 64};
  Shape shield = sdf::circle(mid, 40);
  // Draws a shadow shifted 3 px, then a 3 px ink outline, then the red face lit from (50, 50).
  c.fill(sdf::moved(sdf::grow(shield, 3), {3, 3}), with_alpha(palette::ink, 0.45f));
  c.fill(sdf::grow(shield, 3), palette::ink);
  c.fill(shield, paint::radial({50, 50}, 60, lighter(palette::blood, 0.2f), darker(palette::blood, 0.4f)));
  c.fill(sdf::stroke(sdf::circle(mid, 33), 3), palette::gold);
  // Two swords at -45 and +45 degrees make the crossed pair. A fresh layer for each sword means
  // the first one is not turned twice.
  for (float turn : {-kPi / 4, kPi / 4}) {
    Canvas blade(128, 128);
    draw_kind_motif(blade, 10, Frame{mid, 58}, EmblemStyle{palette::silver, palette::ink, 2.5f, 0});
    // Rotate the sword layer about the centre by nearest sampling; edges are already soft.
    float ct = std::cos(turn), st = std::sin(turn);
    for (int y = 0; y < 128; ++y)
      for (int x = 0; x < 128; ++x) {
        float dx = static_cast<float>(x) - mid.x, dy = static_cast<float>(y) - mid.y;
        // Uses the same inverse rotation as the card tilt, about (64, 64), rounded to the nearest
        // source pixel. Samples that land off the layer are skipped.
        int sx = static_cast<int>(std::lround(mid.x + dx * ct + dy * st));
        int sy = static_cast<int>(std::lround(mid.y - dx * st + dy * ct));
        if (sx < 0 || sy < 0 || sx >= 128 || sy >= 128) continue;
        Rgba p = blade.at(sx, sy);
        // The layer's straight colour is composited with its alpha as coverage.
        c.blend(x, y, {p.r, p.g, p.b, 1}, p.a);
      }
  }
  return c;
}

Canvas loot_bag() {
  Canvas c(128, 128);
  Rgba cloth = rgb(150, 104, 60);
  // The bag is one shape made from a round body, a trapezoid shoulder, the neck and a zigzag
  // flare, so draw_emblem handles it as a whole.
  Shape body = sdf::unite(sdf::circle({64, 82}, 40),
                          sdf::polygon({{44, 50}, {84, 50}, {96, 74}, {32, 74}}));
  Shape neck = sdf::polygon({{52, 30}, {76, 30}, {72, 50}, {56, 50}});
  Shape flare = sdf::polygon({{40, 14}, {56, 26}, {64, 18}, {72, 26}, {88, 14}, {80, 34}, {48, 34}});
  Shape bag = sdf::unite(body, sdf::unite(neck, flare));
  draw_emblem(c, bag, Frame{{64, 64}, 60}, EmblemStyle{cloth, palette::ink, 3, 3});
  // The tie is an ink bar with a lighter cord inset 2 px across and 1.5 px down, then a hanging
  // cord end.
  c.fill(sdf::rounded_rect(46, 34, 36, 9, 4), palette::ink);
  c.fill(sdf::rounded_rect(48, 35.5f, 32, 6, 3), rgb(214, 180, 110));
  c.fill(sdf::segment({70, 40}, {80, 58}, 4), rgb(214, 180, 110));
  // Patch and stitches.
  c.fill(sdf::rounded_rect(46, 72, 22, 20, 3), darker(cloth, 0.25f));
  // Four stitches 5.5 px apart, from x = 48 to 64.5, each crossing the patch's top edge at y = 72.
  for (int i = 0; i < 4; ++i)
    c.fill(sdf::segment({48.0f + 5.5f * static_cast<float>(i), 70}, {48.0f + 5.5f * static_cast<float>(i), 74}, 1.5f), palette::ink);
  c.fill(sdf::circle({84, 88}, 10), palette::gold_dark);
  c.fill(sdf::circle({84, 88}, 8.5f), palette::gold);
  c.fill(sdf::star({84, 88}, 5, 5, 2.2f, 0), palette::gold_light);
  return c;
}

Canvas hammer() {
  Canvas c(64, 64);
  // Handle up and to the right, head across its top end.
  Shape handle = sdf::segment({12, 54}, {38, 28}, 7);
  // The head rectangle's centre is (41, 24.5), so turning about it rotates the head in place by 45
  // degrees across the handle's upper end at (38, 28).
  Shape head = sdf::rotated(sdf::rounded_rect(22, 17, 38, 15, 3), {41, 24.5f}, kPi / 4);
  draw_emblem(c, sdf::unite(handle, head), Frame{{32, 32}, 30}, EmblemStyle{palette::iron, palette::ink, 2, 2});
  // A thinner light segment along the handle's line is drawn after the emblem as its wood
  // highlight.
  c.fill(sdf::segment({14, 52}, {32, 34}, 3.5f), palette::wood_light);
  return c;
}

Canvas upgrade() {
  Canvas c(64, 64);
  Vec2 mid{32, 32};
  // Draws a shadow shifted 2 px, an ink ring 2 px wide, a green face, a gold ring, then the arrow
  // over a 1.5 px ink outline.
  c.fill(sdf::circle({34, 34}, 28), with_alpha(palette::ink, 0.45f));
  c.fill(sdf::circle(mid, 28), palette::ink);
  c.fill(sdf::circle(mid, 26), paint::radial({26, 24}, 34, lighter(palette::leaf, 0.3f), darker(palette::leaf, 0.35f)));
  c.fill(sdf::stroke(sdf::circle(mid, 22.5f), 2), palette::gold);
  Shape up = sdf::polygon({{32, 11}, {48, 29}, {38, 29}, {38, 50}, {26, 50}, {26, 29}, {16, 29}});
  c.fill(sdf::grow(up, 1.5f), palette::ink);
  c.fill(up, paint::linear({32, 11}, rgb(255, 255, 255), {32, 50}, palette::gold_light));
  return c;
}

Canvas arrow() {
  Canvas c(64, 64);
  // A seven-point arrow pointing right, with its tip at (60, 32).
  Shape a = sdf::polygon({{6, 24}, {36, 24}, {36, 10}, {60, 32}, {36, 54}, {36, 40}, {6, 40}});
  draw_emblem(c, a, Frame{{32, 32}, 28}, EmblemStyle{palette::gold, palette::ink, 2.5f, 2.5f});
  return c;
}

Canvas sort_marker(bool up) {
  Canvas c(32, 32);
  // Up puts the apex at the top and down puts it at the bottom. Both are filled with bronze that
  // darkens downwards.
  Shape tri = up ? sdf::polygon({{16, 6}, {28, 24}, {4, 24}}) : sdf::polygon({{4, 8}, {28, 8}, {16, 26}});
  c.fill(sdf::grow(tri, 1), palette::ink);
  c.fill(tri, paint::linear({16, 4}, palette::bronze, {16, 28}, darker(palette::bronze, 0.4f)));
  return c;
}

Canvas fireball() {
  Canvas c(64, 64);
  // Head at the bottom, tail trailing upwards: at rotation 0 the sprite flies down the screen.
  Shape tail = sdf::polygon({{32, 2}, {46, 30}, {46, 44}, {18, 44}, {18, 30}});
  Shape body = sdf::unite(sdf::circle({32, 42}, 15), tail);
  // The glow is the body grown 5 px at 35% opacity, behind everything else.
  c.fill(sdf::grow(body, 5), with_alpha(rgb(255, 120, 30), 0.35f));
  // The tail starts almost clear (alpha 60/255) at its tip and is opaque orange by y = 40, so the
  // fire fades along the trail.
  c.fill(body, paint::linear({32, 2}, rgb(255, 90, 20, 60), {32, 40}, rgb(255, 150, 40)));
  c.fill(sdf::circle({32, 43}, 11), paint::radial({32, 45}, 12, rgb(255, 250, 220), rgb(255, 200, 60)));
  return c;
}

Canvas chain_link() {
  Canvas c(64, 64);
  // One upright link, with the flat halves of its neighbours at the top and bottom edges, so
  // tiles stacked vertically form a continuous chain.
  Shape link = sdf::stroke(sdf::rounded_rect(20, 6, 24, 52, 12), 6);
  // The stubs run from -6 to 8 and from 56 to 70. The canvas cuts off their rounded ends, so in a
  // vertical stack one tile's bottom stub meets the next tile's top stub flush.
  Shape top = sdf::rounded_rect(28, -6, 8, 14, 3);
  Shape bottom = sdf::rounded_rect(28, 56, 8, 14, 3);
  EmblemStyle metal{palette::iron, palette::ink, 1.5f, 0};
  // The stubs are drawn before the link so that the link covers their inner ends.
  draw_emblem(c, sdf::unite(top, bottom), Frame{{32, 32}, 32}, metal);
  draw_emblem(c, link, Frame{{32, 32}, 32}, metal);
  // A half plane with normal (1, 0) keeps x < 32, so the silver highlight follows only the link's
  // left side.
  c.fill(sdf::intersect(sdf::stroke(sdf::rounded_rect(22, 8, 20, 48, 10), 1.5f),
                        sdf::half_plane({32, 32}, {1, 0})),
         with_alpha(palette::silver, 0.9f));
  return c;
}

Shape pointer() {
  // One outline is shared by both cursors, with its tip at (3, 3) near the top-left corner, so
  // both cursors have the same shape and tip.
  return sdf::polygon({{3, 3}, {3, 37}, {12, 29}, {19, 43}, {25, 40}, {18, 27}, {30, 27}});
}

Canvas cursor_active() {
  Canvas c(48, 48);
  Shape p = pointer();
  c.fill(sdf::moved(sdf::grow(p, 2), {2, 2}), with_alpha(palette::ink, 0.4f));
  c.fill(sdf::grow(p, 2), palette::ink);
  c.fill(p, paint::linear({3, 3}, palette::gold_light, {20, 40}, palette::gold));
  return c;
}

Canvas cursor_pick() {
  Canvas c(48, 48);
  // A small card under the pointer: "pick this card up".
  Shape card = sdf::rotated(sdf::rounded_rect(22, 16, 18, 26, 3), {31, 29}, 0.25f);
  c.fill(sdf::grow(card, 1.5f), palette::ink);
  c.fill(card, palette::parchment);
  c.fill(sdf::rotated(sdf::rounded_rect(25, 20, 12, 10, 1), {31, 29}, 0.25f), palette::blood);
  // The pointer is drawn last so it sits over the card.
  Shape p = pointer();
  c.fill(sdf::moved(sdf::grow(p, 2), {2, 2}), with_alpha(palette::ink, 0.4f));
  c.fill(sdf::grow(p, 2), palette::ink);
  c.fill(p, paint::linear({3, 3}, rgb(255, 255, 255), {20, 40}, palette::silver));
  return c;
}

Canvas border() {
  Canvas c(240, 8);
  // An ink bar with a gold gradient inset 1 px across and 1.5 px down, a red diamond at x = 120
  // and dots at the quarter points.
  c.fill(sdf::rounded_rect(0, 0, 240, 8, 2), palette::ink);
  c.fill(sdf::rounded_rect(1, 1.5f, 238, 5, 2),
         paint::linear({0, 1}, palette::gold_light, {0, 7}, palette::gold_dark));
  c.fill(sdf::regular({120, 4}, 4, 5, 0), palette::ink);
  c.fill(sdf::regular({120, 4}, 4, 3.5f, 0), palette::blood);
  for (float x : {60.0f, 180.0f}) c.fill(sdf::circle({x, 4}, 1.8f), palette::gold_dark);
  return c;
}

}  // namespace

Canvas paint_kind_icon(std::size_t kind) {
  Canvas c(64, 64);
  // Kinds past the table clamp to its last entry, as the card art does.
  std::size_t k = kind < palette::kind_count ? kind : palette::kind_count - 1;
  draw_kind_motif(c, k, Frame{{32, 32}, 27}, EmblemStyle{palette::kind_colour[k], palette::ink, 2, 0});
  return c;
}

// Every pattern in the tile wraps. The noise is sampled across whole periods, and the joints and
// nails are placed modulo the size.
Canvas paint_wood_tile() {
  constexpr int kSize = 128;
  Canvas c(kSize, kSize);
  Rgba dark = rgb(44, 28, 18), mid = rgb(74, 47, 28), light = rgb(98, 64, 38);
  constexpr int kPlanks = 4, kPlank = kSize / kPlanks;
  for (int y = 0; y < kSize; ++y) {
    int plank = y / kPlank;
    // Each plank has its own butt joint, placed so every joint stays inside the tile.
    int joint = (17 + plank * 45) % kSize;
    for (int x = 0; x < kSize; ++x) {
      float fx = static_cast<float>(x) / kSize, fy = static_cast<float>(y) / kSize;
      // Grain runs along x: stretch the noise so it streaks, warp it a little, keep it periodic.
      float warp = periodic_fbm(fx * 4, fy * 4, 4, 4, 3, 11u + static_cast<unsigned>(plank));
      // Scaling x by 2 (period 2) and y by 32 (period 32) makes features 16 times narrower in y
      // than in x, so they streak along x. The warp is periodic itself, so adding it keeps the
      // wrap.
      float grain = periodic_fbm(fx * 2, fy * 32 + warp * 3, 2, 32, 4, 7u);
      // fy * 12 gives whole cycles over the tile, so the ring bands also wrap top to bottom.
      float rings = 0.5f + 0.5f * std::sin((fy * kPlanks * 3.0f + warp * 1.4f) * 2 * kPi);
      float t = std::clamp(0.25f + 0.55f * grain + 0.25f * rings * rings, 0.0f, 1.0f);
      // A two-part ramp: t from 0 to 0.5 blends dark to mid, and from 0.5 to 1 blends mid to
      // light.
      Rgba colour = t < 0.5f ? mix(dark, mid, t * 2) : mix(mid, light, (t - 0.5f) * 2);
      int in_plank = y % kPlank;
      float edge = 1.0f;
      // Each plank shades its rows: the first is darkened to 45% as the gap, the second brightened
      // 12% as a lit edge, and the last dimmed to 80%.
      if (in_plank == 0) edge = 0.45f;
      else if (in_plank == 1) edge = 1.12f;
      else if (in_plank == kPlank - 1) edge = 0.8f;
      // The double modulo keeps the distance from the joint non-negative: x = 0 with joint 17
      // gives ((-17 % 128) + 128) % 128 = 111.
      int dj = ((x - joint) % kSize + kSize) % kSize;
      if (dj == 0) edge *= 0.45f;
      else if (dj == 1) edge *= 1.1f;
      // Brightening can push a channel past 1, so each channel is capped.
      colour = {std::min(colour.r * edge, 1.0f), std::min(colour.g * edge, 1.0f),
                std::min(colour.b * edge, 1.0f), 1};
      c.set(x, y, colour);
    }
  }
  // Nail heads at the joints, inside the tile so the pattern repeats cleanly.
  for (int plank = 0; plank < kPlanks; ++plank) {
    int joint = (17 + plank * 45) % kSize;
    for (int side : {-4, 5}) {
      // Nails go 4 px left and 5 px right of each joint, wrapped into the tile, at mid-plank:
      // joint 17 gives x = 13 and 22 at y = plank * 32 + 16.
      float x = static_cast<float>((joint + side + kSize) % kSize);
      float y = static_cast<float>(plank * kPlank) + kPlank / 2.0f;
      c.fill(sdf::circle({x, y}, 1.8f), rgb(30, 26, 24));
      c.fill(sdf::circle({x - 0.5f, y - 0.5f}, 0.9f), rgb(120, 112, 100));
    }
  }
  return c;
}

// Each texture is returned paired with its name, in the order listed.
std::vector<NamedCanvas> paint_interface_textures() {
  std::vector<NamedCanvas> out;
  out.push_back({"card_back", paint_card_back()});
  out.push_back({"border", border()});
  out.push_back({"bg_wood_dark", paint_wood_tile()});
  out.push_back({"coin", coin()});
  out.push_back({"coins", coins()});
  out.push_back({"medal", medal()});
  out.push_back({"pvp_icon", pvp_icon()});
  out.push_back({"loot_bag", loot_bag()});
  out.push_back({"hammer", hammer()});
  out.push_back({"upgrade", upgrade()});
  out.push_back({"arrow", arrow()});
  out.push_back({"sort_up", sort_marker(true)});
  out.push_back({"sort_down", sort_marker(false)});
  out.push_back({"fireball", fireball()});
  out.push_back({"chain_link", chain_link()});
  out.push_back({"cursor_pick", cursor_pick()});
  out.push_back({"cursor_active", cursor_active()});
  return out;
}

Canvas paint_game_icon() {
  constexpr float kSize = 256;
  Canvas c(256, 256);
  // A heater shield: square top, pointed bottom, with the coin of the menus as its charge.
  Shape shield = sdf::unite(sdf::rounded_rect(28, 16, 200, 120, 18),
                            sdf::polygon({{28, 120}, {228, 120}, {128, 244}}));
  // Draws a shadow offset (5, 6), then a 6 px ink outline, the blue face, a 7 px gold band on its
  // edge and the coin.
  c.fill(sdf::moved(sdf::grow(shield, 6), {5, 6}), with_alpha(palette::ink, 0.45f));
  c.fill(sdf::grow(shield, 6), palette::ink);
  c.fill(shield, paint::radial({96, 80}, kSize * 0.8f, lighter(palette::royal_blue, 0.25f),
                               darker(palette::royal_blue, 0.45f)));
  c.fill(sdf::stroke(shield, 7), palette::gold);
  coin_face(c, {128, 118}, 70);
  return c;
}

}  // namespace assetgen
