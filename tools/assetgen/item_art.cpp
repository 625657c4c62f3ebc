// Item drawings. Each is a silhouette in the emblem look plus a few details.
#include "item_art.hpp"

#include <cmath>
#include <functional>
#include <map>
#include <string>

#include "motifs.hpp"
#include "palette.hpp"

namespace assetgen {

namespace {

// One frame, centred at (64, 64), is shared by the emblems of every drawing below. The shapes are
// laid out in coordinates around that same centre.
const Frame kFrame{{64, 64}, 56};

// Tiers 2, 3 and 4 get their own colour. Every other value, including 1, 0 and anything above 4,
// falls to the grey.
Rgba tier_glow(int tier) {
  switch (tier) {  // the client's item colours by tier
    case 2: return rgb(0, 112, 221);
    case 3: return rgb(163, 53, 238);
    case 4: return rgb(255, 128, 0);
    default: return rgb(57, 57, 66);
  }
}

// Every item uses the same outline colour and widths; only the fill varies.
EmblemStyle style(Rgba fill) { return {fill, palette::ink, 2.5f, 3.0f}; }

void cog(Canvas& c) {
  // The gear is a 36 px disc plus ten teeth. Each tooth spans 30 to 50 px above the centre, so its
  // inner end is buried in the disc and 14 px stick out. The copies are turned in 36 degree steps,
  // and the 13 px axle hole is cut after all the teeth.
  Shape gear = sdf::circle({64, 64}, 36);
  for (int i = 0; i < 10; ++i) {
    float a = 2 * kPi * static_cast<float>(i) / 10.0f;
    gear = sdf::unite(gear, sdf::rotated(sdf::rounded_rect(57, 14, 14, 20, 3), {64, 64}, a));
  }
  gear = sdf::subtract(gear, sdf::circle({64, 64}, 13));
  draw_emblem(c, gear, kFrame, style(palette::iron));
  c.fill(sdf::stroke(sdf::circle({64, 64}, 25), 3), darker(palette::iron, 0.35f));
  // Five bolts sit on a 19 px circle at 72 degree steps, offset by 0.3 rad.
  for (int i = 0; i < 5; ++i) {
    float a = 2 * kPi * static_cast<float>(i) / 5.0f + 0.3f;
    c.fill(sdf::circle({64 + 19 * std::cos(a), 64 + 19 * std::sin(a)}, 3.5f), darker(palette::iron, 0.4f));
  }
}

void sulfur(Canvas& c) {
  Rgba yellow = rgb(232, 206, 48);
  Shape heap = sdf::polygon({{10, 104}, {30, 70}, {50, 56}, {70, 50}, {92, 62}, {112, 90}, {118, 104}});
  draw_emblem(c, heap, kFrame, style(yellow));
  // A fixed seed rather than the id, so sulfur looks the same every time it is drawn.
  Rng rng(5);
  for (int i = 0; i < 5; ++i) {
    Vec2 p{rng.range(34, 94), rng.range(52, 78)};
    // Each shard is a kite 16 px up, 4 down and 6 to each side, tilted up to 0.6 rad about its
    // centre. It is drawn as its own emblem, so each gets an outline.
    Shape shard = sdf::rotated(sdf::polygon({{p.x, p.y - 16}, {p.x + 6, p.y}, {p.x, p.y + 4}, {p.x - 6, p.y}}), p,
                               rng.range(-0.6f, 0.6f));
    draw_emblem(c, shard, kFrame, {lighter(yellow, 0.3f), palette::ink, 1.5f, 0});
  }
  // Thirty dark specks are scattered along the base of the heap.
  for (int i = 0; i < 30; ++i)
    c.fill(sdf::circle({rng.range(24, 108), rng.range(80, 100)}, rng.range(0.8f, 1.8f)), darker(yellow, 0.4f));
}

void iron_ore(Canvas& c) {
  Shape rock = sdf::polygon({{18, 80}, {28, 44}, {58, 26}, {92, 34}, {112, 64}, {100, 98}, {56, 108}, {26, 100}});
  draw_emblem(c, rock, kFrame, style(rgb(112, 100, 92)));
  Rng rng(9);
  for (int i = 0; i < 9; ++i) {
    Vec2 p{rng.range(36, 96), rng.range(44, 94)};
    // Every third nugget (i = 0, 3, 6) is rust-coloured and the rest silver, each a pentagon of
    // radius 3 to 7.
    c.fill(sdf::regular(p, 5, rng.range(3, 7), rng.range(0, 1)), i % 3 == 0 ? rgb(176, 96, 60) : palette::silver);
  }
}

void timber(Canvas& c) {
  Rgba bark = rgb(110, 72, 40);
  Shape log = sdf::rotated(sdf::rounded_rect(14, 42, 96, 44, 8), {64, 64}, -0.35f);
  draw_emblem(c, log, kFrame, style(bark));
  // The end grain at (98, 46) gets a 2 px ink edge, a pale face and two rings at 35% and 65% of
  // its radii.
  Vec2 end{98, 46};
  c.fill(sdf::grow(sdf::ellipse(end, 16, 22), 2), palette::ink);
  c.fill(sdf::ellipse(end, 16, 22), rgb(214, 170, 110));
  for (float r : {0.35f, 0.65f})
    c.fill(sdf::stroke(sdf::ellipse(end, 16 * r, 22 * r), 1.5f), rgb(160, 110, 60));
  // Four bark strokes, each stepping 14 px right and 5 px down from the last.
  for (int i = 0; i < 4; ++i) {
    float x = 30 + 14 * static_cast<float>(i);
    c.fill(sdf::segment({x, 58 + 5 * static_cast<float>(i)}, {x + 12, 54 + 5 * static_cast<float>(i)}, 2), darker(bark, 0.35f));
  }
}

void leather(Canvas& c) {
  Shape hide = sdf::polygon({{30, 20}, {50, 30}, {78, 30}, {98, 20}, {104, 44}, {94, 64}, {106, 92},
                             {86, 108}, {64, 100}, {42, 108}, {22, 92}, {34, 64}, {24, 44}});
  draw_emblem(c, hide, kFrame, style(rgb(168, 112, 66)));
  Shape seam = sdf::grow(hide, -9);
  // Forty candidate points 9 degrees apart on a 40 px circle. A stitch is drawn only where its
  // point lies within 8 px of the hide shrunk by 9, so stitches follow the inset edge where it
  // passes near the circle and leave gaps elsewhere.
  for (int i = 0; i < 40; ++i) {
    float a = 2 * kPi * static_cast<float>(i) / 40.0f;
    Vec2 p{64 + 40 * std::cos(a), 64 + 40 * std::sin(a)};
    if (std::fabs(seam(p)) < 8) c.fill(sdf::circle(p, 1.5f), palette::ink);
  }
}

void bone(Canvas& c) {
  Shape b = sdf::segment({36, 92}, {92, 36}, 14);
  // Two knobs at each end of the shaft, offset 10 px along x or y, form the bone's heads.
  for (Vec2 p : {Vec2{26, 92}, Vec2{36, 102}, Vec2{92, 26}, Vec2{102, 36}}) b = sdf::unite(b, sdf::circle(p, 11));
  draw_emblem(c, b, kFrame, style(rgb(230, 222, 200)));
}

void iron_ingot(Canvas& c) {
  Shape top = sdf::polygon({{30, 50}, {98, 50}, {110, 66}, {18, 66}});
  Shape body = sdf::polygon({{18, 66}, {110, 66}, {104, 90}, {24, 90}});
  draw_emblem(c, sdf::unite(top, body), kFrame, style(palette::iron));
  // The union takes one outline. The top face is then refilled with a lighter gradient so it reads
  // as lit.
  c.fill(top, paint::linear({0, 50}, lighter(palette::silver, 0.4f), {0, 66}, palette::silver));
  c.fill(sdf::segment({40, 78}, {88, 78}, 2), darker(palette::iron, 0.3f));
}

void mana_crystal(Canvas& c) {
  Rgba blue = rgb(70, 130, 230);
  // Builds a five-sided crystal standing on base: h tall, with shoulders at 70% of h and w to each
  // side, tilted about its base.
  auto shard = [&](Vec2 base, float h, float w, float tilt) {
    Shape s = sdf::polygon({{base.x - w, base.y}, {base.x - w, base.y - h * 0.7f}, {base.x, base.y - h},
                            {base.x + w, base.y - h * 0.7f}, {base.x + w, base.y}});
    return sdf::rotated(s, base, tilt);
  };
  draw_emblem(c, shard({40, 104}, 52, 11, -0.45f), kFrame, style(darker(blue, 0.1f)));
  draw_emblem(c, shard({90, 104}, 48, 10, 0.5f), kFrame, style(darker(blue, 0.1f)));
  // The tall middle crystal is drawn last, so it overlaps the two side crystals.
  draw_emblem(c, shard({64, 108}, 88, 15, 0), kFrame, style(blue));
  c.fill(sdf::polygon({{60, 40}, {64, 24}, {68, 40}, {66, 96}, {60, 96}}), with_alpha(rgb(220, 240, 255), 0.7f));
  c.fill(sdf::star({98, 34}, 4, 10, 3, 0), rgb(235, 245, 255));
}

void elven_silk(Canvas& c) {
  Rgba silk = rgb(96, 190, 140);
  Shape roll = sdf::rounded_rect(20, 40, 72, 48, 10);
  Shape sheet = sdf::polygon({{84, 44}, {112, 70}, {106, 106}, {80, 88}});
  draw_emblem(c, sdf::unite(roll, sheet), kFrame, style(silk));
  // The round end of the roll at x = 24, with its own ink outline and a curl.
  c.fill(sdf::grow(sdf::ellipse({24, 64}, 10, 24), 2), palette::ink);
  c.fill(sdf::ellipse({24, 64}, 10, 24), lighter(silk, 0.35f));
  c.fill(sdf::stroke(sdf::ellipse({24, 64}, 5, 12), 1.5f), darker(silk, 0.3f));
  for (int i = 0; i < 3; ++i)
    c.fill(sdf::segment({40 + 16.0f * static_cast<float>(i), 44}, {48 + 16.0f * static_cast<float>(i), 84}, 2),
           with_alpha(lighter(silk, 0.6f), 0.8f));
}

void dragon_scale(Canvas& c) {
  Rgba red = rgb(190, 46, 36);
  Shape scale = sdf::unite(sdf::circle({64, 52}, 38), sdf::polygon({{28, 62}, {100, 62}, {64, 116}}));
  draw_emblem(c, scale, kFrame, style(red));
  // A half plane with normal (0, 1) keeps y < 52, so the two ridge arcs show only on the upper
  // half of the disc.
  for (float r : {26.0f, 14.0f})
    c.fill(sdf::intersect(sdf::stroke(sdf::circle({64, 52}, r), 3), sdf::half_plane({64, 52}, {0, 1})),
           lighter(red, 0.35f));
  c.fill(sdf::segment({64, 22}, {64, 100}, 3), darker(red, 0.4f));
}

void royal_seal(Canvas& c) {
  Rgba wax = rgb(170, 24, 40);
  Shape blob = [](Vec2 p) {
    float dx = p.x - 64, dy = p.y - 64;
    float a = std::atan2(dy, dx);
    // The edge sits at 44 + 4 sin(9a) from the centre, which gives nine 4 px bumps. The value is
    // the distance from that edge along the ray from the centre.
    return std::sqrt(dx * dx + dy * dy) - (44 + 4 * std::sin(a * 9));
  };
  draw_emblem(c, blob, kFrame, style(wax));
  c.fill(sdf::stroke(sdf::circle({64, 64}, 31), 3), darker(wax, 0.35f));
  // Motif 7 is pressed into the wax in darker wax tones.
  draw_kind_motif(c, 7, Frame{{64, 66}, 22}, EmblemStyle{darker(wax, 0.1f), darker(wax, 0.5f), 1.5f, 0});
}

void demon_horn(Canvas& c) {
  Shape horn = sdf::polygon({{22, 100}, {30, 70}, {46, 46}, {70, 28}, {100, 18}, {110, 20},
                             {92, 34}, {74, 54}, {62, 78}, {56, 106}});
  draw_emblem(c, horn, kFrame, style(rgb(70, 40, 44)));
  // Five ridge strokes spaced along the horn, with t running from 0 to 0.8.
  for (int i = 0; i < 5; ++i) {
    float t = static_cast<float>(i) / 5.0f;
    Vec2 a{26 + 60 * t, 86 - 60 * t}, b{52 + 44 * t, 96 - 64 * t};
    c.fill(sdf::segment(a, b, 2), rgb(140, 100, 96));
  }
}

void phoenix_feather(Canvas& c) {
  Shape vane = sdf::rotated(sdf::ellipse({64, 56}, 20, 48), {64, 64}, 0.55f);
  Shape quill = sdf::segment({40, 112}, {84, 18}, 4);
  draw_emblem(c, sdf::unite(vane, quill), kFrame, style(rgb(240, 110, 30)));
  // The half plane with normal (-1, -0.5) keeps points where (x - 64) + 0.5(y - 64) > 0, so the
  // gold highlight covers only the right and lower part of an inner ellipse.
  c.fill(sdf::intersect(sdf::rotated(sdf::ellipse({64, 56}, 12, 34), {64, 64}, 0.55f),
                        sdf::half_plane({64, 64}, {-1, -0.5f})),
         rgb(255, 210, 80));
  c.fill(sdf::segment({44, 104}, {82, 22}, 2), rgb(255, 236, 170));
}

void star_metal(Canvas& c) {
  // The halo fades from alpha 160/255 at the centre to fully clear at 52 px.
  c.fill(sdf::circle({64, 64}, 52), paint::radial({64, 64}, 52, rgb(255, 230, 150, 160), rgb(255, 200, 80, 0)));
  draw_emblem(c, sdf::star({64, 64}, 5, 46, 20, 0), kFrame, style(rgb(236, 224, 255)));
  c.fill(sdf::star({64, 64}, 5, 24, 10, 0), rgb(255, 250, 220));
}

void ancient_rune(Canvas& c) {
  Shape stone = sdf::polygon({{34, 18}, {92, 14}, {106, 60}, {98, 112}, {30, 110}, {22, 58}});
  draw_emblem(c, stone, kFrame, style(rgb(120, 126, 118)));
  Rgba glow = rgb(120, 220, 255);
  Shape rune = sdf::segment({64, 34}, {64, 94}, 5);
  rune = sdf::unite(rune, sdf::segment({64, 46}, {84, 32}, 5));
  rune = sdf::unite(rune, sdf::segment({64, 60}, {44, 44}, 5));
  rune = sdf::unite(rune, sdf::segment({64, 74}, {84, 88}, 5));
  // The four strokes, united, are grown 4 px at 30% opacity to glow behind the solid rune.
  c.fill(sdf::grow(rune, 4), with_alpha(glow, 0.3f));
  c.fill(rune, glow);
}

// The fallback for ids without a drawing. Channels fall in 60..239 and the gem has 5 to 8 sides.
// The inner polygon takes its own random turn, so its corners need not align with the outer one.
void seeded_gem(Canvas& c, std::string_view id) {
  Rng rng(hash_text(id.data(), id.size()));
  Rgba colour = rgb(60 + rng.below(180), 60 + rng.below(180), 60 + rng.below(180));
  int sides = 5 + rng.below(4);
  draw_emblem(c, sdf::regular({64, 64}, sides, 44, rng.range(0, kPi)), kFrame, style(colour));
  c.fill(sdf::regular({64, 64}, sides, 22, rng.range(0, kPi)), lighter(colour, 0.45f));
}

using Drawing = std::function<void(Canvas&)>;

// The table is built once, on the first call, as a function-local static. The transparent
// comparator std::less<> lets find take a string_view without building a std::string.
const std::map<std::string, Drawing, std::less<>>& drawings() {
  static const std::map<std::string, Drawing, std::less<>> table = {
      {"cog", cog},
      {"sulfur", sulfur},
      {"iron_ore", iron_ore},
      {"timber", timber},
      {"leather", leather},
      {"bone", bone},
      {"iron_ingot", iron_ingot},
      {"mana_crystal", mana_crystal},
      {"elven_silk", elven_silk},
      {"dragon_scale", dragon_scale},
      {"royal_seal", royal_seal},
      {"demon_horn", demon_horn},
      {"phoenix_feather", phoenix_feather},
      {"star_metal", star_metal},
      {"ancient_rune", ancient_rune},
  };
  return table;
}

}  // namespace

Canvas paint_item_picture(std::string_view id, int tier) {
  Canvas c(kItemPictureSize, kItemPictureSize);
  Rgba glow = tier_glow(tier);
  // The tier glow is drawn first: a disc that fades from 55% opacity at the centre to clear at 62
  // px, under whatever drawing follows.
  c.fill(sdf::circle({64, 64}, 62), paint::radial({64, 64}, 62, with_alpha(lighter(glow, 0.3f), 0.55f),
                                                   with_alpha(glow, 0.0f)));
  auto found = drawings().find(id);
  if (found != drawings().end())
    found->second(c);
  else
    seeded_gem(c, id);
  return c;
}

Canvas paint_unknown_item() {
  Canvas c(kItemPictureSize, kItemPictureSize);
  Rgba cloth = rgb(120, 116, 110);
  Shape pouch = sdf::unite(sdf::circle({64, 78}, 38), sdf::polygon({{42, 30}, {86, 30}, {98, 70}, {30, 70}}));
  draw_emblem(c, pouch, kFrame, style(cloth));
  c.fill(sdf::rounded_rect(38, 30, 52, 8, 4), palette::ink);
  // A question mark: an open arc, a short stem and a dot.
  Shape arc = sdf::intersect(sdf::stroke(sdf::circle({64, 64}, 14), 7),
                             sdf::subtract(sdf::circle({64, 64}, 40), sdf::polygon({{64, 64}, {30, 100}, {64, 100}})));
  Shape mark = sdf::unite(arc, sdf::segment({64, 78}, {64, 88}, 7));
  c.fill(sdf::grow(mark, 1.5f), palette::ink);
  c.fill(mark, palette::parchment);
  // The dot sits 12 px below the end of the stem and is filled without an ink outline.
  c.fill(sdf::circle({64, 100}, 4.5f), palette::parchment);
  return c;
}

}  // namespace assetgen
