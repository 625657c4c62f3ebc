// gildrake_input.h — an extra of the input layer beyond raylib's API: the frame's typed text and
// its editing keys in the order they came, so that a text input applies "ab", Backspace, "c" as
// "ac" even when all of it arrives within one frame.
#ifndef GILDRAKE_INPUT_H
#define GILDRAKE_INPUT_H

#ifdef __cplusplus
extern "C" {
#endif

// Values of GildrakeGetTextEdit beside codepoints.
#define GILDRAKE_EDIT_BACKSPACE (-1)  // Backspace pressed
#define GILDRAKE_EDIT_CLEAR (-2)      // Backspace pressed while left Control was held

// The next edit of this frame: a typed codepoint (> 0) or one of the values above; 0 when none is
// left. Edits are read once, like GetCharPressed, and do not outlive their frame.
int GildrakeGetTextEdit(void);

#ifdef __cplusplus
}
#endif

#endif  // GILDRAKE_INPUT_H
