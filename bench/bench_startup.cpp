// Start-up cost of the built-in fonts: all 86 fonts built up front (eager) against fonts built
// on first use (lazy, what the client does). Each iteration starts a fresh Renderer, loads the
// start-up resources and draws one frame with a line of text in every font that a session
// visiting every screen uses. Counters: font_bytes, the bytes of the font atlases then resident
// (one byte per texel, as the graphics layer stores them); fonts, how many fonts were built.
// Needs a display (Xvfb).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "renderer/fonts.hpp"
#include "raylib.h"
#include "renderer/renderer.hpp"

namespace {

using namespace client;

bool window_ready() {
  static const bool ready = [] {
    SetTraceLogLevel(LOG_WARNING);
    InitWindow(1336, 900, "bench_startup");
    if (!IsWindowReady()) return false;
    SetTargetFPS(0);
    renderer::record_render_thread();
    return true;
  }();
  return ready;
}

// The fonts the screens name, plus the card number fonts "play-" 2 floor(20 s) and, on buffed
// cards, 2 floor(32.5 s), for card scales s from 0.2 to 0.8.
std::vector<std::string> session_fonts() {
  std::set<std::string> names{"play-20", "play-22",      "play-24",      "play-28",     "play-30",
                              "play-34", "play-36",      "play-40",      "play-50",     "play-60",
                              "play-64", "play-74",      "play-bold-24", "play-bold-34", "play-bold-64"};
  for (int tenths = 2; tenths <= 8; ++tenths) {
    names.insert("play-" + std::to_string(2 * (20 * tenths / 10)));
    names.insert("play-" + std::to_string(2 * (325 * tenths / 100)));
  }
  return {names.begin(), names.end()};
}

std::size_t font_bytes(const renderer::Renderer& r) {
  std::size_t bytes = 0;
  for (const auto& [name, font] : r.fonts)
    bytes += static_cast<std::size_t>(font->texture.width) * static_cast<std::size_t>(font->texture.height);
  return bytes;
}

void run(benchmark::State& state, bool eager) {
  if (!window_ready()) {
    state.SkipWithError("no OpenGL window (is DISPLAY set?)");
    return;
  }
  const std::vector<std::string> used = session_fonts();
  const std::vector<std::string> all = fonts::all_font_names();
  std::size_t bytes = 0;
  std::size_t built = 0;
  for (auto _ : state) {
    renderer::Renderer r = renderer::make_renderer(Vector2{1336, 900}, renderer::Clock::now());
    renderer::load_startup_resources(r);
    if (eager) {
      for (const auto& name : all) benchmark::DoNotOptimize(renderer::find_font(r, name));
    }
    BeginDrawing();
    ClearBackground(BLACK);
    float y = 0;
    for (const auto& name : used) {
      renderer::draw_text(r, name, "Gildrake 0123456789", Vector2{10, y}, WHITE);
      y = y >= 850 ? 0 : y + 20;
    }
    EndDrawing();
    bytes = font_bytes(r);
    built = r.fonts.size();
  }
  state.counters["font_bytes"] = static_cast<double>(bytes);
  state.counters["fonts"] = static_cast<double>(built);
  state.counters["session_fonts"] = static_cast<double>(used.size());
}

void BM_fonts_eager(benchmark::State& state) { run(state, true); }
void BM_fonts_lazy(benchmark::State& state) { run(state, false); }

BENCHMARK(BM_fonts_eager)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_fonts_lazy)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
