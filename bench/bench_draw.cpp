// Frame benchmark of the 2D batch: 10,000 textured quads from four sprites of one atlas and 200
// lines of text per frame, batched as usual against one draw call per quad. Counters per frame:
// draw_calls; issue_ms, this thread's CPU time from the first draw to the end of the last flush
// (before the swap), which includes whatever driver work the draw calls do on this thread (with
// Mesa's GL thread, which the window turns on, the vertex work runs on the driver's own thread
// unless a call has to wait for it); build_ms, the part
// before the final flush (for the batched variant: building vertices only, no GL call; for the
// unbatched one it already holds every draw call but the last); and fps. Needs a display (Xvfb).
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <ctime>
#include <vector>

#include "gildrake_platform_stats.h"
#include "raylib.h"
#include "rlgl.h"

namespace {

constexpr int kQuads = 10000;
constexpr int kTextLines = 200;
constexpr int kFrames = 300;
constexpr int kWidth = 1280;
constexpr int kHeight = 720;

struct Scene {
  bool ready = false;
  Texture2D atlas{};
  std::array<Rectangle, 4> sprites{};
  Font font{};
  std::vector<Rectangle> quads;
  std::vector<std::array<char, 64>> lines;
};

Scene &scene() {
  static Scene s = [] {
    Scene out;
    SetTraceLogLevel(LOG_WARNING);
    InitWindow(kWidth, kHeight, "bench_draw");
    if (!IsWindowReady()) return out;
    SetTargetFPS(0);
    // 64 x 64 atlas with four 32 x 32 sprites of different colours.
    const Color colours[4] = {RED, GREEN, BLUE, GOLD};
    auto *pixels = static_cast<Color *>(std::malloc(64 * 64 * sizeof(Color)));
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) pixels[y * 64 + x] = colours[(y / 32) * 2 + x / 32];
    Image image{pixels, 64, 64, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
    out.atlas = LoadTextureFromImage(image);
    UnloadImage(image);
    for (int i = 0; i < 4; ++i)
      out.sprites[static_cast<std::size_t>(i)] = Rectangle{static_cast<float>((i % 2) * 32), static_cast<float>((i / 2) * 32), 32, 32};
    int size = 0;
    const unsigned char *data = GildrakeDefaultFontData(&size);
    out.font = LoadFontFromMemory(".ttf", data, size, 16, nullptr, 0);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> x(0.0f, kWidth - 16.0f), y(0.0f, kHeight - 16.0f);
    for (int i = 0; i < kQuads; ++i) out.quads.push_back(Rectangle{x(random), y(random), 12.0f, 12.0f});
    for (int i = 0; i < kTextLines; ++i) {
      std::array<char, 64> line{};
      std::snprintf(line.data(), line.size(), "Line %03d: the quick brown fox jumps over", i);
      out.lines.push_back(line);
    }
    out.ready = IsTextureReady(out.atlas) && IsFontReady(out.font);
    return out;
  }();
  return s;
}

// CPU time of this thread: the issuing cost without the time other processes take from us.
double thread_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void draw_frame(benchmark::State &state, bool batched) {
  Scene &s = scene();
  if (!s.ready) {
    state.SkipWithError("no OpenGL 3.3 window (is DISPLAY set?)");
    return;
  }
  double issue_seconds = 0.0;
  double build_seconds = 0.0;
  long long draw_calls = 0;
  int frames = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    BeginDrawing();
    ClearBackground(BLACK);
    const double issue_start = thread_seconds();
    for (int i = 0; i < kQuads; ++i) {
      DrawTexturePro(s.atlas, s.sprites[static_cast<std::size_t>(i % 4)], s.quads[static_cast<std::size_t>(i)],
                     Vector2{0, 0}, 0.0f, WHITE);
      if (!batched) rlDrawRenderBatchActive();
    }
    for (int i = 0; i < kTextLines; ++i) {
      const Vector2 position{static_cast<float>(10 + (i % 4) * 310), static_cast<float>(4 + (i / 4) * 14)};
      if (batched) {
        DrawTextEx(s.font, s.lines[static_cast<std::size_t>(i)].data(), position, 16, 1, WHITE);
      } else {
        // One draw call per glyph quad.
        const char *text = s.lines[static_cast<std::size_t>(i)].data();
        float x = position.x;
        for (const char *c = text; *c != '\0'; ++c) {
          const int glyph = GetGlyphIndex(s.font, *c);
          if (*c != ' ') DrawTextCodepoint(s.font, *c, Vector2{x, position.y}, 16, WHITE);
          x += static_cast<float>(s.font.glyphs[glyph].advanceX) + 1.0f;
          rlDrawRenderBatchActive();
        }
      }
    }
    const double built = thread_seconds();
    rlDrawRenderBatchActive();
    issue_seconds += thread_seconds() - issue_start;
    build_seconds += built - issue_start;
    EndDrawing();
    draw_calls += GildrakeDrawCallsLastFrame();
    ++frames;
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (frames == 0) return;
  state.counters["draw_calls"] = static_cast<double>(draw_calls) / frames;
  state.counters["issue_ms"] = issue_seconds * 1000.0 / frames;
  state.counters["fps"] = frames / wall;
  state.counters["build_ms"] = build_seconds * 1000.0 / frames;
}

void BM_draw_batched(benchmark::State &state) { draw_frame(state, true); }
void BM_draw_unbatched(benchmark::State &state) { draw_frame(state, false); }

BENCHMARK(BM_draw_batched)->Iterations(kFrames)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_draw_unbatched)->Iterations(kFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
