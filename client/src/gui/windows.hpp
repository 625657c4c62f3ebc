// The GUI pieces that keep state across frames in the Renderer, keyed by a name the scene picks:
// windows (named, movable, optionally modal frames that raise the GUI layer), scroll panels, and
// single-line text inputs. Like the elements of gui.hpp they are called every frame while shown.
//
// Sections: window registry; window drawing; scroll panels; text inputs.
#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "game/animation.hpp"
#include "gui/gui.hpp"
#include "gui/gui_state.hpp"
#include "raylib.h"

namespace client::renderer {
struct Renderer;
}

namespace client::gui {

// --- Window registry ---

// Registers a window unless the name is taken (then the arguments are dropped). A new modal
// window raises the current layer by one at once. The scale starts where the animation starts.
void open_window(renderer::Renderer& renderer, std::string_view name, animation::CardAnimation animation,
                 Rectangle rect, bool has_close_button, bool has_collapse_button, bool always_show_tab,
                 std::optional<std::string> title, bool collapsed, bool modal);

// Removes the window; a modal one lowers the current layer by one. Unknown names do nothing.
void close_window(renderer::Renderer& renderer, std::string_view name);

bool has_window(const renderer::Renderer& renderer, std::string_view name);

// How many windows raise the current layer: open, modal, and drawn in the last frame or this one.
std::uint32_t open_modal_windows(const renderer::Renderer& renderer);

// Records that the window is drawn in this frame; a modal one left undrawn for a frame raises
// the layer again from here on.
void mark_drawn(renderer::Renderer& renderer, GuiWindow& window);

// --- Window drawing ---

struct WindowFrame {
  bool visible = false;    // registered and still open; false once closed this frame
  bool collapsed = false;  // open but only the tab shows: draw no content
  Rectangle content{};     // the window's rectangle at its current scale
};

// Draws the frame of a registered, open window and handles its tab, drag, buttons and Escape.
// A window closed here is still registered: its caller removes it with close_window.
WindowFrame draw_window(renderer::Renderer& renderer, std::string_view name);

// --- Scroll panels ---

struct ScrollPanelResult {
  Vector2 scroll{};  // 0 or negative; the caller draws its content shifted by it
  int status = 0;    // what GuiScrollPanel returned
  Rectangle view{};  // the visible area to clip to
};

// A scrollable view over `content`. The wheel scrolls it while the mouse is inside `bounds`,
// unless the mouse is over one of the named inner panels (which live in this panel's content
// coordinates). Naming the panel itself among them is a programming error and ends the program.
ScrollPanelResult scroll_panel(renderer::Renderer& renderer, std::string_view name,
                               std::span<const std::string_view> inner_panels, Rectangle bounds, Rectangle content);
ScrollPanelResult scroll_panel(renderer::Renderer& renderer, std::string_view name,
                               std::initializer_list<std::string_view> inner_panels, Rectangle bounds,
                               Rectangle content);

// --- Text inputs ---

// A masked input (a key field) shows one mask character per character of its text.
inline constexpr char kMaskCharacter = '*';

struct TextInputLook {
  bool masked = false;
  // Like every control, an input built for a layer beneath an open modal window takes no clicks
  // and no keys; inside a window, build it on that window's layer (the Renderer's `layer` then).
  std::uint32_t layer = kBaseLayer;
};

// A single-line input: click to focus, type, Control+V pastes, Backspace deletes (and repeats
// when held), Enter submits and empties, Escape unfocuses. Returns None, Text, Edited or
// Submitted. `now` is the frame's instant, for the Backspace repeat.
GuiResult text_input(renderer::Renderer& renderer, std::string_view name, Rectangle rect,
                     std::optional<std::string_view> placeholder, TextInputLook look,
                     std::chrono::steady_clock::time_point now);
GuiResult text_input(renderer::Renderer& renderer, std::string_view name, Rectangle rect,
                     std::optional<std::string_view> placeholder, TextInputLook look = {});

}  // namespace client::gui
