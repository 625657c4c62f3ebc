// The client's nine shader programs under a real GL context: load order and uniform maps, the
// colour each effect writes (read back from an RGBA target with additive blending onto
// transparent black, so the written value is the shader's output), every UniformValue kind,
// unknown names and the fatal unknown uniform.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <vector>

#include "gl_fixture.hpp"
#include "renderer/renderer.hpp"
#include "renderer/shaders.hpp"

namespace {

using namespace client;
using gl_test::ColorNear;
using Uniforms = std::map<std::string, animation::UniformValue>;

// The first call builds one Renderer on a thread it records as the render thread, loads its
// start-up resources and keeps it behind a function-local static, so every test in this binary
// reuses the same shader map. It is created with new and never deleted.
renderer::Renderer& shared_renderer() {
  static renderer::Renderer* r = [] {
    renderer::record_render_thread();
    auto* out = new renderer::Renderer(
        renderer::make_renderer(Vector2{gl_test::kWidth, gl_test::kHeight}, renderer::Clock::now()));
    renderer::load_startup_resources(*out);
    return out;
  }();
  return *r;
}

// Fills a w x h vector row by row at index y * w + x, asking `colour` for each texel. The Image
// only points into the vector and is never unloaded: the vector frees the pixels when it goes out
// of scope, after LoadTextureFromImage has uploaded them.
Texture2D make_texture(int w, int h, const std::function<Color(int, int)>& colour) {
  std::vector<Color> pixels(static_cast<std::size_t>(w * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) pixels[static_cast<std::size_t>(y * w + x)] = colour(x, y);
  const Image image{pixels.data(), w, h, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
  return LoadTextureFromImage(image);
}

// Each test gets the shared renderer and a fresh 64 x 64 render target, which TearDown unloads
// again.
class RendererShaders : public gl_test::GlTest {
 protected:
  void SetUp() override {
    gl_test::GlTest::SetUp();
    r = &shared_renderer();
    target = LoadRenderTexture(64, 64);
  }
  void TearDown() override { UnloadRenderTexture(target); }

  // Draws `texture` over the whole 64 x 64 target inside `begin` and returns the texel written
  // at (x, y) of the target.
  Color shade(Texture2D texture, const std::function<void()>& begin, int x = 16, int y = 16, Color tint = WHITE) {
    BeginTextureMode(target);
    // Transparent black plus additive blending means the texel read back equals what the shader
    // wrote, alpha included.
    ClearBackground(Color{0, 0, 0, 0});
    BeginBlendMode(BLEND_ADD_COLORS);
    begin();
    DrawTexturePro(texture, Rectangle{0, 0, static_cast<float>(texture.width), static_cast<float>(texture.height)},
                   Rectangle{0, 0, 64, 64}, Vector2{0, 0}, 0.0f, tint);
    // Ends whatever program `begin` bound, so the next call starts from the default shader.
    EndShaderMode();
    EndBlendMode();
    EndTextureMode();
    // Copies the target back to CPU memory. For the default (16, 16) this reads row 63 - 16 = 47
    // of the image.
    Image image = LoadImageFromTexture(target.texture);
    // Render targets are stored upside down.
    const Color c = static_cast<const Color*>(image.data)[(63 - y) * image.width + x];
    UnloadImage(image);
    return c;
  }

  // Not owned; points at the renderer from shared_renderer().
  renderer::Renderer* r = nullptr;
  RenderTexture2D target{};
};

TEST_F(RendererShaders, NineProgramsWithTheirUniformMaps) {
  const std::vector<std::pair<std::string, std::set<std::string>>> expected{
      {"sdf", {"tex"}},
      {"outline", {"u_tex_size", "u_outline_size", "u_outline_color", "tex"}},
      {"select", {"tex"}},
      {"fade", {"tex"}},
      {"highlight", {"u_color", "u_intensity", "tex"}},
      {"new", {"u_time", "tex"}},
      {"pixelart", {"u_grain", "tex"}},
      {"blur", {"resolution", "direction", "tex"}},
      {"grayscale", {"tex"}},
  };
  // A size mismatch stops the test here, before the loop indexes past either list.
  ASSERT_EQ(shaders::programs().size(), expected.size());
  EXPECT_EQ(r->shaders.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto& [name, uniforms] = expected[i];
    EXPECT_EQ(shaders::programs()[i].name, name) << "load order";
    // Asserting presence first keeps `at` from throwing on a missing name.
    ASSERT_TRUE(r->shaders.contains(name)) << name;
    const renderer::ShaderEntry& entry = r->shaders.at(name);
    EXPECT_TRUE(IsShaderReady(entry.shader)) << name;
    std::set<std::string> keys;
    for (const auto& [uniform, location] : entry.locations) {
      keys.insert(uniform);
      // GL reports -1 for a uniform the linked program does not use, so each listed uniform must
      // be one the program really reads.
      EXPECT_GE(location, 0) << name << " " << uniform << " is read by the program";
    }
    EXPECT_EQ(keys, uniforms) << name;
  }
}

TEST_F(RendererShaders, EffectsWriteTheirColours) {
  // Half alpha lets the cases show whether an effect scales alpha or keeps it.
  const Color texel{100, 60, 40, 128};
  const Texture2D flat = make_texture(4, 4, [&](int, int) { return texel; });
  struct Case {
    const char* what;
    std::function<void()> begin;
    Color expected;
  } cases[] = {
      {"no shader", [] {}, texel},
      {"select: x 1.15 in all four channels (alpha 0.5 -> 0.575)", [&] { renderer::begin_shader(*r, "select"); },
       {115, 69, 46, 147}},
      {"fade: colour x 0.55, alpha kept", [&] { renderer::begin_shader(*r, "fade"); }, {55, 33, 22, 128}},
      {"grayscale", [&] { renderer::begin_shader(*r, "grayscale"); }, {70, 70, 70, 128}},
      {"highlight at intensity 0 leaves the sprite",
       [&] { renderer::begin_shader_with(*r, "highlight", Uniforms{{"u_color", Color{10, 200, 30, 255}}, {"u_intensity", 0.0f}}); },
       texel},
      {"highlight at intensity 1 takes the colour, alpha included",
       [&] { renderer::begin_shader_with(*r, "highlight", Uniforms{{"u_color", Color{10, 200, 30, 255}}, {"u_intensity", 1.0f}}); },
       {10, 200, 30, 255}},
      {"a bool is sent as 1.0",
       [&] { renderer::begin_shader_with(*r, "highlight", Uniforms{{"u_color", Color{10, 200, 30, 255}}, {"u_intensity", true}}); },
       {10, 200, 30, 255}},
      {"new: red from u_time / 1000", [&] { renderer::begin_shader_with(*r, "new", Uniforms{{"u_time", 400.0f}}); },
       {102, 60, 40, 128}},
      {"unknown name: the default shader", [&] { renderer::begin_shader(*r, "sparkle"); }, texel},
      {"unknown name keeps the current shader",
       [&] {
         // The unknown name with extra uniforms leaves fade bound and triggers no exit, unlike the
         // unlisted uniform in the last test, so fade's colour is expected.
         renderer::begin_shader(*r, "fade");
         renderer::begin_shader_with(*r, "sparkle", Uniforms{{"anything", 1.0f}});
       },
       {55, 33, 22, 128}},
  };
  // The tolerance of 2 covers rounding: select gives 128 x 1.15 = 147.2, which is stored as 147.
  for (const Case& c : cases) EXPECT_TRUE(ColorNear(shade(flat, c.begin), c.expected, 2)) << c.what;
  UnloadTexture(flat);
}

TEST_F(RendererShaders, HighlightLeavesTransparentPixels) {
  // The 2 x 1 texture is stretched over 64 pixels, so x = 16 samples the opaque left texel and x =
  // 48 the transparent right one.
  const Texture2D halves = make_texture(2, 1, [](int x, int) { return x == 0 ? Color{100, 60, 40, 255} : Color{50, 50, 50, 0}; });
  auto begin = [&] { renderer::begin_shader_with(*r, "highlight", Uniforms{{"u_color", Color{10, 200, 30, 255}}, {"u_intensity", 1.0f}}); };
  EXPECT_TRUE(ColorNear(shade(halves, begin, 16, 32), Color{10, 200, 30, 255}, 2));
  // At full intensity the transparent texel keeps its own colour and alpha 0 instead of taking
  // u_color.
  EXPECT_TRUE(ColorNear(shade(halves, begin, 48, 32), Color{50, 50, 50, 0}, 2));
  UnloadTexture(halves);
}

TEST_F(RendererShaders, Vec2UniformsSteerTheBlur) {
  // Two texels, red and blue, repeated: stepping one texel sideways alternates them, so a
  // horizontal blur at a red texel mixes the even weights of red with the odd weights of blue.
  Texture2D pair = make_texture(2, 1, [](int x, int) { return x == 0 ? Color{255, 0, 0, 255} : Color{0, 0, 255, 255}; });
  // Repeat wrapping makes the blur's taps past the edge keep alternating red and blue instead of
  // clamping to the border texel.
  SetTextureWrap(pair, TEXTURE_WRAP_REPEAT);
  auto blur = [&](Vector2 direction) {
    // `direction` is captured by value because the outer lambda's parameter no longer exists when
    // `shade` calls the returned lambda.
    return [&, direction] {
      renderer::begin_shader_with(*r, "blur", Uniforms{{"resolution", Vector2{2, 1}}, {"direction", direction}});
    };
  };
  // even offsets: 0.227 + 2 (0.121 + 0.016) = 0.501; odd offsets: 2 (0.194 + 0.054) = 0.496
  EXPECT_TRUE(ColorNear(shade(pair, blur({1, 0}), 16, 32), Color{128, 0, 126, 254}, 2));
  // With a zero direction every tap hits the same red texel, so the weights sum to 0.501 + 0.496 =
  // 0.997, and 0.997 x 255 gives 254.
  EXPECT_TRUE(ColorNear(shade(pair, blur({0, 0}), 16, 32), Color{254, 0, 0, 254}, 2));
  UnloadTexture(pair);
}

TEST_F(RendererShaders, SelectIgnoresTheTintGrayscaleAppliesIt) {
  const Texture2D flat = make_texture(4, 4, [](int, int) { return Color{200, 200, 200, 255}; });
  const Color tint{255, 0, 0, 255};
  // Select ignores the red tint: 200 x 1.15 = 230 in each channel.
  EXPECT_TRUE(ColorNear(shade(flat, [&] { renderer::begin_shader(*r, "select"); }, 16, 16, tint), Color{230, 230, 230, 255}, 2));
  // Grayscale starts from the tinted texel (200, 0, 0), so its gray is 60 rather than 200.
  EXPECT_TRUE(ColorNear(shade(flat, [&] { renderer::begin_shader(*r, "grayscale"); }, 16, 16, tint), Color{60, 60, 60, 255}, 2));
  UnloadTexture(flat);
}

TEST_F(RendererShaders, UniformTheProgramDoesNotListStopsTheProgram) {
  // The fade program has no u_color location, so begin_shader_with ends the process with code 1
  // and this message.
  EXPECT_EXIT(renderer::begin_shader_with(*r, "fade", Uniforms{{"u_color", Color{1, 2, 3, 4}}}), testing::ExitedWithCode(1),
              "Wrong uniform loc u_color");
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // A forked child would inherit a GL context without its driver threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  return RUN_ALL_TESTS();
}
