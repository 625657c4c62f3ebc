// The match screen: active while the application state is Pvp. It owns the table and the match's
// own state, drains the match packets the connection thread hands over, lets the player bid, drag
// cards into play, pass and surrender, and draws the table with its side panel and windows.
//
// A match runs through three phases: bidding (0) from GameFound to GameStarted, play (1) until
// GameFinished, finished (2) until the player leaves through the result window. The server
// decides everything; the client only sends the player's intents.
//
// Locks, in the order they are taken: the packet lock (the queue), the state lock (every match
// field), then the coin lock or the App's own locks (title queue, sprite effects). The connection
// thread only appends to the queue under the packet lock.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/loader.hpp"
#include "common.hpp"
#include "concurrent_container.hpp"
#include "game/animation.hpp"
#include "game/table.hpp"
#include "protocol/mod.hpp"
#include "raylib.h"
#include "scene/pvp/match_host.hpp"
#include "scene/scene.hpp"

namespace client::scene::pvp {

using Clock = std::chrono::system_clock;

inline constexpr std::uint8_t kPhaseBidding = 0;
inline constexpr std::uint8_t kPhasePlaying = 1;
inline constexpr std::uint8_t kPhaseFinished = 2;

inline constexpr std::size_t kChatCapacity = 500;
inline constexpr int kCoins = 15;
inline constexpr std::array<std::int64_t, 9> kBidAmounts{10, 20, 50, 100, 200, 500, 1000, 2000, 5000};

// Window names in the toolkit's registry.
inline constexpr std::string_view kBidWindow = "pvp_bid";
inline constexpr std::string_view kAbilityWindow = "pvp_round_ability";
inline constexpr std::string_view kRoundWindow = "pvp_round";
inline constexpr std::string_view kResultWindow = "pvp_done";
inline constexpr std::string_view kChatWindow = "pvp_chat";
inline constexpr std::string_view kChatPanel = "pvp_chat_panel";
inline constexpr std::string_view kChatInput = "pvp_chat";

// Whose turn it is and until when (ms since the Unix epoch); received at = local arrival time.
struct Turn {
  common::Id pid;
  std::int64_t move_end = 0;
  std::int64_t received_at = 0;
};

// What GameFinished carries for the result window.
struct ResultData {
  std::optional<common::PlayerPublicProfile> winner;
  common::GameResult result;
  std::vector<common::ItemStack> items;
  std::int64_t rating_change = 0;
  std::int64_t gold = 0;
};

// The match chat: the newest kChatCapacity messages, oldest first.
class ChatLog {
 public:
  void push(common::ChatMessage message);
  void clear();
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // Message i counted from the oldest; i < size().
  const common::ChatMessage& operator[](std::size_t i) const;

 private:
  std::vector<common::ChatMessage> slots_;  // grows to kChatCapacity, then wraps
  std::size_t head_ = 0;                    // the oldest once full
  std::size_t count_ = 0;
};

// One coin flying to the bank box.
struct Coin {
  animation::CardAnimation animation;
  Vector2 position{};
  bool done = false;
};

// Every field the state lock guards.
struct MatchState {
  table::Table table;
  std::optional<common::PlayerPublicProfile> player_profile;
  std::optional<common::PlayerPublicProfile> enemy_profile;
  Turn turn;
  std::vector<common::GameResult> round_results;
  ChatLog chat;
  std::optional<common::Id> table_id;
  std::optional<ResultData> result;
  std::optional<common::RoundAbility> round_ability;
  std::int64_t bank = 0;
  std::chrono::milliseconds bid_timeout{0};
  std::int64_t my_bid = 0;
  Clock::time_point bid_started{};
  std::uint32_t round = 0;
  std::optional<Clock::time_point> ability_shown_at;
  bool enemy_has_bid = false;
  std::optional<loader::Loader> bid_loader;
  bool banner_on = true;
  bool round_ended = false;
  std::uint8_t phase = kPhaseBidding;
  bool dragging_card = false;
  // A new chat line asks the panel to show the newest line on its next draw.
  bool chat_to_newest = false;
  // Where the round-ability banner hangs and how it moves (drop, bounce, slow sink).
  Vector2 banner_position{};
  animation::CardAnimation banner_motion;
};

// ---- Geometry and rules the screen shows (pure, tested without a window) ----

// The amounts a player with `gold` may bid, ascending.
std::vector<std::int64_t> bid_amounts(std::int64_t gold);

// The share of the turn still to run, 0 to 1, for the turn bar at `now_ms`: measured against the
// turn's length as it was received (move end less arrival), so a client clock ahead of the
// server's shortens the bar but never stretches it past its box. A turn that had no time left
// on arrival gives 0.
float turn_fraction(const Turn& turn, std::int64_t now_ms);

// The bid time-out of GameFound (seconds) as a duration, saturating; a negative one is 0.
std::chrono::milliseconds bid_timeout_of(std::int64_t seconds);

// Font size of the bid countdown for the remaining fraction of the bid time.
int countdown_font_size(float fraction);

// The rectangle a card is dropped into to play it.
Rectangle play_zone(Vector2 screen);

// Both edges count.
bool overlaps(Rectangle a, Rectangle b);

// Unrotated rectangle of a card at its transform.
Rectangle card_rect(const ClientCard& card);

// Where the side panel's boxes and buttons sit for a screen `height` high. The player's half keeps
// its 16 px gaps while the whole stack, Surrender's raised edge included, fits (height 1008 and
// up); on shorter screens the gaps below the player's score shrink alike so that every box and
// button stays on screen without overlapping, down to a height of 864.
struct SidePanelLayout {
  Rectangle enemy_debuff, enemy_attack, enemy_score;
  Rectangle player_score, player_debuff, player_attack;
  Rectangle bank, round;
  Rectangle pass, surrender;  // the button rows: x, y, label width, row height
  Vector2 coin_target;        // where the coins of the bank fly
};
SidePanelLayout side_panel_layout(float height);

// "Expected table.id to be Some, ..." names the state with this.
std::string describe(const MatchState& state);

// Sends the packet `build` makes from the table id. Without a table id (match packets came without
// a GameFound first) nothing is sent and the error is logged; returns whether it was sent.
bool send_with_table_id(const MatchState& state, MatchHost& host,
                        const std::function<common::protocol::Packet(const common::Id&)>& build);

class PvpScene final : public Scene {
 public:
  static constexpr std::string_view type_name = "client::scene::pvp::PvpScene";

  explicit PvpScene(std::shared_ptr<common::AppContext> context);
  // Runs the match on `host` instead of the window, the App and the server (tests).
  PvpScene(std::shared_ptr<common::AppContext> context, std::unique_ptr<MatchHost> host,
           animation::Random random);
  ~PvpScene() override;

  void update(float dt) override;
  void draw() override;
  bool is_active(const app::State& state) const override;
  void leave() override;

  // Runs `use` on the match state under the state lock.
  template <class F>
  decltype(auto) with_state(F&& use) {
    std::lock_guard lock(state_lock_);
    return use(state_);
  }
  std::vector<Coin> coins_copy() const;

  // Packets handed over by the connection thread, oldest first; update drains them. Taken
  // before the scene's state lock.
  std::mutex packet_lock;
  std::deque<common::protocol::Packet> packet_queue;

 private:
  MatchHost& host();
  void handle_packets();
  void handle(const common::protocol::Packet& packet);
  void start_round(const common::GameRoundStartMessage& message);
  void launch_coins(Vector2 screen);
  void send_with_table_id(const std::function<common::protocol::Packet(const common::Id&)>& build) {
    pvp::send_with_table_id(state_, host(), build);
  }

  void update_hand(float dt, const FrameInput& input);
  void update_hero(float dt, const FrameInput& input);
  void update_rows(float dt, const FrameInput& input);
  void update_coins(float dt);

  std::shared_ptr<common::AppContext> context_;
  std::unique_ptr<MatchHost> host_;  // built on first use unless given
  animation::Random random_;         // render thread only

  std::mutex state_lock_;
  MatchState state_;

  mutable std::mutex coin_lock_;
  std::vector<Coin> coins_;

};

}  // namespace client::scene::pvp
