// Editing a single-line text input: what a frame's keys and clicks do to its text and focus,
// kept apart from reading raylib and from drawing so it can be checked on its own. Text is UTF-8;
// Backspace removes whole grapheme clusters, and invalid bytes count as one character each.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "gui/gui.hpp"
#include "gildrake_input.h"
#include "gui/gui_state.hpp"

namespace client::gui {

// A clipboard text this long or longer is not pasted.
inline constexpr std::size_t kPasteLimit = 128;
// Backspace held longer than this deletes one character every frame.
inline constexpr std::chrono::milliseconds kBackspaceRepeatDelay{200};

inline constexpr int kEditBackspace = GILDRAKE_EDIT_BACKSPACE;
inline constexpr int kEditClear = GILDRAKE_EDIT_CLEAR;

// What happened to one text input in one frame.
struct TextInputEvents {
  std::optional<bool> pressed_inside;     // a left press this frame: inside the input or elsewhere
  std::optional<std::string_view> paste;  // the clipboard text on Control+V
  // Typed codepoints and Backspace presses in the order they came: a codepoint (> 0),
  // kEditBackspace, or kEditClear (left Control + Backspace).
  std::span<const int> edits;
  bool backspace_repeat = false;  // Backspace held past the repeat delay
  bool escape = false;
  bool enter = false;  // Enter or keypad Enter
};

// Applies a frame's events to the input and returns its result: Edited (typing, Backspace, an
// accepted paste, Control+Backspace) or Submitted when one happened, else Text with a non-empty
// text, else None.
GuiResult apply_text_input(TextInputState& input, const TextInputEvents& events);

// Appends a Unicode scalar value as UTF-8; anything else (0, negative, surrogates, beyond
// U+10FFFF) is refused.
bool append_codepoint(std::string& text, int codepoint);

// Removes the last grapheme cluster (a no-op on an empty text).
void erase_last_grapheme(std::string& text);

// Number of characters (code points, invalid bytes one each), for masked drawing.
std::size_t count_characters(std::string_view text);

// Whether Backspace, down since `held_since`, repeats at `now`.
bool backspace_repeats(std::optional<std::chrono::steady_clock::time_point> held_since,
                       std::chrono::steady_clock::time_point now);

}  // namespace client::gui
