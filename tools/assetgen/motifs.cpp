// Kind motifs and the emblem look. Each motif is a silhouette (one distance shape, so shadow and
// outline follow it exactly) plus a few details painted over it.
#include "motifs.hpp"

#include <cmath>
#include <vector>

#include "palette.hpp"

namespace assetgen {

namespace {

// Converts each vertex from unit coordinates to pixels in the given order, so a polygon is written
// once in [-1, 1] units and scales with the frame; with centre (64, 64) and half 40, unit (-0.5,
// 0.05) becomes (44, 66).
std::vector<Vec2> points(const Frame& f, std::initializer_list<Vec2> unit) {
  std::vector<Vec2> out;
  for (Vec2 u : unit) out.push_back(f.at(u.x, u.y));
  return out;
}

// Negates x before converting, giving the left-right mirror of a vertex list about the frame's
// vertical axis; the demon's horns and the axe's blades pass one list through both helpers to get
// a matching pair.
std::vector<Vec2> mirrored(const Frame& f, std::initializer_list<Vec2> unit) {
  std::vector<Vec2> out;
  for (Vec2 u : unit) out.push_back(f.at(-u.x, u.y));
  return out;
}

// Flat fill with no shadow, outline or gradient; each motif calls it after draw_emblem, so details
// land on top of the finished silhouette.
void detail(Canvas& c, const Shape& s, Rgba colour) { c.fill(s, colour); }

// Two four-pointed stars are united, the second turned by kPi / 4 so its points fall between the
// first's, giving eight points of alternating length (0.95 and 0.62 units).
void star_motif(Canvas& c, const Frame& f, const EmblemStyle& st) {
  Shape big = sdf::star(f.centre, 4, f.len(0.95f), f.len(0.30f), 0);
  Shape small = sdf::star(f.centre, 4, f.len(0.62f), f.len(0.26f), kPi / 4);
  draw_emblem(c, sdf::unite(big, small), f, st);
  detail(c, sdf::circle(f.centre, f.len(0.16f)), lighter(st.fill, 0.7f));
}

// Head circle, chin triangle and both horns form one silhouette, so a single shadow and outline
// surround them; the horn list has negative x and draws the left horn, and mirrored supplies the
// right.
void demon_motif(Canvas& c, const Frame& f, const EmblemStyle& st) {
  std::initializer_list<Vec2> horn = {{-0.50f, 0.05f}, {-0.78f, -0.30f}, {-0.88f, -0.66f},
                                      {-0.80f, -0.98f}, {-0.62f, -0.62f}, {-0.44f, -0.40f},
                                      {-0.18f, -0.28f}};
  Shape head = sdf::circle(f.at(0, 0.22f), f.len(0.56f));
  Shape chin = sdf::polygon(points(f, {{-0.40f, 0.45f}, {0.40f, 0.45f}, {0.0f, 0.98f}}));
  Shape horns = sdf::unite(sdf::polygon(points(f, horn)), sdf::polygon(mirrored(f, horn)));
  draw_emblem(c, sdf::unite(sdf::unite(head, chin), horns), f, st);
  Rgba glow = rgb(255, 214, 64);
  auto eye = [&](float side) {
    return sdf::polygon(points(f, {{side * 0.12f, 0.10f}, {side * 0.42f, 0.0f},
                                   {side * 0.36f, 0.16f}, {side * 0.14f, 0.20f}}));
  };
  // The eyes are painted twice: first grown by 0.03 units in ink as a rim, then at their own size
  // in the glow colour; swapping the two calls would hide the glow under the ink.
  detail(c, sdf::grow(sdf::unite(eye(1), eye(-1)), f.len(0.03f)), st.ink);
  detail(c, sdf::unite(eye(1), eye(-1)), glow);
  detail(c, sdf::segment(f.at(-0.22f, 0.55f), f.at(0.22f, 0.55f), f.len(0.07f)), st.ink);
}

// A flat top at y = -0.82 narrowing to a point at y = 0.97; the two rounded rectangles below lay a
// lighter cross over it.
void shield_motif(Canvas& c, const Frame& f, const EmblemStyle& st) {
  std::initializer_list<Vec2> outline = {{-0.72f, -0.82f}, {0.72f, -0.82f}, {0.72f, 0.05f},
                                         {0.64f, 0.36f},   {0.46f, 0.64f},  {0.22f, 0.86f},
                                         {0.0f, 0.97f},    {-0.22f, 0.86f}, {-0.46f, 0.64f},
                                         {-0.64f, 0.36f},  {-0.72f, 0.05f}};
  draw_emblem(c, sdf::polygon(points(f, outline)), f, st);
  Rgba cross = lighter(st.fill, 0.75f);
  // Only the x of the first frame.at and the y of the second are used, so the horizontal and
  // vertical positions of the bar come from separate unit values.
  detail(c, sdf::rounded_rect(f.at(-0.10f, -0.66f).x, f.at(0, -0.66f).y, f.len(0.20f), f.len(1.35f),
                              f.len(0.04f)),
         cross);
  detail(c, sdf::rounded_rect(f.at(-0.56f, 0).x, f.at(0, -0.26f).y, f.len(1.12f), f.len(0.20f),
                              f.len(0.04f)),
         cross);
}

// A full-height handle with a blade on each side, the right blade being the mirror of the left
// list, all united before draw_emblem.
void axe_motif(Canvas& c, const Frame& f, const EmblemStyle& st) {
  std::initializer_list<Vec2> blade = {{-0.06f, -0.64f}, {-0.48f, -0.88f}, {-0.78f, -0.60f},
                                       {-0.88f, -0.34f}, {-0.78f, -0.08f}, {-0.48f, 0.18f},
                                       {-0.06f, -0.06f}};
  Shape handle = sdf::segment(f.at(0, -0.95f), f.at(0, 0.95f), f.len(0.16f));
  Shape blades = sdf::unite(sdf::polygon(points(f, blade)), sdf::polygon(mirrored(f, blade)));
  draw_emblem(c, sdf::unite(handle, blades), f, st);
  // A lighter wood strip along the handle, from y = -0.55 down to 0.92, painted over the gradient
  // fill.
  detail(c, sdf::segment(f.at(0, -0.55f), f.at(0, 0.92f), f.len(0.09f)), palette::wood_light);
  // A ring of radius 0.72 units clipped to the blade polygon, so only the arc crossing the blade
  // shows as an edge sheen; the next call repeats it for the mirrored blade with the ring's centre
  // mirrored as well.
  detail(c, sdf::intersect(sdf::polygon(points(f, blade)),
                           sdf::stroke(sdf::circle(f.at(-0.05f, -0.34f), f.len(0.72f)), f.len(0.08f))),
         lighter(st.fill, 0.55f));
  detail(c, sdf::intersect(sdf::polygon(mirrored(f, blade)),
                           sdf::stroke(sdf::circle(f.at(0.05f, -0.34f), f.len(0.72f)), f.len(0.08f))),
         lighter(st.fill, 0.55f));
}

// One polygon forms the whole wing; the bones all radiate from the joint at unit (-0.40, -0.10),
// the arm at thickness t and the three finger bones at 0.8 t.
void wing_motif(Canvas& c, const Frame& f, const EmblemStyle& st) {
  std::initializer_list<Vec2> wing = {
      {-0.88f, 0.78f}, {-0.40f, -0.10f}, {0.02f, -0.92f}, {0.16f, -0.52f}, {0.88f, -0.66f},
      {0.56f, -0.22f}, {0.90f, 0.12f},   {0.36f, 0.18f},  {0.52f, 0.60f},  {0.02f, 0.42f},
      {-0.30f, 0.62f}};
  draw_emblem(c, sdf::polygon(points(f, wing)), f, st);
  Rgba bone = darker(st.fill, 0.45f);
  float t = f.len(0.07f);
  detail(c, sdf::segment(f.at(-0.86f, 0.76f), f.at(-0.40f, -0.10f), t), bone);
  detail(c, sdf::segment(f.at(-0.40f, -0.10f), f.at(0.02f, -0.88f), t), bone);
  detail(c, sdf::segment(f.at(-0.40f, -0.10f), f.at(0.84f, -0.63f), t * 0.8f), bone);
  detail(c, sdf::segment(f.at(-0.40f, -0.10f), f.at(0.86f, 0.11f), t * 0.8f), bone);
  detail(c, sdf::segment(f.at(-0.40f, -0.10f), f.at(0.50f, 0.57f), t * 0.8f), bone);
  // The disc at the joint covers the five segment ends meeting there.
  detail(c, sdf::circle(f.at(-0.40f, -0.10f), f.len(0.09f)), bone);
}

// A six-sided gem; a lighter facet at 80% alpha lets the gradient show through, and three
// four-pointed sparkles of falling size sit around it.
void crystal_motif(Canvas& c, const Frame& f, const EmblemStyle& st) {
  std::initializer_list<Vec2> gem = {{0.0f, -0.96f}, {0.44f, -0.46f}, {0.34f, 0.58f},
                                     {0.0f, 0.96f},  {-0.34f, 0.58f}, {-0.44f, -0.46f}};
  draw_emblem(c, sdf::polygon(points(f, gem)), f, st);
  detail(c, sdf::polygon(points(f, {{0.0f, -0.90f}, {0.12f, -0.42f}, {0.06f, 0.82f},
                                    {-0.30f, 0.52f}, {-0.38f, -0.42f}})),
         with_alpha(lighter(st.fill, 0.55f), 0.8f));
  Rgba spark = rgb(255, 248, 220);
  detail(c, sdf::star(f.at(0.70f, -0.62f), 4, f.len(0.22f), f.len(0.06f), 0), spark);
  detail(c, sdf::star(f.at(-0.72f, 0.34f), 4, f.len(0.16f), f.len(0.05f), 0), spark);
  detail(c, sdf::star(f.at(0.62f, 0.56f), 4, f.len(0.11f), f.len(0.04f), 0), spark);
}

// Shaft, crossbar and three tines are united before draw_emblem, so the outline runs round the
// whole fork in one piece instead of crossing where the parts overlap.
void pitchfork_motif(Canvas& c, const Frame& f, const EmblemStyle& st) {
  float t = f.len(0.13f);
  Shape s = sdf::segment(f.at(0, -0.22f), f.at(0, 0.96f), f.len(0.15f));
  s = sdf::unite(s, sdf::segment(f.at(-0.46f, -0.22f), f.at(0.46f, -0.22f), t));
  s = sdf::unite(s, sdf::segment(f.at(-0.46f, -0.22f), f.at(-0.46f, -0.86f), t));
  s = sdf::unite(s, sdf::segment(f.at(0, -0.22f), f.at(0, -0.96f), t));
  s = sdf::unite(s, sdf::segment(f.at(0.46f, -0.22f), f.at(0.46f, -0.86f), t));
  draw_emblem(c, s, f, st);
  detail(c, sdf::segment(f.at(0, 0.05f), f.at(0, 0.92f), f.len(0.07f)), palette::wood_light);
  // A few ears of wheat leaning on the fork.
  Rgba wheat = rgb(240, 200, 96);
  // For i = 0..3, y is 0.15, 0.32, 0.49 and 0.66 on the right, with each left ear 0.08 units
  // lower, so the ears alternate from side to side.
  for (int i = 0; i < 4; ++i) {
    float y = 0.15f + 0.17f * static_cast<float>(i);
    detail(c, sdf::ellipse(f.at(0.42f, y), f.len(0.13f), f.len(0.07f)), wheat);
    detail(c, sdf::ellipse(f.at(-0.42f, y + 0.08f), f.len(0.13f), f.len(0.07f)), wheat);
  }
}

// A three-spiked body, a ball on each spike tip and a band across the base make one silhouette; a
// darker strip and three jewels are laid over the band afterwards.
void crown_motif(Canvas& c, const Frame& f, const EmblemStyle& st) {
  Shape body = sdf::polygon(points(f, {{-0.80f, 0.56f}, {0.80f, 0.56f}, {0.88f, -0.44f},
                                       {0.44f, -0.02f}, {0.0f, -0.64f}, {-0.44f, -0.02f},
                                       {-0.88f, -0.44f}}));
  Shape balls = sdf::unite(sdf::circle(f.at(-0.88f, -0.52f), f.len(0.13f)),
                           sdf::unite(sdf::circle(f.at(0, -0.74f), f.len(0.14f)),
                                      sdf::circle(f.at(0.88f, -0.52f), f.len(0.13f))));
  Shape band = sdf::rounded_rect(f.at(-0.86f, 0).x, f.at(0, 0.36f).y, f.len(1.72f), f.len(0.36f),
                                 f.len(0.08f));
  draw_emblem(c, sdf::unite(sdf::unite(body, balls), band), f, st);
  detail(c, sdf::rounded_rect(f.at(-0.80f, 0).x, f.at(0, 0.42f).y, f.len(1.60f), f.len(0.24f),
                              f.len(0.06f)),
         darker(st.fill, 0.25f));
  detail(c, sdf::circle(f.at(0, 0.54f), f.len(0.10f)), palette::blood);
  detail(c, sdf::circle(f.at(-0.46f, 0.54f), f.len(0.08f)), palette::royal_blue);
  detail(c, sdf::circle(f.at(0.46f, 0.54f), f.len(0.08f)), palette::royal_blue);
}

// Cranium circle and rounded jaw form the silhouette; eyes, a triangular nose and teeth are then
// cut in visually with a colour a little darker than the ink.
void skull_motif(Canvas& c, const Frame& f, const EmblemStyle& st) {
  Shape cranium = sdf::circle(f.at(0, -0.16f), f.len(0.72f));
  Shape jaw = sdf::rounded_rect(f.at(-0.40f, 0).x, f.at(0, 0.28f).y, f.len(0.80f), f.len(0.62f),
                                f.len(0.16f));
  draw_emblem(c, sdf::unite(cranium, jaw), f, st);
  Rgba hole = darker(st.ink, 0.2f);
  detail(c, sdf::circle(f.at(-0.30f, -0.06f), f.len(0.21f)), hole);
  detail(c, sdf::circle(f.at(0.30f, -0.06f), f.len(0.21f)), hole);
  detail(c, sdf::polygon(points(f, {{0, 0.18f}, {0.10f, 0.38f}, {-0.10f, 0.38f}})), hole);
  // i runs from -1 to 1, placing three tooth lines at x = -0.16, 0 and 0.16.
  for (int i = -1; i <= 1; ++i) {
    float x = 0.16f * static_cast<float>(i);
    detail(c, sdf::segment(f.at(x, 0.62f), f.at(x, 0.86f), f.len(0.05f)), hole);
  }
}

// The blade is the lens where two circles of radius 1.14 centred at x = ±0.62 overlap: it spans x
// = ±0.52 and its tips lie at y = ±sqrt(1.14² − 0.62²) ≈ ±0.96. The silhouette is turned by tilt
// radians about the centre.
void leaf_motif(Canvas& c, const Frame& f, const EmblemStyle& st) {
  float tilt = -0.6f;
  Shape blade = sdf::intersect(sdf::circle(f.at(0.62f, 0), f.len(1.14f)),
                               sdf::circle(f.at(-0.62f, 0), f.len(1.14f)));
  Shape stem = sdf::segment(f.at(0, 0.80f), f.at(0, 1.0f), f.len(0.09f));
  draw_emblem(c, sdf::rotated(sdf::unite(blade, stem), f.centre, tilt), f, st);
  Rgba vein = lighter(st.fill, 0.45f);
  Shape veins = sdf::segment(f.at(0, -0.80f), f.at(0, 0.86f), f.len(0.05f));
  for (int i = 0; i < 4; ++i) {
    float y = -0.45f + 0.28f * static_cast<float>(i);
    veins = sdf::unite(veins, sdf::segment(f.at(0, y + 0.18f), f.at(0.34f, y - 0.06f), f.len(0.035f)));
    veins = sdf::unite(veins, sdf::segment(f.at(0, y + 0.18f), f.at(-0.34f, y - 0.06f), f.len(0.035f)));
  }
  // The veins are built upright and rotated by the same tilt as the blade, then clipped to the
  // blade shrunk by 0.05 units, so they stop just inside the leaf's edge.
  detail(c, sdf::intersect(sdf::rotated(veins, f.centre, tilt),
                           sdf::grow(sdf::rotated(blade, f.centre, tilt), -f.len(0.05f))),
         vein);
}

// Blade, guard, grip and pommel are united into one silhouette; the details then add a central
// fuller, gold insets and a wood grip.
void sword_motif(Canvas& c, const Frame& f, const EmblemStyle& st) {
  Shape blade = sdf::polygon(points(f, {{-0.13f, 0.36f}, {-0.13f, -0.72f}, {0.0f, -0.97f},
                                        {0.13f, -0.72f}, {0.13f, 0.36f}}));
  Shape guard = sdf::rounded_rect(f.at(-0.52f, 0).x, f.at(0, 0.32f).y, f.len(1.04f), f.len(0.16f),
                                  f.len(0.07f));
  Shape grip = sdf::segment(f.at(0, 0.46f), f.at(0, 0.80f), f.len(0.14f));
  Shape pommel = sdf::circle(f.at(0, 0.86f), f.len(0.12f));
  draw_emblem(c, sdf::unite(sdf::unite(blade, guard), sdf::unite(grip, pommel)), f, st);
  detail(c, sdf::segment(f.at(0, -0.74f), f.at(0, 0.28f), f.len(0.05f)), lighter(st.fill, 0.6f));
  // Shrinking guard and pommel by 0.03 units before the gold fill leaves a thin rim of the
  // gradient showing around each.
  detail(c, sdf::grow(guard, -f.len(0.03f)), palette::gold);
  detail(c, sdf::grow(pommel, -f.len(0.03f)), palette::gold);
  detail(c, sdf::segment(f.at(0, 0.48f), f.at(0, 0.78f), f.len(0.08f)), palette::wood_dark);
}

}  // namespace

// Painted back to front: shadow, then outline, then fill, each covering the one before. The shadow
// is the outlined shape, grown by outline, shifted right and down by shadow_offset at 45% ink, so
// it matches the outline's outer edge. The fill covers the ungrown shape, leaving a ring outline
// pixels wide.
void draw_emblem(Canvas& canvas, const Shape& shape, const Frame& frame, const EmblemStyle& st) {
  if (st.shadow_offset > 0)
    canvas.fill(sdf::moved(sdf::grow(shape, st.outline), {st.shadow_offset, st.shadow_offset}),
                with_alpha(palette::ink, 0.45f));
  if (st.outline > 0) canvas.fill(sdf::grow(shape, st.outline), st.ink);
  Vec2 top = frame.at(0, -1), bottom = frame.at(0, 1);
  // The gradient runs from the frame's top (unit y = -1) at 35% lighter to its bottom at 25%
  // darker; it follows the frame, not the shape's bounds, so the same colours fall at the same
  // heights in every motif.
  canvas.fill(shape, paint::linear(top, lighter(st.fill, 0.35f), bottom, darker(st.fill, 0.25f)));
}

// Kinds 0 to 9 map to motifs in the same order as palette::kind_name, from Special to Elf; 10
// (Hero) and any larger index draw the sword.
void draw_kind_motif(Canvas& canvas, std::size_t kind, const Frame& f, const EmblemStyle& st) {
  switch (kind) {
    case 0: star_motif(canvas, f, st); break;
    case 1: demon_motif(canvas, f, st); break;
    case 2: shield_motif(canvas, f, st); break;
    case 3: axe_motif(canvas, f, st); break;
    case 4: wing_motif(canvas, f, st); break;
    case 5: crystal_motif(canvas, f, st); break;
    case 6: pitchfork_motif(canvas, f, st); break;
    case 7: crown_motif(canvas, f, st); break;
    case 8: skull_motif(canvas, f, st); break;
    case 9: leaf_motif(canvas, f, st); break;
    default: sword_motif(canvas, f, st); break;
  }
}

// Tiers 2, 3 and 4 give bronze, silver and gold; 1, 0 and negatives give iron; 5 and above fall
// through to gold, so tier 7 is gold.
Rgba palette::tier_metal(int tier) {
  switch (tier) {
    case 2: return bronze;
    case 3: return silver;
    case 4: return gold;
    default: return tier <= 1 ? iron : gold;
  }
}

}  // namespace assetgen
