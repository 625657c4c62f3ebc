// Frame benchmark of whole screens: the main menu with its card wall at 1920 x 1080, the card
// wiki, the options screen, the inventory (with 50 and with 5,000 backpack rows) and the market
// (a full page and both inventory panels), each drawn by the frame composition (scene, status
// line, cursor) over fixture data: a catalogue of 24 cards, solid stand-in pictures, a profile.
// 300 frames each, after warm-up frames that paint every card face and raster every font the
// screen uses.
// Counters per frame: issue_ms, this thread's CPU time from the start of the frame's drawing to
// the end of the last flush (before the swap); update_ms, the scene's update before it; and
// draw_calls. Needs a display (Xvfb).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <array>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "app/app.hpp"
#include "app/inventory_state.hpp"
#include "renderer/card_render.hpp"
#include "game/client_card.hpp"
#include "app/frame.hpp"
#include "gildrake_platform_stats.h"
#include "network/network.hpp"
#include "raygui.h"
#include "raylib.h"
#include "renderer/renderer.hpp"
#include "rlgl.h"
#include "scene/market.hpp"
#include "scene/scene.hpp"
#include "app/services.hpp"

namespace {

using namespace client;

constexpr int kFrames = 300;
constexpr int kWarmUpFrames = 30;
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kCards = 24;
constexpr float kFrameTime = 1.0f / 60.0f;

struct Fixture {
  bool ready = false;
  std::shared_ptr<common::AppContext> context;
  std::shared_ptr<app::App> app;
};

std::shared_ptr<Texture2D> solid_texture(Color colour) {
  Image image = GenImageColor(16, 16, colour);
  auto texture = std::shared_ptr<Texture2D>(new Texture2D(LoadTextureFromImage(image)), [](Texture2D* t) {
    UnloadTexture(*t);
    delete t;
  });
  UnloadImage(image);
  return texture;
}

common::Card fixture_card(int i) {
  common::Card card;
  card.id = common::Id("BenchCard" + std::to_string(i));
  card.attack = 3 + i % 7;
  card.debuff = i % 4;
  card.tier = common::Tier{static_cast<std::int16_t>(1 + i % 3)};
  card.listed = true;
  if (i % 5 == 0) card.recipe = common::Recipe{{common::Id("iron"), 2}};
  return card;
}

Fixture& fixture() {
  static Fixture f = [] {
    Fixture out;
    SetTraceLogLevel(LOG_WARNING);
    InitWindow(kWidth, kHeight, "bench_frames");
    if (!IsWindowReady()) return out;
    SetTargetFPS(0);
    SetExitKey(0);
    GuiSetStyle(DEFAULT, BORDER_WIDTH, 0);  // as start-up sets it

    // "cfg" is read from the working directory: give the App an empty one.
    const auto dir = std::filesystem::temp_directory_path() / ("gildrake-bench-frames-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);

    renderer::record_render_thread();
    renderer::Renderer& r = renderer::install(
        renderer::make_renderer(Vector2{static_cast<float>(kWidth), static_cast<float>(kHeight)},
                                renderer::Clock::now()));
    renderer::load_startup_resources(r);
    for (const char* name : {"pvp_icon", "coins", "loot_bag", "medal", "item_cog", "item_sulfur", "coin", "border",
                             "card_back", "bg_wood_dark", "hammer", "cursor_active", "cursor_pick", "pic_iron"}) {
      r.textures[name] = solid_texture(Color{120, 90, 60, 255});
    }

    out.context = std::make_shared<common::AppContext>();
    out.context->args = {"bench_frames", "server_addr=127.0.0.1"};
    out.context->services = std::make_shared<common::ServiceContainer>();
    register_services(out.context);
    out.app = app::App::create(out.context);
    out.app->put_item("iron", app::ItemRecord{common::Item{common::Id("iron"), common::Tier{2}, std::nullopt},
                                              "pic_iron", "Iron", 3});
    for (int i = 0; i < kCards; ++i) {
      const common::Card card = fixture_card(i);
      out.app->put_card(card);
      r.textures[card_texture_key(card)] =
          solid_texture(Color{static_cast<unsigned char>(40 + 8 * i), 120, static_cast<unsigned char>(200 - 6 * i), 255});
    }
    auto profile = std::make_shared<common::PlayerProfile>();
    profile->gold = 1250;
    profile->public_profile.name = "Bench";
    profile->public_profile.rating = 1480;
    out.app->set_profile(profile);

    // Every face the wall can show (each card at each rarity), painted before any timing.
    BeginDrawing();
    for (int i = 0; i < kCards; ++i) {
      for (const common::Rarity rarity :
           {common::Rarity::Normal, common::Rarity::Rare, common::Rarity::Epic, common::Rarity::Legendary}) {
        common::Card card = fixture_card(i);
        card.rarity = rarity;
        card_render::paint_card_face(r, ClientCard(card, 1));
      }
    }
    EndDrawing();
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

void enter(app::App& app, app::State state) {
  app.change_state([state](app::AppState& s) {
    s.state = state;
    for (const auto part : {app::LoadedPart::Connection, app::LoadedPart::Init, app::LoadedPart::VideoAssets,
                            app::LoadedPart::ServerAssets}) {
      s.loaded.insert(part);
    }
  });
}

struct FrameCost {
  double update_seconds = 0;
  double issue_seconds = 0;
  long long draw_calls = 0;
};

// One frame as the loop runs it, without the network-driven part of the App's update.
FrameCost run_frame(app::App& app) {
  renderer::Renderer& r = renderer::require();
  FrameCost cost;
  const double update_start = thread_seconds();
  if (const auto scene = app.active_scene()) scene->update(kFrameTime);
  cost.update_seconds = thread_seconds() - update_start;
  renderer::begin_frame_gui(r);
  BeginDrawing();
  ClearBackground(Color{89, 153, 106, 255});
  const double issue_start = thread_seconds();
  frame::draw_app(app);
  rlDrawRenderBatchActive();
  cost.issue_seconds = thread_seconds() - issue_start;
  EndDrawing();
  cost.draw_calls = GildrakeDrawCallsLastFrame();
  return cost;
}

void bench_screen(benchmark::State& state, app::State screen) {
  Fixture& f = fixture();
  if (!f.ready) {
    state.SkipWithError("no OpenGL 3.3 window (is DISPLAY set?)");
    return;
  }
  enter(*f.app, screen);
  for (int i = 0; i < kWarmUpFrames; ++i) run_frame(*f.app);
  FrameCost total;
  int frames = 0;
  for (auto _ : state) {
    const FrameCost cost = run_frame(*f.app);
    total.update_seconds += cost.update_seconds;
    total.issue_seconds += cost.issue_seconds;
    total.draw_calls += cost.draw_calls;
    ++frames;
  }
  if (frames == 0) return;
  state.counters["issue_ms"] = total.issue_seconds * 1000.0 / frames;
  state.counters["update_ms"] = total.update_seconds * 1000.0 / frames;
  state.counters["draw_calls"] = static_cast<double>(total.draw_calls) / frames;
}

void BM_frame_main_menu(benchmark::State& state) { bench_screen(state, app::State::of(app::StateTag::MainMenu)); }
void BM_frame_wiki(benchmark::State& state) { bench_screen(state, app::State::of(app::StateTag::Wiki)); }
void BM_frame_options(benchmark::State& state) { bench_screen(state, app::State::of(app::StateTag::Options)); }

void prepare_inventory(Fixture& f, std::int64_t rows);

void BM_frame_inventory(benchmark::State& state) {
  Fixture& f = fixture();
  if (f.ready) prepare_inventory(f, state.range(0));
  bench_screen(state, app::State::of(app::StateTag::Inventory));
  if (f.ready) f.app->set_inventory(std::nullopt);
}

// The inventory screen: `rows` distinct backpack rows, a deck of 32, 40 craft cards (the
// catalogue grows to 40 listed cards here) and 15 item stacks, scrolled so that the deck and the
// backpack list fill the window. A frame must cost what is on screen, not what the backpack holds.
constexpr int kInventoryCraftCards = 40;
constexpr int kInventoryItems = 15;
constexpr int kInventoryDeck = 32;
constexpr float kInventoryScroll = -1300;

void prepare_inventory(Fixture& f, std::int64_t rows) {
  renderer::Renderer& r = renderer::require();
  for (const char* name : {"upgrade", "arrow"}) r.textures[name] = solid_texture(Color{120, 90, 60, 255});
  for (int i = kCards; i < kInventoryCraftCards; ++i) {
    const common::Card card = fixture_card(i);
    f.app->put_card(card);
    r.textures[card_texture_key(card)] = solid_texture(Color{static_cast<unsigned char>(i * 5), 90, 160, 255});
  }

  InventoryState inventory;
  for (int i = 0; i < kInventoryItems; ++i) {
    const std::string id = "bench_item" + std::to_string(i);
    const std::string picture = "pic_" + id;
    r.textures[picture] = solid_texture(Color{60, static_cast<unsigned char>(10 * i), 90, 255});
    const common::Item item{common::Id(id), common::Tier{static_cast<std::int16_t>(1 + i % 4)}, std::nullopt};
    f.app->put_item(id, app::ItemRecord{item, picture, "Bench item " + std::to_string(i), 0});
    inventory.items.vec.push_back(common::ItemStack{item, static_cast<std::uint64_t>(1 + i)});
    inventory.items.map[item.ty] = static_cast<std::uint64_t>(1 + i);
  }
  inventory.items.vec.push_back(common::ItemStack{
      common::Item{common::Id("iron"), common::Tier{2}, std::nullopt}, 4});
  inventory.items.map[common::Id("iron")] = 4;
  inventory.items.vec.erase(inventory.items.vec.begin());  // 15 stacks, iron among them
  inventory.items.map.erase(common::Id("bench_item0"));

  for (int i = 0; i < kInventoryDeck; ++i) {
    common::Card card = fixture_card(i % kInventoryCraftCards);
    card.rarity = static_cast<common::Rarity>(i % 4);
    inventory.deck.insert(ClientCard("deck" + std::to_string(i), card, kInventoryCardScale));
  }
  // Distinct (type, rarity) rows; the row cards need no catalogue entry and no picture.
  for (std::int64_t i = 0; i < rows; ++i) {
    common::Card card = fixture_card(static_cast<int>(i % kCards));
    card.id = common::Id("BenchRow" + std::to_string(i / 4));
    card.rarity = static_cast<common::Rarity>(i % 4);
    for (std::int64_t copy = 0; copy <= i % 3; ++copy) {
      inventory.backpack.insert(
          ClientCard("row" + std::to_string(i) + "_" + std::to_string(copy), card, kInventoryCardScale));
    }
  }
  inventory.rebuild_rows();
  f.app->set_inventory(std::move(inventory));

  gui::ScrollPanelState page;
  page.name = "inventory_main";
  page.scroll = Vector2{0, kInventoryScroll};
  r.scroll_panels["inventory_main"] = page;
}

// The market with a full page of 100 lots (cards and items from several sellers) and both
// inventory panels holding a backpack and item stacks.
void BM_frame_market(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.ready) {
    state.SkipWithError("no OpenGL 3.3 window (is DISPLAY set?)");
    return;
  }
  renderer::Renderer& r = renderer::require();
  for (const char* name : {"sort_down", "sort_up", "card_icon_normal", "card_icon_rare", "card_icon_epic",
                           "card_icon_legendary", "item_unknown"}) {
    r.textures[name] = solid_texture(Color{120, 90, 60, 255});
  }
  const auto market = f.context->services->service<scene::market::MarketScene>();
  {
    std::lock_guard lock(market->lots_lock);
    market->lots.clear();
    for (int i = 0; i < 100; ++i) {
      common::MarketLot lot;
      lot.id = common::Id(std::to_string(1000 + i));
      if (i % 4 == 3) lot.entry = common::MarketEntry::Item{common::Id("iron")};
      else lot.entry = common::MarketEntry::Card{fixture_card(i % kCards).id, static_cast<common::Rarity>(i % 4)};
      lot.price = 10 + 37 * i;
      lot.q = 1 + static_cast<std::uint64_t>(i % 3);
      lot.seller_name = "Seller " + std::to_string(i % 9);
      lot.aux_text = "0badc0de";
      market->lots.push_back(std::move(lot));
    }
  }
  common::PlayerInventory inventory;
  for (int i = 0; i < kCards; ++i) {
    inventory.cards[{fixture_card(i).id, static_cast<common::Rarity>(i % 4)}] = 1 + i % 3;
  }
  inventory.items.vec.push_back(common::ItemStack{common::Item{common::Id("iron"), common::Tier{2}, std::nullopt}, 9});
  inventory.items.map[common::Id("iron")] = 9;
  f.app->build_inventory(inventory);
  bench_screen(state, app::State::of(app::StateTag::Market));
}

BENCHMARK(BM_frame_main_menu)->Iterations(kFrames)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_frame_wiki)->Iterations(kFrames)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_frame_options)->Iterations(kFrames)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_frame_inventory)->Arg(50)->Arg(5000)->Iterations(kFrames)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_frame_market)->Iterations(kFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
