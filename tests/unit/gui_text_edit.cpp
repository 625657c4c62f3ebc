// Text-input editing without a window: focus, paste bounds, typing, Backspace by grapheme cluster
// and its repeat delay, Control+Backspace, the order of one frame's edits, Escape and Enter, and
// what each frame reports.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "gui/gui.hpp"
#include "gui/gui_state.hpp"
#include "gui/text_edit.hpp"

namespace gui_text_edit_test {

using client::gui::GuiResultKind;
using client::gui::kEditBackspace;
using client::gui::kEditClear;
using client::gui::TextInputEvents;
using client::gui::TextInputState;

// Builds an input that already has focus, so each test's edits are applied.
TextInputState focused(std::string text) {
  TextInputState input;
  input.name = "field";
  input.text = std::move(text);
  input.focused = true;
  return input;
}

// Setting pressed_inside to false must differ from leaving it unset. A press elsewhere removes
// focus, while a frame with no press keeps it.
TEST(GuiTextEdit, PressInsideFocusesAndElsewhereUnfocuses) {
  TextInputState input;
  TextInputEvents press;
  press.pressed_inside = true;
  client::gui::apply_text_input(input, press);
  EXPECT_TRUE(input.focused);
  client::gui::apply_text_input(input, TextInputEvents{});
  EXPECT_TRUE(input.focused) << "focus stays without a press";
  press.pressed_inside = false;
  client::gui::apply_text_input(input, press);
  EXPECT_FALSE(input.focused);
}

// Without focus, paste, typed keys, Backspace, clear and Enter are all dropped. The frame still
// reports the unchanged text as Text.
TEST(GuiTextEdit, UnfocusedInputIgnoresKeys) {
  TextInputState input;
  input.text = "abc";
  const std::vector<int> edits = {'x', kEditBackspace, kEditClear};
  TextInputEvents events;
  events.paste = "pasted";
  events.edits = edits;
  events.enter = true;
  const auto result = client::gui::apply_text_input(input, events);
  EXPECT_EQ(input.text, "abc");
  EXPECT_EQ(result.kind, GuiResultKind::Text);
  EXPECT_EQ(result.text(), "abc");
}

// A paste under 128 bytes replaces the whole text rather than inserting at the end. An empty paste
// counts too, so 0 bytes empties the input. A paste of 128 bytes or more leaves the text alone.
TEST(GuiTextEdit, PasteReplacesOnlyBelowTheLimit) {
  struct Case {
    std::size_t bytes;
    bool replaces;
  } cases[] = {{0, true}, {1, true}, {127, true}, {128, false}, {500, false}};
  for (const Case& c : cases) {
    TextInputState input = focused("old");
    const std::string clip(c.bytes, 'k');
    TextInputEvents events;
    events.paste = clip;
    const auto result = client::gui::apply_text_input(input, events);
    EXPECT_EQ(input.text, c.replaces ? clip : "old") << c.bytes << " bytes";
    // An accepted paste is an edit, so a screen reading the text sees it; a refused one is not.
    EXPECT_EQ(result.kind == GuiResultKind::Edited, c.replaces) << c.bytes << " bytes";
    if (c.replaces) {
      EXPECT_EQ(result.text(), clip);
    }
  }
}

// Each int is a code point appended as UTF-8; surrogates, values past 0x10FFFF and negatives are
// skipped. 0xE9 becomes C3 A9, 0x1F600 becomes the four bytes F0 9F 98 80, and 0x20AC becomes E2
// 82 AC.
TEST(GuiTextEdit, TypingAppendsScalarValuesOnly) {
  TextInputState input = focused("");
  const std::vector<int> typed = {'a', 0xE9, 0xD800, 0x110000, -5, 0x1F600, 0x20AC};
  TextInputEvents events;
  events.edits = typed;
  const auto result = client::gui::apply_text_input(input, events);
  EXPECT_EQ(input.text, "a\xC3\xA9\xF0\x9F\x98\x80\xE2\x82\xAC");
  EXPECT_EQ(result.kind, GuiResultKind::Edited);
  EXPECT_EQ(result.text(), input.text);

  // A frame whose only key is rejected changes nothing, so it reports Text rather than Edited.
  const std::vector<int> rejected = {0xDFFF};
  events.edits = rejected;
  EXPECT_EQ(client::gui::apply_text_input(input, events).kind, GuiResultKind::Text) << "nothing appended";
}

// Backspace removes the last grapheme cluster, so one press deletes a base letter with its
// combining mark, a regional-indicator pair, a ZWJ sequence or CR LF. Bytes that are not valid
// UTF-8 go one at a time, so the truncated E2 82 loses only 82.
TEST(GuiTextEdit, BackspaceRemovesWholeGraphemeClusters) {
  struct Case {
    const char* name;
    std::string text;
    std::string after;
  } cases[] = {
      {"ascii", "abc", "ab"},
      {"two-byte letter", "x\xC3\xA9", "x"},
      {"letter with a combining accent", "xe\xCC\x81", "x"},
      {"flag of two regional indicators", "a\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", "a"},
      {"emoji joined with ZWJ",
       "a\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", "a"},
      {"CR LF counts as one", "a\r\n", "a"},
      {"stray continuation byte", "ab\x80", "ab"},
      {"truncated sequence", "ab\xE2\x82", "ab\xE2"},
      {"empty stays empty", "", ""},
  };
  for (const Case& c : cases) {
    TextInputState input = focused(c.text);
    const std::vector<int> backspace = {kEditBackspace};
    TextInputEvents events;
    events.edits = backspace;
    const auto result = client::gui::apply_text_input(input, events);
    EXPECT_EQ(input.text, c.after) << c.name;
    // Backspace reports Edited even when there was nothing to delete, as the empty case shows.
    EXPECT_EQ(result.kind, GuiResultKind::Edited) << c.name;
  }
}

// Holding works in three steps. The press frame deletes one, and held frames before the delay
// delete none. After that, each frame with backspace_repeat deletes one. A press and a repeat in
// the same frame delete two, taking ab to empty.
TEST(GuiTextEdit, HeldBackspaceDeletesOnePerFrameBesidesThePress) {
  TextInputState input = focused("abcdef");
  const std::vector<int> backspace = {kEditBackspace};
  TextInputEvents press;
  press.edits = backspace;
  client::gui::apply_text_input(input, press);
  EXPECT_EQ(input.text, "abcde") << "the press frame deletes one";

  TextInputEvents held;  // held, not yet past the delay
  EXPECT_EQ(client::gui::apply_text_input(input, held).kind, GuiResultKind::Text);
  EXPECT_EQ(input.text, "abcde");

  held.backspace_repeat = true;
  for (const char* expected : {"abcd", "abc", "ab"}) {
    EXPECT_EQ(client::gui::apply_text_input(input, held).kind, GuiResultKind::Edited);
    EXPECT_EQ(input.text, expected);
  }
  held.edits = backspace;  // a fresh press while the repeat runs deletes one more
  client::gui::apply_text_input(input, held);
  EXPECT_EQ(input.text, "");
}

// backspace_repeats is true only once the hold has lasted strictly longer than 200 ms, so exactly
// 200 ms still returns false. Without a hold start it returns false.
TEST(GuiTextEdit, RepeatStartsOnlyAfterTheDelay) {
  using namespace std::chrono_literals;
  const auto t0 = std::chrono::steady_clock::time_point{} + 10s;
  struct Case {
    std::chrono::milliseconds held;
    bool repeats;
  } cases[] = {{0ms, false}, {150ms, false}, {200ms, false}, {201ms, true}, {5000ms, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(client::gui::backspace_repeats(t0, t0 + c.held), c.repeats) << c.held.count() << " ms";
  }
  EXPECT_FALSE(client::gui::backspace_repeats(std::nullopt, t0 + 1s)) << "not held";
}

// kEditClear empties all the text typed so far, including earlier edits of the same frame, and
// later keys still apply. So old, then x, clear and y, ends as y.
TEST(GuiTextEdit, EditsOfOneFrameApplyInTheirOrder) {
  // A slow frame gathers several keys; each must act where it came, not by its kind.
  struct Case {
    const char* name;
    std::string text;
    std::vector<int> edits;
    std::string after;
  } cases[] = {
      {"Control+Backspace then typing keeps every letter", "squ", {kEditClear, 'f', 'i', 'r', 'e'}, "fire"},
      {"Backspace between letters", "", {'a', 'b', kEditBackspace, 'c'}, "ac"},
      {"a clear after typing empties it all", "old", {'x', kEditClear, 'y'}, "y"},
      {"two presses remove two", "abc", {kEditBackspace, kEditBackspace}, "a"},
      {"a clear alone", "secret", {kEditClear}, ""},
  };
  for (const Case& c : cases) {
    TextInputState input = focused(c.text);
    TextInputEvents events;
    events.edits = c.edits;
    const auto result = client::gui::apply_text_input(input, events);
    EXPECT_EQ(input.text, c.after) << c.name;
    EXPECT_EQ(result.kind, GuiResultKind::Edited) << c.name;
    EXPECT_EQ(result.text(), c.after) << c.name;
  }
}

// Enter on an empty input submits nothing and reports None. With text, it reports Submitted with
// that text and empties the input. The frame's edits are applied first, so typing ! and then Enter
// submits !.
TEST(GuiTextEdit, EnterSubmitsNonEmptyTextAndEmptiesTheInput) {
  TextInputState empty = focused("");
  TextInputEvents enter;
  enter.enter = true;
  EXPECT_EQ(client::gui::apply_text_input(empty, enter).kind, GuiResultKind::None);

  TextInputState input = focused("hello");
  const auto submitted = client::gui::apply_text_input(input, enter);
  EXPECT_EQ(submitted.kind, GuiResultKind::Submitted);
  EXPECT_EQ(submitted.text(), "hello");
  EXPECT_EQ(input.text, "");
  // An empty focused input with no events reports None, whereas unchanged non-empty text reports
  // Text.
  EXPECT_EQ(client::gui::apply_text_input(input, TextInputEvents{}).kind, GuiResultKind::None);

  const std::vector<int> typed = {'!'};
  TextInputEvents type_then_enter;
  type_then_enter.edits = typed;
  type_then_enter.enter = true;
  const auto same_frame = client::gui::apply_text_input(input, type_then_enter);
  EXPECT_EQ(same_frame.kind, GuiResultKind::Submitted) << "Enter wins over the edit of its frame";
  EXPECT_EQ(same_frame.text(), "!");
}

// Escape drops focus, so later keys are ignored until a press inside focuses the input again.
TEST(GuiTextEdit, EscapeUnfocuses) {
  TextInputState input = focused("abc");
  TextInputEvents events;
  events.escape = true;
  client::gui::apply_text_input(input, events);
  EXPECT_FALSE(input.focused);
  const std::vector<int> typed = {'d'};
  TextInputEvents later;
  later.edits = typed;
  client::gui::apply_text_input(input, later);
  EXPECT_EQ(input.text, "abc");
}

// Counts code points, not bytes, so é and € in five bytes count as 2; each invalid byte counts as
// one.
TEST(GuiTextEdit, CountsCharactersForTheMask) {
  EXPECT_EQ(client::gui::count_characters(""), 0u);
  EXPECT_EQ(client::gui::count_characters("key"), 3u);
  EXPECT_EQ(client::gui::count_characters("\xC3\xA9\xE2\x82\xAC"), 2u);
  EXPECT_EQ(client::gui::count_characters("a\xFF" "b"), 3u) << "an invalid byte counts as one";
}

}  // namespace gui_text_edit_test
