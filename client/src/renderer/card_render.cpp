// Card faces painted into the face pages, and the per-frame drawing of cards: shadow, shaders,
// the face and the two numbers. Faces, shadows and numbers of cards on one page share a texture,
// so a row or a hand of cards costs one draw call per page it touches rather than several per card.
#include "renderer/card_render.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <utility>

#include "renderer/color.hpp"
#include "game/effect_text.hpp"
#include "renderer/face_atlas.hpp"
#include "game.hpp"
#include "reflect.hpp"
#include "rlgl.h"
#include "word_case.hpp"

namespace client::card_render {

namespace {

constexpr Color kOrdinaryBase{241, 234, 214, 255};
constexpr Color kHeroBase{178, 207, 211, 255};
constexpr Color kInk{0x2b, 0x2a, 0x28, 0xff};
constexpr Color kAttackColour{0x0e, 0x96, 0x22, 0xff};
constexpr Color kDebuffColour{0xd4, 0x15, 0x3b, 0xff};
constexpr Color kShadowColour{0, 0, 0, 96};
constexpr Color kOutlineColour{0xd4, 0x15, 0x3b, 0xff};

// Face layout in cell pixels. The picture runs from y 44 to 284, where the border strip begins;
// the border ends at 292, just above the trigger heading at 294.
constexpr Rectangle kFaceRect{8, 8, 240, 376};
constexpr float kFrameRoundness = 0.06666667f;
constexpr int kSegments = 5;
constexpr float kFrameThickness = 8;
constexpr Rectangle kPictureRect{8, 44, 240, 240};
constexpr Rectangle kBorderRect{8, 284, 240, 8};
constexpr std::string_view kTitleFont = "play-bold-24";
constexpr std::string_view kTextFont = "play-20";
constexpr Vector2 kNameCentre{128, 20};
constexpr Vector2 kHeadingPosition{16, 294};
constexpr Vector2 kDescriptionPosition{24, 322};
constexpr Vector2 kNoEffectPosition{16, 310};
constexpr float kIconX = 8;
constexpr float kIconSize = 32;
// The pitch is the 32-pixel icon plus an 8-pixel gap.
constexpr float kIconPitch = 40;
constexpr float kIconColumnCentre = 196;
constexpr float kIconRoundness = 0.25f;

// The shadow offset and radius are not multiplied by the card scale, so a small card casts a
// shadow offset by the same 10 pixels.
constexpr float kShadowOffset = 10;
constexpr float kShadowRadius = 16;
// kNumberBox is multiplied by the card scale in placement, while kNumberInset, kNumberTop and
// kBuffShift are added unscaled.
constexpr float kNumberBox = 50;
constexpr float kBuffedFontScale = 32.5f;
constexpr float kFontScale = 20;
constexpr float kNumberInset = 8;
constexpr float kNumberTop = 40;
constexpr float kBuffShift = 10;

std::string_view rarity_name(common::Rarity rarity) { return common::reflect::enum_name(rarity); }

// The face key of a card, built in one buffer reused by the render thread.
std::string_view face_key_of(const ClientCard& card) {
  // The static buffer means the returned view is valid only until the next call. card_face_key
  // copies it, and draw_card finishes using it before any other call.
  static std::string key;
  key.assign("_card_");
  key.append(card.texture_key);
  key.push_back('_');
  key.append(rarity_name(card.card.rarity));
  return key;
}

const std::string& kind_texture(common::CardKind kind) {
  // The names are built once on first use; the modulo keeps an out-of-range kind from indexing
  // past the end.
  static const auto names = [] {
    std::array<std::string, common::reflect::enum_count<common::CardKind>> out;
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = kind_texture_name(static_cast<common::CardKind>(i));
    return out;
  }();
  return names[static_cast<std::size_t>(kind) % names.size()];
}

// Texts from the server reach raylib as C strings, where a NUL would cut them short or stop the
// program; it is dropped instead.
std::string_view printable(std::string_view text, std::string& storage) {
  // Without a NUL the input view is returned unchanged and storage stays untouched. Otherwise the
  // result points into storage and is only good until storage is reused, which paint_layers does
  // only after drawing the name.
  if (text.find('\0') == std::string_view::npos) return text;
  storage.clear();
  for (char c : text)
    if (c != '\0') storage.push_back(c);
  return storage;
}

void paint_layers(renderer::Renderer& r, const ClientCard& card) {
  const common::Card& data = card.card;
  const Color base = data.kinds.contains(common::CardKind::Hero) ? kHeroBase : kOrdinaryBase;
  const Color frame = rarity_colour(data.rarity);
  std::string storage;

  DrawRectangleGradientEx(kFaceRect, darken(base, 0.9f), darken(base, 0.85f), lighten(base, 0.1f),
                          lighten(base, 0.15f));
  DrawRectangleRoundedLinesEx(kFaceRect, kFrameRoundness, kSegments, kFrameThickness, frame);

  const std::string_view name = printable(card.display_name, storage);
  renderer::draw_text(r, kTitleFont, name,
                      renderer::centre_text(r, name, kTitleFont, Rectangle{kNameCentre.x, kNameCentre.y, 0, 0}),
                      frame);

  renderer::draw_texture(r, renderer::get_texture(r, card.texture_key), kPictureRect);
  renderer::draw_texture(r, renderer::get_texture(r, "border"), kBorderRect);

  // Effect text is drawn only under a trigger heading; a card with an effect but no trigger shows
  // "No effect".
  if (data.trigger) {
    std::string heading(trigger_label(*data.trigger));
    heading.push_back(':');
    renderer::draw_text(r, kTitleFont, heading, kHeadingPosition, kInk);
    if (data.effect) {
      const std::string description = describe_effect(scaled_effect(*data.effect, data.rarity));
      renderer::draw_text(r, kTextFont, printable(description, storage), kDescriptionPosition, kInk);
    }
  } else {
    renderer::draw_text(r, kTextFont, "No effect", kNoEffectPosition, kInk);
  }

  const auto kinds = static_cast<float>(data.kinds.size());
  if (card.show_kind_icons && !data.kinds.empty()) {
    // The icon column is centred on y 196. With three kinds, y starts at 196 - 119 / 2 = 136.5,
    // and the icons sit at 136.5, 176.5 and 216.5.
    float y = kIconColumnCentre - (kIconPitch * kinds - 1) / 2;
    for (common::CardKind kind : data.kinds) {
      const Rectangle tile{kIconX, y, kIconSize, kIconSize};
      DrawRectangleRounded(tile, kIconRoundness, kSegments, WHITE);
      DrawRectangleRoundedLinesEx(tile, kIconRoundness, kSegments, 1, kInk);
      renderer::draw_texture(r, renderer::get_texture(r, kind_texture(kind)), tile);
      y += kIconPitch;
    }
  }
}

void paint_face(renderer::Renderer& r, const ClientCard& card, std::string_view key) {
  // Painting happens only when begin_face reports a ready cell, but end_face runs in both cases so
  // that it always pairs with begin_face.
  const face_atlas::FaceCell cell = face_atlas::begin_face(r);
  if (cell.ready) paint_layers(r, card);
  face_atlas::end_face(r, cell, key);
}

// Drops everything below a hundredth: 0.004 becomes 0, and 12.349 becomes 12.34.
float truncate_hundredths(float value) { return std::trunc(value * 100.0f) / 100.0f; }

// The face at `dest`, turned by `rotation` about its centre, as the renderer's draw_texture_ex
// draws a flipped render-target texture, but from the face's cell of its page.
void draw_face(renderer::Renderer& r, const face_atlas::FaceView& face, Rectangle dest, float rotation) {
  if (!renderer::sprite_visible(r, dest)) return;
  const Vector2 origin{dest.width / 2, dest.height / 2};
  Rectangle to = dest;
  // DrawTexturePro puts the origin at the destination's x and y, so shifting by the origin keeps
  // dest as the unturned top-left corner. For dest {100, 50, 128, 196}, the target becomes {164,
  // 148} with origin {64, 98}. A box narrower than 0.02 in both sides is left unshifted.
  if (truncate_hundredths(origin.x) != 0.0f || truncate_hundredths(origin.y) != 0.0f) {
    to.x += origin.x;
    to.y += origin.y;
  }
  DrawTexturePro(face.texture, face.source, to, origin, rotation, WHITE);
  if (r.debug_outlines) DrawRectangleLinesEx(dest, 1.0f, kOutlineColour);
}

bool inside(Vector2 p, Rectangle rect) {
  return p.x >= rect.x && p.x <= rect.x + rect.width && p.y >= rect.y && p.y <= rect.y + rect.height;
}

// draw_text_rotated's culling: some corner of the turned text box must lie in the clip rectangle.
bool rotated_text_visible(const renderer::Renderer& r, Vector2 size, Vector2 position, Vector2 origin,
                          float rotation) {
  // Without a clip rectangle everything counts as visible.
  if (r.clip_stack.empty()) return true;
  const Rectangle clip = r.clip_stack.back();
  const float radians = rotation * DEG2RAD;
  const float c = std::cos(radians);
  const float s = std::sin(radians);
  for (const Vector2 corner : {Vector2{0, 0}, Vector2{size.x, 0}, Vector2{0, size.y}, Vector2{size.x, size.y}}) {
    const float x = corner.x - origin.x;
    const float y = corner.y - origin.y;
    // Each corner is taken relative to origin, turned by the rotation, and moved to position. Only
    // the four corners are tested against the clip.
    if (inside(Vector2{position.x + x * c - y * s, position.y + x * s + y * c}, clip)) return true;
  }
  return false;
}

// Writes `value` centred on `centre` (card frame), turned by `rotation` about `pivot`: first the
// ink one pixel right and down, then in `colour`.
void write_number(renderer::Renderer& r, const face_atlas::FaceView* face, const NumberPlacement& placement,
                  std::int64_t value, Vector2 pivot, float rotation, Color colour) {
  // The last byte is left out of the write, so the zeroed array stays NUL-terminated for
  // MeasureTextEx; even the longest int64 text of 20 characters fits.
  std::array<char, 24> digits{};
  const auto written = std::to_chars(digits.data(), digits.data() + digits.size() - 1, value);
  const std::string_view text(digits.data(), static_cast<std::size_t>(written.ptr - digits.data()));
  std::array<char, 24> font_name{};
  // The size is written after a 5-byte gap that the "play-" prefix then fills, so font_size 40
  // gives "play-40".
  const auto named = std::to_chars(font_name.data() + 5, font_name.data() + font_name.size(), placement.font_size);
  std::copy_n("play-", 5, font_name.data());
  const std::string_view font(font_name.data(), static_cast<std::size_t>(named.ptr - font_name.data()));

  const Font* loaded = renderer::find_font(r, font);
  if (loaded == nullptr) {
    // The renderer reports the missing font and draws nothing.
    renderer::draw_text_rotated(r, font, text, pivot, Vector2{0, 0}, rotation, kInk);
    renderer::draw_text_rotated(r, font, text, pivot, Vector2{0, 0}, rotation, colour);
    return;
  }
  const Vector2 size = MeasureTextEx(*loaded, digits.data(), static_cast<float>(loaded->baseSize), 1.0f);
  const Vector2 top_left{placement.centre.x - size.x * 0.5f, placement.centre.y - size.y * 0.5f};
  // The origin is the offset from the text's top-left corner to the pivot, which is the card's
  // centre. Turning about it keeps the number in the same spot on the card at any rotation.
  const Vector2 origin{pivot.x - top_left.x, pivot.y - top_left.y};
  const std::array<std::pair<Vector2, Color>, 2> passes{
      {{Vector2{pivot.x + 1, pivot.y + 1}, kInk}, {pivot, colour}}};
  for (const auto& [position, tint] : passes) {
    // Glyphs are taken from the face page only when the page has a texture. A pass culled here is
    // skipped, and a pass that draw_digits does not draw falls through to draw_text_rotated.
    const bool from_page = face != nullptr && face->texture.id != 0;
    if (from_page) {
      if (!rotated_text_visible(r, size, position, origin, rotation)) continue;
      if (face_atlas::draw_digits(r, face->page, *loaded, placement.font_size, text, position, origin, rotation,
                                  tint)) {
        continue;
      }
    }
    renderer::draw_text_rotated(r, font, text, position, origin, rotation, tint);
  }
}

// The font size is always even. At scale 1 an unbuffed number gets 2 x floor(20) = 40 and a buffed
// one 2 x floor(32.5) = 64; at scale 0.5 they get 20 and 32. The centre's y is top + 40 + 25 x
// scale.
NumberPlacement placement(const ClientCard& card, bool attack_side) {
  const float s = card.transform.scale;
  const Vector2 p = card.transform.position;
  const float left = p.x - kCardWidth * s / 2;
  const float right = p.x + kCardWidth * s / 2;
  const float top = p.y - kCardHeight * s / 2;
  const float box = kNumberBox * s;
  // A side counts as buffed from a buff of 1 upward; a buffed number grows and moves 10 pixels
  // toward the card's middle.
  const bool buffed = attack_side ? card.card.attack_buff >= 1 : card.card.debuff_buff >= 1;
  const float scale = buffed ? kBuffedFontScale : kFontScale;
  NumberPlacement out;
  out.font_size = 2 * static_cast<int>(std::floor(scale * s));
  out.centre.y = top + kNumberTop + box / 2;
  if (attack_side) {
    out.centre.x = left + kNumberInset + box / 2 + (buffed ? kBuffShift : 0);
  } else {
    out.centre.x = right - kNumberInset - box / 2 - (buffed ? kBuffShift : 0);
  }
  return out;
}

}  // namespace

std::string kind_texture_name(common::CardKind kind) {
  std::string words = common::to_snake_case(common::reflect::enum_name(kind));
  // Underscores from the snake-case form become spaces, so a kind whose name has several words
  // yields "kind_" followed by those words separated by spaces.
  for (char& c : words)
    if (c == '_') c = ' ';
  return "kind_" + words;
}

// The copy is needed because face_key_of returns a view into a buffer that the next call
// overwrites.
std::string card_face_key(const ClientCard& card) { return std::string(face_key_of(card)); }

NumberPlacement attack_placement(const ClientCard& card) { return placement(card, true); }
NumberPlacement debuff_placement(const ClientCard& card) { return placement(card, false); }

void paint_card_face(renderer::Renderer& renderer, const ClientCard& card) {
  const std::string key = card_face_key(card);
  paint_face(renderer, card, key);
}

// The lookup order is the face page, then the card_faces cache, and otherwise the face is painted
// into a page now and looked up again. If neither succeeds, no face is drawn and write_number
// falls back to drawing the numbers without a page.
void draw_card(renderer::Renderer& r, const ClientCard& card) {
  const std::string_view key = face_key_of(card);
  const face_atlas::FaceView* face = face_atlas::find(r, key);
  const Texture2D* standalone = nullptr;
  if (face == nullptr) {
    // A face put into the cache by other means is drawn whole.
    const auto cached = r.card_faces.find(key);
    if (cached != r.card_faces.end()) {
      standalone = &cached->second;
    } else {
      paint_face(r, card, key);
      face = face_atlas::find(r, key);
    }
  }
  if (face != nullptr && face->texture.id != 0) face_atlas::prepare_page(face->page);

  const CardTransform& t = card.transform;
  const Vector2 size{kCardWidth * t.scale, kCardHeight * t.scale};

  // The shadow is drawn under a translated and rotated matrix, so it turns with the card. Its
  // corner radius stays 16 pixels by dividing by the shorter side of the scaled card.
  if (card.lifted) {
    if (face != nullptr && face->texture.id != 0) face_atlas::use_page_for_shapes(face->page);
    rlPushMatrix();
    rlTranslatef(t.position.x + kShadowOffset, t.position.y + kShadowOffset, 0);
    rlRotatef(t.rotation, 0, 0, 1);
    DrawRectangleRounded(Rectangle{-size.x / 2, -size.y / 2, size.x, size.y}, kShadowRadius / std::min(size.x, size.y),
                         kSegments, kShadowColour);
    rlPopMatrix();
    if (face != nullptr && face->texture.id != 0) face_atlas::restore_shapes_texture();
  }

  // The face is drawn inside these shader modes, while the numbers, written after EndShaderMode,
  // are not affected by them.
  if (card.hovered) renderer::begin_shader(r, "select");
  if (card.dimmed) renderer::begin_shader(r, "fade");
  if (card.shader_override) renderer::begin_shader_with(r, card.shader_override->name, card.shader_override->uniforms);

  const Rectangle dest{t.position.x - size.x / 2, t.position.y - size.y / 2, size.x, size.y};
  if (face != nullptr) {
    draw_face(r, *face, dest, t.rotation);
  } else if (standalone != nullptr) {
    // A cached face is drawn about its centre with the flip flag set, matching how draw_face
    // treats page faces.
    renderer::draw_texture_ex(r, renderer::DirectRef{*standalone}, dest, Vector2{size.x / 2, size.y / 2}, t.rotation,
                              true);
  }

  if (card.shader_override) EndShaderMode();
  if (card.hovered || card.dimmed) EndShaderMode();

  // Both numbers turn about the card's centre with the card's own rotation.
  write_number(r, face, attack_placement(card), common::game::attack(card.card), t.position, t.rotation,
               kAttackColour);
  write_number(r, face, debuff_placement(card), common::game::debuff(card.card), t.position, t.rotation,
               kDebuffColour);
}

void draw_card_back(renderer::Renderer& renderer, Vector2 centre, float scale, float rotation) {
  // The back uses fixed half-sizes of 128 and 196 times the scale to offset from the centre,
  // together with a zero origin.
  const Rectangle dest{centre.x - 128 * scale, centre.y - 196 * scale, kCardWidth * scale, kCardHeight * scale};
  renderer::draw_texture_ex(renderer, renderer::get_texture(renderer, "card_back"), dest, Vector2{0, 0}, rotation,
                            false);
}

}  // namespace client::card_render
