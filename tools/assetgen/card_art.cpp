// Card pictures and the card back, layered back to front: sky, backdrop pattern, hills, sigil,
// wreath, main motif, side emblems for further kinds, light motes, vignette, tier ribbon, frame.
#include "card_art.hpp"

#include <algorithm>
#include <cmath>

#include "motifs.hpp"
#include "palette.hpp"

namespace assetgen {

namespace {

// Kind indices past the end of the palette table fall back to its last colour, so a kind the
// palette does not know still paints and never reads past the array.
Rgba kind_colour(std::size_t kind) {
  return palette::kind_colour[std::min(kind, palette::kind_count - 1)];
}

// Picks one of four faint patterns with the card's own generator. Every draw from rng here shifts
// the values that the hills, sigil and later steps receive, so adding or reordering a call changes
// every card's picture. Marks are the base lightened 80% at 14% opacity.
void paint_backdrop(Canvas& c, Rng& rng, Rgba base) {
  float s = static_cast<float>(c.width());
  Vec2 centre{s * rng.range(0.35f, 0.65f), s * rng.range(0.30f, 0.50f)};
  Rgba mark = with_alpha(lighter(base, 0.8f), 0.14f);
  switch (rng.below(4)) {
    case 0: {  // sun rays
      int rays = 10 + rng.below(8);
      float turn = rng.range(0, kPi);
      for (int i = 0; i < rays; ++i) {
        // Each ray is a triangle from the centre out to 2s, which passes every canvas corner from
        // any centre in the chosen range. A ray spans half the angular pitch, so rays and gaps are
        // equal: 12 rays give 30 degree steps with 15 degree rays.
        float a0 = turn + 2 * kPi * static_cast<float>(i) / static_cast<float>(rays);
        float a1 = a0 + kPi / static_cast<float>(rays);
        c.fill(sdf::polygon({centre,
                             {centre.x + 2 * s * std::cos(a0), centre.y + 2 * s * std::sin(a0)},
                             {centre.x + 2 * s * std::cos(a1), centre.y + 2 * s * std::sin(a1)}}),
               mark);
      }
      break;
    }
    case 1: {  // rings
      // Rings are placed every step pixels out to 1.2s, which clears the farthest corner from any
      // allowed centre (at most about 0.96s away). Each band is 35% of the step wide.
      float step = rng.range(14, 24);
      for (float r = step; r < s * 1.2f; r += step)
        c.fill(sdf::stroke(sdf::circle(centre, r), step * 0.35f), mark);
      break;
    }
    case 2: {  // stars
      int n = 18 + rng.below(14);
      for (int i = 0; i < n; ++i) {
        Vec2 p{rng.range(0, s), rng.range(0, s * 0.6f)};
        float r = rng.range(1.5f, 4.5f);
        // Stars stay in the upper 60% of the picture. The box of size 2r around each covers its
        // outer points at 1.8r, which keeps each fill to a few pixels.
        c.fill(sdf::star(p, 4, r * 1.8f, r * 0.5f, 0), with_alpha(lighter(base, 0.9f), 0.55f), p, r * 2);
      }
      break;
    }
    default: {  // diagonal banners
      float w = rng.range(16, 30);
      float dir = rng.below(2) ? 1.0f : -1.0f;
      for (float x = -s; x < 2 * s; x += w * 2) {
        // Stripes are w wide with gaps of w. Starting at -s and running to 2s covers the whole
        // width whichever way the slant dir * s leans.
        c.fill(sdf::polygon({{x, 0}, {x + w, 0}, {x + w + dir * s, s}, {x + dir * s, s}}), mark);
      }
      break;
    }
  }
}

// Paints two ridges. The back one sits higher and is darkened less (45% against 62%), so the front
// one reads as nearer.
void paint_hills(Canvas& c, Rng& rng, Rgba base) {
  float s = static_cast<float>(c.width());
  for (int layer = 0; layer < 2; ++layer) {
    float horizon = s * (layer == 0 ? rng.range(0.58f, 0.68f) : rng.range(0.74f, 0.82f));
    float amp = s * rng.range(0.03f, 0.08f);
    float freq = rng.range(1.0f, 3.0f);
    float phase = rng.range(0, 2 * kPi);
    // The outline is closed through points 2 px below the bottom edge, so the polygon's
    // anti-aliased border never shows along the bottom of the picture.
    std::vector<Vec2> pts{{0, s + 2}};
    for (int i = 0; i <= 24; ++i) {
      float x = s * static_cast<float>(i) / 24.0f;
      // Each ridge is 25 samples of two sines. The second sine, at 40% amplitude and a different
      // frequency, breaks up the regular wave.
      float y = horizon + amp * std::sin(phase + freq * 2 * kPi * x / s) +
                amp * 0.4f * std::sin(phase * 1.7f + freq * 5.1f * x / s);
      pts.push_back({x, y});
    }
    pts.push_back({s, s + 2});
    Rgba colour = darker(base, layer == 0 ? 0.45f : 0.62f);
    // Shaded from the highest possible crest down to the bottom edge, ending 35% darker.
    c.fill(sdf::polygon(std::move(pts)),
           paint::linear({0, horizon - amp}, colour, {0, s}, darker(colour, 0.35f)));
  }
}

// Draws nine leaves on each side, mirrored by side = -1 and +1. Angles start from pi/2, which
// points straight down because y grows downwards, and move out by 0.35 + 0.27i. The last leaf sits
// 2.51 rad round, so the two branches climb the sides and leave a gap at the top.
void paint_wreath(Canvas& c, Vec2 centre, float radius) {
  Rgba leaf = rgb(120, 150, 60);
  for (int side = -1; side <= 1; side += 2) {
    for (int i = 0; i < 9; ++i) {
      float a = kPi / 2 + static_cast<float>(side) * (0.35f + 0.27f * static_cast<float>(i));
      Vec2 p{centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)};
      Shape blade = sdf::rotated(sdf::ellipse(p, radius * 0.16f, radius * 0.07f), p,
                                 a + static_cast<float>(side) * kPi / 2.6f);
      float reach = radius * 0.2f;
      // The ink copy, grown 1.5 px, is filled first, so the leaf on top leaves an outline ring. A
      // reach of 0.2 radius (19.2 px at radius 96) covers the leaf's 0.16 radius half-length plus
      // that outline.
      c.fill(sdf::grow(blade, 1.5f), palette::ink, p, reach);
      c.fill(blade, mix(leaf, palette::gold, 0.55f), p, reach);
    }
  }
}

void paint_tier(Canvas& c, int tier) {
  float s = static_cast<float>(c.width());
  Rgba metal = palette::tier_metal(tier);
  // Pips are clamped to 1..4, so tier 0 or below still shows one and tiers above 4 show four. The
  // ribbon is 22 px per pip plus 18: tier 3 gives 84 px, with pips at s/2 - 22, s/2 and s/2 + 22.
  int pips = std::clamp(tier, 1, 4);
  float pitch = 22.0f;
  float width = pitch * static_cast<float>(pips) + 18.0f;
  float y = s - 20.0f;
  c.fill(sdf::rounded_rect(s / 2 - width / 2, y - 11, width, 22, 11), with_alpha(palette::ink, 0.75f));
  for (int i = 0; i < pips; ++i) {
    float x = s / 2 + (static_cast<float>(i) - static_cast<float>(pips - 1) / 2.0f) * pitch;
    Shape gem = sdf::regular({x, y}, 4, 8.5f, 0);
    c.fill(sdf::grow(gem, 1.0f), darker(metal, 0.5f), {x, y}, 10);
    // Each gem is lit from its top, with a 1 px darker metal edge from the grown copy drawn just
    // before.
    c.fill(gem, paint::linear({x, y - 8}, lighter(metal, 0.5f), {x, y + 8}, darker(metal, 0.2f)));
  }
  // Inner frame in the tier's metal; the highest tier adds corner studs.
  c.fill(sdf::stroke(sdf::rounded_rect(3, 3, s - 6, s - 6, 6), 3.0f), with_alpha(metal, 0.9f));
  if (tier >= 4) {
    for (Vec2 p : {Vec2{10, 10}, Vec2{s - 10, 10}, Vec2{10, s - 10}, Vec2{s - 10, s - 10}}) {
      c.fill(sdf::circle(p, 6), palette::ink);
      c.fill(sdf::circle(p, 4.5f), paint::radial({p.x - 1.5f, p.y - 1.5f}, 6, palette::gold_light,
                                                 palette::gold));
    }
  }
}

}  // namespace

// Layers are painted in a fixed order, each over the last. Everything random comes from one
// generator seeded by a hash of the id, so the order of rng calls below is part of each card's
// look.
Canvas paint_card_picture(const CardLook& look) {
  const float s = static_cast<float>(kCardPictureSize);
  Canvas c(kCardPictureSize, kCardPictureSize);
  Rng rng(hash_text(look.id.data(), look.id.size()));

  // An empty kind list paints as kind 0.
  std::size_t main_kind = look.kinds.empty() ? 0 : look.kinds.front();
  // Heroes lead with their other kind in the picture; the wreath tells them apart.
  if (look.hero) {
    // For heroes, the first kind other than 10 becomes the main one. If every kind is 10, the
    // front one stays.
    for (std::size_t k : look.kinds)
      if (k != 10) {
        main_kind = k;
        break;
      }
  }
  Rgba base = kind_colour(main_kind);
  // The accent pulls the kind colour 35% towards a random colour, so cards of one kind share a hue
  // but not the exact shade.
  Rgba accent = mix(base, rgb(rng.below(256), rng.below(256), rng.below(256)), 0.35f);

  // Sky.
  Rgba sky_top = mix(lighter(accent, 0.35f), rgb(60, 70, 110), rng.range(0.1f, 0.4f));
  Rgba sky_low = lighter(accent, 0.65f);
  // A rectangle with corner radius 0 that covers the whole canvas, so the gradient reaches every
  // pixel.
  c.fill(sdf::rounded_rect(0, 0, s, s, 0), paint::linear({0, 0}, sky_top, {0, s * 0.7f}, sky_low));
  paint_backdrop(c, rng, accent);
  paint_hills(c, rng, accent);

  Vec2 centre{s / 2 + rng.range(-10, 10), s * 0.47f + rng.range(-6, 6)};

  // Sigil behind the motif: a polygon ring whose sides and turn come from the id.
  int sides = 5 + rng.below(4);
  float turn = rng.range(0, kPi);
  c.fill(sdf::regular(centre, sides, s * 0.36f, turn), with_alpha(darker(accent, 0.5f), 0.35f));
  c.fill(sdf::stroke(sdf::regular(centre, sides, s * 0.36f, turn), 3.0f),
         with_alpha(palette::gold_light, 0.6f));
  if (look.hero) paint_wreath(c, centre, s * 0.40f);

  Frame motif{centre, s * rng.range(0.26f, 0.31f)};
  EmblemStyle style{base, palette::ink, 3.0f, 4.0f};
  // The motif goes to its own clear layer, so it can be tilted as a whole before it meets the
  // picture.
  Canvas layer(kCardPictureSize, kCardPictureSize);
  draw_kind_motif(layer, main_kind, motif, style);
  // A slight tilt per card, applied by redrawing the layer rotated about the centre.
  float tilt = rng.range(-0.18f, 0.18f);
  float ct = std::cos(tilt), st = std::sin(tilt);
  for (int y = 0; y < kCardPictureSize; ++y)
    for (int x = 0; x < kCardPictureSize; ++x) {
      // Pixel centres are turned back by -tilt about the motif centre to find where to read the
      // layer. The motif therefore appears turned by +tilt, at most about 10 degrees either way.
      float dx = static_cast<float>(x) + 0.5f - centre.x, dy = static_cast<float>(y) + 0.5f - centre.y;
      float sx = centre.x + dx * ct + dy * st, sy = centre.y - dx * st + dy * ct;
      // Bilinear sample of the unrotated layer.
      float fx = sx - 0.5f, fy = sy - 0.5f;
      // The -0.5 moves from centre coordinates to pixel indices. x0, y0 is the upper-left of the
      // four pixels around the sample and tx, ty the blend weights: sx = 100.75 gives fx = 100.25,
      // x0 = 100, tx = 0.25.
      int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
      float tx = fx - static_cast<float>(x0), ty = fy - static_cast<float>(y0);
      Rgba acc{};
      float wsum = 0;
      for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
          int px = x0 + i, py = y0 + j;
          // Neighbours off the layer are skipped, so samples near the border lose weight and fade
          // out.
          if (px < 0 || py < 0 || px >= kCardPictureSize || py >= kCardPictureSize) continue;
          float w = (i ? tx : 1 - tx) * (j ? ty : 1 - ty);
          Rgba p = layer.at(px, py);
          // Colour is weighted by alpha too, so clear pixels add no colour to the blend. Dividing
          // by acc.a below turns the sum back into straight colour.
          acc.r += p.r * p.a * w;
          acc.g += p.g * p.a * w;
          acc.b += p.b * p.a * w;
          acc.a += p.a * w;
          wsum += w;
        }
      // Samples with almost no coverage are dropped. The rest are composited with their summed
      // alpha as coverage.
      if (acc.a > 1e-4f && wsum > 0)
        c.blend(x, y, {acc.r / acc.a, acc.g / acc.a, acc.b / acc.a, 1.0f}, acc.a);
    }

  // Further kinds as small round badges down the right side.
  float by = 30;
  // Badges stack 50 px apart from y = 30, skipping the main kind and, for heroes, kind 10. A kind
  // listed twice gets two badges.
  for (std::size_t k : look.kinds) {
    if (k == main_kind || (look.hero && k == 10)) continue;
    Vec2 p{s - 30, by};
    // A shadow offset 2 px, then an ink rim 2 px wider than the parchment disc.
    c.fill(sdf::circle({p.x + 2, p.y + 2}, 21), with_alpha(palette::ink, 0.4f));
    c.fill(sdf::circle(p, 21), palette::ink);
    c.fill(sdf::circle(p, 19), paint::radial(p, 19, palette::parchment, darker(palette::parchment, 0.15f)));
    draw_kind_motif(c, k, Frame{p, 13}, EmblemStyle{kind_colour(k), palette::ink, 1.5f, 0});
    by += 50;
  }

  // Floating motes in the kind's light.
  int motes = 6 + rng.below(10);
  for (int i = 0; i < motes; ++i) {
    Vec2 p{rng.range(10, s - 10), rng.range(10, s * 0.8f)};
    float r = rng.range(1.0f, 3.0f);
    // The faint halo at 2.2r is drawn before the bright core. Each box equals its circle's radius.
    c.fill(sdf::circle(p, r * 2.2f), with_alpha(lighter(accent, 0.8f), 0.18f), p, r * 2.2f);
    c.fill(sdf::circle(p, r), with_alpha(lighter(accent, 0.9f), 0.8f), p, r);
  }

  // Vignette.
  c.fill(sdf::rounded_rect(0, 0, s, s, 0),
         [&](Vec2 p) {
           // Position is normalised to -1..1 from the centre. Darkness starts once dx^2 + dy^2
           // passes 0.55 and grows by half the excess, capped at 45%: an edge midpoint (1) gets
           // 0.225, while a corner (2) reaches the cap.
           float dx = (p.x - s / 2) / (s / 2), dy = (p.y - s / 2) / (s / 2);
           float v = std::clamp((dx * dx + dy * dy - 0.55f) * 0.5f, 0.0f, 0.45f);
           return Rgba{0, 0, 0, v};
         });
  // Drawn last, so the ribbon and the metal frame sit above the vignette.
  paint_tier(c, look.tier);
  return c;
}

// Uses no generator, so every call gives the same back.
Canvas paint_card_back() {
  const float w = 256, h = 392;
  Canvas c(256, 392);
  Rgba deep = rgb(92, 24, 30), deeper = rgb(52, 14, 20);
  Shape card = sdf::rounded_rect(2, 2, w - 4, h - 4, 16);
  c.fill(card, paint::radial({w / 2, h / 2}, h * 0.6f, deep, deeper));
  // Lattice of small diamonds.
  Shape lattice = [&](Vec2 p) {
    // Adding 1000 keeps fmod's argument positive over the canvas, since fmod of a negative keeps
    // its sign. The result is each point's offset from the centre of its 32 px cell, and cells are
    // centred where x and y are 8 mod 32.
    float gx = std::fmod(p.x + 1000.0f, 32.0f) - 16.0f, gy = std::fmod(p.y + 1000.0f, 32.0f) - 16.0f;
    // The L1 distance times 1/sqrt(2) is the true distance to a diamond's sides. Subtracting 4
    // puts those sides 4 px from the cell centre.
    return (std::fabs(gx) + std::fabs(gy)) * 0.7071f - 4.0f;
  };
  // Shrinking the card by 18 px clips the lattice so that it stops short of the gold frame.
  c.fill(sdf::intersect(lattice, sdf::grow(card, -18)), with_alpha(palette::gold, 0.22f));
  // Gold frame.
  c.fill(sdf::stroke(sdf::rounded_rect(10, 10, w - 20, h - 20, 12), 5), palette::gold);
  c.fill(sdf::stroke(sdf::rounded_rect(18, 18, w - 36, h - 36, 8), 1.5f), palette::gold_light);
  c.fill(sdf::stroke(card, 3), palette::ink);
  // Central seal: a ring, a star and the crossed blades of the game's crest.
  Vec2 mid{w / 2, h / 2};
  c.fill(sdf::circle({mid.x + 3, mid.y + 3}, 66), with_alpha(palette::ink, 0.5f));
  c.fill(sdf::circle(mid, 66), paint::radial({mid.x - 20, mid.y - 20}, 90, palette::gold_light, palette::gold_dark));
  c.fill(sdf::circle(mid, 54), paint::radial(mid, 60, deep, deeper));
  Frame crest{mid, 44};
  draw_kind_motif(c, 10, Frame{mid, 40}, EmblemStyle{palette::silver, palette::ink, 2.0f, 0});
  // Stars sit above and below the seal, crest.len(1.0f) + 30 px from its centre. The lower one is
  // turned by pi, mirroring the upper.
  c.fill(sdf::star({mid.x, mid.y - crest.len(1.0f) - 30}, 5, 14, 6, 0), palette::gold);
  c.fill(sdf::star({mid.x, mid.y + crest.len(1.0f) + 30}, 5, 14, 6, kPi), palette::gold);
  // Four-sided regular polygons, 34 px in from each corner, form the corner diamonds.
  for (Vec2 p : {Vec2{34, 34}, Vec2{w - 34, 34}, Vec2{34, h - 34}, Vec2{w - 34, h - 34}})
    c.fill(sdf::regular(p, 4, 9, 0), palette::gold);
  return c;
}

}  // namespace assetgen
