// Frame composition: everything shown in one frame, in a fixed order, on top of the background
// the frame loop has cleared. The active scene first, then the application-wide layers that
// belong to no scene: title messages, sprite effects, the loader, the status line, the debug
// overlay, the leader board, the hovered-item tooltip, the error window and, last, the cursor.
//
// The text and geometry helpers are exposed so they can be checked without a window.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "raylib.h"

namespace client::frame {

// Registry names of the two application-wide windows.
inline constexpr std::string_view kLeadersWindow = "app_leaders";
inline constexpr std::string_view kLeadersPanel = "app_leaders_panel";
inline constexpr std::string_view kErrorWindow = "warning";

inline constexpr int kOverlayLines = 7;

// What the debug overlay reports.
struct OverlayValues {
  Vector2 screen{};
  std::uint64_t card_face_bytes = 0;
  std::uint32_t layer = 0;
  int fps = 0;
  std::int64_t ping = 0;
  app::State state{};
  app::LoadedParts loaded{};
};

// Card face bytes in mebibytes, single precision, truncated toward zero to two decimals.
float tex_cache_mebibytes(std::uint64_t card_face_bytes);

// The seven overlay lines ("Screen = ...", "TexCacheSize = ...", ...). Reuses the strings'
// storage, so a frame after the first allocates nothing.
void format_overlay_lines(const OverlayValues& values, std::array<std::string, kOverlayLines>& lines);

// "<ping>ms, <build>, <fps>fps, <true|false>", written over `out`.
void format_status_line(std::string& out, std::int64_t ping, std::string_view build_info, int fps, bool is_admin);

// The error window: the text's measured size plus 64 each way, centred on the screen.
Rectangle error_window_rect(Vector2 screen, Vector2 text_size);

// The tooltip panel for a title of size `title` and ingredient rows of the given measured
// widths, anchored at `anchor`: it flips to the left of the anchor when it would reach the
// screen's right edge.
Rectangle tooltip_rect(Vector2 anchor, float screen_width, Vector2 title, std::span<const float> row_widths,
                       bool has_recipe);

// The fonts of what a frame can show before the bundle is there (status line, loader text, error
// window), for start-up to rasterise while the window opens.
std::array<std::string_view, 3> startup_fonts();

// Draws the frame (render thread, between BeginDrawing and EndDrawing, after the update, the
// per-frame GUI reset and the clear).
void draw_app(app::App& app);

}  // namespace client::frame
