// Drawing and behaviour of windows, scroll panels and text inputs on top of the Renderer's state.
//
// Sections: window pieces; draw_window; scroll_panel; text_input.
#include <algorithm>
#include <string>

#include "app/fatal.hpp"
#include "raygui.h"
#include "renderer/renderer.hpp"
#include "gui/gui_parts.hpp"
#include "gui/text_edit.hpp"
#include "gui/windows.hpp"

namespace client::gui {

namespace {

using renderer::Renderer;

constexpr std::string_view kTarget = "client::renderer";

constexpr Color kBodyTopLeft{192, 185, 168, 255};      // #c0b9a8
constexpr Color kBodyBottomLeft{241, 234, 214, 255};   // #f1ead6
constexpr Color kBodyBottomRight{216, 208, 189, 255};  // #d8d0bd
constexpr Color kBodyTopRight{243, 236, 219, 255};     // #f3ecdb
constexpr Color kOuterBorder{57, 57, 66, 255};         // #393942
constexpr Color kInnerBorder{240, 232, 210, 255};      // #f0e8d2
constexpr Color kTabStrip{192, 129, 55, 255};          // #c08137
constexpr Color kBlack{0, 0, 0, 255};
constexpr Color kPlaceholder{193, 208, 232, 255};  // #c1d0e8

constexpr float kCell = 16;         // window pieces in "gui" and the frame's thickness
constexpr float kStrip = 8;         // each of the border's two strips
constexpr float kTabBar = 40;       // height of the tab's title bar above the window
constexpr float kButtonSize = 32;   // close and collapse buttons
constexpr float kUntitledTab = 100; // collapsed tab width without a title
constexpr std::string_view kTitleFont = "play-bold-34";
constexpr std::string_view kInputFont = "play-30";
constexpr float kWheelStep = 80;

// Cells of the top row of "gui".
enum class GuiCell : std::uint16_t {
  TopLeft = 0,
  TopRight = 1,
  BottomLeft = 2,
  BottomRight = 3,
  Close = 4,
  Collapse = 5,
  Expand = 6,
};

void draw_cell(Renderer& r, GuiCell cell, Rectangle dest) {
  const float columns = 128 / kCell;
  renderer::draw_texture(r, renderer::AtlasFrameRef{"gui", Vector2{kCell, kCell}, columns,
                                                    static_cast<std::uint16_t>(cell)},
                         dest);
}

bool inside_inclusive(Vector2 p, Rectangle rect) {
  return p.x >= rect.x && p.x <= rect.x + rect.width && p.y >= rect.y && p.y <= rect.y + rect.height;
}

Rectangle scaled(Rectangle rect, float scale) {
  const float w = rect.width * scale;
  const float h = rect.height * scale;
  return Rectangle{rect.x + rect.width * 0.5f - w * 0.5f, rect.y + rect.height * 0.5f - h * 0.5f, w, h};
}

// Width of the tab while collapsed: the title and a margin, or a fixed stub without a title.
float collapsed_tab_width(Renderer& r, const GuiWindow& w) {
  if (!w.title) return kUntitledTab;
  return renderer::measure_text(r, *w.title, kTitleFont).x + 2 * kCell;
}

void draw_body_and_border(const Rectangle& rr, bool show_tab) {
  const float x = rr.x, y = rr.y, w = rr.width, h = rr.height;
  DrawRectangleGradientEx(Rectangle{x + kCell, y + kCell, w - 2 * kCell, h - 2 * kCell}, kBodyTopLeft,
                          kBodyBottomLeft, kBodyBottomRight, kBodyTopRight);
  const float side_h = h - 2 * kCell;
  const float across = w - 2 * kCell;
  DrawRectangleRec(Rectangle{x, y + kCell, kStrip, side_h}, kOuterBorder);
  DrawRectangleRec(Rectangle{x + kStrip, y + kCell, kStrip, side_h}, kInnerBorder);
  DrawRectangleRec(Rectangle{x + w - kStrip, y + kCell, kStrip, side_h}, kOuterBorder);
  DrawRectangleRec(Rectangle{x + w - kCell, y + kCell, kStrip, side_h}, kInnerBorder);
  DrawRectangleRec(Rectangle{x + kCell, y + h - kStrip, across, kStrip}, kOuterBorder);
  DrawRectangleRec(Rectangle{x + kCell, y + h - kCell, across, kStrip}, kInnerBorder);
  if (!show_tab) {
    DrawRectangleRec(Rectangle{x + kCell, y, across, kStrip}, kOuterBorder);
    DrawRectangleRec(Rectangle{x + kCell, y + kStrip, across, kStrip}, kInnerBorder);
  }
}

// Draws a 32-pixel window button from its cell, brighter under the mouse; true on a left press.
bool window_button(Renderer& r, GuiCell cell, Vector2 at, Vector2 mouse) {
  const Rectangle dest{at.x, at.y, kButtonSize, kButtonSize};
  const bool hovered = inside_inclusive(mouse, dest);
  if (hovered) {
    r.hover_clickable = true;
    renderer::begin_shader(r, "select");
    draw_cell(r, cell, dest);
    EndShaderMode();
  } else {
    draw_cell(r, cell, dest);
  }
  return hovered && IsMouseButtonPressed(MOUSE_BUTTON_LEFT);
}

}  // namespace

WindowFrame draw_window(Renderer& r, std::string_view name) {
  renderer::check_render_thread();
  auto found = r.windows.find(name);
  if (found == r.windows.end() || !found->second.open) return WindowFrame{};
  GuiWindow& w = found->second;
  mark_drawn(r, w);

  // 1. Scale animation; a finished one goes idle and leaves the scale where it ended.
  if (!std::holds_alternative<animation::Idle>(w.animation.value)) {
    Vector2 unused_position{};
    float unused_rotation = 0;
    animation::advance(w.animation, GetFrameTime(), unused_position, unused_rotation, w.scale);
    if (animation::is_finished(w.animation)) w.animation = animation::CardAnimation{};
  }

  const Rectangle rr = scaled(w.rect, w.scale);
  const Vector2 mouse = GetMousePosition();
  if (CheckCollisionPointRec(mouse, rr)) r.hover_clickable = true;

  const bool show_tab = w.title.has_value() || w.always_show_tab;
  if (!w.collapsed) draw_body_and_border(rr, show_tab);
  if (!show_tab) {
    draw_cell(r, GuiCell::TopLeft, Rectangle{rr.x, rr.y, kCell, kCell});
    draw_cell(r, GuiCell::TopRight, Rectangle{rr.x + rr.width - kCell, rr.y, kCell, kCell});
  }
  draw_cell(r, GuiCell::BottomLeft, Rectangle{rr.x, rr.y + rr.height - kCell, kCell, kCell});
  draw_cell(r, GuiCell::BottomRight, Rectangle{rr.x + rr.width - kCell, rr.y + rr.height - kCell, kCell, kCell});

  // Tab: a strip on the window's top edge and a title bar above it, by which the window is dragged.
  float tab_width = rr.width;
  if (show_tab) {
    if (w.collapsed) tab_width = collapsed_tab_width(r, w);
    const Rectangle bar{rr.x, rr.y - kTabBar, tab_width, kTabBar};
    DrawRectangleRec(Rectangle{rr.x, rr.y, tab_width, kCell}, kTabStrip);
    DrawRectangleRec(bar, kInnerBorder);
    if (w.title) {
      const Vector2 size = renderer::measure_text(r, *w.title, kTitleFont);
      renderer::draw_text(r, kTitleFont, *w.title,
                          Vector2{rr.x + tab_width * 0.5f - size.x * 0.5f, rr.y - kTabBar * 0.5f - size.y * 0.5f},
                          kInk);
    }
    if (CheckCollisionPointRec(mouse, bar)) {
      r.hover_clickable = true;
      if (IsMouseButtonPressed(MOUSE_BUTTON_LEFT)) {
        w.drag_offset = Vector2{mouse.x - bar.x, mouse.y - bar.y};
        w.dragging = true;
      }
    }
    if (w.dragging) {
      w.rect.x = mouse.x - w.drag_offset.x;
      w.rect.y = mouse.y - w.drag_offset.y + kTabBar;
    }
    if (IsMouseButtonReleased(MOUSE_BUTTON_LEFT)) w.dragging = false;
  }

  // Buttons stand on the tab bar's right-hand end (on the window's top edge without a tab).
  const float button_y = rr.y - kButtonSize - (show_tab ? kTabBar : 0);
  float close_x = rr.x + tab_width - kButtonSize;
  if (w.has_collapse_button) {
    close_x -= kButtonSize;
    const GuiCell cell = w.collapsed ? GuiCell::Expand : GuiCell::Collapse;
    if (window_button(r, cell, Vector2{rr.x + tab_width - kButtonSize, button_y}, mouse)) {
      // Keep the button under the mouse: the new tab ends where the old one did.
      const float stub = collapsed_tab_width(r, w);
      w.rect.x += w.collapsed ? stub - w.rect.width : w.rect.width - stub;
      w.collapsed = !w.collapsed;
    }
  }
  if (w.has_close_button && window_button(r, GuiCell::Close, Vector2{close_x, button_y}, mouse)) w.open = false;

  if (w.open && r.escape_closes_windows && IsKeyPressed(KEY_ESCAPE)) w.open = false;

  return WindowFrame{w.open, w.collapsed, rr};
}

ScrollPanelResult scroll_panel(Renderer& r, std::string_view name, std::span<const std::string_view> inner_panels,
                               Rectangle bounds, Rectangle content) {
  renderer::check_render_thread();
  const Vector2 mouse = GetMousePosition();
  const bool under_mouse = CheckCollisionPointRec(mouse, bounds);

  auto found = r.scroll_panels.find(name);
  bool blocked = false;
  for (const std::string_view inner : inner_panels) {
    if (inner == name) {
      fatal_exit(kTarget, "Scroll panel " + std::string(name) + " names itself as an inner panel");
    }
    // An inner panel is where it was last drawn: inside this panel's content, at this panel's
    // offset, which changes only below, after the test.
    const auto inner_found = r.scroll_panels.find(inner);
    if (inner_found == r.scroll_panels.end()) continue;
    if (CheckCollisionPointRec(mouse, inner_found->second.bounds)) blocked = true;
  }

  if (found == r.scroll_panels.end()) {
    ScrollPanelState state;
    state.name = std::string(name);
    found = r.scroll_panels.emplace(std::string(name), std::move(state)).first;
  }
  ScrollPanelState& panel = found->second;
  // Where it is drawn now: two screens may draw a panel of one name in different places.
  panel.bounds = bounds;
  panel.content = content;

  if (under_mouse && !blocked) panel.scroll.y += GetMouseWheelMove() * kWheelStep;
  Vector2 scroll = panel.scroll;
  Rectangle view{};
  const int status = GuiScrollPanel(bounds, nullptr, content, &scroll, &view);
  if (!blocked) {
    panel.scroll = scroll;
    panel.view = view;
  }
  return ScrollPanelResult{panel.scroll, status, view};
}

ScrollPanelResult scroll_panel(Renderer& r, std::string_view name,
                               std::initializer_list<std::string_view> inner_panels, Rectangle bounds,
                               Rectangle content) {
  return scroll_panel(r, name, std::span<const std::string_view>(inner_panels.begin(), inner_panels.size()), bounds,
                      content);
}

GuiResult text_input(Renderer& r, std::string_view name, Rectangle rect, std::optional<std::string_view> placeholder,
                     TextInputLook look, std::chrono::steady_clock::time_point now) {
  renderer::check_render_thread();
  auto found = r.text_inputs.find(name);
  if (found == r.text_inputs.end()) {
    TextInputState state;
    state.name = std::string(name);
    if (placeholder) state.placeholder = std::string(*placeholder);
    found = r.text_inputs.emplace(std::string(name), std::move(state)).first;
  }
  TextInputState& input = found->second;

  // Read this frame's input; the keys matter only to a focused input.
  TextInputEvents events;
  const bool takes_input = active(r, look.layer);
  if (takes_input && IsMouseButtonPressed(MOUSE_BUTTON_LEFT))
    events.pressed_inside = CheckCollisionPointRec(GetMousePosition(), rect);
  const bool will_focus = takes_input && events.pressed_inside.value_or(input.focused);
  int edits[64];
  std::size_t edit_count = 0;
  if (will_focus) {
    const bool control = IsKeyDown(KEY_LEFT_CONTROL) || IsKeyDown(KEY_RIGHT_CONTROL);
    if (control && IsKeyPressed(KEY_V)) {
      const char* clipboard = GetClipboardText();
      if (clipboard != nullptr) events.paste = std::string_view(clipboard);
    }
    for (int e = GildrakeGetTextEdit(); e != 0 && edit_count < std::size(edits); e = GildrakeGetTextEdit()) {
      edits[edit_count++] = e;
    }
    events.edits = std::span<const int>(edits, edit_count);
    const auto held = r.keys_held.find(KEY_BACKSPACE);
    events.backspace_repeat = held != r.keys_held.end() && backspace_repeats(held->second, now);
    events.escape = IsKeyPressed(KEY_ESCAPE);
    events.enter = IsKeyPressed(KEY_ENTER) || IsKeyPressed(KEY_KP_ENTER);
  }
  GuiResult result = apply_text_input(input, events);

  // Drawing.
  const float roundness = 4.0f / std::max(1.0f, std::min(rect.width, rect.height));
  DrawRectangleRounded(rect, roundness, 5, kWhite);
  DrawRectangleRoundedLinesEx(rect, roundness, 5, 1, input.focused ? kOuterBorder : kWhite);

  static std::string masked;  // render thread only; keeps its capacity between frames
  std::string_view shown = input.text;
  if (look.masked) {
    masked.assign(count_characters(input.text), kMaskCharacter);
    shown = masked;
  }
  if (!shown.empty()) renderer::draw_text(r, kInputFont, shown, Vector2{rect.x + 4, rect.y + 4}, kInk);
  if (input.focused) {
    const float text_width = shown.empty() ? 0.0f : renderer::measure_text(r, shown, kInputFont).x;
    DrawRectangleRec(Rectangle{rect.x + 4 + text_width, rect.y + rect.height - 4, 20, 4}, kBlack);
  } else if (input.text.empty() && input.placeholder) {
    renderer::draw_text(r, kInputFont, *input.placeholder, Vector2{rect.x + 16, rect.y}, kPlaceholder);
  }
  return result;
}

GuiResult text_input(Renderer& r, std::string_view name, Rectangle rect, std::optional<std::string_view> placeholder,
                     TextInputLook look) {
  return text_input(r, name, rect, placeholder, look, std::chrono::steady_clock::now());
}

}  // namespace client::gui
