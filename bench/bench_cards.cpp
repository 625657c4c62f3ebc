// Card benchmarks under a real GL context (needs a display, e.g. Xvfb):
// - BM_warmup_800_faces: the bundle warm-up of a 200-card catalogue, 4 rarities each; wall time
//   per warm-up (until the GPU has finished, read back through the screen), cpu_ms and
//   minor_faults (pages of fresh memory the process touched: the driver zeroes every texture it
//   allocates, so this follows the texture memory the warm-up creates).
// - BM_face_pages_6: the warm-up's cost before any painting: its six face pages created,
//   cleared and mipmapped (wall time, minor_faults).
// - BM_face_targets_800: what the faces would cost in render targets alone, one per face (create,
//   clear, mipmaps), without painting anything: the overhead the face pages avoid.
// - BM_frame_60_cards: one frame of 60 lifted, turned, partly buffed cards of consecutive
//   catalogue cards (a collection page); BM_frame_60_cards_scattered: 60 cards spread over the
//   whole catalogue (a match table). Counters per frame: issue_ms (this thread's CPU time from
//   the first draw_card to the end of the final flush) and draw_calls.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "renderer/card_render.hpp"
#include "renderer/card_warmup.hpp"
#include "game/client_card.hpp"
#include "renderer/face_atlas.hpp"
#include "app/huge_pages.hpp"
#include "gildrake_platform_stats.h"
#include "raylib.h"
#include "renderer/renderer.hpp"
#include "rlgl.h"

namespace {

using namespace client;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kCatalogue = 200;
constexpr int kFrameCards = 60;

std::shared_ptr<Texture2D> solid_texture(int w, int h, Color colour) {
  Image image = GenImageColor(w, h, colour);
  auto texture = std::shared_ptr<Texture2D>(new Texture2D(LoadTextureFromImage(image)), [](Texture2D* t) {
    UnloadTexture(*t);
    delete t;
  });
  UnloadImage(image);
  GenTextureMipmaps(texture.get());
  return texture;
}

common::CardEffect effect_for(int i) {
  switch (i % 5) {
    case 0: return common::CardEffect{common::CardEffect::DrawCards{2}};
    case 1: return common::CardEffect{common::CardEffect::BuffSameKindAttack{3}};
    case 2: return common::CardEffect{common::CardEffect::ChanceSummon{common::Id("FireImp"), 10.0f}};
    case 3: return common::CardEffect{common::CardEffect::MultiplyBank{1.5f}};
    default: return common::CardEffect{common::CardEffect::BuffRandomDebuff{2, 3}};
  }
}

struct Fixture {
  bool ready = false;
  renderer::Renderer* r = nullptr;
  std::vector<common::Card> catalogue;
};

Fixture& fixture() {
  static Fixture f = [] {
    Fixture out;
    SetTraceLogLevel(LOG_WARNING);
    InitWindow(kWidth, kHeight, "bench_cards");
    if (!IsWindowReady()) return out;
    SetTargetFPS(0);
    renderer::record_render_thread();
    // Kept for the whole run: its textures must not outlive the GL layer's statics at exit.
    out.r = new renderer::Renderer(renderer::make_renderer(Vector2{kWidth, kHeight}, renderer::Clock::now()));
    renderer::load_startup_resources(*out.r);
    out.r->textures["border"] = solid_texture(64, 4, Color{120, 90, 40, 255});
    out.r->textures["card_back"] = solid_texture(64, 98, Color{40, 60, 120, 255});
    for (int k = 0; k <= static_cast<int>(common::CardKind::Hero); ++k) {
      const auto kind = static_cast<common::CardKind>(k);
      out.r->textures[card_render::kind_texture_name(kind)] =
          solid_texture(32, 32, Color{static_cast<unsigned char>(20 * k), 80, 160, 255});
    }
    for (int i = 0; i < kCatalogue; ++i) {
      common::Card card;
      card.id = common::Id("BenchCard" + std::to_string(i));
      card.attack = i % 9;
      card.debuff = (i * 7) % 5 - 1;
      card.kinds.insert(static_cast<common::CardKind>(i % 11));
      if (i % 3 == 0) card.kinds.insert(static_cast<common::CardKind>((i + 4) % 11));
      if (i % 4 != 3) {
        card.trigger = static_cast<common::EffectTrigger>(i % 6);
        card.effect = effect_for(i);
      }
      if (i % 6 == 0) card.text = "Bench card number " + std::to_string(i);
      out.r->textures[ClientCard(card).texture_key] =
          solid_texture(128, 128, Color{static_cast<unsigned char>(i), static_cast<unsigned char>(255 - i), 90, 255});
      out.catalogue.push_back(std::move(card));
    }
    // The face fonts are built on first use; a real warm-up finds them built at start-up.
    for (const char* font : {"play-bold-24", "play-20"}) renderer::find_font(*out.r, font);
    out.ready = true;
    return out;
  }();
  return f;
}

double thread_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

long minor_faults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// Waits for the GPU: reading the screen back finishes every command queued before it.
void finish_gpu() { UnloadImage(LoadImageFromScreen()); }

void BM_warmup_800_faces(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.ready) {
    state.SkipWithError("no OpenGL 3.3 window (is DISPLAY set?)");
    return;
  }
  double cpu = 0;
  long faults = 0;
  int runs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    face_atlas::release_all(*f.r);
    finish_gpu();
    state.ResumeTiming();
    const double start = thread_seconds();
    const long faults_before = minor_faults();
    BeginDrawing();
    ClearBackground(BLACK);
    card_warmup::warm_card_faces(*f.r, f.catalogue);
    finish_gpu();
    EndDrawing();
    cpu += thread_seconds() - start;
    faults += minor_faults() - faults_before;
    ++runs;
  }
  if (f.r->card_face_bytes != 800ull * 401408ull) state.SkipWithError("not 800 faces");
  state.counters["faces"] = static_cast<double>(f.r->card_faces.size());
  state.counters["cpu_ms"] = cpu * 1000.0 / runs;
  state.counters["minor_faults"] = static_cast<double>(faults) / runs;
}

void BM_face_targets_800(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.ready) {
    state.SkipWithError("no OpenGL 3.3 window (is DISPLAY set?)");
    return;
  }
  std::vector<Texture2D> faces;
  for (auto _ : state) {
    BeginDrawing();
    for (int i = 0; i < 800; ++i) {
      RenderTexture2D target = LoadRenderTexture(256, 392);
      BeginTextureMode(target);
      ClearBackground(Color{0, 0, 0, 0});
      EndTextureMode();
      GenTextureMipmaps(&target.texture);
      SetTextureFilter(target.texture, TEXTURE_FILTER_TRILINEAR);
      SetTextureWrap(target.texture, TEXTURE_WRAP_CLAMP);
      faces.push_back(target.texture);
      target.texture.id = 0;  // the face keeps the texture; the framebuffer goes
      UnloadRenderTexture(target);
    }
    finish_gpu();
    EndDrawing();
    state.PauseTiming();
    for (const Texture2D& face : faces) UnloadTexture(face);
    faces.clear();
    state.ResumeTiming();
  }
}

// The part of the warm-up that paints nothing: six 4096 x 4096 pages with room for their mip
// levels (the 800 faces fill six), created, cleared and mipmapped.
void BM_face_pages_6(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.ready) {
    state.SkipWithError("no OpenGL 3.3 window (is DISPLAY set?)");
    return;
  }
  constexpr int kPage = 4096;
  constexpr int kLevels = 13;
  long faults = 0;
  int runs = 0;
  std::vector<RenderTexture2D> pages;
  for (auto _ : state) {
    const long faults_before = minor_faults();
    BeginDrawing();
    for (int i = 0; i < 6; ++i) {
      RenderTexture2D page{};
      page.texture = Texture2D{rlLoadTexture(nullptr, kPage, kPage, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8, kLevels), kPage,
                               kPage, kLevels, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
      page.id = rlLoadFramebuffer();
      rlFramebufferAttach(page.id, page.texture.id, RL_ATTACHMENT_COLOR_CHANNEL0, RL_ATTACHMENT_TEXTURE2D, 0);
      BeginTextureMode(page);
      ClearBackground(Color{0, 0, 0, 0});
      EndTextureMode();
      GenTextureMipmaps(&page.texture);
      pages.push_back(page);
    }
    finish_gpu();
    EndDrawing();
    faults += minor_faults() - faults_before;
    ++runs;
    state.PauseTiming();
    for (const RenderTexture2D& page : pages) UnloadRenderTexture(page);
    pages.clear();
    finish_gpu();
    state.ResumeTiming();
  }
  state.counters["minor_faults"] = static_cast<double>(faults) / runs;
}

std::vector<ClientCard> frame_cards(const Fixture& f, bool scattered) {
  std::vector<ClientCard> cards;
  for (int i = 0; i < kFrameCards; ++i) {
    const int index = scattered ? (i * 67 + 11) % kCatalogue : i;
    common::Card card = f.catalogue[static_cast<std::size_t>(index)];
    card.rarity = static_cast<common::Rarity>(i % 4);
    if (i % 5 == 0) card.attack_buff = 2;
    ClientCard shown(card);
    const int column = i % 12;
    const int row = i / 12;
    shown.transform = CardTransform{Vector2{60.0f + column * 100.0f, 80.0f + row * 130.0f},
                                    static_cast<float>((i % 7) - 3) * 4.0f, 0.35f};
    shown.lifted = true;
    shown.visible = true;
    cards.push_back(std::move(shown));
  }
  return cards;
}

void draw_frames(benchmark::State& state, bool scattered) {
  Fixture& f = fixture();
  if (!f.ready) {
    state.SkipWithError("no OpenGL 3.3 window (is DISPLAY set?)");
    return;
  }
  if (f.r->card_face_bytes != 800ull * 401408ull) {
    face_atlas::release_all(*f.r);
    card_warmup::warm_card_faces(*f.r, f.catalogue);
  }
  const std::vector<ClientCard> cards = frame_cards(f, scattered);
  auto frame = [&] {
    BeginDrawing();
    ClearBackground(DARKGRAY);
    const double start = thread_seconds();
    for (const ClientCard& card : cards) card_render::draw_card(*f.r, card);
    rlDrawRenderBatchActive();
    const double issued = thread_seconds() - start;
    EndDrawing();
    return issued;
  };
  frame();  // first use of the number glyphs on each page
  double issue = 0;
  long long draw_calls = 0;
  int frames = 0;
  for (auto _ : state) {
    issue += frame();
    draw_calls += GildrakeDrawCallsLastFrame();
    ++frames;
  }
  state.counters["issue_ms"] = issue * 1000.0 / frames;
  state.counters["draw_calls"] = static_cast<double>(draw_calls) / frames;
}

void BM_frame_60_cards(benchmark::State& state) { draw_frames(state, false); }
void BM_frame_60_cards_scattered(benchmark::State& state) { draw_frames(state, true); }

BENCHMARK(BM_warmup_800_faces)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_face_pages_6)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_face_targets_800)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_frame_60_cards)->Iterations(300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_frame_60_cards_scattered)->Iterations(300)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // The client's own heap set-up: texture memory comes from the heap.
  client::huge_pages::relaunch_with_huge_pages(argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
