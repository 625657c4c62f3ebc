// Card drawing under a real GL context: the painted face read back pixel by pixel (palette, frame,
// picture, separator, effect text, kind-icon column), face sharing and the face byte count, the
// numbers' fonts and placement (also turned with the card), small cards drawn from the face's mip
// levels, the card back's pivot, the warm-up, and the fatal missing picture. Fixture art is
// solid-colour textures made here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "renderer/card_render.hpp"
#include "renderer/card_warmup.hpp"
#include "game/client_card.hpp"
#include "renderer/color.hpp"
#include "gl_fixture.hpp"
#include "renderer/renderer.hpp"

namespace card_render_test {

using namespace client;
using gl_test::ColorNear;
using gl_test::render;

constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 480;
constexpr Color kBackground{0, 0, 0, 255};
constexpr Color kPicture{240, 220, 120, 255};
constexpr Color kBorder{20, 40, 200, 255};
constexpr Color kCardBack{30, 160, 60, 255};
constexpr Color kInk{0x2b, 0x2a, 0x28, 0xff};
constexpr Color kAttack{0x0e, 0x96, 0x22, 0xff};
constexpr Color kDebuff{0xd4, 0x15, 0x3b, 0xff};

// One distinct colour per kind, far from the face palette.
Color kind_colour(common::CardKind kind) {
  const auto i = static_cast<unsigned char>(kind);
  return Color{static_cast<unsigned char>(60 + i * 15), 0, static_cast<unsigned char>(250 - i * 20), 255};
}

std::shared_ptr<Texture2D> solid_texture(int w, int h, Color colour) {
  std::vector<Color> pixels(static_cast<std::size_t>(w * h), colour);
  const Image image{pixels.data(), w, h, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
  return std::shared_ptr<Texture2D>(new Texture2D(LoadTextureFromImage(image)), [](Texture2D* t) {
    UnloadTexture(*t);
    delete t;
  });
}

bool ensure_window() {
  static const bool ready = [] {
    SetTraceLogLevel(LOG_WARNING);
    InitWindow(kWindowWidth, kWindowHeight, "gildrake card test");
    return IsWindowReady();
  }();
  return ready;
}

renderer::Renderer& shared_renderer() {
  // Never destroyed: its textures must not outlive the GL layer's own statics at exit.
  static renderer::Renderer* r = [] {
    renderer::record_render_thread();
    auto* out = new renderer::Renderer(
        renderer::make_renderer(Vector2{kWindowWidth, kWindowHeight}, renderer::Clock::now()));
    renderer::load_startup_resources(*out);
    out->textures["border"] = solid_texture(16, 4, kBorder);
    out->textures["card_back"] = solid_texture(32, 48, kCardBack);
    for (int k = 0; k <= static_cast<int>(common::CardKind::Hero); ++k) {
      const auto kind = static_cast<common::CardKind>(k);
      out->textures[card_render::kind_texture_name(kind)] = solid_texture(8, 8, kind_colour(kind));
    }
    return out;
  }();
  return *r;
}

common::Card make_card(std::string id, common::Rarity rarity = common::Rarity::Normal) {
  common::Card card;
  card.id = common::Id(std::move(id));
  card.rarity = rarity;
  card.attack = 8;
  card.debuff = 3;
  return card;
}

// A face-up card at scale 1 with its top-left corner at (20, 20): face pixel (x, y) is screen
// pixel (20 + x, 20 + y). Not lifted, so no shadow.
ClientCard flat_card(common::Card card) {
  ClientCard out(std::move(card));
  out.transform = CardTransform{Vector2{20 + 128, 20 + 196}, 0, 1};
  out.lifted = false;
  out.visible = true;
  return out;
}

class CardRender : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ensure_window()) << "no OpenGL 3.3 window (is DISPLAY set?)";
    r = &shared_renderer();
  }
  // Every card id gets its picture; faces are keyed by id, so each test uses its own ids.
  void add_picture(const std::string& texture_key) { r->textures[texture_key] = solid_texture(24, 24, kPicture); }
  gl_test::Pixels draw(const ClientCard& card) {
    return render(kBackground, [&] { card_render::draw_card(*r, card); });
  }
  renderer::Renderer* r = nullptr;
};

Color face_pixel(const gl_test::Pixels& px, int x, int y) { return px.at(20 + x, 20 + y); }

bool is_kind_colour(Color c) {
  for (int k = 0; k <= static_cast<int>(common::CardKind::Hero); ++k)
    if (ColorNear(c, kind_colour(static_cast<common::CardKind>(k)), 2)) return true;
  return false;
}

int count_near(const gl_test::Pixels& px, Rectangle area, Color colour, int tolerance) {
  int count = 0;
  for (int y = static_cast<int>(area.y); y < static_cast<int>(area.y + area.height); ++y)
    for (int x = static_cast<int>(area.x); x < static_cast<int>(area.x + area.width); ++x)
      count += ColorNear(px.at(x, y), colour, tolerance) ? 1 : 0;
  return count;
}

// Bounding box of the pixels inside `area` (screen coordinates) that `matches` accepts.
std::optional<Rectangle> ink_box(const gl_test::Pixels& px, Rectangle area, const std::function<bool(Color)>& matches) {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  for (int y = std::max(0, static_cast<int>(area.y)); y < std::min(px.height(), static_cast<int>(area.y + area.height)); ++y)
    for (int x = std::max(0, static_cast<int>(area.x)); x < std::min(px.width(), static_cast<int>(area.x + area.width)); ++x)
      if (matches(px.at(x, y))) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
  if (x1 < 0) return std::nullopt;
  return Rectangle{static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1 - x0 + 1),
                   static_cast<float>(y1 - y0 + 1)};
}

std::function<bool(Color)> near(Color colour) {
  return [colour](Color c) { return static_cast<bool>(ColorNear(c, colour, 40)); };
}

// Mostly ink: darker than the picture, the numbers' colours and their blends.
bool dark(Color c) { return std::max({c.r, c.g, c.b}) < 90; }

TEST(CardNames, KindTexturesAndFaceKeys) {
  EXPECT_EQ(card_render::kind_texture_name(common::CardKind::Demon), "kind_demon");
  EXPECT_EQ(card_render::kind_texture_name(common::CardKind::Hero), "kind_hero");
  EXPECT_EQ(card_render::kind_texture_name(common::CardKind::Special), "kind_special");

  struct Case {
    const char* id;
    common::Rarity rarity;
    const char* key;
  };
  for (const Case& c : {Case{"FireImp", common::Rarity::Rare, "_card_fire_imp_Rare"},
                        Case{"fire-imp", common::Rarity::Normal, "_card_fire_imp_Normal"},
                        Case{"HTMLGolem2", common::Rarity::Legendary, "_card_html_golem_2_Legendary"},
                        Case{"Imp", common::Rarity::Epic, "_card_imp_Epic"}}) {
    EXPECT_EQ(card_render::card_face_key(ClientCard(make_card(c.id, c.rarity))), c.key) << c.id;
  }
}

TEST_F(CardRender, FaceHasItsPaletteFramePictureAndSeparator) {
  struct Case {
    const char* id;
    common::Rarity rarity;
    bool hero;
    Color base;
  };
  const Color cream{241, 234, 214, 255};
  const Color bluish{178, 207, 211, 255};
  for (const Case& c : {Case{"PaletteCream", common::Rarity::Normal, false, cream},
                        Case{"PaletteHero", common::Rarity::Rare, true, bluish},
                        Case{"PaletteEpic", common::Rarity::Epic, false, cream}}) {
    SCOPED_TRACE(c.id);
    common::Card data = make_card(c.id, c.rarity);
    if (c.hero) data.kinds.insert(common::CardKind::Hero);
    const ClientCard card = flat_card(data);
    add_picture(card.texture_key);
    const auto px = draw(card);
    // Left edge of the face above the picture, just inside the frame: the top-left colour.
    EXPECT_TRUE(ColorNear(face_pixel(px, 10, 30), darken(c.base, 0.9f), 4));
    // Right edge near the top: the top-right colour.
    EXPECT_TRUE(ColorNear(face_pixel(px, 245, 30), lighten(c.base, 0.15f), 4));
    EXPECT_TRUE(ColorNear(face_pixel(px, 3, 200), rarity_colour(c.rarity), 1)) << "frame band outside the face";
    EXPECT_TRUE(ColorNear(face_pixel(px, 252, 380), rarity_colour(c.rarity), 1));
    EXPECT_TRUE(ColorNear(face_pixel(px, 128, 200), kPicture, 1)) << "picture in (8, 44, 240, 240)";
    EXPECT_TRUE(ColorNear(face_pixel(px, 9, 45), kPicture, 1));
    EXPECT_TRUE(ColorNear(face_pixel(px, 128, 288), kBorder, 1)) << "separator in (8, 284, 240, 8)";
    EXPECT_FALSE(ColorNear(face_pixel(px, 128, 293), kBorder, 10));
    EXPECT_TRUE(ColorNear(face_pixel(px, 0, 0), kBackground, 1)) << "rounded corner stays transparent";
    EXPECT_GT(count_near(px, Rectangle{20, 20, 256, 40}, rarity_colour(c.rarity), 2), 600) << "name and frame";
  }
}

TEST_F(CardRender, EffectTextOrNoEffect) {
  common::Card with_effect = make_card("TextWithEffect");
  with_effect.trigger = common::EffectTrigger::OnPlay;
  with_effect.effect = common::CardEffect{common::CardEffect::DrawCards{2}};
  common::Card without = make_card("TextWithout");
  const ClientCard a = flat_card(with_effect);
  const ClientCard b = flat_card(without);
  add_picture(a.texture_key);
  add_picture(b.texture_key);
  const auto pa = draw(a);
  const auto pb = draw(b);
  // The heading line (294..318) and the description from 322 on, against "No effect" at 310.
  const Rectangle heading{20 + 16, 20 + 296, 200, 8};
  const Rectangle description{20 + 24, 20 + 340, 200, 30};
  EXPECT_GT(count_near(pa, heading, kInk, 30), 20);
  EXPECT_GT(count_near(pa, description, kInk, 30), 20);
  EXPECT_EQ(count_near(pb, heading, kInk, 30), 0);
  EXPECT_EQ(count_near(pb, description, kInk, 30), 0);
  EXPECT_GT(count_near(pb, Rectangle{20 + 16, 20 + 312, 120, 16}, kInk, 30), 20);
}

TEST_F(CardRender, KindIconsFormACentredColumn) {
  struct Case {
    const char* id;
    std::vector<common::CardKind> kinds;
    bool shown;
  };
  for (const Case& c : {Case{"IconsThree", {common::CardKind::Demon, common::CardKind::Orc, common::CardKind::Elf}, true},
                        Case{"IconsOne", {common::CardKind::Dragon}, true},
                        Case{"IconsHidden", {common::CardKind::Demon, common::CardKind::Orc}, false}}) {
    SCOPED_TRACE(c.id);
    common::Card data = make_card(c.id);
    data.kinds.insert(c.kinds.begin(), c.kinds.end());
    ClientCard card = flat_card(data);
    card.show_kind_icons = c.shown;
    add_picture(card.texture_key);
    const auto px = draw(card);
    const float n = static_cast<float>(c.kinds.size());
    const float top = 196 - (40 * n - 1) / 2;  // 136.5 for three kinds
    if (!c.shown) {
      EXPECT_EQ(count_near(px, Rectangle{20 + 8, 20 + top, 32, 40 * n}, kind_colour(c.kinds[0]), 2), 0);
      continue;
    }
    // Tiles in the set's own order, each a 32 x 32 square 40 pixels below the previous one.
    std::size_t i = 0;
    for (common::CardKind kind : card.card.kinds) {
      const float y = top + 40 * static_cast<float>(i++);
      EXPECT_TRUE(ColorNear(face_pixel(px, 24, static_cast<int>(y) + 16), kind_colour(kind), 2)) << "tile " << i;
      EXPECT_TRUE(ColorNear(face_pixel(px, 10, static_cast<int>(y) + 2), kind_colour(kind), 2));
      EXPECT_TRUE(ColorNear(face_pixel(px, 38, static_cast<int>(y) + 31), kind_colour(kind), 2));
      EXPECT_FALSE(is_kind_colour(face_pixel(px, 24, static_cast<int>(std::floor(y)) - 1))) << "above tile " << i;
      EXPECT_FALSE(is_kind_colour(face_pixel(px, 24, static_cast<int>(y) + 36))) << "gap below tile " << i;
      EXPECT_FALSE(is_kind_colour(face_pixel(px, 42, static_cast<int>(y) + 16))) << "right of tile " << i;
    }
  }
}

TEST_F(CardRender, CardsOfOneKeyShareTheFirstFaceAndEachNewFaceCounts) {
  common::Card first = make_card("SharedFace");
  first.trigger = common::EffectTrigger::EachTurn;
  first.effect = common::CardEffect{common::CardEffect::DrawCards{1}};
  const ClientCard a = flat_card(first);
  const ClientCard b = flat_card(make_card("SharedFace"));  // same key, no effect
  add_picture(a.texture_key);

  const std::uint64_t before = r->card_face_bytes;
  const auto faces_before = r->card_faces.size();
  draw(a);
  EXPECT_EQ(r->card_face_bytes, before + 401408);
  const auto pb = draw(b);
  EXPECT_EQ(r->card_face_bytes, before + 401408) << "the key was cached";
  EXPECT_EQ(r->card_faces.size(), faces_before + 1);
  EXPECT_TRUE(r->card_faces.contains("_card_shared_face_Normal"));
  // b shows a's heading, not its own "No effect".
  EXPECT_GT(count_near(pb, Rectangle{20 + 16, 20 + 296, 200, 8}, kInk, 30), 20);

  ClientCard rare = flat_card(make_card("SharedFace", common::Rarity::Rare));
  draw(rare);
  EXPECT_EQ(r->card_face_bytes, before + 2 * 401408);
  card_render::paint_card_face(*r, rare);  // painting outright always makes a new face
  EXPECT_EQ(r->card_face_bytes, before + 3 * 401408);
}

TEST_F(CardRender, WarmUpPaintsEveryCardAtFourRaritiesOnce) {
  std::vector<common::Card> catalogue{make_card("WarmAlpha", common::Rarity::Epic), make_card("WarmBeta")};
  for (const auto& card : catalogue) add_picture(ClientCard(card).texture_key);
  const std::uint64_t before = r->card_face_bytes;
  EXPECT_EQ(card_warmup::warm_card_faces(*r, catalogue), 8u);
  EXPECT_EQ(r->card_face_bytes, before + 8 * 401408);
  for (const char* key : {"_card_warm_alpha_Normal", "_card_warm_alpha_Rare", "_card_warm_alpha_Epic",
                          "_card_warm_alpha_Legendary", "_card_warm_beta_Normal", "_card_warm_beta_Legendary"}) {
    EXPECT_TRUE(r->card_faces.contains(key)) << key;
  }
  EXPECT_EQ(card_warmup::warm_card_faces(*r, catalogue), 0u);
  EXPECT_EQ(r->card_face_bytes, before + 8 * 401408) << "a second bundle load repaints nothing";

  // A warmed face is drawn as painted.
  const auto px = draw(flat_card(make_card("WarmBeta", common::Rarity::Legendary)));
  EXPECT_EQ(r->card_face_bytes, before + 8 * 401408);
  EXPECT_TRUE(ColorNear(face_pixel(px, 3, 200), rarity_colour(common::Rarity::Legendary), 1));
  EXPECT_TRUE(ColorNear(face_pixel(px, 128, 200), kPicture, 1));
}

// Small cards sample the face's lower mip levels: those must hold the face, and the gutters around
// it must keep the faces painted next to it (another picture colour) out. Warmed in this order,
// MipCard's Normal face follows MipBefore's Legendary one and its Legendary face precedes
// MipAfter's Normal one.
TEST_F(CardRender, SmallCardsShowTheirFaceFromItsMipLevels) {
  constexpr Color kNeighbour{0, 230, 230, 255};
  std::vector<common::Card> catalogue{make_card("MipBefore"), make_card("MipCard"), make_card("MipAfter")};
  add_picture("mip_card");
  r->textures["mip_before"] = solid_texture(24, 24, kNeighbour);
  r->textures["mip_after"] = solid_texture(24, 24, kNeighbour);
  card_warmup::warm_card_faces(*r, catalogue);

  for (const common::Rarity rarity : {common::Rarity::Normal, common::Rarity::Legendary}) {
    for (const float scale : {0.5f, 0.25f, 0.125f}) {
      ClientCard card = flat_card(make_card("MipCard", rarity));
      card.transform = CardTransform{Vector2{320, 240}, 0, scale};
      const auto px = draw(card);
      const int half_width = static_cast<int>(128 * scale);
      const int half_height = static_cast<int>(196 * scale);
      SCOPED_TRACE(testing::Message() << "rarity " << static_cast<int>(rarity) << ", scale " << scale);
      EXPECT_TRUE(ColorNear(px.at(320, 240 - static_cast<int>(32 * scale)), kPicture, 3)) << "picture";
      EXPECT_TRUE(ColorNear(px.at(320 - half_width - 3, 240), kBackground, 1)) << "left of the face";
      EXPECT_TRUE(ColorNear(px.at(320 + half_width + 3, 240), kBackground, 1)) << "right of the face";
      EXPECT_TRUE(ColorNear(px.at(320, 240 + half_height + 3), kBackground, 1)) << "below the face";
      EXPECT_EQ(count_near(px, Rectangle{0, 0, kWindowWidth, kWindowHeight}, kNeighbour, 40), 0);
    }
  }
}

TEST_F(CardRender, NumbersUseTheirFontSizesAndSitInTheirBoxes) {
  struct Case {
    const char* id;
    std::int64_t attack_buff;
    std::int64_t debuff_buff;
    int attack_font;
    int debuff_font;
  };
  for (const Case& c : {Case{"NumbersPlain", 0, 0, 20, 20}, Case{"NumbersBuffed", 1, 0, 32, 20},
                        Case{"NumbersDebuffed", 0, 2, 20, 32}}) {
    SCOPED_TRACE(c.id);
    common::Card data = make_card(c.id);
    data.attack = 8 - c.attack_buff;  // both numbers show as 8, a digit of full height
    data.attack_buff = c.attack_buff;
    data.debuff = 8 - c.debuff_buff;
    data.debuff_buff = c.debuff_buff;
    ClientCard card(data);
    card.transform = CardTransform{Vector2{200, 200}, 0, 0.5f};
    card.lifted = false;
    add_picture(card.texture_key);

    const auto attack = card_render::attack_placement(card);
    const auto debuff = card_render::debuff_placement(card);
    EXPECT_EQ(attack.font_size, c.attack_font);
    EXPECT_EQ(debuff.font_size, c.debuff_font);
    // The card spans x 136..264 and y 102..298; box centres are 8 + 12.5 in from its sides and
    // 40 + 12.5 down from its top, a buffed one 10 pixels further in.
    EXPECT_FLOAT_EQ(attack.centre.x, 136 + 8 + 12.5f + (c.attack_buff > 0 ? 10 : 0));
    EXPECT_FLOAT_EQ(debuff.centre.x, 264 - 8 - 12.5f - (c.debuff_buff > 0 ? 10 : 0));
    EXPECT_FLOAT_EQ(attack.centre.y, 102 + 40 + 12.5f);
    EXPECT_FLOAT_EQ(debuff.centre.y, attack.centre.y);

    const auto px = draw(card);
    const Font* attack_font = renderer::find_font(*r, "play-" + std::to_string(c.attack_font));
    const Font* debuff_font = renderer::find_font(*r, "play-" + std::to_string(c.debuff_font));
    ASSERT_NE(attack_font, nullptr);
    ASSERT_NE(debuff_font, nullptr);
    auto glyph_height = [](const Font* font, char digit) {
      return font->recs[GetGlyphIndex(*font, digit)].height;
    };
    const auto green = ink_box(px, Rectangle{125, 120, 70, 70}, near(kAttack));
    const auto red = ink_box(px, Rectangle{205, 120, 70, 70}, near(kDebuff));
    ASSERT_TRUE(green && red);
    // The solid part of the digit: its box less the faint edge rows (14 at 20 pixels, 23 at 32).
    EXPECT_NEAR(green->height, glyph_height(attack_font, '8') - 2, 2);
    EXPECT_NEAR(red->height, glyph_height(debuff_font, '8') - 2, 2);
    EXPECT_NEAR(green->x + green->width / 2, attack.centre.x, 3);
    EXPECT_NEAR(red->x + red->width / 2, debuff.centre.x, 3);
    // The ink copy sits one pixel right of (and below) the coloured number; its right rim shows.
    const auto shade = ink_box(px, Rectangle{green->x - 4, green->y - 4, green->width + 8, green->height + 8}, dark);
    ASSERT_TRUE(shade);
    EXPECT_NEAR(shade->x + shade->width, green->x + green->width + 1, 1);
  }
}

TEST_F(CardRender, NumbersTurnWithTheCard) {
  common::Card data = make_card("NumbersTurned");
  data.attack = 1;
  ClientCard card(data);
  card.transform = CardTransform{Vector2{320, 240}, 90, 0.5f};
  card.lifted = false;
  add_picture(card.texture_key);
  const auto centre = card_render::attack_placement(card).centre;  // unrotated frame
  // A quarter turn about the card's centre: (dx, dy) goes to (-dy, dx).
  const Vector2 turned{320 - (centre.y - 240), 240 + (centre.x - 320)};
  const auto px = draw(card);
  const auto green = ink_box(px, Rectangle{turned.x - 30, turned.y - 30, 60, 60}, near(kAttack));
  ASSERT_TRUE(green);
  EXPECT_NEAR(green->x + green->width / 2, turned.x, 3);
  EXPECT_NEAR(green->y + green->height / 2, turned.y, 3);
  EXPECT_GT(green->width, green->height) << "the upright digit lies on its side";
}

TEST_F(CardRender, LiftedCardsCastAShadowDownAndRight) {
  ClientCard card = flat_card(make_card("ShadowCaster"));
  card.lifted = true;
  add_picture(card.texture_key);
  const Color grey{200, 200, 200, 255};
  const auto px = render(grey, [&] { card_render::draw_card(*r, card); });
  // Right of and below the face, within the 10-pixel offset: (0, 0, 0, 96) over the grey.
  const Color shaded{124, 124, 124, 255};
  EXPECT_TRUE(ColorNear(px.at(20 + 256 + 5, 20 + 200), shaded, 2));
  EXPECT_TRUE(ColorNear(px.at(20 + 128, 20 + 392 + 5), shaded, 2));
  EXPECT_TRUE(ColorNear(px.at(20 + 256 + 5, 20 + 5), grey, 1)) << "the shadow starts 10 pixels lower";
  EXPECT_TRUE(ColorNear(px.at(20 + 5, 20 + 392 + 5), grey, 1)) << "and 10 pixels further right";
}

TEST_F(CardRender, CardBackTurnsAboutItsTopLeftCorner) {
  const Vector2 centre{320, 200};
  const float scale = 0.5f;
  const Vector2 corner{centre.x - 64, centre.y - 98};
  const auto upright = render(kBackground, [&] { card_render::draw_card_back(*r, centre, scale, 0); });
  EXPECT_TRUE(ColorNear(upright.at(static_cast<int>(centre.x), static_cast<int>(centre.y)), kCardBack, 1));
  EXPECT_TRUE(ColorNear(upright.at(static_cast<int>(corner.x) + 2, static_cast<int>(corner.y) + 2), kCardBack, 1));

  const auto turned = render(kBackground, [&] { card_render::draw_card_back(*r, centre, scale, 90); });
  // A quarter turn about the corner puts the 128 x 196 back to the corner's left and below it.
  EXPECT_TRUE(ColorNear(turned.at(static_cast<int>(corner.x) - 100, static_cast<int>(corner.y) + 64), kCardBack, 1));
  EXPECT_TRUE(ColorNear(turned.at(static_cast<int>(corner.x) - 3, static_cast<int>(corner.y) + 3), kCardBack, 1));
  EXPECT_TRUE(ColorNear(turned.at(static_cast<int>(centre.x), static_cast<int>(centre.y)), kBackground, 1))
      << "not turned about its centre";
  EXPECT_TRUE(ColorNear(turned.at(static_cast<int>(corner.x) + 30, static_cast<int>(corner.y) + 30), kBackground, 1));
}

TEST_F(CardRender, MissingPictureEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const ClientCard card = flat_card(make_card("NoSuchPicture"));
  EXPECT_EXIT(card_render::paint_card_face(*r, card), testing::ExitedWithCode(1), "Texture no_such_picture not found");
}

}  // namespace card_render_test
