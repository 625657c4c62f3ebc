// The match screen's state and logic: the host built on the window, the App and the server; the
// packet table; round start and the coins; the per-frame update steps. Drawing is in pvp_draw.cpp,
// the windows and boxes in panels.cpp, the table changes in mutations.cpp.
#include "scene/pvp/pvp_scene.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <type_traits>
#include <utility>
#include <variant>

#include "app/app.hpp"
#include "app/wall_clock.hpp"
#include "app/inventory_state.hpp"
#include "fmt/format.h"
#include "game.hpp"
#include "gui/windows.hpp"
#include "lib.hpp"
#include "network/network.hpp"
#include "renderer/renderer.hpp"
#include "scene/pvp/mutations.hpp"

namespace client::scene::pvp {

namespace {

using common::protocol::Packet;
using table::Side;

// Offset and speed handed to animation::drift, both for a hand card dropped outside the play zone
// and for the hero once it settles at its rest spot.
constexpr float kDriftRadius = 5;
constexpr float kDriftSpeed = 2;
// Player cards are built at this scale when dealt. Enemy cards are built at scale 0 instead, since
// the client knows nothing of them but their id.
constexpr float kHandCardScale = 0.5f;
constexpr float kHeroScale = 0.8f;
// Length of the hero's glide back to its rest spot after a drag is released, whether or not it was
// played.
constexpr float kHeroReturnSeconds = 0.35f;
// Length of the hero's spin in from above the screen at the start of each round.
constexpr float kHeroDealSeconds = 1.0f;
constexpr float kDragGrowth = 1.2f;
// Measured from ability_shown_at, which GameStarted and each round start set; update switches
// banner_on off once this much time has passed.
constexpr auto kBannerTime = std::chrono::seconds(10);
// Each coin flies for the base time plus a random share of the spread. So a flight lasts between
// 1.2 s and 1.5 s, and the coins land one after another instead of all at once.
constexpr float kCoinBaseSeconds = 1.2f;
constexpr float kCoinSpreadSeconds = 0.3f;
// Coins start somewhere from this x to the right edge of the screen. On a screen narrower than
// this, the range collapses and every coin starts at x 200.
constexpr float kCoinAreaLeft = 200;

// Side panel stack of the player's half, as laid out on a tall screen.
constexpr float kBoxHeight = 80;
// The Pass and Surrender rows are this tall. side_panel_layout's constants 424, 432 and 456 are
// built from this together with the box heights.
constexpr float kButtonHeight = 40;
constexpr float kPanelGap = 16;
// A button's raised edge reaches this far below its row.
constexpr float kButtonEdge = 8;
// Bottom room kept under Surrender's edge once the gaps have to shrink.
constexpr float kPanelBottomMargin = 2;

// Edges count as inside, so a point exactly on the right or bottom border still hits.
bool inside(Vector2 p, Rectangle r) {
  return p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height;
}

// Whether p lies on the card's rectangle turned by its rotation about its centre.
bool inside_rotated(Vector2 p, const ClientCard& card) {
  const float s = card.transform.scale;
  const float rad = -card.transform.rotation * std::numbers::pi_v<float> / 180.0f;
  const float dx = p.x - card.transform.position.x;
  const float dy = p.y - card.transform.position.y;
  const float lx = dx * std::cos(rad) - dy * std::sin(rad);
  const float ly = dx * std::sin(rad) + dy * std::cos(rad);
  return std::abs(lx) <= kCardWidth * s / 2 && std::abs(ly) <= kCardHeight * s / 2;
}

// Every per-frame card loop goes through this. The card's pending after-move step runs first, then
// its animation advances by dt, writing position, rotation and scale.
void step_card(ClientCard& card, float dt, animation::Random& random) {
  table::run_after_move(card);
  animation::advance(card.animation, dt, card.transform.position, card.transform.rotation, card.transform.scale,
                     random);
}

// An enemy card the client knows only by its id.
common::Card id_only(const common::Id& id) {
  common::Card card;
  card.id = id;
  return card;
}

// The hero rests 32 px in from the right edge, counting the width of a hero-scaled card, and 300
// px above the bottom. The round-start deal, the drag return and the settle in update_hero all aim
// here.
Vector2 hero_rest(Vector2 screen) { return Vector2{screen.x - kCardWidth * kHeroScale - 32, screen.y - 300}; }

// Merges the lambdas passed in handle into one callable, so that std::visit picks the overload
// matching the packet's alternative.
template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
// Lets Overloaded{...} deduce its bases from the lambdas without naming their types.
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

// The host of the running client: the Renderer's window and GUI state, the App, the server.
class ClientHost final : public MatchHost {
 public:
  // The App and NetworkManager are looked up in the context's services on every call, not stored.
  explicit ClientHost(std::shared_ptr<common::AppContext> context) : context_(std::move(context)) {}

  // One snapshot of mouse, keyboard and window state per frame. update takes it before it locks
  // the state.
  FrameInput input() override {
    renderer::Renderer& r = renderer::require();
    FrameInput in;
    in.screen = screen();
    in.left_pressed = IsMouseButtonPressed(MOUSE_BUTTON_LEFT);
    in.left_released = IsMouseButtonReleased(MOUSE_BUTTON_LEFT);
    in.left_down = IsMouseButtonDown(MOUSE_BUTTON_LEFT);
    in.space_pressed = IsKeyPressed(KEY_SPACE);
    // Counts as resized when the window size differs from the renderer's stored size by at least
    // 0.01 px, or when raylib reports a resize. A change the flag misses is therefore still
    // caught.
    in.resized = std::abs(static_cast<float>(GetScreenWidth()) - r.screen_size.x) >= 0.01f ||
                 std::abs(static_cast<float>(GetScreenHeight()) - r.screen_size.y) >= 0.01f || IsWindowResized();
    in.gui_captures_mouse = r.hover_clickable;
    in.layer = r.layer;
    const auto chat = r.windows.find(kChatWindow);
    // A chat window that is not registered counts as expanded, so Space does not pass in that
    // case.
    in.chat_collapsed = chat != r.windows.end() && chat->second.collapsed;
    return in;
  }

  table::Screen screen() const override {
    const renderer::Renderer& r = renderer::require();
    return table::Screen{r.screen_size, GetMousePosition()};
  }

  void play_sound(std::string_view name, float volume) override {
    renderer::play_sound(renderer::require(), name, volume);
  }

  void add_sprite(animation::SpriteEffect sprite) override {
    app().with_sprite_effects([&sprite](std::vector<animation::SpriteEffect>& effects) {
      effects.push_back(std::move(sprite));
    });
  }

  void close_window(std::string_view name) override { gui::close_window(renderer::require(), name); }

  void push_title(std::uint8_t kind, std::string text) override { app().push_title(kind, std::move(text)); }

  // Each stack is merged into the inventory's items through common::game::add inside the App's
  // edit callback.
  void add_reward_items(std::span<const common::ItemStack> items) override {
    app().edit_inventory([items](InventoryState& inventory) {
      for (const common::ItemStack& stack : items) common::game::add(inventory.items, stack);
    });
  }

  // Prefers the loaded profile's id and falls back to the App snapshot's player id. The result may
  // be empty, and then is_me never matches.
  std::optional<common::Id> player_id() const override {
    if (const auto profile = app().profile()) return profile->id;
    return app().snapshot().player_id;
  }

  void send(Packet packet) override {
    context_->services->service<network::NetworkManager>()->send(std::move(packet));
  }

 private:
  app::App& app() const { return *context_->services->service<app::App>(); }
  std::shared_ptr<common::AppContext> context_;
};

}  // namespace

// ---- Chat log ----

void ChatLog::push(common::ChatMessage message) {
  // Below capacity the message is appended and count_ grows. Once full, the slot at head_ (the
  // oldest) is overwritten and head_ moves on. For example, the 501st message replaces slot 0 and
  // head_ becomes 1, and count_ stays at 500.
  if (slots_.size() < kChatCapacity) {
    slots_.push_back(std::move(message));
    count_ = slots_.size();
    return;
  }
  slots_[head_] = std::move(message);  // the oldest goes
  head_ = (head_ + 1) % kChatCapacity;
}

// head_ must go back to 0 along with the slots, or indexing a refilled log would start from a
// stale offset.
void ChatLog::clear() {
  slots_.clear();
  head_ = 0;
  count_ = 0;
}

// Maps the index taken from the oldest message onto the ring. With head_ 3 and 500 slots, message
// 498 is slot 1. The log must hold at least one message.
const common::ChatMessage& ChatLog::operator[](std::size_t i) const { return slots_[(head_ + i) % slots_.size()]; }

// ---- Rules and geometry ----

std::vector<std::int64_t> bid_amounts(std::int64_t gold) {
  // Keeps the table's ascending order. Gold of 150 gives 10, 20, 50 and 100; gold below 10 gives
  // an empty list.
  std::vector<std::int64_t> amounts;
  for (const std::int64_t amount : kBidAmounts)
    if (amount <= gold) amounts.push_back(amount);
  return amounts;
}

float turn_fraction(const Turn& turn, std::int64_t now_ms) {
  // Saturating subtraction keeps extreme timestamps from overflowing. With arrival at 1000, move
  // end at 31000 and now at 16000, the length is 30000 and the elapsed time 15000, so the result
  // is 0.5. A now earlier than the arrival clamps to 1.
  const std::int64_t length = common::game::saturating_sub(turn.move_end, turn.received_at);
  if (length <= 0) return 0.0f;
  const std::int64_t elapsed = common::game::saturating_sub(now_ms, turn.received_at);
  const double left = 1.0 - static_cast<double>(elapsed) / static_cast<double>(length);
  return static_cast<float>(std::clamp(left, 0.0, 1.0));
}

std::chrono::milliseconds bid_timeout_of(std::int64_t seconds) {
  // Capping before multiplying by 1000 keeps the product within int64. For example, 30 becomes
  // 30000 ms and -5 becomes 0.
  constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / 1000;
  return std::chrono::milliseconds(std::clamp<std::int64_t>(seconds, 0, kLimit) * 1000);
}

// Less time left gives larger text: a fraction of 0.15 gives 50, and exactly 0.5 still gives 40.
int countdown_font_size(float fraction) {
  if (fraction <= 0.1f) return 60;
  if (fraction <= 0.2f) return 50;
  if (fraction <= 0.5f) return 40;
  return 30;
}

// The zone spans the width less 268 px and a quarter of the height, centred vertically, with its
// centre 100 px right of the screen's middle. On 1920×1080 that is x 234, y 405, w 1652, h 270.
Rectangle play_zone(Vector2 screen) {
  const float w = screen.x - 268;
  const float h = screen.y / 4;
  return Rectangle{screen.x / 2 + 100 - w / 2, screen.y / 2 - h / 2, w, h};
}

// Touching edges count as overlapping, so a card laid exactly against the play zone still plays.
bool overlaps(Rectangle a, Rectangle b) {
  return a.x <= b.x + b.width && b.x <= a.x + a.width && a.y <= b.y + b.height && b.y <= a.y + a.height;
}

// The rectangle ignores rotation. Drop tests use it, while hover tests use inside_rotated.
Rectangle card_rect(const ClientCard& card) {
  const float w = kCardWidth * card.transform.scale;
  const float h = kCardHeight * card.transform.scale;
  return Rectangle{card.transform.position.x - w / 2, card.transform.position.y - h / 2, w, h};
}

// On a tall screen the player's half ends at mid + 424 + 4·gap + pass_gap, Surrender's edge
// included. With 16 px gaps that is mid + 504.
SidePanelLayout side_panel_layout(float height) {
  const float mid = height / 2;
  // The player's half as laid out on a tall screen: rows 16 px apart, Surrender's raised edge
  // ending 504 px below the middle.
  float gap = kPanelGap;            // between the boxes and above Pass
  float pass_gap = kPanelGap;       // between the rows of Pass and Surrender
  // This holds when height < 1008. The shrunken gaps then solve 424 + 4·gap + pass_gap = mid − 2.
  if (mid + 456 + kButtonHeight + kButtonEdge > height) {
    // Too short: the gaps below the player's score shrink alike. Pass keeps its raised edge clear
    // of Surrender (a row gap of at least the edge).
    const float room = mid - kPanelBottomMargin;
    // Example at height 960: mid 480, room 478, gap (478 − 424)/5 = 10.8. That is at least 8, so
    // pass_gap is 10.8 too and the stack ends at 958.
    gap = (room - 424) / 5;  // with pass_gap == gap
    if (gap < kButtonEdge) {
      // With pass_gap fixed at the 8 px edge, the other four gaps take what is left. For example,
      // room 460 gives gap 7. Below room 432 they stay at 0.
      gap = std::max(0.0f, (room - 432) / 4);
      pass_gap = kButtonEdge;
    } else {
      pass_gap = gap;
    }
  }
  SidePanelLayout l;
  // The enemy's half sits at fixed offsets above the middle and never shrinks.
  l.enemy_debuff = Rectangle{17, mid - 192, 100, kBoxHeight};
  l.enemy_attack = Rectangle{145, mid - 192, 100, kBoxHeight};
  l.enemy_score = Rectangle{17, mid - 96, 228, kBoxHeight};
  l.player_score = Rectangle{17, mid + 16, 228, kBoxHeight};
  float y = l.player_score.y + kBoxHeight + gap;
  l.player_debuff = Rectangle{17, y, 100, kBoxHeight};
  l.player_attack = Rectangle{145, y, 100, kBoxHeight};
  y += kBoxHeight + gap;
  l.bank = Rectangle{17, y, 228, kBoxHeight};
  y += kBoxHeight + gap;
  l.round = Rectangle{17, y, 228, kBoxHeight};
  y += kBoxHeight + gap;
  l.pass = Rectangle{21, y, 220, kButtonHeight};
  y += kButtonHeight + pass_gap;
  l.surrender = Rectangle{21, y, 220, kButtonHeight};
  // Coins fly to 74 px from the left, 10 px above the top of the bank box.
  l.coin_target = Vector2{74, l.bank.y - 10};
  return l;
}

// A missing player id prints as "none", so the log line can be built from any state.
std::string describe(const MatchState& s) {
  return fmt::format("phase {}, round {}, bank {}, my bid {}, player {}, enemy {}, rounds ended {}", s.phase, s.round,
                     s.bank, s.my_bid, s.table.player.player_id.value_or(common::Id("none")).value,
                     s.table.enemy.player_id.value_or(common::Id("none")).value, s.round_results.size());
}

// ---- Scene ----

PvpScene::PvpScene(std::shared_ptr<common::AppContext> context)
    : context_(std::move(context)), random_(std::random_device{}()) {}

// The given host is kept as it is; host() only builds a ClientHost when none was given.
PvpScene::PvpScene(std::shared_ptr<common::AppContext> context, std::unique_ptr<MatchHost> host,
                   animation::Random random)
    : context_(std::move(context)), host_(std::move(host)), random_(std::move(random)) {}

PvpScene::~PvpScene() = default;

bool PvpScene::is_active(const app::State& state) const { return state.tag == app::StateTag::Pvp; }

// Holds the state lock while the windows close. Only round_ended and result are reset, so the
// phase, table and chat stay as they were.
void PvpScene::leave() {
  std::lock_guard lock(state_lock_);
  MatchHost& h = host();
  // The chat stays registered, collapsed or not, for the next match.
  for (const std::string_view name : {kResultWindow, kRoundWindow, kAbilityWindow, kBidWindow}) h.close_window(name);
  state_.round_ended = false;
  state_.result.reset();
}

// Built lazily on first use, so the one-argument constructor never touches the window or services
// while it is being constructed.
MatchHost& PvpScene::host() {
  if (!host_) host_ = std::make_unique<ClientHost>(context_);
  return *host_;
}

// Returns a copy taken under the coin lock, so the caller can read the coins while update_coins
// changes the vector.
std::vector<Coin> PvpScene::coins_copy() const {
  std::lock_guard lock(coin_lock_);
  return coins_;
}

// Logs and sends nothing when no GameFound has set the table id yet.
bool send_with_table_id(const MatchState& state, MatchHost& host, const std::function<Packet(const common::Id&)>& build) {
  if (!state.table_id) {
    common::logging::error(kTarget, "Expected table.id to be Some, but got None. Table state: {}", describe(state));
    return false;
  }
  host.send(build(*state.table_id));
  return true;
}

// ---- Packets ----

void PvpScene::handle_packets() {
  // Rewards gathered here are handed to the inventory only once the packet and state locks are
  // both released.
  std::vector<common::ItemStack> rewards;
  {
    // Lock order: the packet lock first, then the state lock for each packet, matching what the
    // connection thread and update expect.
    std::lock_guard packets(packet_lock);
    while (!packet_queue.empty()) {
      // The packet is moved out before the pop, since popping destroys the front element.
      const Packet packet = std::move(packet_queue.front());
      packet_queue.pop_front();
      if (const auto* finished = packet.get_if<Packet::GameFinished>()) {
        // Added after the scene's locks are released: the inventory lock comes first.
        rewards.insert(rewards.end(), finished->value.items.begin(), finished->value.items.end());
      }
      // The state lock is taken anew for each packet and held for its whole handling.
      std::lock_guard state(state_lock_);
      handle(packet);
    }
  }
  // Runs outside the scene's locks because the inventory lock has to be taken before them.
  if (!rewards.empty()) host().add_reward_items(rewards);
}

// Called from handle_packets with the state lock already held; it reads and writes state_
// directly.
void PvpScene::handle(const Packet& packet) {
  MatchHost& h = host();
  MatchState& s = state_;
  // False until the player's id is known, so turn, pass and winner checks all treat the player as
  // not involved.
  const auto is_me = [&s](const common::Id& id) { return s.table.player.player_id && *s.table.player.player_id == id; };
  std::visit(
      Overloaded{
          [&](const Packet::GameFound& p) {
            // A new match starts from a clean state; windows of the last one go.
            h.close_window(kResultWindow);
            h.close_window(kRoundWindow);
            h.close_window(kAbilityWindow);
            h.close_window(kBidWindow);
            // Wipes the whole match state, the chat and round results included, before the new
            // table's values are filled in.
            s = MatchState{};
            s.phase = kPhaseBidding;
            s.table_id = p.value.id;
            s.bid_timeout = bid_timeout_of(p.value.bid_timeout);
            s.bid_started = Clock::now();
            // Taken before the profiles are split. If the id is unknown, every profile falls to
            // enemy_profile and the last one wins.
            s.table.player.player_id = h.player_id();
            for (const auto& [id, profile] : p.value.profiles) {
              if (s.table.player.player_id && id == *s.table.player.player_id) {
                s.player_profile = profile;
              } else {
                s.enemy_profile = profile;
              }
            }
          },
          [&](const Packet::GameEnemyPlacedBid&) { s.enemy_has_bid = true; },
          [&](const Packet::GameStarted& p) {
            const common::GameStartedMessage& m = p.value;
            h.close_window(kBidWindow);
            h.close_window(kAbilityWindow);
            h.play_sound("gui_coins", 0.5f);
            s.phase = kPhasePlaying;
            s.bank = m.bank;
            s.table.player.hero.reset();
            if (m.player_hero) {
              // Built at hand scale; update_hero overrides this with kHeroScale every frame.
              ClientCard hero(m.player_hero->first.value, m.player_hero->second, kHandCardScale);
              hero.visible = true;
              hero.transform.rotation = 0;
              s.table.player.hero = std::move(hero);
            }
            s.ability_shown_at = Clock::now();
            s.round_ability = m.round_ability;
            // The server's ids replace the one GameFound took from the host.
            s.table.player.player_id = m.player_id;
            s.table.enemy.player_id = m.enemy_id;
            s.table.player.score = 0;
            s.table.enemy.score = 0;
            s.table.player.row.clear();
            s.table.enemy.row.clear();
            // The local arrival time is stored so turn_fraction measures the turn's length against
            // this client's clock.
            s.turn = Turn{m.turn.pid, m.turn.move_end, unix_millis_now()};
            // Coins fly for the bank at the screen size current when the packet is handled.
            launch_coins(h.screen().size);
          },
          [&](const Packet::GameRoundStart& p) { start_round(p.value); },
          [&](const Packet::GameNextTurn& p) {
            // Each new turn also records its local arrival time. Only the player's own turn raises
            // a title.
            s.turn = Turn{p.value.pid, p.value.move_end, unix_millis_now()};
            if (is_me(p.value.pid)) h.push_title(1, "Your turn");
          },
          [&](const Packet::GamePlayerPassed& p) {
            if (!is_me(p.value)) h.push_title(1, "Opponent passed");
          },
          [&](const Packet::GameStateMutation& p) { apply_mutations(s.table, s.bank, p.value, h, random_); },
          [&](const Packet::GameRoundEnd& p) {
            // round_ended stays true until the next round start or leave() clears it.
            s.round_results.push_back(p.value);
            s.round_ended = true;
          },
          [&](const Packet::GameFinished& p) {
            const common::GameFinishedMessage& m = p.value;
            s.phase = kPhaseFinished;
            s.result = ResultData{m.winner, m.result, m.items, m.rating_change, m.gold};
            if (!m.winner) {
              h.push_title(1, "Draw!");
            } else if (is_me(m.winner->id)) {
              h.push_title(1, "YOU WON !");
            } else {
              h.push_title(0, "You lost ;(");
            }
          },
          [&](const Packet::Chat& p) {
            s.chat.push(p.message);
            // The flag is read by the chat panel's next draw.
            s.chat_to_newest = true;
          },
          [](const auto&) {},  // not a match packet: dropped
      },
      packet.v);
}

// Runs under the state lock from handle. It rebuilds decks, hands and rows from scratch for the
// new round.
void PvpScene::start_round(const common::GameRoundStartMessage& m) {
  MatchHost& h = host();
  MatchState& s = state_;
  const table::Screen screen = h.screen();
  h.close_window(kAbilityWindow);
  h.close_window(kRoundWindow);
  h.play_sound("gui_shuffle", 1);
  // Saturates at the largest uint32 instead of wrapping to 0.
  if (s.round < std::numeric_limits<std::uint32_t>::max()) s.round += 1;
  s.round_ended = false;
  s.ability_shown_at = Clock::now();
  s.round_ability = m.round_ability;
  s.banner_on = true;

  table::TableSide& me = s.table.player;
  table::TableSide& them = s.table.enemy;
  me.deck.clear();
  for (const auto& [id, card] : m.player_deck.map) me.deck.push_back(ClientCard(id.value, card, kHandCardScale));
  them.deck.clear();
  // Enemy deck cards carry only their ids and are built at scale 0.
  for (const common::Id& id : m.enemy_deck) them.deck.push_back(ClientCard(id.value, id_only(id), 0));

  me.score = 0;
  them.score = 0;
  me.row.clear();
  them.row.clear();
  me.hand.clear();
  them.hand.clear();

  if (me.hero) {
    // The hero starts at a random x across the screen, 200 to 600 px above the top edge, turned
    // -360°, and spins in to its rest spot.
    std::uniform_real_distribution<float> x(0, screen.size.x);
    std::uniform_real_distribution<float> y(-600, -200);
    const float hx = x(random_);
    const CardTransform start{{hx, y(random_)}, -360, me.hero->transform.scale};
    table::animate(*me.hero, start, CardTransform{hero_rest(screen.size), 1, me.hero->transform.scale},
                   kHeroDealSeconds);
  }

  // Dealt from the deck piles; without the ids (no GameStarted yet) the cards just settle.
  for (const auto& [id, card] : m.player_hand.map) {
    ClientCard c(id.value, card, kHandCardScale);
    c.visible = true;
    c.after_move = {table::kActionDrift};
    // With no id the move fields stay unset, and layout_all just places the card.
    if (me.player_id) {
      c.move_from = common::Location::Deck{*me.player_id};
      c.move_to = common::Location::Hand{*me.player_id};
    }
    me.hand.push_back(std::move(c));
  }
  for (const common::Id& id : m.enemy_hand) {
    ClientCard c(id.value, id_only(id), 0);
    c.visible = true;
    c.after_move = {table::kActionDrift};
    if (them.player_id) {
      c.move_from = common::Location::Deck{*them.player_id};
      c.move_to = common::Location::Hand{*them.player_id};
    }
    them.hand.push_back(std::move(c));
  }
  // The decks, hands and rows were cleared above, so every card needs a fresh position for this
  // screen.
  s.table.layout_all(screen);
}

void PvpScene::launch_coins(Vector2 screen) {
  const Vector2 target = side_panel_layout(screen.y).coin_target;
  // Both ranges are clamped so that a degenerate screen size still gives a valid distribution.
  std::uniform_real_distribution<float> x(kCoinAreaLeft, std::max(kCoinAreaLeft, screen.x));
  std::uniform_real_distribution<float> y(0, std::max(0.0f, screen.y));
  std::uniform_real_distribution<float> u(0, 1);
  // New coins are appended, so coins still flying from an earlier launch keep going.
  std::lock_guard lock(coin_lock_);
  for (int i = 0; i < kCoins; ++i) {
    Coin coin;
    const float cx = x(random_);
    coin.position = Vector2{cx, y(random_)};
    coin.animation = animation::move_to(target, 0, 1, kCoinBaseSeconds + kCoinSpreadSeconds * u(random_));
    coins_.push_back(std::move(coin));
  }
}

// ---- Update ----

void PvpScene::update(float dt) {
  // Drained before the state lock is taken here, because handle_packets locks state_lock_ itself
  // and a std::mutex cannot be locked twice.
  handle_packets();
  MatchHost& h = host();
  const FrameInput input = h.input();
  std::lock_guard lock(state_lock_);
  MatchState& s = state_;

  // 1. Scores.
  const auto card_of = [](const ClientCard& c) -> const common::Card& { return c.card; };
  // Each side's score is recomputed every frame from both rows, its own first and the opposite one
  // second.
  s.table.player.score = common::game::score(s.table.player.row, s.table.enemy.row, card_of);
  s.table.enemy.score = common::game::score(s.table.enemy.row, s.table.player.row, card_of);

  // The hand goes first, so that dragging_card is already set for this frame when update_hero and
  // update_rows read it.
  update_hand(dt, input);   // 2
  update_hero(dt, input);   // 3
  for (ClientCard& card : s.table.enemy.hand) step_card(card, dt, random_);  // 4
  update_rows(dt, input);   // 5
  for (ClientCard& card : s.table.player.deck) step_card(card, dt, random_);  // 6
  for (ClientCard& card : s.table.enemy.deck) step_card(card, dt, random_);
  update_coins(dt);         // 7

  // 8. A resized window lays the table out again, during play only.
  if (input.resized && s.phase == kPhasePlaying) s.table.layout_all(input.screen);

  // 9. Space passes on the player's turn while the chat is collapsed.
  if (input.chat_collapsed && input.space_pressed && s.phase == kPhasePlaying && s.table.player.player_id &&
      s.turn.pid == *s.table.player.player_id) {
    send_with_table_id([](const common::Id& id) { return Packet{Packet::GamePlayPass{id}}; });
  }

  // 10. The round-ability banner lasts 10 s.
  if (s.ability_shown_at && Clock::now() >= *s.ability_shown_at + kBannerTime) s.banner_on = false;
}

// Walks the hand from the last card to the first, and hit_taken lets only the first card found
// under the mouse be hovered. Where cards overlap, the later one wins.
void PvpScene::update_hand(float dt, const FrameInput& input) {
  MatchState& s = state_;
  ClientCollection& hand = s.table.player.hand;
  const table::Scales scales = table::scales_for_width(input.screen.size.x);
  const Rectangle zone = play_zone(input.screen.size);
  const Vector2 mouse = input.screen.mouse;
  // Recomputed from the cards at the start of each frame, then set at once when a drag starts
  // below.
  s.dragging_card = std::any_of(hand.begin(), hand.end(), [](const ClientCard& c) { return c.dragging; });
  bool hit_taken = false;
  bool played = false;
  bool relayout = false;
  for (std::size_t i = hand.size(); i-- > 0;) {
    ClientCard& card = hand[i];
    step_card(card, dt, random_);
    if (card.dragging) {
      card.transform.position = mouse;
      card.lifted = true;
      if (input.left_released) {
        card.dragging = false;
        // On a drop over the zone only the play request is sent; the card is not removed here.
        if (overlaps(card_rect(card), zone)) {
          const common::Id id(card.id);
          send_with_table_id([&id](const common::Id& table) {
            return Packet{Packet::GamePlayCard{table, common::IncomingCard::Card{id}}};
          });
          played = true;
        } else {
          // A missed drop shrinks the card back to hand scale and lets it drift where it fell. If
          // it fell outside the window, the whole hand is laid out again after the loop.
          card.transform.scale = scales.own_hand;
          card.transform.position = mouse;
          card.animation = animation::drift(mouse, kDriftRadius, kDriftSpeed);
          if (!inside(mouse, Rectangle{0, 0, input.screen.size.x, input.screen.size.y})) relayout = true;
        }
      }
    } else if (s.dragging_card) {
      card.hovered = false;
      card.draw_layer = 1;
    } else if (!hit_taken && inside_rotated(mouse, card)) {
      hit_taken = true;
      card.hovered = true;
      card.draw_layer = 2;
      // A press starts a drag only when no GUI element takes the mouse and the base layer is
      // active. The card straightens and grows by 1.2 from its current scale.
      if (!input.gui_captures_mouse && input.layer == 0 && input.left_pressed) {
        card.dragging = true;
        card.transform.rotation = 0;
        card.transform.scale *= kDragGrowth;
        s.dragging_card = true;
      } else {
        // Hovering without a press resets the card to hand scale, undoing any growth from an
        // earlier drag.
        card.transform.scale = scales.own_hand;
      }
    } else {
      card.hovered = false;
      card.draw_layer = 1;
    }
  }
  // After a play the banner hides and the hand is sorted again.
  if (played) {
    s.banner_on = false;
    hand.sort_hand();
  }
  if (relayout) s.table.layout_hand(Side::Player, input.screen);
}

void PvpScene::update_hero(float dt, const FrameInput& input) {
  MatchState& s = state_;
  if (!s.table.player.hero) return;
  ClientCard& hero = *s.table.player.hero;
  const Vector2 rest = hero_rest(input.screen.size);
  // The scale is forced to the hero scale every frame, whatever the deal or return animation sets.
  hero.transform.scale = kHeroScale;
  const bool free_mouse = !input.gui_captures_mouse && input.layer == 0;
  hero.hovered = free_mouse && inside(input.screen.mouse, card_rect(hero));
  // The hero can be picked up only when no hand card is being dragged.
  if (hero.hovered && input.left_pressed && !s.dragging_card) hero.dragging = true;
  if (hero.dragging) {
    hero.transform.position = input.screen.mouse;
    // While the hero is held it follows the mouse and its animation does not advance.
    if (!input.left_released) return;
    hero.dragging = false;
    table::animate(hero, hero.transform, CardTransform{rest, 360, kHeroScale}, kHeroReturnSeconds);
    const bool my_turn = s.table.player.player_id && s.turn.pid == *s.table.player.player_id;
    // The hero is played only on the player's own turn and only when dropped over the zone. It is
    // dropped locally as soon as the request is sent.
    if (my_turn && overlaps(card_rect(hero), play_zone(input.screen.size))) {
      const common::Id id(hero.id);
      send_with_table_id([&id](const common::Id& table) {
        return Packet{Packet::GamePlayCard{table, common::IncomingCard::HeroCard{id}}};
      });
      s.table.player.hero.reset();
    }
    return;
  }
  animation::advance(hero.animation, dt, hero.transform.position, hero.transform.rotation, hero.transform.scale,
                     random_);
  hero.transform.scale = kHeroScale;
  // After a finished deal or return, the hero snaps to its rest spot, upright, and starts
  // drifting.
  if (animation::is_finished(hero.animation)) {
    hero.transform.rotation = 0;
    hero.transform.position = rest;
    hero.animation = animation::drift(rest, kDriftRadius, kDriftSpeed);
  }
}

// Row cards are only inspected. Each row keeps its own hit_taken, so at most one card per row is
// hovered, and none while a hand card is dragged.
void PvpScene::update_rows(float dt, const FrameInput& input) {
  MatchState& s = state_;
  const table::Scales scales = table::scales_for_width(input.screen.size.x);
  const bool free_mouse = !input.gui_captures_mouse && input.layer == 0 && !s.dragging_card;
  for (ClientCollection* row : {&s.table.player.row, &s.table.enemy.row}) {
    bool hit_taken = false;
    for (std::size_t i = row->size(); i-- > 0;) {
      ClientCard& card = (*row)[i];
      step_card(card, dt, random_);
      const bool hit = free_mouse && !hit_taken && inside_rotated(input.screen.mouse, card);
      hit_taken = hit_taken || hit;
      card.hovered = hit;
      // A pressed row card is raised and shown at the size of a card in hand to be read.
      const bool pressed = hit && input.left_down;
      if (pressed) {
        card.draw_layer = 2;
        card.transform.scale = scales.mouse;
      } else if (card.draw_layer == 2) {
        card.draw_layer = 1;
        card.transform.scale = scales.row;
      }
    }
  }
}

void PvpScene::update_coins(float dt) {
  std::lock_guard lock(coin_lock_);
  // Coins use only the position; the rotation and scale the animation writes are discarded.
  float rotation = 0;
  float scale = 1;
  bool dropped = false;
  for (auto it = coins_.begin(); it != coins_.end();) {
    animation::advance(it->animation, dt, it->position, rotation, scale, random_);
    it->done = animation::is_finished(it->animation);
    // At most one finished coin is removed per frame. With all 15 landing together, the last one
    // goes 15 frames later.
    if (!dropped && it->done) {
      it = coins_.erase(it);  // one coin lands per frame
      dropped = true;
    } else {
      ++it;
    }
  }
}

}  // namespace client::scene::pvp
