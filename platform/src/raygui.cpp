// raygui's style table and scroll panel (with its scroll bars), behaving like raygui 4.0: offsets
// are 0 or negative, bars appear only when the content exceeds the view, the wheel moves 20 px.
#include "raygui.h"

#include <array>

namespace {

// Each control owns this many consecutive ints in g_style.
constexpr int kPropsPerControl = RAYGUI_MAX_PROPS_BASE + RAYGUI_MAX_PROPS_EXTENDED;
// Height of the title strip drawn above the panel when text is given.
constexpr int kStatusBarHeight = 24;
// Minimum length of each panel scroll bar, applied even if it then exceeds the panel.
constexpr int kMinScrollBarSize = 40;
// Pixels scrolled per unit of GetMouseWheelMove.
constexpr float kWheelStep = 20.0f;

// Laid out control by control: the value for (control, property) is at control * kPropsPerControl
// + property.
std::array<int, RAYGUI_MAX_CONTROLS * kPropsPerControl> g_style{};
// GuiSetStyle and GuiGetStyle load the defaults the first time either is called.
bool g_style_loaded = false;
// The state shared by every control drawn afterwards; controls draw with state-specific colours.
int g_state = STATE_NORMAL;
bool g_locked = false;
// Multiplies the alpha of everything drawn through faded.
float g_alpha = 1.0f;
// Only one scroll bar can be dragged at a time; it is identified by its exact bounds, stored in
// g_slider_active.
bool g_slider_dragging = false;
Rectangle g_slider_active{0, 0, 0, 0};

// Performs no range check, so callers must pass a pair that valid accepts.
int &slot(int control, int property) {
  return g_style[static_cast<std::size_t>(control * kPropsPerControl + property)];
}

bool valid(int control, int property) {
  return control >= 0 && control < RAYGUI_MAX_CONTROLS && property >= 0 && property < kPropsPerControl;
}

// Goes through GuiGetStyle so that the defaults get loaded.
int style(int control, int property) { return GuiGetStyle(control, property); }

// Reads the int as 0xRRGGBBAA; for example 0x11223344 gives r 0x11, g 0x22, b 0x33 and a 0x44.
Color color_of(int hex) {
  const auto v = static_cast<unsigned>(hex);
  return Color{static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
               static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
}

// Combines the global alpha with the colour's own alpha. For example, g_alpha 0.5 with a = 255
// gives 0.5.
Color faded(Color c) { return Fade(c, g_alpha * (static_cast<float>(c.a) / 255.0f)); }

// Fill and border are drawn only when their alpha is above zero, so BLANK skips them. The border
// is four strips, and the side strips leave out the top and bottom rows. For example, a 100x40
// rect with border 2 gets strips of 100x2, 2x36, 2x36 and 100x2.
void draw_rectangle(Rectangle rec, int border_width, Color border, Color fill) {
  const int x = static_cast<int>(rec.x);
  const int y = static_cast<int>(rec.y);
  const int w = static_cast<int>(rec.width);
  const int h = static_cast<int>(rec.height);
  if (fill.a > 0) DrawRectangle(x, y, w, h, faded(fill));
  if (border_width > 0 && border.a > 0) {
    const Color b = faded(border);
    DrawRectangle(x, y, w, border_width, b);
    DrawRectangle(x, y + border_width, border_width, h - 2 * border_width, b);
    DrawRectangle(x + w - border_width, y + border_width, border_width, h - 2 * border_width, b);
    DrawRectangle(x, y + h - border_width, w, border_width, b);
  }
}

// Exact float equality: a bar whose bounds change during a drag no longer matches g_slider_active.
bool same_rect(Rectangle a, Rectangle b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

void draw_status_bar(Rectangle bounds, const char *text) {
  const int state = g_state;
  // The colours for each state sit three properties apart, so adding state*3 picks the variant for
  // the current state.
  draw_rectangle(bounds, style(STATUSBAR, BORDER_WIDTH), color_of(style(STATUSBAR, BORDER_COLOR_NORMAL + state * 3)),
                 color_of(style(STATUSBAR, BASE_COLOR_NORMAL + state * 3)));
  const float size = static_cast<float>(style(DEFAULT, TEXT_SIZE));
  const Vector2 measured = MeasureTextEx(GetFontDefault(), text, size, static_cast<float>(style(DEFAULT, TEXT_SPACING)));
  // Text is padded from the left edge and centred vertically by its measured height.
  DrawTextEx(GetFontDefault(), text,
             Vector2{bounds.x + static_cast<float>(style(STATUSBAR, BORDER_WIDTH) + style(STATUSBAR, TEXT_PADDING)),
                     bounds.y + bounds.height / 2.0f - measured.y / 2.0f},
             size, static_cast<float>(style(DEFAULT, TEXT_SPACING)),
             faded(color_of(style(STATUSBAR, TEXT_COLOR_NORMAL + state * 3))));
}

// Returns the new value in [min_value, max_value]; the slider size comes from SCROLL_SLIDER_SIZE.
int scroll_bar(Rectangle bounds, int value, int min_value, int max_value) {
  // Returns the clamped value and draws the bar; it updates the shared drag state in
  // g_slider_dragging and g_slider_active.
  int state = g_state;
  // A square counts as vertical.
  const bool vertical = bounds.width <= bounds.height;
  const int border = style(SCROLLBAR, BORDER_WIDTH);
  // With ARROWS_VISIBLE off the arrow boxes have zero size, so they take no room and no click can
  // hit them.
  const int spinner = style(SCROLLBAR, ARROWS_VISIBLE)
                          ? (vertical ? static_cast<int>(bounds.width) - 2 * border
                                      : static_cast<int>(bounds.height) - 2 * border)
                          : 0;
  // Clamping before the fraction keeps the slider inside the bar.
  if (value > max_value) value = max_value;
  if (value < min_value) value = min_value;
  const int range = max_value - min_value;
  int slider_size = style(SCROLLBAR, SCROLL_SLIDER_SIZE);
  const float pad = static_cast<float>(style(SCROLLBAR, SCROLL_PADDING));
  const float slider_pad = static_cast<float>(style(SCROLLBAR, SCROLL_SLIDER_PADDING));
  const float b = static_cast<float>(border);
  const float s = static_cast<float>(spinner);

  const Rectangle arrow_up_left{bounds.x + b, bounds.y + b, s, s};
  Rectangle arrow_down_right;
  Rectangle bar;
  Rectangle slider;
  // A zero range puts the slider at the start and avoids dividing by zero.
  const float fraction = range != 0 ? static_cast<float>(value - min_value) / static_cast<float>(range) : 0.0f;
  if (vertical) {
    arrow_down_right = Rectangle{bounds.x + b, bounds.y + bounds.height - s - b, s, s};
    bar = Rectangle{bounds.x + b + pad, arrow_up_left.y + arrow_up_left.height, bounds.width - 2.0f * (b + pad),
                    bounds.height - arrow_up_left.height - arrow_down_right.height - 2.0f * b};
    // A slider that would fill the bar is shrunk to the bar length minus 2.
    if (static_cast<float>(slider_size) >= bar.height) slider_size = static_cast<int>(bar.height) - 2;
    // The offset is truncated to whole pixels. For example, a bar height of 200, slider 50 and
    // value 30 in 0..100 give 0.3 * 150 = 45.
    slider = Rectangle{bounds.x + b + slider_pad,
                       bar.y + static_cast<float>(static_cast<int>(fraction * (bar.height - static_cast<float>(slider_size)))),
                       bounds.width - 2.0f * (b + slider_pad), static_cast<float>(slider_size)};
  } else {
    arrow_down_right = Rectangle{bounds.x + bounds.width - s - b, bounds.y + b, s, s};
    bar = Rectangle{arrow_up_left.x + arrow_up_left.width, bounds.y + b + pad,
                    bounds.width - arrow_up_left.width - arrow_down_right.width - 2.0f * b,
                    bounds.height - 2.0f * (b + pad)};
    if (static_cast<float>(slider_size) >= bar.width) slider_size = static_cast<int>(bar.width) - 2;
    slider = Rectangle{bar.x + static_cast<float>(static_cast<int>(fraction * (bar.width - static_cast<float>(slider_size)))),
                       bounds.y + b + slider_pad, static_cast<float>(slider_size),
                       bounds.height - 2.0f * (b + slider_pad)};
  }

  // Maps a cursor position back to a value so that the slider's centre follows the cursor. For
  // example, with bar.y 0, height 200, slider 50, range 100 and mouse.y 100, along is 75, and 75 *
  // 100 / 150 gives 50.
  auto value_at = [&](Vector2 mouse) {
    const float track = vertical ? bar.height - slider.height : bar.width - slider.width;
    // A slider as long as the bar leaves no track, so the value stays unchanged.
    if (track <= 0.0f) return value;
    const float along = vertical ? mouse.y - bar.y - slider.height / 2.0f : mouse.x - bar.x - slider.width / 2.0f;
    return static_cast<int>(along * static_cast<float>(range) / track + static_cast<float>(min_value));
  };

  if (state != STATE_DISABLED && !g_locked) {
    const Vector2 mouse = GetMousePosition();
    // A drag continues while the left button is held, even outside the bar. Releasing the button
    // or moving over an arrow ends it.
    if (g_slider_dragging) {
      if (IsMouseButtonDown(MOUSE_BUTTON_LEFT) && !CheckCollisionPointRec(mouse, arrow_up_left) &&
          !CheckCollisionPointRec(mouse, arrow_down_right)) {
        if (same_rect(bounds, g_slider_active)) {
          state = STATE_PRESSED;
          value = value_at(mouse);
        }
      } else {
        g_slider_dragging = false;
        g_slider_active = Rectangle{0, 0, 0, 0};
      }
    } else if (CheckCollisionPointRec(mouse, bounds)) {
      state = STATE_FOCUSED;
      // The wheel is truncated, so movement under one unit leaves the value unchanged.
      const int wheel = static_cast<int>(GetMouseWheelMove());
      if (wheel != 0) value += wheel;
      // Any press inside the bar starts a drag, even a press on an arrow.
      if (IsMouseButtonPressed(MOUSE_BUTTON_LEFT)) {
        g_slider_dragging = true;
        g_slider_active = bounds;
        const int speed = style(SCROLLBAR, SCROLL_SPEED);
        // An arrow click steps by range / SCROLL_SPEED in integer division. For example, range 240
        // with speed 12 steps 20.
        if (CheckCollisionPointRec(mouse, arrow_up_left)) value -= speed != 0 ? range / speed : 0;
        else if (CheckCollisionPointRec(mouse, arrow_down_right)) value += speed != 0 ? range / speed : 0;
        else if (!CheckCollisionPointRec(mouse, slider)) value = value_at(mouse);
        state = STATE_PRESSED;
      }
    }
    // Wheel and arrow steps can overshoot, so the value is clamped again.
    if (value > max_value) value = max_value;
    if (value < min_value) value = min_value;
  }

  draw_rectangle(bounds, border, color_of(style(LISTVIEW, BORDER_COLOR_NORMAL + state * 3)),
                 color_of(style(DEFAULT, BORDER_COLOR_DISABLED)));
  draw_rectangle(bar, 0, BLANK, color_of(style(BUTTON, BASE_COLOR_NORMAL)));
  draw_rectangle(slider, 0, BLANK, color_of(style(SLIDER, BORDER_COLOR_NORMAL + state * 3)));
  return value;
}

}  // namespace

extern "C" {

void GuiEnable(void) { g_state = STATE_NORMAL; }
void GuiDisable(void) { g_state = STATE_DISABLED; }
void GuiLock(void) { g_locked = true; }
void GuiUnlock(void) { g_locked = false; }
bool GuiIsLocked(void) { return g_locked; }
void GuiSetState(int state) { g_state = state; }
int GuiGetState(void) { return g_state; }

// The flag is set first so that the GuiSetStyle calls below do not load the defaults again.
void GuiLoadStyleDefault(void) {
  g_style_loaded = true;
  g_style.fill(0);
  // The first 15 DEFAULT properties in order. Setting them through GuiSetStyle copies each one to
  // every control.
  const int base[15] = {static_cast<int>(0x838383ffu), static_cast<int>(0xc9c9c9ffu), static_cast<int>(0x686868ffu),
                        static_cast<int>(0x5bb2d9ffu), static_cast<int>(0xc9effeffu), static_cast<int>(0x6c9bbcffu),
                        static_cast<int>(0x0492c7ffu), static_cast<int>(0x97e8ffffu), static_cast<int>(0x368bafffu),
                        static_cast<int>(0xb5c1c2ffu), static_cast<int>(0xe6e9e9ffu), static_cast<int>(0xaeb7b8ffu),
                        1, 0, TEXT_ALIGN_CENTER};
  for (int p = 0; p < 15; ++p) GuiSetStyle(DEFAULT, p, base[p]);
  GuiSetStyle(DEFAULT, TEXT_SIZE, 10);
  GuiSetStyle(DEFAULT, TEXT_SPACING, 1);
  GuiSetStyle(DEFAULT, LINE_COLOR, static_cast<int>(0x90abb5ffu));
  GuiSetStyle(DEFAULT, BACKGROUND_COLOR, static_cast<int>(0xf5f5f5ffu));
  GuiSetStyle(DEFAULT, TEXT_LINE_SPACING, 15);
  // These per-control values come after the DEFAULT loop, so its propagation does not overwrite
  // them.
  GuiSetStyle(LABEL, TEXT_ALIGNMENT, TEXT_ALIGN_LEFT);
  GuiSetStyle(BUTTON, BORDER_WIDTH, 2);
  GuiSetStyle(SLIDER, TEXT_PADDING, 4);
  GuiSetStyle(PROGRESSBAR, TEXT_PADDING, 4);
  GuiSetStyle(CHECKBOX, TEXT_PADDING, 4);
  GuiSetStyle(CHECKBOX, TEXT_ALIGNMENT, TEXT_ALIGN_RIGHT);
  GuiSetStyle(DROPDOWNBOX, TEXT_PADDING, 0);
  GuiSetStyle(DROPDOWNBOX, TEXT_ALIGNMENT, TEXT_ALIGN_CENTER);
  GuiSetStyle(TEXTBOX, TEXT_PADDING, 4);
  GuiSetStyle(TEXTBOX, TEXT_ALIGNMENT, TEXT_ALIGN_LEFT);
  GuiSetStyle(VALUEBOX, TEXT_PADDING, 0);
  GuiSetStyle(VALUEBOX, TEXT_ALIGNMENT, TEXT_ALIGN_LEFT);
  GuiSetStyle(SPINNER, TEXT_PADDING, 0);
  GuiSetStyle(SPINNER, TEXT_ALIGNMENT, TEXT_ALIGN_LEFT);
  GuiSetStyle(STATUSBAR, TEXT_PADDING, 8);
  GuiSetStyle(STATUSBAR, TEXT_ALIGNMENT, TEXT_ALIGN_LEFT);
  GuiSetStyle(TOGGLE, GROUP_PADDING, 2);
  GuiSetStyle(SLIDER, SLIDER_WIDTH, 16);
  GuiSetStyle(SLIDER, SLIDER_PADDING, 1);
  GuiSetStyle(PROGRESSBAR, PROGRESS_PADDING, 1);
  GuiSetStyle(CHECKBOX, CHECK_PADDING, 1);
  GuiSetStyle(COMBOBOX, COMBO_BUTTON_WIDTH, 32);
  GuiSetStyle(COMBOBOX, COMBO_BUTTON_SPACING, 2);
  GuiSetStyle(DROPDOWNBOX, ARROW_PADDING, 16);
  GuiSetStyle(DROPDOWNBOX, DROPDOWN_ITEMS_SPACING, 2);
  GuiSetStyle(SPINNER, SPIN_BUTTON_WIDTH, 24);
  GuiSetStyle(SPINNER, SPIN_BUTTON_SPACING, 2);
  GuiSetStyle(SCROLLBAR, BORDER_WIDTH, 0);
  GuiSetStyle(SCROLLBAR, ARROWS_VISIBLE, 0);
  GuiSetStyle(SCROLLBAR, ARROWS_SIZE, 6);
  GuiSetStyle(SCROLLBAR, SCROLL_SLIDER_PADDING, 0);
  GuiSetStyle(SCROLLBAR, SCROLL_SLIDER_SIZE, 16);
  GuiSetStyle(SCROLLBAR, SCROLL_PADDING, 0);
  GuiSetStyle(SCROLLBAR, SCROLL_SPEED, 12);
  GuiSetStyle(LISTVIEW, LIST_ITEMS_HEIGHT, 28);
  GuiSetStyle(LISTVIEW, LIST_ITEMS_SPACING, 2);
  GuiSetStyle(LISTVIEW, SCROLLBAR_WIDTH, 12);
  GuiSetStyle(LISTVIEW, SCROLLBAR_SIDE, SCROLLBAR_RIGHT_SIDE);
  GuiSetStyle(COLORPICKER, COLOR_SELECTOR_SIZE, 8);
  GuiSetStyle(COLORPICKER, HUEBAR_WIDTH, 16);
  GuiSetStyle(COLORPICKER, HUEBAR_PADDING, 8);
  GuiSetStyle(COLORPICKER, HUEBAR_SELECTOR_HEIGHT, 8);
  GuiSetStyle(COLORPICKER, HUEBAR_SELECTOR_OVERFLOW, 2);
}

// Unknown pairs are ignored. A base property set on DEFAULT also overwrites that property on
// controls 1 and up, so per-control overrides must be set afterwards.
void GuiSetStyle(int control, int property, int value) {
  if (!g_style_loaded) GuiLoadStyleDefault();
  if (!valid(control, property)) return;
  slot(control, property) = value;
  // A base property of DEFAULT is the default of every control.
  if (control == DEFAULT && property < RAYGUI_MAX_PROPS_BASE)
    for (int c = 1; c < RAYGUI_MAX_CONTROLS; ++c) slot(c, property) = value;
}

// Unknown pairs read as 0.
int GuiGetStyle(int control, int property) {
  if (!g_style_loaded) GuiLoadStyleDefault();
  if (!valid(control, property)) return 0;
  return slot(control, property);
}

// Works out which bars are needed from the content size. It then sets the view rect, applies the
// wheel, clamps the offset, and draws the background and the bars. Offsets are the negatives of
// the scroll_bar values. The function always returns 0.
int GuiScrollPanel(Rectangle bounds, const char *text, Rectangle content, Vector2 *scroll, Rectangle *view) {
  int state = g_state;
  Rectangle unused_view{0, 0, 0, 0};
  // view and scroll are optional; a missing view is written to a local rect, and a missing scroll
  // starts at 0,0.
  if (view == nullptr) view = &unused_view;
  Vector2 pos{0.0f, 0.0f};
  if (scroll != nullptr) pos = *scroll;

  // The status bar uses the top of the original bounds, before the adjustments below.
  const Rectangle status_bar{bounds.x, bounds.y, bounds.width, static_cast<float>(kStatusBarHeight)};
  // Panels shorter than two status-bar heights grow to 48 px.
  if (bounds.height < kStatusBarHeight * 2.0f) bounds.height = kStatusBarHeight * 2.0f;
  if (text != nullptr) {
    // The body overlaps the status bar by one pixel. For example, y 100 and height 200 become y
    // 123 and height 175.
    bounds.y += static_cast<float>(kStatusBarHeight) - 1.0f;
    bounds.height -= static_cast<float>(kStatusBarHeight) + 1.0f;
  }

  const float border = static_cast<float>(style(DEFAULT, BORDER_WIDTH));
  const float bar_width = static_cast<float>(style(LISTVIEW, SCROLLBAR_WIDTH));
  const bool left_side = style(LISTVIEW, SCROLLBAR_SIDE) == SCROLLBAR_LEFT_SIDE;

  // One bar can make the other necessary. For example, take bounds 300x200, border 1, bar width 12
  // and content 290x250. The vertical bar is needed because 250 > 198. The horizontal test first
  // fails (290 < 298), then passes once the vertical bar takes its width (290 > 286).
  bool has_h = content.width > bounds.width - 2.0f * border;
  bool has_v = content.height > bounds.height - 2.0f * border;
  // One bar takes room from the other direction.
  if (!has_h) has_h = has_v && content.width > bounds.width - 2.0f * border - bar_width;
  if (!has_v) has_v = has_h && content.height > bounds.height - 2.0f * border - bar_width;

  const float h_bar = has_h ? bar_width : 0.0f;
  const float v_bar = has_v ? bar_width : 0.0f;
  Rectangle horizontal{(left_side ? bounds.x + v_bar : bounds.x) + border, bounds.y + bounds.height - h_bar - border,
                       bounds.width - v_bar - 2.0f * border, h_bar};
  Rectangle vertical{left_side ? bounds.x + border : bounds.x + bounds.width - v_bar - border, bounds.y + border, v_bar,
                     bounds.height - h_bar - 2.0f * border};
  // These minimums apply even when they make a bar larger than the panel.
  if (horizontal.width < kMinScrollBarSize) horizontal.width = kMinScrollBarSize;
  if (vertical.height < kMinScrollBarSize) vertical.height = kMinScrollBarSize;

  *view = left_side ? Rectangle{bounds.x + v_bar + border, bounds.y + border, bounds.width - 2.0f * border - v_bar,
                                bounds.height - 2.0f * border - h_bar}
                    : Rectangle{bounds.x + border, bounds.y + border, bounds.width - 2.0f * border - v_bar,
                                bounds.height - 2.0f * border - h_bar};
  // The view never reports more space than the content fills.
  if (view->width > content.width) view->width = content.width;
  if (view->height > content.height) view->height = content.height;

  // These are the limits of the scroll_bar value; pos is later clamped to their negatives.
  const float h_min = (left_side ? -v_bar : 0.0f) - border;
  const float h_max = has_h ? content.width - bounds.width + v_bar + border - (left_side ? v_bar : 0.0f) : -border;
  const float v_min = has_v ? 0.0f : -1.0f;
  const float v_max = has_v ? content.height - bounds.height + h_bar + border : -border;

  if (state != STATE_DISABLED && !g_locked) {
    const Vector2 mouse = GetMousePosition();
    if (CheckCollisionPointRec(mouse, bounds)) {
      state = IsMouseButtonDown(MOUSE_BUTTON_LEFT) ? STATE_PRESSED : STATE_FOCUSED;
      const float wheel = GetMouseWheelMove();
      // Holding Left Control or Left Shift sends the wheel to the horizontal axis, but only when a
      // horizontal bar exists.
      if (has_h && (IsKeyDown(KEY_LEFT_CONTROL) || IsKeyDown(KEY_LEFT_SHIFT))) pos.x += wheel * kWheelStep;
      else pos.y += wheel * kWheelStep;
    }
  }

  // Clamping here bounds the value before it is handed to scroll_bar.
  if (pos.x > -h_min) pos.x = -h_min;
  if (pos.x < -h_max) pos.x = -h_max;
  if (pos.y > -v_min) pos.y = -v_min;
  if (pos.y < -v_max) pos.y = -v_max;

  if (text != nullptr) draw_status_bar(status_bar, text);
  draw_rectangle(bounds, 0, BLANK, color_of(style(DEFAULT, BACKGROUND_COLOR)));

  // SCROLL_SLIDER_SIZE is a shared style value, so it is overridden for each bar of this panel and
  // restored at the end; other scroll bars keep their own size.
  const int saved_slider = style(SCROLLBAR, SCROLL_SLIDER_SIZE);
  const int border_i = static_cast<int>(border);
  if (has_h) {
    const float visible = bounds.width - 2.0f * border - v_bar;
    const int content_w = static_cast<int>(content.width);
    // The slider length is the visible share of the content times the available length. For
    // example, 286 visible of 572 content gives half of 286, which is 143.
    GuiSetStyle(SCROLLBAR, SCROLL_SLIDER_SIZE,
                content_w != 0 ? static_cast<int>(visible / static_cast<float>(content_w) *
                                                  static_cast<float>(static_cast<int>(bounds.width) - 2 * border_i -
                                                                     static_cast<int>(v_bar)))
                               : 0);
    pos.x = static_cast<float>(-scroll_bar(horizontal, static_cast<int>(-pos.x), static_cast<int>(h_min),
                                           static_cast<int>(h_max)));
  } else {
    // Without a horizontal bar the horizontal offset is reset to 0.
    pos.x = 0.0f;
  }
  if (has_v) {
    const float visible = bounds.height - 2.0f * border - h_bar;
    const int content_h = static_cast<int>(content.height);
    GuiSetStyle(SCROLLBAR, SCROLL_SLIDER_SIZE,
                content_h != 0 ? static_cast<int>(visible / static_cast<float>(content_h) *
                                                  static_cast<float>(static_cast<int>(bounds.height) - 2 * border_i -
                                                                     static_cast<int>(h_bar)))
                               : 0);
    pos.y = static_cast<float>(-scroll_bar(vertical, static_cast<int>(-pos.y), static_cast<int>(v_min),
                                           static_cast<int>(v_max)));
  } else {
    pos.y = 0.0f;
  }

  // When both bars show, the corner square between them is filled.
  if (has_h && has_v) {
    const Rectangle corner{left_side ? bounds.x + border + 2.0f : horizontal.x + horizontal.width + 2.0f,
                           vertical.y + vertical.height + 2.0f, h_bar - 4.0f, v_bar - 4.0f};
    draw_rectangle(corner, 0, BLANK, color_of(style(LISTVIEW, TEXT_COLOR_NORMAL + state * 3)));
  }
  draw_rectangle(bounds, border_i, color_of(style(LISTVIEW, BORDER_COLOR_NORMAL + state * 3)), BLANK);
  GuiSetStyle(SCROLLBAR, SCROLL_SLIDER_SIZE, saved_slider);

  // The clamped offset is written back only when the caller passed a scroll pointer.
  if (scroll != nullptr) *scroll = pos;
  return 0;
}

}  // extern "C"
