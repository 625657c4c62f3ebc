// raygui.h — the part of raygui 4 that Gildrake uses: the scroll panel and the style table.
// Control, state and property values follow raygui 4.0 so that a real raygui can be linked instead.
#ifndef RAYGUI_H
#define RAYGUI_H

#include "raylib.h"

#define RAYGUI_VERSION "4.0"
#define RAYGUI_MAX_CONTROLS 16
#define RAYGUI_MAX_PROPS_BASE 16
#define RAYGUI_MAX_PROPS_EXTENDED 8

typedef enum { STATE_NORMAL = 0, STATE_FOCUSED, STATE_PRESSED, STATE_DISABLED } GuiState;

typedef enum { TEXT_ALIGN_LEFT = 0, TEXT_ALIGN_CENTER, TEXT_ALIGN_RIGHT } GuiTextAlignment;

typedef enum {
  DEFAULT = 0,
  LABEL,
  BUTTON,
  TOGGLE,
  SLIDER,
  PROGRESSBAR,
  CHECKBOX,
  COMBOBOX,
  DROPDOWNBOX,
  TEXTBOX,
  VALUEBOX,
  SPINNER,
  LISTVIEW,
  COLORPICKER,
  SCROLLBAR,
  STATUSBAR
} GuiControl;

// Properties every control has.
typedef enum {
  BORDER_COLOR_NORMAL = 0,
  BASE_COLOR_NORMAL,
  TEXT_COLOR_NORMAL,
  BORDER_COLOR_FOCUSED,
  BASE_COLOR_FOCUSED,
  TEXT_COLOR_FOCUSED,
  BORDER_COLOR_PRESSED,
  BASE_COLOR_PRESSED,
  TEXT_COLOR_PRESSED,
  BORDER_COLOR_DISABLED,
  BASE_COLOR_DISABLED,
  TEXT_COLOR_DISABLED,
  BORDER_WIDTH,
  TEXT_PADDING,
  TEXT_ALIGNMENT
} GuiControlProperty;

// Extended properties of DEFAULT (apply to all controls).
typedef enum {
  TEXT_SIZE = 16,
  TEXT_SPACING,
  LINE_COLOR,
  BACKGROUND_COLOR,
  TEXT_LINE_SPACING,
  TEXT_ALIGNMENT_VERTICAL,
  TEXT_WRAP_MODE
} GuiDefaultProperty;

typedef enum { GROUP_PADDING = 16 } GuiToggleProperty;
typedef enum { SLIDER_WIDTH = 16, SLIDER_PADDING } GuiSliderProperty;
typedef enum { PROGRESS_PADDING = 16 } GuiProgressBarProperty;
typedef enum {
  ARROWS_SIZE = 16,
  ARROWS_VISIBLE,
  SCROLL_SLIDER_PADDING,
  SCROLL_SLIDER_SIZE,
  SCROLL_PADDING,
  SCROLL_SPEED
} GuiScrollBarProperty;
typedef enum { CHECK_PADDING = 16 } GuiCheckBoxProperty;
typedef enum { COMBO_BUTTON_WIDTH = 16, COMBO_BUTTON_SPACING } GuiComboBoxProperty;
typedef enum { ARROW_PADDING = 16, DROPDOWN_ITEMS_SPACING } GuiDropdownBoxProperty;
typedef enum { TEXT_READONLY = 16 } GuiTextBoxProperty;
typedef enum { SPIN_BUTTON_WIDTH = 16, SPIN_BUTTON_SPACING } GuiSpinnerProperty;
typedef enum { LIST_ITEMS_HEIGHT = 16, LIST_ITEMS_SPACING, SCROLLBAR_WIDTH, SCROLLBAR_SIDE } GuiListViewProperty;
typedef enum {
  COLOR_SELECTOR_SIZE = 16,
  HUEBAR_WIDTH,
  HUEBAR_PADDING,
  HUEBAR_SELECTOR_HEIGHT,
  HUEBAR_SELECTOR_OVERFLOW
} GuiColorPickerProperty;

#define SCROLLBAR_LEFT_SIDE 0
#define SCROLLBAR_RIGHT_SIDE 1

#ifdef __cplusplus
extern "C" {
#endif

void GuiEnable(void);
void GuiDisable(void);
void GuiLock(void);
void GuiUnlock(void);
bool GuiIsLocked(void);
void GuiSetState(int state);
int GuiGetState(void);

void GuiSetStyle(int control, int property, int value);
int GuiGetStyle(int control, int property);
void GuiLoadStyleDefault(void);

// Scrollable view: bounds on screen, content size, scroll offset (0 or negative, updated), and the
// visible area inside borders and bars written to view. Returns 0.
int GuiScrollPanel(Rectangle bounds, const char *text, Rectangle content, Vector2 *scroll, Rectangle *view);

#ifdef __cplusplus
}
#endif

#endif  // RAYGUI_H
