// Drawing the GUI elements. Each follows the same order: clip-test (drop early), layer, size,
// behaviour, render, and return what happened with the width used.
//
// Sections: shared prologue; Text and Icon (also the parts of a Button); Checkbox; Slider; Button;
// ItemSlot; dispatch and rows; wood background.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "renderer/color.hpp"
#include "gui/gui.hpp"
#include "gui/gui_parts.hpp"
#include "renderer/renderer.hpp"

namespace client::gui {

namespace {

using renderer::Renderer;

constexpr Color kTrack{0, 0, 0, 96};
constexpr Color kSlotTopLeft{192, 129, 55, 255};    // #c08137
constexpr Color kSlotBottomLeft{172, 116, 49, 255};  // #ac7431
constexpr Color kSlotBottomRight{198, 141, 75, 255};  // #c68d4b
constexpr Color kSlotTopRight{201, 147, 85, 255};   // #c99355
constexpr Color kSlotHighlight{14, 150, 34, 255};   // #0e9622

constexpr float kButtonPressDrop = 5;
constexpr float kButtonEdgeHeight = 12;
constexpr int kRoundSegments = 5;
constexpr float kCheckboxBorder = 8;
constexpr float kWoodTile = 128;
constexpr float kWoodStart = -32;

struct Prologue {
  bool dropped = false;
  bool active = false;
  Vector2 mouse{};
};

// Outside the top clip rectangle horizontally, or with neither the row's top nor its bottom
// inside it vertically.
bool clipped_out(const Renderer& r, float x, float y, float row_height) {
  // With no clip rectangle pushed, nothing is clipped.
  if (r.clip_stack.empty()) return false;
  const Rectangle c = r.clip_stack.back();
  // Horizontally only the left x is tested, so an element whose left edge lies within the clip
  // rectangle is kept whatever its width.
  if (x < c.x || x > c.x + c.width) return true;
  auto inside_y = [&c](float v) { return v >= c.y && v <= c.y + c.height; };
  // Example: with a clip from y 100 to 300, a row at y 290 of height 40 is kept (its top is
  // inside), one at 310 is dropped (310 and 350 both outside), and a row at 50 of height 400 is
  // dropped too, since it straddles both edges.
  return !inside_y(y) && !inside_y(y + row_height);
}

// Every drawing path except measuring calls this before reading input, and the mouse is read only
// for elements that survive the clip test.
Prologue prologue(const Renderer& r, std::uint32_t layer, float x, float y, float row_height) {
  Prologue p;
  if (clipped_out(r, x, y, row_height)) {
    p.dropped = true;
    return p;
  }
  p.active = active(r, layer);
  p.mouse = GetMousePosition();
  return p;
}

// Right-anchored widths are negated, so a caller's x += width moves left. Dropped elements pass 0
// and false, so they report no width.
GuiResult with_width(float width, bool right_anchored, GuiResultKind kind = GuiResultKind::None) {
  GuiResult result;
  result.kind = kind;
  result.width = right_anchored ? -width : width;
  return result;
}

// What the mouse does to an active element's box; an inactive element reports nothing.
GuiResultKind pointer_kind(bool inside) {
  if (!inside) return GuiResultKind::None;
  // IsMouseButtonPressed is true only on the frame the button goes down, so a held button reports
  // Hovered on later frames.
  return IsMouseButtonPressed(MOUSE_BUTTON_LEFT) ? GuiResultKind::Clicked : GuiResultKind::Hovered;
}

// A roundness for raylib that stays finite when the reference length is 0.
float roundness_over(float r, float length) { return length > 0 ? r / length : 0.0f; }

// --- Text and Icon ---

float text_width(Renderer& r, const TextParts& t) {
  // A fixed width replaces the whole sum, so the margins then have no effect on the width:
  // fixed_width 220 with margins of 15 still gives 220.
  if (t.fixed_width > 0) return t.fixed_width;
  return t.margin_before + renderer::measure_text(r, t.text, t.font).x + t.margin_after;
}

GuiResult draw_text_parts(Renderer& r, const TextParts& t, float x, float y, float row_height, bool right_anchored,
                          bool measure_only) {
  // Measuring returns before the prologue: no clip test, no layer test, no mouse read.
  if (measure_only) return with_width(text_width(r, t), right_anchored);
  const Prologue p = prologue(r, t.layer, x, y, row_height);
  if (p.dropped) return with_width(0, false);

  const float width = text_width(r, t);
  // A right-anchored box ends at x instead of starting there.
  const Rectangle box{right_anchored ? x - width : x, y, width, row_height};
  const bool inside = CheckCollisionPointRec(p.mouse, box);
  // The hover colour shows only while the element's layer is active.
  const Color colour = inside && p.active ? t.hover_colour : t.colour;
  switch (t.align) {
    case TextAlign::Left: {
      // Left alignment takes only the vertical position from centre_text and starts the text at
      // the box's left edge.
      const Vector2 at = renderer::centre_text(r, t.text, t.font, box);
      renderer::draw_text(r, t.font, t.text, Vector2{box.x, at.y}, colour);
      break;
    }
    case TextAlign::Right:
      renderer::draw_text_right(r, t.text, t.font, box, colour);
      break;
    case TextAlign::Centre:
    // Centre and Middle draw the same way, fully centred in the box.
    case TextAlign::Middle:
    default:
      renderer::draw_text(r, t.font, t.text, renderer::centre_text(r, t.text, t.font, box), colour);
      break;
  }
  return with_width(width, right_anchored, pointer_kind(inside && p.active));
}

GuiResult draw_icon_parts(Renderer& r, const IconParts& icon, float x, float y, float row_height, bool right_anchored,
                          bool measure_only) {
  if (measure_only) return with_width(icon.width, right_anchored);
  const Prologue p = prologue(r, icon.layer, x, y, row_height);
  if (p.dropped) return with_width(0, false);

  // The hit box spans the icon plus both margins, and the picture is centred in it both ways.
  const float box_width = icon.width + icon.margin_before + icon.margin_after;
  const Rectangle box{right_anchored ? x - icon.width : x, y, box_width, row_height};
  const bool inside = CheckCollisionPointRec(p.mouse, box);
  const renderer::TextureRef texture = renderer::get_texture(r, icon.texture);
  const Rectangle dest{box.x + box_width * 0.5f - icon.width * 0.5f, y + row_height * 0.5f - icon.height * 0.5f,
                       icon.width, icon.height};
  renderer::draw_texture(r, texture, dest);
  return with_width(icon.width, right_anchored, pointer_kind(inside && p.active));
}

// --- Checkbox ---

GuiResult draw_checkbox(Renderer& r, const Checkbox& c, const Prologue& p, float x, float y, float row_height,
                        bool right_anchored) {
  const float w = c.box_size.x;
  const float h = c.box_size.y;
  // The box is centred vertically in the row.
  const Rectangle box{right_anchored ? x - w : x, y + row_height * 0.5f - h * 0.5f, w, h};

  auto found = r.checkboxes.find(c.key);
  // Only a key's first appearance stores initially_on. Later frames read the stored value, which
  // set_checkbox can also overwrite.
  if (found == r.checkboxes.end()) found = r.checkboxes.emplace(c.key, c.initially_on).first;
  // A reference into the Renderer's map, so a toggle persists to the next frame.
  bool& on = found->second;

  GuiResult result = with_width(w, right_anchored);
  // Requiring the active layer here also keeps the hover border off while a window covers the
  // element.
  const bool inside = p.active && CheckCollisionPointRec(p.mouse, box);
  // Toggling on the press frame alone flips the box once per click, not every frame the button is
  // held.
  if (inside && IsMouseButtonPressed(MOUSE_BUTTON_LEFT)) {
    on = !on;
    result.kind = GuiResultKind::Toggled;
    result.payload = on;
  }

  DrawRectangleLinesEx(box, kCheckboxBorder, inside ? c.border_hover : c.border);
  if (on) {
    const Rectangle mark{box.x + w * 0.5f - c.mark_size.x * 0.5f, box.y + h * 0.5f - c.mark_size.y * 0.5f,
                         c.mark_size.x, c.mark_size.y};
    DrawRectangleRec(mark, c.mark);
  }
  return result;
}

// --- Slider ---

GuiResult draw_slider(Renderer& r, const Slider& s, const Prologue& p, float x, float y, float row_height,
                      bool right_anchored) {
  const float left = right_anchored ? x - s.track_width : x;
  auto found = r.sliders.find(s.key);
  if (found == r.sliders.end()) {
    // The first sight of a key stores initial_value clamped and not dragging. The map is searched
    // again to get an iterator to the new entry.
    set_slider(r, s.key, s.initial_value, false);
    found = r.sliders.find(s.key);
  }
  // These references alias the stored pair, so set_slider's write and the dragging assignments
  // below are what the next frame reads.
  auto& [value, dragging] = found->second;

  GuiResult result = with_width(s.track_width, right_anchored);
  if (dragging && p.active) {
    // The value is the mouse's fraction along the track. For a track 200 wide starting at 100, a
    // mouse at 250 gives 0.75 and a mouse at 50 gives -0.25, stored as 0.
    const float moved = s.track_width > 0 ? (p.mouse.x - left) / s.track_width : 0.0f;
    const float clamped = set_slider(r, s.key, moved, true);
    result.kind = GuiResultKind::SliderMoved;
    result.payload = clamped;
  }
  // Releasing anywhere ends a drag, even off the handle or on an inactive layer.
  if (IsMouseButtonReleased(MOUSE_BUTTON_LEFT)) dragging = false;

  const Rectangle track{left, y + row_height * 0.5f - s.height * 0.5f, s.track_width, s.height};
  // The handle is centred on the value's point along the track.
  const Rectangle handle{left + value * s.track_width - s.handle_width * 0.5f, track.y, s.handle_width, s.height};
  const bool over_handle = p.active && CheckCollisionPointRec(p.mouse, handle);
  // A drag starts on the press frame, after this frame's value update, so the value first follows
  // the mouse on the next frame.
  if (over_handle && IsMouseButtonPressed(MOUSE_BUTTON_LEFT)) dragging = true;

  DrawRectangleRec(track, kTrack);
  DrawRectangleRec(Rectangle{left, track.y + s.height * 0.5f - s.bar_height * 0.5f, s.track_width, s.bar_height},
                   s.bar);
  DrawRectangleRec(handle, over_handle ? s.handle_hover : s.handle);
  if (r.debug_outlines) DrawRectangleLinesEx(track, 1, kInk);
  return result;
}

// --- Button ---

// The icon and label of a button, in that order, on the button's layer.
struct ButtonParts {
  std::optional<IconParts> icon;
  TextParts label;
};

ButtonParts parts_of_button(const Button& b) {
  ButtonParts parts{std::nullopt, label_parts(b)};
  // The label is always present; the icon exists only when the button has one. Both carry the
  // button's layer.
  if (b.icon) parts.icon = icon_parts(b);
  return parts;
}

float button_width(Renderer& r, const ButtonParts& parts) {
  // Measure-only calls sum the widths without drawing or reading input.
  float width = draw_text_parts(r, parts.label, 0, 0, 0, false, true).width;
  if (parts.icon) width += draw_icon_parts(r, *parts.icon, 0, 0, 0, false, true).width;
  return width;
}

// The icon and the label as a wrapping row from (x, y).
void draw_button_parts(Renderer& r, const ButtonParts& parts, float x, float y, float row_height) {
  const float screen_width = r.screen_size.x;
  const float start_x = x;
  auto place = [&](float width) {
    // Same wrap rule as draw_row: a part that would reach the screen width moves to a new row at
    // the starting x.
    if (x + width >= screen_width) {
      x = start_x;
      y += row_height;
    }
  };
  if (parts.icon) {
    place(draw_icon_parts(r, *parts.icon, x, y, row_height, false, true).width);
    // Each part is measured for the wrap test, then drawn, and x advances by the drawn width.
    x += draw_icon_parts(r, *parts.icon, x, y, row_height, false, false).width;
  }
  place(draw_text_parts(r, parts.label, x, y, row_height, false, true).width);
  // The label runs its own prologue, so its clip test and hover colour are decided apart from the
  // button's.
  draw_text_parts(r, parts.label, x, y, row_height, false, false);
}

GuiResult draw_button(Renderer& r, const Button& b, float x, float y, float row_height, bool right_anchored,
                      bool measure_only) {
  const ButtonParts parts = parts_of_button(b);
  if (measure_only) return with_width(button_width(r, parts), right_anchored);
  const Prologue p = prologue(r, b.layer, x, y, row_height);
  if (p.dropped) return with_width(0, false);

  const float u = button_width(r, parts);
  const float left = right_anchored ? x - u : x;
  GuiResult result = with_width(u, right_anchored);

  Color face = b.face;
  float face_y = y;
  // The hover test uses the row's y rather than the dropped face, so the button stays hovered
  // while pressed.
  if (p.active && CheckCollisionPointRec(p.mouse, Rectangle{left, y, u, row_height})) {
    // Tells the Renderer that something clickable is under the mouse this frame.
    r.hover_clickable = true;
    face = b.face_hover;
    // While held, the face drops by kButtonPressDrop over the edge strip.
    if (IsMouseButtonDown(MOUSE_BUTTON_LEFT)) face_y = y + kButtonPressDrop;
    if (IsMouseButtonPressed(MOUSE_BUTTON_LEFT)) {
      result.kind = GuiResultKind::Clicked;
      renderer::play_sound(r, "gui_click", 1.0f);
    }
  }

  const float bw = b.border_width;
  // Example: a row of height 60 at y 0 with border 4 gives an edge from y 56 to 68, 8 pixels wider
  // than the face, so it shows below and beside it.
  const Rectangle edge{left - bw, y + row_height - bw, u + 2 * bw, kButtonEdgeHeight};
  Color edge_colour = darken(face, 0.7f);
  // The edge keeps the face's alpha, so a fully transparent face, as text_button gives, leaves the
  // edge invisible too.
  edge_colour.a = face.a;
  // Roundness is taken relative to the shorter side through roundness_over, which stays finite at
  // a zero width.
  DrawRectangleRounded(edge, roundness_over(b.roundness * 2, std::min(edge.width, kButtonEdgeHeight)),
                       kRoundSegments, edge_colour);
  DrawRectangleRoundedLinesEx(Rectangle{left, edge.y, u, kButtonEdgeHeight},
                              roundness_over(b.roundness, std::min(u, kButtonEdgeHeight)), kRoundSegments, bw,
                              b.border);

  const Rectangle face_rect{left, face_y, u, row_height};
  // The gradient is drawn at face_y, so a pressed face shows drawn lower.
  DrawRectangleGradientEx(face_rect, face, darken(face, 0.9f), lighten(face, 0.1f), lighten(face, 0.15f));
  draw_button_parts(r, parts, left, face_y, row_height);
  // The outline is drawn after the parts, so it sits on top of the icon and label.
  DrawRectangleRoundedLinesEx(face_rect, roundness_over(b.roundness, std::min(row_height, u)), kRoundSegments, bw,
                              b.border);
  return result;
}

// --- ItemSlot ---

GuiResult draw_item_slot(Renderer& r, const ItemSlot& slot, float x, float y, float row_height, bool right_anchored,
                         bool measure_only) {
  const float s = slot.size_override ? slot.size : kDefaultSlotSize;
  if (measure_only) {
    renderer::get_texture_or_unknown(r, slot.picture);  // a missing picture and stand-in is fatal
    return with_width(s, right_anchored);
  }
  const Prologue p = prologue(r, slot.layer, x, y, row_height);
  if (p.dropped) return with_width(0, false);

  const float left = right_anchored ? x - s : x;
  // Example: the default size of 72 gives an inset of 4.8 and a square inner area of 62.4.
  const float inset = s / 15.0f;
  const Rectangle inner{left + inset, y + inset, s - 2 * inset, s - 2 * inset};
  DrawRectangleGradientEx(inner, kSlotTopLeft, kSlotBottomLeft, kSlotBottomRight, kSlotTopRight);
  // The border is as thick as the inset. Highlighting replaces the item's own colour.
  DrawRectangleRoundedLinesEx(inner, roundness_over(5, inner.width), kRoundSegments, inset,
                              slot.highlighted ? kSlotHighlight : item_colour(slot.item));

  // The hit area is the full slot square, not the row height.
  const bool hot = p.active && CheckCollisionPointRec(p.mouse, Rectangle{left, y, s, s});
  const renderer::TextureRef picture = renderer::get_texture_or_unknown(r, slot.picture);
  if (hot) {
    r.hover_clickable = true;
    // Only the picture is drawn through the shader, and EndShaderMode closes it before the count
    // is drawn.
    renderer::begin_shader(r, "select");
    renderer::draw_texture(r, picture, inner);
    EndShaderMode();
  } else {
    renderer::draw_texture(r, picture, inner);
  }

  char digits[24];
  // 24 characters hold any int64 value, which needs at most 20 with its sign, so to_chars cannot
  // run out of room.
  const auto written = std::to_chars(digits, digits + sizeof digits, slot.count);
  const std::string_view count(digits, static_cast<std::size_t>(written.ptr - digits));
  const Vector2 size = renderer::measure_text(r, count, "play-24");
  // The count is centred at three quarters of the slot, pulled back by the inset. For s 72 that is
  // 49.2 pixels right of left and 49.2 below y.
  const Vector2 at{left + 0.75f * s - inset - size.x * 0.5f, y + 0.75f * s - inset - size.y * 0.5f};
  // A dark copy drawn 2 pixels down and right first serves as the shadow of the white count.
  renderer::draw_text(r, "play-24", count, Vector2{at.x + 2, at.y + 2}, kInk);
  renderer::draw_text(r, "play-24", count, at, kWhite);

  if (hot) {
    // The tooltip is stored on the Renderer, anchored at the slot's right edge and one slot height
    // above it.
    r.tooltip = ItemTooltip{Vector2{left + s, y - s},
                            TooltipItem{slot.item, slot.picture, slot.description, slot.count}};
  }
  return with_width(s, right_anchored);
}

}  // namespace

GuiResult draw_element(Renderer& r, const GuiElement& element, float x, float y, float row_height,
                       bool right_anchored, bool measure_only) {
  // Checked before dispatch, so measuring also has to run on the render thread.
  renderer::check_render_thread();
  if (const auto* t = std::get_if<Text>(&element)) {
    return draw_text_parts(r, parts_of(*t), x, y, row_height, right_anchored, measure_only);
  }
  if (const auto* i = std::get_if<Icon>(&element)) {
    return draw_icon_parts(r, parts_of(*i), x, y, row_height, right_anchored, measure_only);
  }
  if (const auto* b = std::get_if<Button>(&element)) {
    return draw_button(r, *b, x, y, row_height, right_anchored, measure_only);
  }
  if (const auto* slot = std::get_if<ItemSlot>(&element)) {
    return draw_item_slot(r, *slot, x, y, row_height, right_anchored, measure_only);
  }
  if (const auto* space = std::get_if<Space>(&element)) {
    // Space reads no input and has no layer: it is only clip-tested, and only when drawing.
    if (!measure_only && clipped_out(r, x, y, row_height)) return with_width(0, false);
    return with_width(space->width, right_anchored);
  }
  if (const auto* c = std::get_if<Checkbox>(&element)) {
    if (measure_only) return with_width(c->box_size.x, right_anchored);
    const Prologue p = prologue(r, c->layer, x, y, row_height);
    if (p.dropped) return with_width(0, false);
    return draw_checkbox(r, *c, p, x, y, row_height, right_anchored);
  }
  // Every other alternative returned above, so only Slider remains and std::get cannot throw.
  const auto& slider = std::get<Slider>(element);
  if (measure_only) return with_width(slider.track_width, right_anchored);
  const Prologue p = prologue(r, slider.layer, x, y, row_height);
  if (p.dropped) return with_width(0, false);
  return draw_slider(r, slider, p, x, y, row_height, right_anchored);
}

RowResult draw_row(Renderer& r, std::span<const GuiElement> elements, bool right_anchored, float x, float y,
                   float row_height, bool no_wrap) {
  RowResult row;
  row.results.reserve(elements.size());
  const float start_x = x;
  for (const GuiElement& element : elements) {
    if (!no_wrap) {
      // Each element is measured before it is drawn. On a 1280-wide screen, an element 100 wide at
      // x 1200 reaches 1300, so it starts the next row.
      const float width = draw_element(r, element, x, y, row_height, right_anchored, true).width;
      if (x + width >= r.screen_size.x) {
        x = start_x;
        y += row_height;
      }
    }
    GuiResult result = draw_element(r, element, x, y, row_height, right_anchored, false);
    // Adding the reported width advances x, leftward for right-anchored rows, whose widths are
    // negative.
    x += result.width;
    row.results.push_back(std::move(result));
  }
  row.end = Vector2{x, y};
  return row;
}

void draw_wood_background(Renderer& r) {
  const renderer::TextureRef wood = renderer::get_texture(r, "bg_wood_dark");
  const float screen_width = r.screen_size.x;
  const float screen_height = r.screen_size.y;
  // The tiling starts a quarter tile off-screen on both axes.
  float x = kWoodStart;
  float y = kWoodStart;
  while (true) {
    renderer::draw_texture(r, wood, Rectangle{x, y, kWoodTile, kWoodTile});
    // For a 1280-wide screen, tiles start at -32, 96, and so on up to 1248, where 1248 + 128 is no
    // longer below 1280. That makes 11 tiles per row.
    if (!(x + kWoodTile < screen_width)) {  // a NaN width wraps, so the loop always ends
      x = kWoodStart;
      y += kWoodTile;
      if (!(y < screen_height)) break;  // also ends on a NaN size
    } else {
      x += kWoodTile;
    }
  }
}

}  // namespace client::gui
