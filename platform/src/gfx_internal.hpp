// Internal interface between the window, input, batch and drawing modules of the graphics layer.
// Nothing here is visible to the client; it sees only raylib.h, rlgl.h and raygui.h.
#pragma once

#include <cstdint>

#include "raylib.h"

namespace gildrake::gfx {

// Uniform locations a shader keeps, as raylib's shaders do.
inline constexpr int kMaxShaderLocations = 32;

// One vertex of the 2D batch: screen position, texture coordinate, RGBA colour.
struct Vertex {
  float x, y;
  float u, v;
  std::uint8_t r, g, b, a;
};
static_assert(sizeof(Vertex) == 20);

// --- batch (batch.cpp) ---------------------------------------------------------------------
// Creates the GL objects of the batch and the default shader; false if the context lacks them.
bool batch_init();
void batch_shutdown();
bool batch_ready();

// Reserves `count` vertices (a multiple of 3, drawn as triangles) sampling `texture`. Flushes first
// when the texture differs from the pending draw's and merging is impossible or the buffer is full.
// The caller writes all `count` vertices through put() before the next reserve.
Vertex *batch_reserve(int count, unsigned texture);
// Texture and texture coordinate of an opaque white texel, preferring the texture of the pending
// draw so that shapes and text share a draw call.
void batch_white_texel(unsigned &texture, float &u, float &v);
// Writes one vertex, applying the current matrix of rlPushMatrix/rlTranslatef/...
void put(Vertex *&out, float x, float y, float u, float v, Color c);
void flush();

// The framebuffer being drawn into: the window (fbo 0) or a render texture.
void set_target(unsigned fbo, int width, int height);
int target_height();
void reset_matrix();
unsigned default_texture();
unsigned default_shader_id();
int *default_shader_locs();
unsigned current_shader_id();

// Registers a texture that holds an opaque white texel at (u, v) (font atlases do).
void register_white_texel(unsigned texture, float u, float v);
// Texture whose white texel shapes use when the pending draw offers none (0 = the 1x1 white one).
// A texture the program chose (`chosen`) also wins over the batch's latest texture with a white
// texel.
void set_shapes_texture(unsigned texture, bool chosen);
void forget_texture(unsigned texture);
void end_frame_stats();
bool batch_pending();
// Switches the program used by the next flush (0 = the default shader), flushing on change.
void use_shader(unsigned program);
void forget_program(unsigned program);

// --- shaders (shaders.cpp) -----------------------------------------------------------------
// Compiles and links a program with raylib's attribute locations bound; 0 (logged) on failure.
unsigned compile_program(const char *vs_code, const char *fs_code);
const char *default_vertex_source();
const char *default_fragment_source();
// Fills raylib's standard location table (attributes, mvp, colDiffuse, texture0, ...).
void fill_standard_locations(unsigned program, int *locs);

// --- window (window.cpp) -------------------------------------------------------------------
int render_width();
int render_height();
bool window_ready();
void request_close();
void on_window_size_changed();

// --- input (input.cpp) ---------------------------------------------------------------------
void input_init();
// Advances the per-frame edge state and drains SDL's event queue.
void poll_input_events();
int exit_key();

// --- text (text.cpp) -----------------------------------------------------------------------
void unload_default_font();
// The embedded TrueType face behind GetFontDefault (nullptr when none was built in).
const unsigned char *default_font_bytes(int *size);

// --- textures (textures.cpp) ---------------------------------------------------------------
// Marks a texture whose storage is a single coverage channel shown as white + alpha.
void register_alpha_only(unsigned texture);

}  // namespace gildrake::gfx
