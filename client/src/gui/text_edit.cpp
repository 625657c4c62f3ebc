// Text-input editing on UTF-8 text with grapheme clusters from utf8proc.
#include "gui/text_edit.hpp"

#include <utf8proc.h>

#include <utility>

namespace client::gui {

namespace {

// Decodes the code point at the front of `rest`; an invalid byte decodes as itself, one byte long,
// so that editing never stalls on broken input.
std::pair<utf8proc_int32_t, std::size_t> next_codepoint(std::string_view rest) {
  utf8proc_int32_t cp = -1;
  const auto used = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(rest.data()),
                                     static_cast<utf8proc_ssize_t>(rest.size()), &cp);
  if (used <= 0 || cp < 0) return {0xFFFD, 1};
  return {cp, static_cast<std::size_t>(used)};
}

}  // namespace

bool append_codepoint(std::string& text, int codepoint) {
  if (codepoint <= 0 || !utf8proc_codepoint_valid(codepoint)) return false;
  utf8proc_uint8_t bytes[4];
  const auto n = utf8proc_encode_char(codepoint, bytes);
  text.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(n));
  return true;
}

void erase_last_grapheme(std::string& text) {
  std::string_view rest(text);
  std::size_t position = 0;
  std::size_t last_start = 0;
  utf8proc_int32_t previous = -1;
  utf8proc_int32_t state = 0;
  while (!rest.empty()) {
    const auto [cp, used] = next_codepoint(rest);
    if (previous < 0 || utf8proc_grapheme_break_stateful(previous, cp, &state)) last_start = position;
    previous = cp;
    position += used;
    rest.remove_prefix(used);
  }
  text.resize(last_start);
}

std::size_t count_characters(std::string_view text) {
  std::size_t count = 0;
  while (!text.empty()) {
    text.remove_prefix(next_codepoint(text).second);
    ++count;
  }
  return count;
}

bool backspace_repeats(std::optional<std::chrono::steady_clock::time_point> held_since,
                       std::chrono::steady_clock::time_point now) {
  return held_since && now - *held_since > kBackspaceRepeatDelay;
}

GuiResult apply_text_input(TextInputState& input, const TextInputEvents& events) {
  if (events.pressed_inside) input.focused = *events.pressed_inside;

  GuiResult result;
  if (input.focused) {
    // A paste and a clear are edits like typing: whoever reads the text must see them.
    if (events.paste && events.paste->size() < kPasteLimit) {
      input.text.assign(*events.paste);
      result.kind = GuiResultKind::Edited;
    }
    // In arrival order: a frame may hold "ab", Backspace, "c", which must give "ac".
    for (const int edit : events.edits) {
      if (edit == kEditClear) {
        input.text.clear();
        result.kind = GuiResultKind::Edited;
      } else if (edit == kEditBackspace) {
        erase_last_grapheme(input.text);
        result.kind = GuiResultKind::Edited;
      } else if (append_codepoint(input.text, edit)) {
        result.kind = GuiResultKind::Edited;
      }
    }
    if (events.backspace_repeat) {
      erase_last_grapheme(input.text);
      result.kind = GuiResultKind::Edited;
    }
    if (events.escape) input.focused = false;
    if (events.enter && !input.text.empty()) {
      result.kind = GuiResultKind::Submitted;
      result.payload = std::move(input.text);
      input.text.clear();
      return result;
    }
  }

  if (result.kind == GuiResultKind::Edited) {
    result.payload = input.text;
  } else if (!input.text.empty()) {
    result.kind = GuiResultKind::Text;
    result.payload = input.text;
  }
  return result;
}

}  // namespace client::gui
