// Shader sources, compilation at start-up and switching to a program by name with uniforms.
#include "renderer/shaders.hpp"

#include <array>
#include <string>

#include "app/fatal.hpp"
#include "lib.hpp"

namespace client::shaders {

namespace {

// Log target for the trace lines and the fatal exit in load_shaders.
constexpr std::string_view kTarget = "client::renderer";

// The shared vertex stage: it passes the texture coordinate and vertex colour through unchanged
// and transforms the position by mvp. load_shaders pairs it with each fragment source.
constexpr std::string_view kVertex = R"(#version 330
in vec3 vertexPosition;
in vec2 vertexTexCoord;
in vec3 vertexNormal;
in vec4 vertexColor;
uniform mat4 mvp;
out vec2 fragTexCoord;
out vec4 fragColor;
void main() {
  fragTexCoord = vertexTexCoord;
  fragColor = vertexColor;
  gl_Position = mvp * vec4(vertexPosition, 1.0);
}
)";

// Every fragment shader starts like this.
#define GILDRAKE_FRAGMENT_HEAD \
  "#version 330\n"             \
  "in vec2 fragTexCoord;\n"    \
  "in vec4 fragColor;\n"       \
  "uniform sampler2D tex;\n"   \
  "out vec4 finalColor;\n"

// Distance-field text treats alpha 0.5 as the glyph edge. w is how fast d changes per screen
// pixel, so smoothstep(-w, w, d) keeps the edge about one pixel wide at any scale. For example, d
// = 0 gives alpha 0.5, and d >= w gives full alpha.
constexpr std::string_view kSdf = GILDRAKE_FRAGMENT_HEAD R"(uniform vec4 colDiffuse;
void main() {
  float d = texture(tex, fragTexCoord).a - 0.5;
  float w = length(vec2(dFdx(d), dFdy(d)));
  float alpha = smoothstep(-w, w, d);
  finalColor = vec4(fragColor.rgb, fragColor.a * alpha);
}
)";

// Samples alpha at the four diagonal neighbours u_outline_size texels away, divided by u_tex_size
// to get UV units. For example, 2 texels on a 256-wide texture is an offset of 2/256. The sum is
// capped at 1. mix(c, t, t.a) keeps opaque texels, so the outline colour only shows where the
// texel is transparent but a neighbour is not.
constexpr std::string_view kOutline = GILDRAKE_FRAGMENT_HEAD R"(uniform vec2 u_tex_size;
uniform float u_outline_size;
uniform vec4 u_outline_color;
void main() {
  vec2 uv = fragTexCoord;
  vec4 t = texture(tex, uv);
  vec2 s = vec2(u_outline_size / u_tex_size.x, u_outline_size / u_tex_size.y);
  float o = texture(tex, uv + vec2(s.x, s.y)).a + texture(tex, uv + vec2(s.x, -s.y)).a +
            texture(tex, uv + vec2(-s.x, s.y)).a + texture(tex, uv + vec2(-s.x, -s.y)).a;
  o = min(o, 1.0);
  vec4 c = mix(vec4(0.0), u_outline_color, o);
  finalColor = mix(c, t, t.a);
}
)";

// Scales all four channels by 1.15, alpha included.
constexpr std::string_view kSelect = GILDRAKE_FRAGMENT_HEAD R"(void main() {
  finalColor = texture(tex, fragTexCoord) * 1.15;
}
)";

constexpr std::string_view kFade = GILDRAKE_FRAGMENT_HEAD R"(void main() {
  vec4 t = texture(tex, fragTexCoord);
  finalColor = vec4(t.rgb * 0.55, t.a);
}
)";

// Blends each texel with any alpha toward u_color by u_intensity: 0 leaves it as it is and 1
// replaces it. Fully transparent texels are kept, so the sprite's shape stays the same.
constexpr std::string_view kHighlight = GILDRAKE_FRAGMENT_HEAD R"(uniform vec4 u_color;
uniform float u_intensity;
void main() {
  vec4 t = texture(tex, fragTexCoord);
  finalColor = t.a > 0.0 ? mix(t, u_color, u_intensity) : t;
}
)";

// Replaces red with u_time / 1000 and keeps green, blue and alpha. For example, u_time 500 gives
// red 0.5.
constexpr std::string_view kNew = GILDRAKE_FRAGMENT_HEAD R"(uniform float u_time;
void main() {
  vec4 t = texture(tex, fragTexCoord);
  finalColor = vec4(u_time / 1000.0, t.g, t.b, t.a);
}
)";

// Quantises the texture coordinate as if the sprite were 256 x 392 pixels.
constexpr std::string_view kPixelart = GILDRAKE_FRAGMENT_HEAD R"(uniform float u_grain;
void main() {
  vec2 uv = fragTexCoord;
  float dx = u_grain / 256.0;
  float dy = u_grain / 392.0;
  finalColor = texture(tex, vec2(dx * round(uv.x / dx), dy * round(uv.y / dy)));
}
)";

// One 9-tap pass along direction, stepped in pixels and divided by resolution to get UV units. A
// 2D blur needs a second pass in the other direction. The weights sum to 0.227 + 2 × (0.194 +
// 0.121 + 0.054 + 0.016) = 0.997, so brightness is nearly kept.
constexpr std::string_view kBlur = GILDRAKE_FRAGMENT_HEAD R"(uniform vec2 resolution;
uniform vec2 direction;
const float weights[5] = float[](0.227, 0.194, 0.121, 0.054, 0.016);
void main() {
  vec4 sum = vec4(0.0);
  for (int i = -4; i <= 4; ++i) {
    sum += texture(tex, fragTexCoord + direction * float(i) / resolution) * weights[abs(i)];
  }
  finalColor = sum;
}
)";

// Applies the vertex colour first, then mixes the channels with weights that sum to 1, so white
// stays white. Alpha is kept.
constexpr std::string_view kGrayscale = GILDRAKE_FRAGMENT_HEAD R"(void main() {
  vec4 c = texture(tex, fragTexCoord) * fragColor;
  float g = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
  finalColor = vec4(g, g, g, c.a);
}
)";

#undef GILDRAKE_FRAGMENT_HEAD

// The uniforms each program lets callers set. load_shaders records a location for each, and
// begin_shader_with exits on any name not recorded, "tex" aside.
constexpr std::array<std::string_view, 3> kOutlineUniforms{"u_tex_size", "u_outline_size", "u_outline_color"};
constexpr std::array<std::string_view, 2> kHighlightUniforms{"u_color", "u_intensity"};
constexpr std::array<std::string_view, 1> kNewUniforms{"u_time"};
constexpr std::array<std::string_view, 1> kPixelartUniforms{"u_grain"};
constexpr std::array<std::string_view, 2> kBlurUniforms{"resolution", "direction"};

// Load order, and the keys of the Renderer's shaders map. An empty list means only "tex" is looked
// up.
constexpr std::array<ProgramSource, 9> kPrograms{{
    {"sdf", kSdf, {}},
    {"outline", kOutline, kOutlineUniforms},
    {"select", kSelect, {}},
    {"fade", kFade, {}},
    {"highlight", kHighlight, kHighlightUniforms},
    {"new", kNew, kNewUniforms},
    {"pixelart", kPixelart, kPixelartUniforms},
    {"blur", kBlur, kBlurUniforms},
    {"grayscale", kGrayscale, {}},
}};

}  // namespace

std::string_view vertex_source() { return kVertex; }

std::span<const ProgramSource> programs() { return kPrograms; }

void load_shaders(renderer::Renderer& renderer) {
  // Shader compilation and location lookups are raylib GL calls, so they run only on the render
  // thread.
  renderer::check_render_thread();
  // Copied into std::string because LoadShaderFromMemory needs null-terminated text, which a
  // string_view does not promise. Built once, outside the loop.
  const std::string vertex(kVertex);
  for (const ProgramSource& program : kPrograms) {
    const std::string fragment(program.fragment);
    const Shader shader = LoadShaderFromMemory(vertex.c_str(), fragment.c_str());
    // An id of 0 means compilation or linking failed. Start-up then ends, naming the program.
    if (shader.id == 0) fatal_exit(kTarget, fmt::format("shader {} error", program.name));
    renderer::ShaderEntry entry;
    entry.shader = shader;
    // Records the location even when it is -1 (inactive), so begin_shader_with still accepts that
    // name. GL ignores uniform writes to -1.
    auto locate = [&](std::string_view uniform) {
      const std::string name(uniform);
      const int location = GetShaderLocation(shader, name.c_str());
      common::logging::trace(kTarget, "Shader {} uniform {} at {}", program.name, uniform, location);
      entry.locations.insert_or_assign(name, location);
    };
    for (std::string_view uniform : program.uniforms) locate(uniform);
    locate("tex");
    // Loading again under the same name replaces the earlier entry.
    renderer.shaders.insert_or_assign(std::string(program.name), std::move(entry));
  }
}

}  // namespace client::shaders

namespace client::renderer {

namespace {

// bool is sent as float 0 or 1. A Color's channels are divided by 255, so 255 becomes 1.0 and 128
// about 0.502. An alternative not listed here sends nothing.
void send_uniform(const Shader& shader, int location, const animation::UniformValue& value) {
  if (const bool* flag = std::get_if<bool>(&value)) {
    const float f = *flag ? 1.0f : 0.0f;
    SetShaderValue(shader, location, &f, SHADER_UNIFORM_FLOAT);
  } else if (const float* f = std::get_if<float>(&value)) {
    SetShaderValue(shader, location, f, SHADER_UNIFORM_FLOAT);
  } else if (const Vector2* v = std::get_if<Vector2>(&value)) {
    const float pair[2] = {v->x, v->y};
    SetShaderValue(shader, location, pair, SHADER_UNIFORM_VEC2);
  } else if (const Color* c = std::get_if<Color>(&value)) {
    const float rgba[4] = {static_cast<float>(c->r) / 255.0f, static_cast<float>(c->g) / 255.0f,
                           static_cast<float>(c->b) / 255.0f, static_cast<float>(c->a) / 255.0f};
    SetShaderValue(shader, location, rgba, SHADER_UNIFORM_VEC4);
  }
}

}  // namespace

void begin_shader(Renderer& renderer, std::string_view name) {
  check_render_thread();
  const auto found = renderer.shaders.find(name);
  // An unknown program name starts no shader mode and is not an error.
  if (found == renderer.shaders.end()) return;
  BeginShaderMode(found->second.shader);
}

void begin_shader_with(Renderer& renderer, std::string_view name,
                       const std::map<std::string, animation::UniformValue>& uniforms) {
  check_render_thread();
  const auto found = renderer.shaders.find(name);
  if (found == renderer.shaders.end()) return;
  const ShaderEntry& entry = found->second;
  BeginShaderMode(entry.shader);
  // std::map visits uniforms in name order. An unknown program name returns quietly, but an
  // unknown uniform name ends the program.
  for (const auto& [uniform, value] : uniforms) {
    const auto location = entry.locations.find(uniform);
    if (location == entry.locations.end()) {
      fatal_exit("client::renderer", fmt::format("Wrong uniform loc {}", uniform));
    }
    send_uniform(entry.shader, location->second, value);
  }
}

}  // namespace client::renderer
