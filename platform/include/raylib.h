// raylib.h — the subset of raylib's C API that Gildrake uses, implemented in platform/ on SDL2 and
// OpenGL 3.3 core. Names, signatures, struct layouts and constant values follow raylib 5.x, so a
// real raylib can be linked instead (GILDRAKE_SYSTEM_RAYLIB).
//
// Sections: types, enums, window and frame, input, drawing (shapes, textures, text), images and
// textures, fonts, shaders, audio, colour helpers.
#ifndef RAYLIB_H
#define RAYLIB_H

#include <stdbool.h>

// The version macros announce raylib 5.0, so code that branches on RAYLIB_VERSION_MAJOR or
// RAYLIB_VERSION_MINOR takes the same path whether this layer or a linked raylib provides the API.
#define RAYLIB_VERSION_MAJOR 5
#define RAYLIB_VERSION_MINOR 0
#define RAYLIB_VERSION "5.0"

#ifndef PI
// Guarded so that a PI defined earlier wins without a redefinition error. The f suffix keeps
// DEG2RAD and RAD2DEG in float arithmetic.
#define PI 3.14159265358979323846f
#endif
// Worked example: 90 * DEG2RAD is about 1.5708f, and 1.5708f * RAD2DEG gives back about 90.
#define DEG2RAD (PI / 180.0f)
#define RAD2DEG (180.0f / PI)

#ifdef __cplusplus
// In C++ this expands to Color{...}, a braced initialisation, and in C to (Color){...}, a compound
// literal, so the colour macros below compile as either language.
#define CLITERAL(type) type
#else
#define CLITERAL(type) (type)
#endif

// Channels run 0 to 255 in r, g, b, a order. Every constant is opaque (a = 255) except BLANK,
// which is fully transparent black.
#define LIGHTGRAY  CLITERAL(Color){ 200, 200, 200, 255 }
#define GRAY       CLITERAL(Color){ 130, 130, 130, 255 }
#define DARKGRAY   CLITERAL(Color){ 80, 80, 80, 255 }
#define YELLOW     CLITERAL(Color){ 253, 249, 0, 255 }
#define GOLD       CLITERAL(Color){ 255, 203, 0, 255 }
#define ORANGE     CLITERAL(Color){ 255, 161, 0, 255 }
#define PINK       CLITERAL(Color){ 255, 109, 194, 255 }
#define RED        CLITERAL(Color){ 230, 41, 55, 255 }
#define MAROON     CLITERAL(Color){ 190, 33, 55, 255 }
#define GREEN      CLITERAL(Color){ 0, 228, 48, 255 }
#define LIME       CLITERAL(Color){ 0, 158, 47, 255 }
#define DARKGREEN  CLITERAL(Color){ 0, 117, 44, 255 }
#define SKYBLUE    CLITERAL(Color){ 102, 191, 255, 255 }
#define BLUE       CLITERAL(Color){ 0, 121, 241, 255 }
#define DARKBLUE   CLITERAL(Color){ 0, 82, 172, 255 }
#define PURPLE     CLITERAL(Color){ 200, 122, 255, 255 }
#define VIOLET     CLITERAL(Color){ 135, 60, 190, 255 }
#define DARKPURPLE CLITERAL(Color){ 112, 31, 126, 255 }
#define BEIGE      CLITERAL(Color){ 211, 176, 131, 255 }
#define BROWN      CLITERAL(Color){ 127, 106, 79, 255 }
#define DARKBROWN  CLITERAL(Color){ 76, 63, 47, 255 }
#define WHITE      CLITERAL(Color){ 255, 255, 255, 255 }
#define BLACK      CLITERAL(Color){ 0, 0, 0, 255 }
#define BLANK      CLITERAL(Color){ 0, 0, 0, 0 }
#define MAGENTA    CLITERAL(Color){ 255, 0, 255, 255 }
#define RAYWHITE   CLITERAL(Color){ 245, 245, 245, 255 }

// ---------------------------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------------------------
typedef struct Vector2 { float x; float y; } Vector2;
// Quaternion is only an alias of Vector4, so both share one layout and are interchangeable without
// conversion.
typedef struct Vector3 { float x; float y; float z; } Vector3;
typedef struct Vector4 { float x; float y; float z; float w; } Vector4;
typedef Vector4 Quaternion;

// Column-major 4x4 matrix, as raylib stores it.
typedef struct Matrix {
  // Each declared line holds one row. The number in a name is the element's column-major index,
  // not its place in memory: memory runs m0, m4, m8, m12, m1, and so on, and m12 is row 0, column
  // 3.
  float m0, m4, m8, m12;
  float m1, m5, m9, m13;
  float m2, m6, m10, m14;
  float m3, m7, m11, m15;
} Matrix;

// Four unsigned bytes in r, g, b, a order, the same byte order as one pixel of
// PIXELFORMAT_UNCOMPRESSED_R8G8B8A8.
typedef struct Color { unsigned char r; unsigned char g; unsigned char b; unsigned char a; } Color;
// Floats throughout. In raylib, x and y are the top-left corner in coordinates whose y axis points
// down.
typedef struct Rectangle { float x; float y; float width; float height; } Rectangle;

// Pixel data in CPU memory (data is owned by the image; free with UnloadImage).
typedef struct Image { void *data; int width; int height; int mipmaps; int format; } Image;

// Texture in GPU memory.
typedef struct Texture { unsigned int id; int width; int height; int mipmaps; int format; } Texture;
// Texture2D is the same struct under another name. In raylib an id of 0 marks a texture that was
// never created or failed to load.
typedef Texture Texture2D;

// Framebuffer with a colour texture and a depth attachment; its texture is stored upside down.
typedef struct RenderTexture { unsigned int id; Texture texture; Texture depth; } RenderTexture;
// id names the framebuffer and texture its colour attachment. Drawing that texture with a negative
// source height in DrawTextureRec or DrawTexturePro shows it upright.
typedef RenderTexture RenderTexture2D;

// value is the glyph's codepoint. offsetX and offsetY shift the glyph from the pen position, and
// advanceX moves the pen on. image holds the glyph's own pixels in CPU memory.
typedef struct GlyphInfo { int value; int offsetX; int offsetY; int advanceX; Image image; } GlyphInfo;

// recs and glyphs are parallel arrays of glyphCount entries: recs[i] locates glyph i in texture,
// padded by glyphPadding pixels. baseSize is the rasterised height, so drawing at fontSize 16 from
// a baseSize of 32 scales every glyph by 0.5.
typedef struct Font {
  int baseSize;
  int glyphCount;
  int glyphPadding;
  Texture2D texture;
  Rectangle *recs;
  GlyphInfo *glyphs;
} Font;

// id is the GL program. locs is an array indexed by ShaderLocationIndex that holds the resolved
// locations, with -1 in raylib for one the program lacks.
typedef struct Shader { unsigned int id; int *locs; } Shader;

// Decoded audio samples in CPU memory.
typedef struct Wave {
  // frameCount counts frames, not samples, and sampleSize is in bits. The data is frameCount *
  // channels * sampleSize / 8 bytes, so 44100 stereo 16-bit frames take 176400 bytes.
  unsigned int frameCount;
  unsigned int sampleRate;
  unsigned int sampleSize;
  unsigned int channels;
  void *data;
} Wave;

// Declared but never defined in this header, so callers can hold and pass these pointers but
// cannot read their fields or take their size.
typedef struct rAudioBuffer rAudioBuffer;
typedef struct rAudioProcessor rAudioProcessor;

typedef struct AudioStream {
  rAudioBuffer *buffer;
  rAudioProcessor *processor;
  unsigned int sampleRate;
  unsigned int sampleSize;
  unsigned int channels;
} AudioStream;

// Sounds are passed by value, but every copy keeps the same buffer pointer, so all copies play,
// stop and change volume on one shared playback state.
typedef struct Sound { AudioStream stream; unsigned int frameCount; } Sound;

// ---------------------------------------------------------------------------------------------
// Enums
// ---------------------------------------------------------------------------------------------
typedef enum {
  // Each flag is a distinct single bit, listed out of numeric order, and flags are combined with
  // |. For example, FLAG_VSYNC_HINT | FLAG_MSAA_4X_HINT is 0x40 | 0x20 = 0x60.
  FLAG_VSYNC_HINT = 0x00000040,
  FLAG_FULLSCREEN_MODE = 0x00000002,
  FLAG_WINDOW_RESIZABLE = 0x00000004,
  FLAG_WINDOW_UNDECORATED = 0x00000008,
  FLAG_WINDOW_HIDDEN = 0x00000080,
  FLAG_WINDOW_MINIMIZED = 0x00000200,
  FLAG_WINDOW_MAXIMIZED = 0x00000400,
  FLAG_WINDOW_UNFOCUSED = 0x00000800,
  FLAG_WINDOW_TOPMOST = 0x00001000,
  FLAG_WINDOW_ALWAYS_RUN = 0x00000100,
  FLAG_WINDOW_TRANSPARENT = 0x00000010,
  FLAG_WINDOW_HIGHDPI = 0x00002000,
  FLAG_WINDOW_MOUSE_PASSTHROUGH = 0x00004000,
  FLAG_BORDERLESS_WINDOWED_MODE = 0x00008000,
  FLAG_MSAA_4X_HINT = 0x00000020,
  FLAG_INTERLACED_HINT = 0x00010000
} ConfigFlags;

typedef enum {
  // The levels are ordered by severity. SetTraceLogLevel keeps messages at or above the given
  // level, so LOG_NONE, the highest value, silences all of them.
  LOG_ALL = 0,
  LOG_TRACE,
  LOG_DEBUG,
  LOG_INFO,
  LOG_WARNING,
  LOG_ERROR,
  LOG_FATAL,
  LOG_NONE
} TraceLogLevel;

typedef enum {
  // Letter and digit keys use the ASCII code of the key cap ('A' is 65), and non-printing keys
  // start at 256. These are physical keys, not typed text, which comes from GetCharPressed.
  KEY_NULL = 0,
  KEY_APOSTROPHE = 39, KEY_COMMA = 44, KEY_MINUS = 45, KEY_PERIOD = 46, KEY_SLASH = 47,
  KEY_ZERO = 48, KEY_ONE = 49, KEY_TWO = 50, KEY_THREE = 51, KEY_FOUR = 52,
  KEY_FIVE = 53, KEY_SIX = 54, KEY_SEVEN = 55, KEY_EIGHT = 56, KEY_NINE = 57,
  KEY_SEMICOLON = 59, KEY_EQUAL = 61,
  KEY_A = 65, KEY_B = 66, KEY_C = 67, KEY_D = 68, KEY_E = 69, KEY_F = 70, KEY_G = 71, KEY_H = 72,
  KEY_I = 73, KEY_J = 74, KEY_K = 75, KEY_L = 76, KEY_M = 77, KEY_N = 78, KEY_O = 79, KEY_P = 80,
  KEY_Q = 81, KEY_R = 82, KEY_S = 83, KEY_T = 84, KEY_U = 85, KEY_V = 86, KEY_W = 87, KEY_X = 88,
  KEY_Y = 89, KEY_Z = 90,
  KEY_LEFT_BRACKET = 91, KEY_BACKSLASH = 92, KEY_RIGHT_BRACKET = 93, KEY_GRAVE = 96,
  KEY_SPACE = 32, KEY_ESCAPE = 256, KEY_ENTER = 257, KEY_TAB = 258, KEY_BACKSPACE = 259,
  KEY_INSERT = 260, KEY_DELETE = 261, KEY_RIGHT = 262, KEY_LEFT = 263, KEY_DOWN = 264, KEY_UP = 265,
  KEY_PAGE_UP = 266, KEY_PAGE_DOWN = 267, KEY_HOME = 268, KEY_END = 269,
  KEY_CAPS_LOCK = 280, KEY_SCROLL_LOCK = 281, KEY_NUM_LOCK = 282, KEY_PRINT_SCREEN = 283,
  KEY_PAUSE = 284,
  KEY_F1 = 290, KEY_F2 = 291, KEY_F3 = 292, KEY_F4 = 293, KEY_F5 = 294, KEY_F6 = 295,
  KEY_F7 = 296, KEY_F8 = 297, KEY_F9 = 298, KEY_F10 = 299, KEY_F11 = 300, KEY_F12 = 301,
  KEY_LEFT_SHIFT = 340, KEY_LEFT_CONTROL = 341, KEY_LEFT_ALT = 342, KEY_LEFT_SUPER = 343,
  KEY_RIGHT_SHIFT = 344, KEY_RIGHT_CONTROL = 345, KEY_RIGHT_ALT = 346, KEY_RIGHT_SUPER = 347,
  KEY_KB_MENU = 348,
  KEY_KP_0 = 320, KEY_KP_1 = 321, KEY_KP_2 = 322, KEY_KP_3 = 323, KEY_KP_4 = 324,
  KEY_KP_5 = 325, KEY_KP_6 = 326, KEY_KP_7 = 327, KEY_KP_8 = 328, KEY_KP_9 = 329,
  KEY_KP_DECIMAL = 330, KEY_KP_DIVIDE = 331, KEY_KP_MULTIPLY = 332, KEY_KP_SUBTRACT = 333,
  KEY_KP_ADD = 334, KEY_KP_ENTER = 335, KEY_KP_EQUAL = 336
} KeyboardKey;

typedef enum {
  // The values are indices into per-button state, with the left button at 0.
  MOUSE_BUTTON_LEFT = 0,
  MOUSE_BUTTON_RIGHT = 1,
  MOUSE_BUTTON_MIDDLE = 2,
  MOUSE_BUTTON_SIDE = 3,
  MOUSE_BUTTON_EXTRA = 4,
  MOUSE_BUTTON_FORWARD = 5,
  MOUSE_BUTTON_BACK = 6
} MouseButton;

typedef enum {
  // Numbering starts at 1, so a format of 0 is never valid. Bytes per pixel in order are 1, 2, 2,
  // 3, 2, 2 and 4, so a 64x64 R8G8B8A8 image holds 16384 bytes.
  PIXELFORMAT_UNCOMPRESSED_GRAYSCALE = 1,
  PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA,
  PIXELFORMAT_UNCOMPRESSED_R5G6B5,
  PIXELFORMAT_UNCOMPRESSED_R8G8B8,
  PIXELFORMAT_UNCOMPRESSED_R5G5B5A1,
  PIXELFORMAT_UNCOMPRESSED_R4G4B4A4,
  PIXELFORMAT_UNCOMPRESSED_R8G8B8A8
} PixelFormat;

typedef enum {
  // Trilinear and the anisotropic modes sample between mipmap levels, so they need
  // GenTextureMipmaps to have built those levels first.
  TEXTURE_FILTER_POINT = 0,
  TEXTURE_FILTER_BILINEAR,
  TEXTURE_FILTER_TRILINEAR,
  TEXTURE_FILTER_ANISOTROPIC_4X,
  TEXTURE_FILTER_ANISOTROPIC_8X,
  TEXTURE_FILTER_ANISOTROPIC_16X
} TextureFilter;

typedef enum {
  TEXTURE_WRAP_REPEAT = 0,
  TEXTURE_WRAP_CLAMP,
  TEXTURE_WRAP_MIRROR_REPEAT,
  TEXTURE_WRAP_MIRROR_CLAMP
} TextureWrap;

typedef enum {
  // These values are indices into Shader.locs, so their order must stay as declared.
  SHADER_LOC_VERTEX_POSITION = 0,
  SHADER_LOC_VERTEX_TEXCOORD01,
  SHADER_LOC_VERTEX_TEXCOORD02,
  SHADER_LOC_VERTEX_NORMAL,
  SHADER_LOC_VERTEX_TANGENT,
  SHADER_LOC_VERTEX_COLOR,
  SHADER_LOC_MATRIX_MVP,
  SHADER_LOC_MATRIX_VIEW,
  SHADER_LOC_MATRIX_PROJECTION,
  SHADER_LOC_MATRIX_MODEL,
  SHADER_LOC_MATRIX_NORMAL,
  SHADER_LOC_VECTOR_VIEW,
  SHADER_LOC_COLOR_DIFFUSE,
  SHADER_LOC_COLOR_SPECULAR,
  SHADER_LOC_COLOR_AMBIENT,
  SHADER_LOC_MAP_ALBEDO
} ShaderLocationIndex;

typedef enum {
  // The type tells SetShaderValue how many elements value points at. SHADER_UNIFORM_VEC3 reads
  // three floats, and SHADER_UNIFORM_SAMPLER2D reads one int texture unit.
  SHADER_UNIFORM_FLOAT = 0,
  SHADER_UNIFORM_VEC2,
  SHADER_UNIFORM_VEC3,
  SHADER_UNIFORM_VEC4,
  SHADER_UNIFORM_INT,
  SHADER_UNIFORM_IVEC2,
  SHADER_UNIFORM_IVEC3,
  SHADER_UNIFORM_IVEC4,
  SHADER_UNIFORM_SAMPLER2D
} ShaderUniformDataType;

typedef enum {
  // BeginBlendMode takes one of these, and EndBlendMode returns to BLEND_ALPHA.
  BLEND_ALPHA = 0,
  BLEND_ADDITIVE,
  BLEND_MULTIPLIED,
  BLEND_ADD_COLORS,
  BLEND_SUBTRACT_COLORS,
  BLEND_ALPHA_PREMULTIPLY,
  BLEND_CUSTOM,
  BLEND_CUSTOM_SEPARATE
} BlendMode;

#ifdef __cplusplus
extern "C" {
#endif

// ---------------------------------------------------------------------------------------------
// Window and frame
// ---------------------------------------------------------------------------------------------
void SetConfigFlags(unsigned int flags);
void InitWindow(int width, int height, const char *title);
void CloseWindow(void);
bool IsWindowReady(void);
bool WindowShouldClose(void);
bool IsWindowResized(void);
void SetExitKey(int key);
void SetTargetFPS(int fps);
// The seconds taken by the last frame. GetTime counts seconds since the window opened.
float GetFrameTime(void);
int GetFPS(void);
double GetTime(void);
void BeginDrawing(void);
void EndDrawing(void);
void ClearBackground(Color color);
int GetScreenWidth(void);
int GetScreenHeight(void);
// Render sizes are in framebuffer pixels and may exceed the screen sizes on a high-DPI display.
int GetRenderWidth(void);
int GetRenderHeight(void);
void MaximizeWindow(void);
void SetWindowSize(int width, int height);
void SetWindowTitle(const char *title);
void ShowCursor(void);
void HideCursor(void);
void SetTraceLogLevel(int logLevel);
// text is a printf-style format, and the message is dropped when logLevel is below the level set
// by SetTraceLogLevel.
void TraceLog(int logLevel, const char *text, ...);
void WaitTime(double seconds);

// ---------------------------------------------------------------------------------------------
// Input
// ---------------------------------------------------------------------------------------------
bool IsKeyPressed(int key);
bool IsKeyPressedRepeat(int key);
bool IsKeyDown(int key);
bool IsKeyReleased(int key);
bool IsKeyUp(int key);
int GetKeyPressed(void);
// Both calls pop one entry from a per-frame queue and return 0 once it is empty. GetCharPressed
// yields Unicode codepoints, and GetKeyPressed yields KeyboardKey values.
int GetCharPressed(void);
bool IsMouseButtonPressed(int button);
bool IsMouseButtonDown(int button);
bool IsMouseButtonReleased(int button);
bool IsMouseButtonUp(int button);
int GetMouseX(void);
int GetMouseY(void);
Vector2 GetMousePosition(void);
Vector2 GetMouseDelta(void);
float GetMouseWheelMove(void);
void SetClipboardText(const char *text);
const char *GetClipboardText(void);

// ---------------------------------------------------------------------------------------------
// Drawing modes
// ---------------------------------------------------------------------------------------------
void BeginTextureMode(RenderTexture2D target);
void EndTextureMode(void);
void BeginShaderMode(Shader shader);
void EndShaderMode(void);
void BeginBlendMode(int mode);
void EndBlendMode(void);
// Takes window pixels with the origin at the top left. Drawing outside the rectangle is discarded
// until EndScissorMode.
void BeginScissorMode(int x, int y, int width, int height);
void EndScissorMode(void);

// ---------------------------------------------------------------------------------------------
// Shapes
// ---------------------------------------------------------------------------------------------
// Texture and source rectangle whose texels shapes are drawn with, so they can share a draw call
// with that texture; a texture id of 0 or an empty rectangle restores the default white texel.
void SetShapesTexture(Texture2D texture, Rectangle source);
void DrawPixel(int posX, int posY, Color color);
void DrawLineEx(Vector2 startPos, Vector2 endPos, float thick, Color color);
void DrawCircle(int centerX, int centerY, float radius, Color color);
void DrawCircleV(Vector2 center, float radius, Color color);
void DrawRectangle(int posX, int posY, int width, int height, Color color);
void DrawRectangleV(Vector2 position, Vector2 size, Color color);
void DrawRectangleRec(Rectangle rec, Color color);
// origin is relative to rec's corner and is the pivot for rotation, which is in degrees.
void DrawRectanglePro(Rectangle rec, Vector2 origin, float rotation, Color color);
void DrawRectangleGradientV(int posX, int posY, int width, int height, Color color1, Color color2);
void DrawRectangleGradientH(int posX, int posY, int width, int height, Color color1, Color color2);
void DrawRectangleGradientEx(Rectangle rec, Color col1, Color col2, Color col3, Color col4);
void DrawRectangleLines(int posX, int posY, int width, int height, Color color);
void DrawRectangleLinesEx(Rectangle rec, float lineThick, Color color);
// roundness runs from 0 to 1 as a fraction of the shorter side, so 1.0 on a 100x40 rectangle gives
// corners of radius 20.
void DrawRectangleRounded(Rectangle rec, float roundness, int segments, Color color);
void DrawRectangleRoundedLines(Rectangle rec, float roundness, int segments, float lineThick, Color color);
void DrawRectangleRoundedLinesEx(Rectangle rec, float roundness, int segments, float lineThick, Color color);
bool CheckCollisionPointRec(Vector2 point, Rectangle rec);
bool CheckCollisionRecs(Rectangle rec1, Rectangle rec2);
// Returns the overlapping region, or a zero-sized rectangle when rec1 and rec2 do not overlap.
Rectangle GetCollisionRec(Rectangle rec1, Rectangle rec2);

// ---------------------------------------------------------------------------------------------
// Images (CPU) and textures (GPU)
// ---------------------------------------------------------------------------------------------
Image LoadImageFromMemory(const char *fileType, const unsigned char *fileData, int dataSize);
Image GenImageColor(int width, int height, Color color);
bool IsImageReady(Image image);
void UnloadImage(Image image);
// Copies the pixels to the GPU. The Image stays with the caller, who still frees it with
// UnloadImage.
Texture2D LoadTextureFromImage(Image image);
bool IsTextureReady(Texture2D texture);
void UnloadTexture(Texture2D texture);
// pixels must cover the whole texture in the texture's own format and size.
void UpdateTexture(Texture2D texture, const void *pixels);
RenderTexture2D LoadRenderTexture(int width, int height);
bool IsRenderTextureReady(RenderTexture2D target);
void UnloadRenderTexture(RenderTexture2D target);
Image LoadImageFromTexture(Texture2D texture);
Image LoadImageFromScreen(void);
void GenTextureMipmaps(Texture2D *texture);
void SetTextureFilter(Texture2D texture, int filter);
void SetTextureWrap(Texture2D texture, int wrap);
void DrawTexture(Texture2D texture, int posX, int posY, Color tint);
void DrawTextureV(Texture2D texture, Vector2 position, Color tint);
void DrawTextureEx(Texture2D texture, Vector2 position, float rotation, float scale, Color tint);
void DrawTextureRec(Texture2D texture, Rectangle source, Vector2 position, Color tint);
void DrawTexturePro(Texture2D texture, Rectangle source, Rectangle dest, Vector2 origin, float rotation, Color tint);

// ---------------------------------------------------------------------------------------------
// Fonts and text
// ---------------------------------------------------------------------------------------------
Font GetFontDefault(void);
// A null codepoints array loads the 95 printable ASCII codepoints from 32 to 126, and
// codepointCount then goes unused.
Font LoadFontFromMemory(const char *fileType, const unsigned char *fileData, int dataSize, int fontSize, int *codepoints, int codepointCount);
bool IsFontReady(Font font);
void UnloadFont(Font font);
void DrawText(const char *text, int posX, int posY, int fontSize, Color color);
void DrawTextEx(Font font, const char *text, Vector2 position, float fontSize, float spacing, Color tint);
void DrawTextPro(Font font, const char *text, Vector2 position, Vector2 origin, float rotation, float fontSize, float spacing, Color tint);
void DrawTextCodepoint(Font font, int codepoint, Vector2 position, float fontSize, Color tint);
int MeasureText(const char *text, int fontSize);
Vector2 MeasureTextEx(Font font, const char *text, float fontSize, float spacing);
int GetGlyphIndex(Font font, int codepoint);
// Decodes one UTF-8 sequence and stores its byte length in codepointSize, so "é" gives 233 with a
// size of 2 and the caller advances text by that size.
int GetCodepoint(const char *text, int *codepointSize);
int GetCodepointNext(const char *text, int *codepointSize);

// ---------------------------------------------------------------------------------------------
// Shaders
// ---------------------------------------------------------------------------------------------
Shader LoadShaderFromMemory(const char *vsCode, const char *fsCode);
bool IsShaderReady(Shader shader);
// Returns -1 when the program has no active uniform of that name.
int GetShaderLocation(Shader shader, const char *uniformName);
void SetShaderValue(Shader shader, int locIndex, const void *value, int uniformType);
void UnloadShader(Shader shader);

// ---------------------------------------------------------------------------------------------
// Audio
// ---------------------------------------------------------------------------------------------
void InitAudioDevice(void);
void CloseAudioDevice(void);
bool IsAudioDeviceReady(void);
void SetMasterVolume(float volume);
float GetMasterVolume(void);
Wave LoadWaveFromMemory(const char *fileType, const unsigned char *fileData, int dataSize);
bool IsWaveReady(Wave wave);
void UnloadWave(Wave wave);
// Copies the samples, so the Wave can be unloaded right after this call.
Sound LoadSoundFromWave(Wave wave);
bool IsSoundReady(Sound sound);
void UnloadSound(Sound sound);
// Calling it on a sound that is already playing restarts it from the beginning.
void PlaySound(Sound sound);
void StopSound(Sound sound);
bool IsSoundPlaying(Sound sound);
void SetSoundVolume(Sound sound, float volume);

// ---------------------------------------------------------------------------------------------
// Colour helpers
// ---------------------------------------------------------------------------------------------
Color Fade(Color color, float alpha);
// alpha is clamped to the range 0 to 1 and scales 255, so 0.5 gives a = 127 while r, g and b stay
// unchanged.
Color ColorAlpha(Color color, float alpha);
bool ColorIsEqual(Color col1, Color col2);

#ifdef __cplusplus
}
#endif

#endif  // RAYLIB_H
