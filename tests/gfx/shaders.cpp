// Custom GLSL programs: each uniform type reaches the shader, the sampler named "tex" reads the
// drawn texture, the default vertex shader stands in for a missing one, and failures are values.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "gl_fixture.hpp"
#include "raylib.h"

namespace shaders_test {

using gl_test::ColorNear;
using gl_test::render;

// The vertex shader the client shares between its programs.
constexpr const char *kVertex = R"(#version 330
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

// Builds a fragment shader: the declaration goes after the "tex" sampler, colour is an expression
// that may use t, the texel at fragTexCoord, and its value becomes finalColor.
std::string fragment(const std::string &declaration, const std::string &colour) {
  return "#version 330\nin vec2 fragTexCoord;\nin vec4 fragColor;\nuniform sampler2D tex;\n" + declaration +
         "\nout vec4 finalColor;\nvoid main() { vec4 t = texture(tex, fragTexCoord); finalColor = " + colour + "; }\n";
}

class Shaders : public gl_test::GlTest {};

TEST_F(Shaders, EachUniformTypeReachesTheProgram) {
  const float f = 0.5f;
  const float v2[2] = {0.25f, 0.75f};
  const float v3[3] = {0.1f, 0.2f, 1.0f};
  const float v4[4] = {1.0f, 0.5f, 0.0f, 1.0f};
  const int i = 3;
  const int iv2[2] = {2, 4};
  // Each colour is scaled to bytes: 0.5 gives 128, 0.25 gives 64, 0.75 gives 191, 0.1 gives 26 and
  // 0.2 gives 51; the int cases divide by 4, so 3 gives 191 and (2, 4) gives 128 and 255.
  struct Case {
    const char *name;
    std::string declaration, colour;
    const void *value;
    int type;
    Color expected;
  } cases[] = {
      {"float", "uniform float u;", "vec4(u, 0.0, 0.0, 1.0)", &f, SHADER_UNIFORM_FLOAT, {128, 0, 0, 255}},
      {"vec2", "uniform vec2 u;", "vec4(u, 0.0, 1.0)", v2, SHADER_UNIFORM_VEC2, {64, 191, 0, 255}},
      {"vec3", "uniform vec3 u;", "vec4(u, 1.0)", v3, SHADER_UNIFORM_VEC3, {26, 51, 255, 255}},
      {"vec4", "uniform vec4 u;", "u", v4, SHADER_UNIFORM_VEC4, {255, 128, 0, 255}},
      {"int", "uniform int u;", "vec4(float(u) / 4.0, 0.0, 0.0, 1.0)", &i, SHADER_UNIFORM_INT, {191, 0, 0, 255}},
      {"ivec2", "uniform ivec2 u;", "vec4(vec2(u) / 4.0, 0.0, 1.0)", iv2, SHADER_UNIFORM_IVEC2, {128, 255, 0, 255}},
  };
  for (const Case &c : cases) {
    // The rectangles are drawn with a white texture, so multiplying by t leaves the uniform's
    // colour unchanged.
    const std::string fs = fragment(c.declaration, c.colour + " * t");
    Shader shader = LoadShaderFromMemory(kVertex, fs.c_str());
    ASSERT_TRUE(IsShaderReady(shader)) << c.name;
    const int loc = GetShaderLocation(shader, "u");
    ASSERT_GE(loc, 0) << c.name;
    auto px = render(BLACK, [&] {
      BeginShaderMode(shader);
      SetShaderValue(shader, loc, c.value, c.type);
      DrawRectangle(10, 10, 20, 20, WHITE);
      EndShaderMode();
      DrawRectangle(40, 10, 20, 20, WHITE);
    });
    EXPECT_TRUE(ColorNear(px.at(20, 20), c.expected)) << c.name;
    EXPECT_TRUE(ColorNear(px.at(50, 20), WHITE)) << c.name << ": the default shader is back after EndShaderMode";
    UnloadShader(shader);
  }
}

TEST_F(Shaders, UniformChangeBetweenDrawsAffectsOnlyLaterDraws) {
  const std::string fs = fragment("uniform float u;", "vec4(u, 0.0, 0.0, 1.0) * t");
  Shader shader = LoadShaderFromMemory(kVertex, fs.c_str());
  ASSERT_TRUE(IsShaderReady(shader));
  const int loc = GetShaderLocation(shader, "u");
  const float one = 1.0f, zero = 0.0f;
  // The first rectangle must come out red though u is set to 0 before the batch ends, so each draw
  // has to keep the value in force when it was issued.
  auto px = render(BLACK, [&] {
    BeginShaderMode(shader);
    SetShaderValue(shader, loc, &one, SHADER_UNIFORM_FLOAT);
    DrawRectangle(0, 0, 10, 10, WHITE);
    SetShaderValue(shader, loc, &zero, SHADER_UNIFORM_FLOAT);
    DrawRectangle(20, 0, 10, 10, WHITE);
    EndShaderMode();
  });
  EXPECT_TRUE(ColorNear(px.at(5, 5), Color{255, 0, 0, 255}));
  EXPECT_TRUE(ColorNear(px.at(25, 5), Color{0, 0, 0, 255}));
  UnloadShader(shader);
}

TEST_F(Shaders, SamplerNamedTexReadsTheDrawnTexture) {
  auto *pixels = static_cast<Color *>(std::malloc(sizeof(Color)));
  *pixels = Color{0, 200, 100, 255};
  // The GPU texture now holds the texel, so the malloc'd pixel is released through UnloadImage on
  // the next line.
  Texture2D texture = LoadTextureFromImage(Image{pixels, 1, 1, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8});
  UnloadImage(Image{pixels, 1, 1, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8});
  // Swaps red and green so the result cannot come from the vertex colour.
  const std::string fs = fragment("", "vec4(t.g, t.r, t.b, t.a)");
  Shader shader = LoadShaderFromMemory(kVertex, fs.c_str());
  ASSERT_TRUE(IsShaderReady(shader));
  EXPECT_GE(GetShaderLocation(shader, "tex"), 0);
  auto px = render(BLACK, [&] {
    BeginShaderMode(shader);
    // A 1 by 1 texture at scale 10 covers x and y 5 to 15, so (10, 10) samples the only texel, and
    // the swap gives {200, 0, 100}.
    DrawTextureEx(texture, {5, 5}, 0, 10, WHITE);
    EndShaderMode();
  });
  EXPECT_TRUE(ColorNear(px.at(10, 10), Color{200, 0, 100, 255}));
  UnloadShader(shader);
  UnloadTexture(texture);
}

TEST_F(Shaders, MissingVertexShaderUsesTheDefault) {
  const std::string fs = fragment("", "vec4(0.0, 0.0, 1.0, 1.0) * fragColor");
  // With no vertex source, the default vertex shader is linked in; it still provides the mvp
  // location, and fragColor carries the white vertex colour, so the output is pure blue.
  Shader shader = LoadShaderFromMemory(nullptr, fs.c_str());
  ASSERT_TRUE(IsShaderReady(shader));
  EXPECT_GE(shader.locs[SHADER_LOC_MATRIX_MVP], 0);
  auto px = render(BLACK, [&] {
    BeginShaderMode(shader);
    DrawRectangle(10, 10, 10, 10, WHITE);
    EndShaderMode();
  });
  EXPECT_TRUE(ColorNear(px.at(15, 15), Color{0, 0, 255, 255}));
  UnloadShader(shader);
}

TEST_F(Shaders, FailuresAreReportedNotFatal) {
  // A fragment shader that does not compile yields id 0 instead of ending the test.
  Shader broken = LoadShaderFromMemory(kVertex, "#version 330\nthis is not glsl");
  EXPECT_EQ(broken.id, 0u);
  EXPECT_FALSE(IsShaderReady(broken));
  EXPECT_EQ(GetShaderLocation(broken, "u"), -1);
  const std::string fs = fragment("uniform float u;", "vec4(u) * t");
  Shader shader = LoadShaderFromMemory(kVertex, fs.c_str());
  EXPECT_EQ(GetShaderLocation(shader, "not_there"), -1);
  const float value = 1.0f;
  SetShaderValue(shader, -1, &value, SHADER_UNIFORM_FLOAT);  // ignored, as in raylib
  auto px = render(BLACK, [&] {
    // A program that did not load makes the rectangle come out in the default program's white.
    BeginShaderMode(broken);  // falls back to the default program
    DrawRectangle(0, 0, 10, 10, WHITE);
    EndShaderMode();
  });
  EXPECT_TRUE(ColorNear(px.at(5, 5), WHITE));
  UnloadShader(shader);
  UnloadShader(broken);
}

}  // namespace shaders_test
