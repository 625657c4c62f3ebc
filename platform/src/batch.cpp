// The 2D render batch: one streaming vertex buffer drawn as triangles, split into draw commands
// only where the texture changes, flushed when the shader, blend mode, scissor or target changes
// or the buffer is full. Also the model-view matrix stack and the rlgl entry points.
//
// GUI rows alternate textures (an icon, a button shape, its label), which would cost one draw
// call per run. At a flush, a run joins the latest earlier run of its texture when nothing drawn
// in between overlaps it, so only overlapping draws keep their order apart.
#include <epoxy/gl.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "gfx_internal.hpp"
#include "gildrake_platform_stats.h"
#include "rlgl.h"

namespace {

using gildrake::gfx::Vertex;

constexpr int kMaxQuads = 32768;
constexpr int kMaxVertices = kMaxQuads * 6;
// The GPU buffer starts with room for a typical frame and doubles when one flush needs more: the
// driver clears every buffer it creates, and fresh pages are slow to fault in.
constexpr int kInitialGpuVertices = 4096 * 6;
constexpr int kMaxCommands = 4096;
constexpr int kMatrixStackDepth = 32;
using gildrake::gfx::kMaxShaderLocations;

struct DrawCommand {
  unsigned texture;
  int first;
  int count;
};

// Runs of one texture drawn by one call; `members` chain through DrawGroupLink.next.
struct Bounds {
  float x0, y0, x1, y1;
  bool overlaps(const Bounds &o) const { return x0 <= o.x1 && o.x0 <= x1 && y0 <= o.y1 && o.y0 <= y1; }
  void add(const Bounds &o) {
    x0 = std::min(x0, o.x0);
    y0 = std::min(y0, o.y0);
    x1 = std::max(x1, o.x1);
    y1 = std::max(y1, o.y1);
  }
};

struct DrawGroup {
  unsigned texture;
  Bounds bounds;
  int head;  // first command
  int tail;  // last command
  int count; // vertices
};

// How many later groups a run looks past for an earlier group of its texture.
constexpr int kMergeLookBack = 64;

// Column-major 4x4 matrix, m[column * 4 + row].
struct Mat4 {
  std::array<float, 16> m;
};

constexpr Mat4 kIdentity{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

Mat4 multiply(const Mat4 &a, const Mat4 &b) {
  Mat4 r{};
  for (int c = 0; c < 4; ++c) {
    for (int row = 0; row < 4; ++row) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a.m[k * 4 + row] * b.m[c * 4 + k];
      r.m[c * 4 + row] = sum;
    }
  }
  return r;
}

Mat4 ortho(float width, float height) {
  Mat4 r = kIdentity;
  r.m[0] = 2.0f / width;
  r.m[5] = -2.0f / height;
  r.m[10] = -2.0f;
  r.m[12] = -1.0f;
  r.m[13] = 1.0f;
  r.m[14] = -1.0f;
  return r;
}

struct ProgramUniforms {
  int mvp;
  int col_diffuse;
  int texture0;
  int tex;
};

struct WhiteTexel {
  float u, v;
};

struct BatchState {
  bool ready = false;
  GLuint vao = 0;
  GLuint vbo = 0;
  GLuint white_texture = 0;
  GLuint default_program = 0;
  std::array<int, kMaxShaderLocations> default_locs{};

  // Left uninitialised: its pages are only touched, and so only faulted in, as far as frames fill it.
  std::unique_ptr<Vertex[]> vertices;
  int used = 0;
  int gpu_capacity = 0;  // vertices the GPU buffer holds
  // Next free vertex of the GPU buffer; uploads append there until it is full, then the buffer is
  // orphaned, so no upload waits for a draw still in flight.
  int gpu_cursor = 0;
  std::vector<DrawCommand> commands;
  std::vector<DrawGroup> groups;
  std::vector<int> next_in_group;  // per command: the next command of its group, or -1
  std::vector<Vertex> staging;     // the vertices in group order when the buffer cannot be mapped

  GLuint shader = 0;
  int blend_mode = BLEND_ALPHA;

  Mat4 projection = kIdentity;
  Mat4 transform = kIdentity;
  bool transform_is_identity = true;
  std::array<Mat4, kMatrixStackDepth> stack{};
  int depth = 0;

  unsigned target_fbo = 0;
  int target_width = 1;
  int target_height = 1;

  std::unordered_map<unsigned, ProgramUniforms> uniforms;
  std::unordered_map<unsigned, WhiteTexel> white_texels;
  // Where shapes go when the pending draw has no white texel (raylib uses its default font).
  unsigned shapes_texture = 0;
  WhiteTexel shapes_white{0.5f, 0.5f};
  bool shapes_chosen = false;  // set through SetShapesTexture rather than by default
  // The latest texture of this batch that has a white texel, looked up once per texture change.
  // Shapes go there when it is the pending draw's texture, and also after a picture unless a shapes
  // texture was chosen, so a row of icon, button and label keeps button and label on one texture
  // and the rows merge into one draw call.
  unsigned recent_white_texture = 0;
  WhiteTexel recent_white{};

  int draw_calls_frame = 0;
  int draw_calls_last_frame = 0;
  long long draw_calls_total = 0;
};

BatchState g;

const ProgramUniforms &uniforms_of(unsigned program) {
  auto it = g.uniforms.find(program);
  if (it != g.uniforms.end()) return it->second;
  ProgramUniforms u{glGetUniformLocation(program, "mvp"), glGetUniformLocation(program, "colDiffuse"),
                    glGetUniformLocation(program, "texture0"), glGetUniformLocation(program, "tex")};
  return g.uniforms.emplace(program, u).first->second;
}

void apply_blend_mode(int mode) {
  switch (mode) {
    case BLEND_ADDITIVE:
      glBlendFunc(GL_SRC_ALPHA, GL_ONE);
      glBlendEquation(GL_FUNC_ADD);
      break;
    case BLEND_MULTIPLIED:
      glBlendFunc(GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA);
      glBlendEquation(GL_FUNC_ADD);
      break;
    case BLEND_ADD_COLORS:
      glBlendFunc(GL_ONE, GL_ONE);
      glBlendEquation(GL_FUNC_ADD);
      break;
    case BLEND_SUBTRACT_COLORS:
      glBlendFunc(GL_ONE, GL_ONE);
      glBlendEquation(GL_FUNC_SUBTRACT);
      break;
    case BLEND_ALPHA_PREMULTIPLY:
      glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      glBlendEquation(GL_FUNC_ADD);
      break;
    default:
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glBlendEquation(GL_FUNC_ADD);
      break;
  }
}

void update_transform_flag() { g.transform_is_identity = g.transform.m == kIdentity.m; }

void multiply_current(const Mat4 &by) {
  g.transform = multiply(g.transform, by);
  update_transform_flag();
}

}  // namespace

namespace gildrake::gfx {

// A software GL driver (llvmpipe) allocates the binned triangles of every frame anew, megabytes
// of them, and frees them once the frame is rasterized. With glibc's defaults those pages go back
// to the system and fault in again on the next frame, which cost more issuing time than the
// triangle setup itself. Keep freed memory below 64 MiB in the process and serve blocks up to
// 32 MiB (glibc's own ceiling for its adaptive threshold) from the heap.
namespace {
void keep_frame_memory() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}
}  // namespace

bool batch_init() {
  keep_frame_memory();
  g = BatchState{};
  g.vertices = std::make_unique_for_overwrite<Vertex[]>(kMaxVertices);
  g.commands.reserve(kMaxCommands);
  g.groups.reserve(kMaxCommands);
  g.next_in_group.reserve(kMaxCommands);

  g.default_program = compile_program(default_vertex_source(), default_fragment_source());
  if (g.default_program == 0) return false;
  g.default_locs.fill(-1);
  fill_standard_locations(g.default_program, g.default_locs.data());
  g.shader = g.default_program;

  glGenVertexArrays(1, &g.vao);
  glBindVertexArray(g.vao);
  glGenBuffers(1, &g.vbo);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  g.gpu_capacity = kInitialGpuVertices;
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(Vertex)) * g.gpu_capacity, nullptr, GL_STREAM_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void *>(offsetof(Vertex, x)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void *>(offsetof(Vertex, u)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void *>(offsetof(Vertex, r)));
  glVertexAttrib3f(2, 0.0f, 0.0f, 1.0f);  // vertexNormal of shaders that declare one

  const unsigned char white[4] = {255, 255, 255, 255};
  glGenTextures(1, &g.white_texture);
  glBindTexture(GL_TEXTURE_2D, g.white_texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  g.white_texels[g.white_texture] = WhiteTexel{0.5f, 0.5f};
  g.shapes_texture = g.white_texture;
  TraceLog(LOG_INFO, "TEXTURE: [ID %i] Default texture loaded successfully", g.white_texture);

  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  apply_blend_mode(BLEND_ALPHA);
  g.ready = true;
  TraceLog(LOG_INFO, "RLGL: Render batch vertex buffers loaded successfully in RAM (CPU)");
  return true;
}

void batch_shutdown() {
  if (!g.ready) return;
  glDeleteBuffers(1, &g.vbo);
  glDeleteVertexArrays(1, &g.vao);
  glDeleteTextures(1, &g.white_texture);
  glDeleteProgram(g.default_program);
  g = BatchState{};
}

bool batch_ready() { return g.ready; }

Bounds bounds_of(const DrawCommand &c) {
  const Vertex *v = g.vertices.get() + c.first;
  Bounds b{v->x, v->y, v->x, v->y};
  for (int i = 1; i < c.count; ++i) {
    b.x0 = std::min(b.x0, v[i].x);
    b.y0 = std::min(b.y0, v[i].y);
    b.x1 = std::max(b.x1, v[i].x);
    b.y1 = std::max(b.y1, v[i].y);
  }
  return b;
}

// Sorts the pending commands into groups, keeping the order of every pair that overlaps.
void group_commands() {
  g.groups.clear();
  g.next_in_group.assign(g.commands.size(), -1);
  for (int i = 0; i < static_cast<int>(g.commands.size()); ++i) {
    const DrawCommand &c = g.commands[static_cast<std::size_t>(i)];
    const Bounds b = bounds_of(c);
    int target = -1;
    const int last = static_cast<int>(g.groups.size()) - 1;
    for (int k = last; k >= 0 && last - k < kMergeLookBack; --k) {
      const DrawGroup &group = g.groups[static_cast<std::size_t>(k)];
      if (group.texture == c.texture) {
        target = k;
        break;
      }
      if (group.bounds.overlaps(b)) break;
    }
    if (target < 0) {
      g.groups.push_back(DrawGroup{c.texture, b, i, i, c.count});
      continue;
    }
    DrawGroup &group = g.groups[static_cast<std::size_t>(target)];
    g.next_in_group[static_cast<std::size_t>(group.tail)] = i;
    group.tail = i;
    group.count += c.count;
    group.bounds.add(b);
  }
}

// Writes the vertices of every group, group after group, to `out`.
void copy_in_group_order(Vertex *out) {
  for (const DrawGroup &group : g.groups) {
    for (int i = group.head; i >= 0; i = g.next_in_group[static_cast<std::size_t>(i)]) {
      const DrawCommand &c = g.commands[static_cast<std::size_t>(i)];
      std::memcpy(out, g.vertices.get() + c.first, sizeof(Vertex) * static_cast<std::size_t>(c.count));
      out += c.count;
    }
  }
}

void flush() {
  if (!g.ready || g.used == 0) return;
  group_commands();
  glBindVertexArray(g.vao);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  if (g.gpu_cursor + g.used > g.gpu_capacity) {
    while (g.gpu_capacity < g.used) g.gpu_capacity = std::min(kMaxVertices, g.gpu_capacity * 2);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(Vertex)) * g.gpu_capacity, nullptr, GL_STREAM_DRAW);
    g.gpu_cursor = 0;
  }
  const auto bytes = static_cast<GLsizeiptr>(sizeof(Vertex)) * g.used;
  void *mapped = glMapBufferRange(GL_ARRAY_BUFFER, static_cast<GLintptr>(sizeof(Vertex)) * g.gpu_cursor, bytes,
                                  GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
  if (mapped != nullptr) {
    copy_in_group_order(static_cast<Vertex *>(mapped));
    glUnmapBuffer(GL_ARRAY_BUFFER);
  } else {
    if (g.staging.empty()) g.staging.resize(kMaxVertices);
    copy_in_group_order(g.staging.data());
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(sizeof(Vertex)) * g.gpu_cursor, bytes, g.staging.data());
  }

  glUseProgram(g.shader);
  const ProgramUniforms &u = uniforms_of(g.shader);
  if (u.mvp >= 0) glUniformMatrix4fv(u.mvp, 1, GL_FALSE, g.projection.m.data());
  if (u.col_diffuse >= 0) glUniform4f(u.col_diffuse, 1.0f, 1.0f, 1.0f, 1.0f);
  // Both raylib's sampler name and the one of the client's shaders read texture unit 0.
  if (u.texture0 >= 0) glUniform1i(u.texture0, 0);
  if (u.tex >= 0) glUniform1i(u.tex, 0);

  glActiveTexture(GL_TEXTURE0);
  int first = g.gpu_cursor;
  for (const DrawGroup &group : g.groups) {
    glBindTexture(GL_TEXTURE_2D, group.texture);
    glDrawArrays(GL_TRIANGLES, first, group.count);
    first += group.count;
    ++g.draw_calls_frame;
    ++g.draw_calls_total;
  }
  g.gpu_cursor += g.used;
  g.used = 0;
  g.commands.clear();
  g.recent_white_texture = 0;
}

Vertex *batch_reserve(int count, unsigned texture) {
  if (g.used + count > kMaxVertices) flush();
  if (g.commands.empty() || g.commands.back().texture != texture) {
    if (static_cast<int>(g.commands.size()) >= kMaxCommands) flush();
    g.commands.push_back(DrawCommand{texture, g.used, 0});
    if (texture != g.recent_white_texture) {
      auto it = g.white_texels.find(texture);
      if (it != g.white_texels.end()) {
        g.recent_white_texture = texture;
        g.recent_white = it->second;
      }
    }
  }
  g.commands.back().count += count;
  Vertex *out = g.vertices.get() + g.used;
  g.used += count;
  return out;
}

void batch_white_texel(unsigned &texture, float &u, float &v) {
  const bool on_current = !g.commands.empty() && g.commands.back().texture == g.recent_white_texture;
  if (g.recent_white_texture != 0 && (on_current || !g.shapes_chosen)) {
    texture = g.recent_white_texture;
    u = g.recent_white.u;
    v = g.recent_white.v;
    return;
  }
  texture = g.shapes_texture;
  u = g.shapes_white.u;
  v = g.shapes_white.v;
}

void set_shapes_texture(unsigned texture, bool chosen) {
  auto it = g.white_texels.find(texture);
  g.shapes_chosen = chosen && texture != 0 && it != g.white_texels.end();
  if (texture == 0 || it == g.white_texels.end()) {
    g.shapes_texture = g.white_texture;
    g.shapes_white = WhiteTexel{0.5f, 0.5f};
  } else {
    g.shapes_texture = texture;
    g.shapes_white = it->second;
  }
}

void put(Vertex *&out, float x, float y, float u, float v, Color c) {
  if (!g.transform_is_identity) {
    const auto &m = g.transform.m;
    const float tx = m[0] * x + m[4] * y + m[12];
    const float ty = m[1] * x + m[5] * y + m[13];
    x = tx;
    y = ty;
  }
  *out++ = Vertex{x, y, u, v, c.r, c.g, c.b, c.a};
}

void set_target(unsigned fbo, int width, int height) {
  flush();
  if (width < 1) width = 1;
  if (height < 1) height = 1;
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glViewport(0, 0, width, height);
  g.target_fbo = fbo;
  g.target_width = width;
  g.target_height = height;
  g.projection = ortho(static_cast<float>(width), static_cast<float>(height));
  reset_matrix();
}

int target_height() { return g.target_height; }

void reset_matrix() {
  g.transform = kIdentity;
  g.transform_is_identity = true;
  g.depth = 0;
}

unsigned default_texture() { return g.white_texture; }
unsigned default_shader_id() { return g.default_program; }
int *default_shader_locs() { return g.default_locs.data(); }
unsigned current_shader_id() { return g.shader; }

void register_white_texel(unsigned texture, float u, float v) {
  g.white_texels[texture] = WhiteTexel{u, v};
  if (texture == g.recent_white_texture || (!g.commands.empty() && g.commands.back().texture == texture)) {
    g.recent_white_texture = texture;
    g.recent_white = WhiteTexel{u, v};
  }
}

void forget_texture(unsigned texture) {
  g.white_texels.erase(texture);
  if (texture == g.recent_white_texture) g.recent_white_texture = 0;
  if (texture == g.shapes_texture) set_shapes_texture(0, false);
}

void forget_program(unsigned program) { g.uniforms.erase(program); }

void use_shader(unsigned program) {
  if (program == 0) program = g.default_program;
  if (program == g.shader) return;
  flush();
  g.shader = program;
}

bool batch_pending() { return g.used > 0; }

void end_frame_stats() {
  g.draw_calls_last_frame = g.draw_calls_frame;
  g.draw_calls_frame = 0;
}

}  // namespace gildrake::gfx

using namespace gildrake::gfx;

extern "C" {

void rlDrawRenderBatchActive(void) { flush(); }

void rlEnableScissorTest(void) {
  if (!g.ready) return;
  flush();
  glEnable(GL_SCISSOR_TEST);
}

void rlDisableScissorTest(void) {
  if (!g.ready) return;
  flush();
  glDisable(GL_SCISSOR_TEST);
}

void rlScissor(int x, int y, int width, int height) {
  if (!g.ready) return;
  flush();
  glScissor(x, y, width < 0 ? 0 : width, height < 0 ? 0 : height);
}

void rlPushMatrix(void) {
  if (g.depth >= kMatrixStackDepth) {
    TraceLog(LOG_ERROR, "RLGL: Matrix stack overflow (RL_MAX_MATRIX_STACK_SIZE)");
    return;
  }
  g.stack[g.depth++] = g.transform;
}

void rlPopMatrix(void) {
  if (g.depth == 0) return;
  g.transform = g.stack[--g.depth];
  update_transform_flag();
}

void rlLoadIdentity(void) {
  g.transform = kIdentity;
  g.transform_is_identity = true;
}

void rlTranslatef(float x, float y, float z) {
  Mat4 t = kIdentity;
  t.m[12] = x;
  t.m[13] = y;
  t.m[14] = z;
  multiply_current(t);
}

void rlRotatef(float angle, float x, float y, float z) {
  const float length = std::sqrt(x * x + y * y + z * z);
  if (length <= 0.0f) return;
  x /= length;
  y /= length;
  z /= length;
  const float radians = angle * DEG2RAD;
  const float s = std::sin(radians);
  const float c = std::cos(radians);
  const float t = 1.0f - c;
  Mat4 r = kIdentity;
  r.m[0] = x * x * t + c;
  r.m[1] = y * x * t + z * s;
  r.m[2] = z * x * t - y * s;
  r.m[4] = x * y * t - z * s;
  r.m[5] = y * y * t + c;
  r.m[6] = z * y * t + x * s;
  r.m[8] = x * z * t + y * s;
  r.m[9] = y * z * t - x * s;
  r.m[10] = z * z * t + c;
  multiply_current(r);
}

void rlScalef(float x, float y, float z) {
  Mat4 s = kIdentity;
  s.m[0] = x;
  s.m[5] = y;
  s.m[10] = z;
  multiply_current(s);
}

void rlSetBlendMode(int mode) {
  if (!g.ready || mode == g.blend_mode) return;
  flush();
  apply_blend_mode(mode);
  g.blend_mode = mode;
}

int rlGetVersion(void) { return RL_OPENGL_33; }
unsigned int rlGetTextureIdDefault(void) { return g.white_texture; }
unsigned int rlGetShaderIdDefault(void) { return g.default_program; }

void BeginBlendMode(int mode) { rlSetBlendMode(mode); }
void EndBlendMode(void) { rlSetBlendMode(BLEND_ALPHA); }

void BeginScissorMode(int x, int y, int width, int height) {
  rlEnableScissorTest();
  rlScissor(x, target_height() - (y + height), width, height);
}

void EndScissorMode(void) { rlDisableScissorTest(); }

int GildrakeDrawCallsLastFrame(void) { return g.draw_calls_last_frame; }
long long GildrakeDrawCallsTotal(void) { return g.draw_calls_total; }

}  // extern "C"
