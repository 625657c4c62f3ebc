// GLSL programs: compiling and linking with raylib's attribute names bound to fixed locations,
// the default shader, uniform lookup and upload, and the shader mode of the batch.
#include <epoxy/gl.h>

#include <cstdlib>
#include <string>

#include "gfx_internal.hpp"

namespace {

using gildrake::gfx::kMaxShaderLocations;

// The default vertex stage passes texture coordinate and colour through unchanged and transforms
// the position by the mvp uniform; its input names are the ones compile_program binds to locations
// 0, 1 and 3.
constexpr const char *kDefaultVertex = R"(#version 330
in vec3 vertexPosition;
in vec2 vertexTexCoord;
in vec4 vertexColor;
out vec2 fragTexCoord;
out vec4 fragColor;
uniform mat4 mvp;
void main() {
  fragTexCoord = vertexTexCoord;
  fragColor = vertexColor;
  gl_Position = mvp * vec4(vertexPosition, 1.0);
}
)";

// The default fragment stage multiplies the sampled texel by colDiffuse and the vertex colour, so
// with a white texel the output is colDiffuse times the vertex colour.
constexpr const char *kDefaultFragment = R"(#version 330
in vec2 fragTexCoord;
in vec4 fragColor;
out vec4 finalColor;
uniform sampler2D texture0;
uniform vec4 colDiffuse;
void main() {
  finalColor = texture(texture0, fragTexCoord) * colDiffuse * fragColor;
}
)";

// A reported length of 0 or 1 holds at most the terminator, so an empty string is returned without
// reading the log.
std::string info_log(GLuint object, bool is_program) {
  GLint length = 0;
  if (is_program) glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
  else glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
  if (length <= 1) return {};
  // The length GL reports counts the terminating NUL; it and any trailing newlines are trimmed by
  // the loop below.
  std::string log(static_cast<std::size_t>(length), '\0');
  if (is_program) glGetProgramInfoLog(object, length, nullptr, log.data());
  else glGetShaderInfoLog(object, length, nullptr, log.data());
  while (!log.empty() && (log.back() == '\0' || log.back() == '\n')) log.pop_back();
  return log;
}

// Returns the stage's GL name, or 0 after logging the compiler's message and deleting the shader
// object; compile_program treats 0 as failure.
GLuint compile_stage(GLenum type, const char *code) {
  // Any type other than GL_VERTEX_SHADER is labelled Fragment in the log.
  const char *kind = type == GL_VERTEX_SHADER ? "Vertex" : "Fragment";
  GLuint shader = glCreateShader(type);
  glShaderSource(shader, 1, &code, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    TraceLog(LOG_WARNING, "SHADER: [ID %i] Failed to compile %s shader code", shader, kind);
    TraceLog(LOG_WARNING, "SHADER: [ID %i] Compile error: %s", shader, info_log(shader, false).c_str());
    glDeleteShader(shader);
    return 0;
  }
  TraceLog(LOG_DEBUG, "SHADER: [ID %i] %s shader compiled successfully", shader, kind);
  return shader;
}

}  // namespace

namespace gildrake::gfx {

const char *default_vertex_source() { return kDefaultVertex; }
const char *default_fragment_source() { return kDefaultFragment; }

// Both stages are compiled before either is checked, so when both fail both error logs are
// printed; whichever stage did compile is then deleted so nothing leaks.
unsigned compile_program(const char *vs_code, const char *fs_code) {
  GLuint vs = compile_stage(GL_VERTEX_SHADER, vs_code);
  GLuint fs = compile_stage(GL_FRAGMENT_SHADER, fs_code);
  if (vs == 0 || fs == 0) {
    if (vs != 0) glDeleteShader(vs);
    if (fs != 0) glDeleteShader(fs);
    return 0;
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  // Fixed attribute locations let every program share the batch's vertex array.
  glBindAttribLocation(program, 0, "vertexPosition");
  glBindAttribLocation(program, 1, "vertexTexCoord");
  glBindAttribLocation(program, 2, "vertexNormal");
  glBindAttribLocation(program, 3, "vertexColor");
  glBindAttribLocation(program, 4, "vertexTangent");
  glBindAttribLocation(program, 5, "vertexTexCoord2");
  // Attribute bindings take effect only at link time, so they must all be made before this call.
  glLinkProgram(program);
  // The stage objects are detached and deleted on success and failure alike; a linked program
  // keeps its own executable and no longer needs them.
  glDetachShader(program, vs);
  glDetachShader(program, fs);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    TraceLog(LOG_WARNING, "SHADER: [ID %i] Failed to link shader program", program);
    TraceLog(LOG_WARNING, "SHADER: [ID %i] Link error: %s", program, info_log(program, true).c_str());
    glDeleteProgram(program);
    return 0;
  }
  TraceLog(LOG_INFO, "SHADER: [ID %i] Program shader loaded successfully", program);
  return program;
}

// Each name the program does not declare, or that the linker dropped as unused, yields -1; slots
// not written here keep what the caller stored, which is -1 in LoadShaderFromMemory.
void fill_standard_locations(unsigned program, int *locs) {
  locs[SHADER_LOC_VERTEX_POSITION] = glGetAttribLocation(program, "vertexPosition");
  locs[SHADER_LOC_VERTEX_TEXCOORD01] = glGetAttribLocation(program, "vertexTexCoord");
  locs[SHADER_LOC_VERTEX_TEXCOORD02] = glGetAttribLocation(program, "vertexTexCoord2");
  locs[SHADER_LOC_VERTEX_NORMAL] = glGetAttribLocation(program, "vertexNormal");
  locs[SHADER_LOC_VERTEX_TANGENT] = glGetAttribLocation(program, "vertexTangent");
  locs[SHADER_LOC_VERTEX_COLOR] = glGetAttribLocation(program, "vertexColor");
  locs[SHADER_LOC_MATRIX_MVP] = glGetUniformLocation(program, "mvp");
  locs[SHADER_LOC_MATRIX_VIEW] = glGetUniformLocation(program, "matView");
  locs[SHADER_LOC_MATRIX_PROJECTION] = glGetUniformLocation(program, "matProjection");
  locs[SHADER_LOC_MATRIX_MODEL] = glGetUniformLocation(program, "matModel");
  locs[SHADER_LOC_MATRIX_NORMAL] = glGetUniformLocation(program, "matNormal");
  locs[SHADER_LOC_COLOR_DIFFUSE] = glGetUniformLocation(program, "colDiffuse");
  locs[SHADER_LOC_MAP_ALBEDO] = glGetUniformLocation(program, "texture0");
  // texture1 and texture2 go to the two slots after the albedo slot.
  locs[SHADER_LOC_MAP_ALBEDO + 1] = glGetUniformLocation(program, "texture1");
  locs[SHADER_LOC_MAP_ALBEDO + 2] = glGetUniformLocation(program, "texture2");
}

}  // namespace gildrake::gfx

using namespace gildrake::gfx;

extern "C" {

// Returns {0, nullptr} when no window is open, when compiling or linking fails, or when the
// locations array cannot be allocated; two null sources return the shared default shader instead
// of building a program.
Shader LoadShaderFromMemory(const char *vsCode, const char *fsCode) {
  Shader shader{0, nullptr};
  if (!batch_ready()) {
    TraceLog(LOG_WARNING, "SHADER: Failed to load shader, no window is open");
    return shader;
  }
  // The returned locs belong to the default shader, and UnloadShader ignores default_shader_id, so
  // this handle never frees them.
  if (vsCode == nullptr && fsCode == nullptr) return Shader{default_shader_id(), default_shader_locs()};
  // A null source for one stage falls back to that stage's default code, e.g. a fragment-only
  // shader is linked with kDefaultVertex.
  const unsigned program = compile_program(vsCode ? vsCode : kDefaultVertex, fsCode ? fsCode : kDefaultFragment);
  if (program == 0) {
    // Unlike raylib, a failed program is reported as id 0 so the caller can tell.
    TraceLog(LOG_WARNING, "SHADER: Failed to load custom shader code");
    return shader;
  }
  auto *locs = static_cast<int *>(std::malloc(kMaxShaderLocations * sizeof(int)));
  if (locs == nullptr) {
    glDeleteProgram(program);
    return shader;
  }
  // Every slot starts at -1 so a location fill_standard_locations does not set reads as not found.
  for (int i = 0; i < kMaxShaderLocations; ++i) locs[i] = -1;
  fill_standard_locations(program, locs);
  shader.id = program;
  shader.locs = locs;
  return shader;
}

// Both a custom shader and the default one pass; the {0, nullptr} failure value does not.
bool IsShaderReady(Shader shader) { return shader.id > 0 && shader.locs != nullptr; }

// Asks GL on every call rather than reading shader.locs; -1 means not found and is also returned
// for id 0, a null name or no window.
int GetShaderLocation(Shader shader, const char *uniformName) {
  if (shader.id == 0 || uniformName == nullptr || !batch_ready()) return -1;
  const int location = glGetUniformLocation(shader.id, uniformName);
  if (location == -1) TraceLog(LOG_WARNING, "SHADER: [ID %i] Failed to find shader uniform: %s", shader.id, uniformName);
  else TraceLog(LOG_INFO, "SHADER: [ID %i] Shader uniform (%s) set at location: %i", shader.id, uniformName, location);
  return location;
}

void SetShaderValue(Shader shader, int locIndex, const void *value, int uniformType) {
  // locIndex is a GL uniform location, as returned by GetShaderLocation, not an index into
  // shader.locs.
  if (shader.id == 0 || locIndex < 0 || value == nullptr || !batch_ready()) return;
  // Vertices already batched for this program must still see the old value.
  if (shader.id == current_shader_id()) flush();
  // glUniform calls write to the program in use, so this one is made current first and stays bound
  // after the call.
  glUseProgram(shader.id);
  // The same pointer is read as floats or ints by uniformType, so value must hold as many elements
  // as the type has, e.g. three floats for SHADER_UNIFORM_VEC3.
  const auto *f = static_cast<const float *>(value);
  const auto *i = static_cast<const int *>(value);
  switch (uniformType) {
    case SHADER_UNIFORM_FLOAT: glUniform1fv(locIndex, 1, f); break;
    case SHADER_UNIFORM_VEC2: glUniform2fv(locIndex, 1, f); break;
    case SHADER_UNIFORM_VEC3: glUniform3fv(locIndex, 1, f); break;
    case SHADER_UNIFORM_VEC4: glUniform4fv(locIndex, 1, f); break;
    case SHADER_UNIFORM_INT: glUniform1iv(locIndex, 1, i); break;
    case SHADER_UNIFORM_IVEC2: glUniform2iv(locIndex, 1, i); break;
    case SHADER_UNIFORM_IVEC3: glUniform3iv(locIndex, 1, i); break;
    case SHADER_UNIFORM_IVEC4: glUniform4iv(locIndex, 1, i); break;
    // A sampler uniform takes the texture unit number as an int.
    case SHADER_UNIFORM_SAMPLER2D: glUniform1iv(locIndex, 1, i); break;
    default: TraceLog(LOG_WARNING, "SHADER: Failed to set uniform value, data type not recognized");
  }
}

void UnloadShader(Shader shader) {
  // Id 0 and the default program are never deleted here.
  if (shader.id == 0 || shader.id == default_shader_id() || !batch_ready()) return;
  // A program current in the batch is switched away with use_shader(0), as EndShaderMode does,
  // before it is deleted.
  if (current_shader_id() == shader.id) use_shader(0);
  forget_program(shader.id);
  glDeleteProgram(shader.id);
  std::free(shader.locs);
  TraceLog(LOG_INFO, "SHADER: [ID %i] Unloaded shader program data from VRAM (GPU)", shader.id);
}

void BeginShaderMode(Shader shader) { use_shader(shader.id); }
void EndShaderMode(void) { use_shader(0); }

}  // extern "C"
