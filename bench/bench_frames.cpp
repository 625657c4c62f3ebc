// Frame benchmark of whole screens: the main menu with its card wall at 1920 x 1080, the card
// wiki, the options screen, the inventory (with 50 and with 5,000 backpack rows), the market
// (a full page and both inventory panels) and the match screen, each drawn by the frame
// composition (scene, status line, cursor) over fixture data: a catalogue of 24 cards, solid
// stand-in pictures, a profile. 300 frames each, after warm-up frames that paint every card face
// and raster every font the screen uses.
// Counters per frame: issue_ms, this thread's CPU time from the start of the frame's drawing to
// the end of the last flush (before the swap); update_ms, the scene's update before it; and
// draw_calls. Needs a display (Xvfb). BM_apply_mutations measures one list of table changes
// without a window.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <array>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <span>
#include <memory>
#include <string>

#include "app/app.hpp"
#include "app/inventory_state.hpp"
#include "renderer/card_render.hpp"
#include "game/client_card.hpp"
#include "app/frame.hpp"
#include "game.hpp"
#include "gildrake_platform_stats.h"
#include "network/network.hpp"
#include "raygui.h"
#include "raylib.h"
#include "renderer/renderer.hpp"
#include "rlgl.h"
#include "scene/market.hpp"
#include "scene/pvp/mutations.hpp"
#include "scene/pvp/pvp_scene.hpp"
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
                             "card_back", "bg_wood_dark", "hammer", "cursor_active", "cursor_pick", "pic_iron",
                             "fireball", "chain_link"}) {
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
    profile->id = common::Id("bench-player");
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

// ---- The match screen ----

// A match in play: 10 cards in each row, 10 in the player's hand, 10 enemy card backs, the hero,
// both decks, the side panel with its round-ability box, the banner, 3 flashes in flight and the
// chat expanded with 500 messages. Cards come from all 24 fixture faces, so faces interleave.
void fill_match(app::App& app, scene::pvp::PvpScene& pvp) {
  using common::protocol::Packet;
  const common::Id me("bench-player");
  const common::Id them("bench-bot");
  common::GameFoundMessage found;
  found.id = common::Id("m1");
  found.profiles = {{me, common::PlayerPublicProfile{me, "Bench", 1480, 10, 6, 4}},
                    {them, common::PlayerPublicProfile{them, "Bot", 1500, 0, 0, 0}}};
  found.bid_timeout = 20;
  common::GameStartedMessage started;
  started.id = found.id;
  started.turn = common::GameNextTurnMessage{me, std::numeric_limits<std::int64_t>::max() / 2};
  started.bank = 200;
  started.enemy_id = them;
  started.player_id = me;
  started.round_ability = common::RoundAbility::BuffAttackRandomCard{3};
  started.player_hero = std::pair{common::Id("hero"), fixture_card(0)};
  common::GameRoundStartMessage round;
  for (int i = 0; i < 20; ++i) common::game::insert(round.player_hand, common::Id("h" + std::to_string(i)), fixture_card(i));
  for (int i = 0; i < 12; ++i) common::game::insert(round.player_deck, common::Id("d" + std::to_string(i)), fixture_card(i));
  for (int i = 0; i < 20; ++i) round.enemy_hand.push_back(common::Id("e" + std::to_string(i)));
  for (int i = 0; i < 12; ++i) round.enemy_deck.push_back(common::Id("ed" + std::to_string(i)));
  round.round_ability = started.round_ability;
  // Half of each hand goes to its row.
  std::vector<common::GameMutation> plays;
  for (int i = 0; i < 10; ++i) {
    plays.push_back(common::GameMutation::MoveCardReveal{"h" + std::to_string(2 * i), fixture_card(2 * i),
                                                         common::Location::Row{me}});
    plays.push_back(common::GameMutation::MoveCardReveal{"e" + std::to_string(2 * i), fixture_card(23 - i),
                                                         common::Location::Row{them}});
  }
  {
    std::lock_guard lock(pvp.packet_lock);
    pvp.packet_queue.push_back(Packet{Packet::GameFound{found}});
    pvp.packet_queue.push_back(Packet{Packet::GameStarted{started}});
    pvp.packet_queue.push_back(Packet{Packet::GameRoundStart{round}});
    pvp.packet_queue.push_back(Packet{Packet::GameStateMutation{plays}});
    for (int i = 0; i < 500; ++i) {
      pvp.packet_queue.push_back(Packet{Packet::Chat{found.id, common::ChatMessage{i % 2 ? me : them, i,
                                                                             "message number " + std::to_string(i)}}});
    }
  }
  // Flashes that stay in flight for the whole run.
  app.with_sprite_effects([](std::vector<animation::SpriteEffect>& effects) {
    for (int i = 0; i < 3; ++i) {
      animation::SpriteEffect flash;
      flash.texture = "fireball";
      flash.shader = animation::SpriteShader{"highlight", {{"u_color", Color{14, 150, 34, 255}}, {"u_intensity", 0.7f}}};
      flash.size = Vector2{64, 64};
      flash.position = Vector2{300.0f + 200.0f * static_cast<float>(i), 100};
      flash.animation = animation::move_to(Vector2{900, 600}, 0, 1, 1e6f);
      flash.remove_when_finished = false;
      effects.push_back(std::move(flash));
    }
  });
}

void BM_frame_pvp(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.ready) {
    state.SkipWithError("no OpenGL 3.3 window (is DISPLAY set?)");
    return;
  }
  const auto pvp = f.context->services->service<scene::pvp::PvpScene>();
  fill_match(*f.app, *pvp);
  enter(*f.app, app::State::of(app::StateTag::Pvp));
  run_frame(*f.app);  // opens the chat window
  renderer::Renderer& r = renderer::require();
  if (auto chat = r.windows.find(scene::pvp::kChatWindow); chat != r.windows.end()) {
    chat->second.collapsed = false;
    chat->second.rect.x = static_cast<float>(kWidth) - 720;
  }
  bench_screen(state, app::State::of(app::StateTag::Pvp));
  pvp->with_state([](scene::pvp::MatchState& s) {
    // Every card still in place: nothing was played or removed during the run.
    if (s.table.player.row.size() != 10 || s.table.enemy.hand.size() != 10 || s.chat.size() != 500) std::abort();
  });
}

// A host without a window for applying mutations.
struct BenchHost final : scene::pvp::MatchHost {
  scene::pvp::FrameInput input() override { return {}; }
  table::Screen screen() const override { return table::Screen{Vector2{1920, 1080}, Vector2{0, 0}}; }
  void play_sound(std::string_view, float) override {}
  void add_sprite(animation::SpriteEffect sprite) override { sprites.push_back(std::move(sprite)); }
  void close_window(std::string_view) override {}
  void push_title(std::uint8_t, std::string) override {}
  void add_reward_items(std::span<const common::ItemStack>) override {}
  std::optional<common::Id> player_id() const override { return common::Id("me"); }
  void send(common::protocol::Packet) override {}
  std::vector<animation::SpriteEffect> sprites;
};

// One list of 200 mutations, 20 of each kind, on a full table (10 cards in each row and hand,
// 22 in each deck). Warning and error paths (unknown ids, ApplyEffectNext) are left out: they
// write log lines, which is not what is measured here.
void BM_apply_mutations(benchmark::State& state) {
  using common::GameMutation;
  using common::Location;
  const common::Id me("me");
  const common::Id them("them");
  table::Table full(animation::Random{5});
  full.player.player_id = me;
  full.enemy.player_id = them;
  std::vector<std::string> my_hand, my_deck, my_row, their_row;
  for (int i = 0; i < 10; ++i) {
    full.player.hand.push_back(ClientCard("h" + std::to_string(i), fixture_card(i), 0.5f));
    my_hand.push_back("h" + std::to_string(i));
    full.player.row.push_back(ClientCard("r" + std::to_string(i), fixture_card(i + 5), 0.5f));
    my_row.push_back("r" + std::to_string(i));
    full.enemy.hand.push_back(ClientCard("eh" + std::to_string(i), common::Card{}, 0));
    full.enemy.row.push_back(ClientCard("er" + std::to_string(i), fixture_card(i + 10), 0.5f));
    their_row.push_back("er" + std::to_string(i));
  }
  for (int i = 0; i < 22; ++i) {
    full.player.deck.push_back(ClientCard("d" + std::to_string(i), fixture_card(i), 0.5f));
    my_deck.push_back("d" + std::to_string(i));
    full.enemy.deck.push_back(ClientCard("ed" + std::to_string(i), common::Card{}, 0));
  }
  BenchHost host;
  full.layout_all(host.screen());

  std::vector<GameMutation> list;
  for (int i = 0; i < 20; ++i) {
    const std::string drawn = my_deck.back();
    my_deck.pop_back();
    list.push_back(GameMutation::MoveCard{drawn, Location::Hand{me}});
    my_hand.push_back(drawn);
    list.push_back(GameMutation::ChangeHandCard{my_hand[static_cast<std::size_t>(i) % my_hand.size()],
                                                common::ChangeCard::ModifyAttack{1}});
    const std::string played = my_hand.front();
    my_hand.erase(my_hand.begin());
    list.push_back(GameMutation::MoveCardReveal{played, fixture_card(i), Location::Row{me}});
    my_row.push_back(played);
    list.push_back(GameMutation::ChangePlayedCard{their_row[static_cast<std::size_t>(i) % their_row.size()],
                                                  common::ChangeCard::ModifyDeBuff{1}});
    list.push_back(GameMutation::ChangePlayedCard{my_row[static_cast<std::size_t>(i) % my_row.size()],
                                                  common::ChangeCard::SetAttack{4, 1}});
    list.push_back(GameMutation::ChangePlayedCard{my_row.back(), common::ChangeCard::ChangeRarity{common::Rarity::Rare}});
    const std::string spawned = "s" + std::to_string(i);
    list.push_back(GameMutation::SpawnCard{spawned, fixture_card(i + 1), Location::Row{them}, Location::Void{}});
    their_row.push_back(spawned);
    list.push_back(GameMutation::SwapPlayedCard{my_row.front(), their_row.front()});
    std::swap(my_row.front(), their_row.front());
    list.push_back(GameMutation::DestroyCard{their_row.back()});
    their_row.pop_back();
    list.push_back(GameMutation::NewBank{100 + i});
  }

  std::int64_t bank = 0;
  animation::Random random{9};
  for (auto _ : state) {
    state.PauseTiming();
    table::Table table = full;
    host.sprites.clear();
    state.ResumeTiming();
    scene::pvp::apply_mutations(table, bank, list, host, random);
    benchmark::DoNotOptimize(table);
  }
  state.counters["mutations_per_list"] = static_cast<double>(list.size());
  state.counters["flashes_per_list"] = static_cast<double>(host.sprites.size());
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
BENCHMARK(BM_frame_pvp)->Iterations(kFrames)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_apply_mutations)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
