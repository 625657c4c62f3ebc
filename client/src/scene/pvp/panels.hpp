// The match screen's boxes and windows: the side panel's value boxes, the players' strips of the
// bid window, the round-ability banner, the round results table and window, the result window and
// the match chat. All are drawn with the GUI toolkit during the scene's draw, with the state lock
// held; they read and change the match state passed in.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "common.hpp"
#include "raylib.h"
#include "renderer/renderer.hpp"
#include "scene/pvp/match_host.hpp"
#include "scene/pvp/pvp_scene.hpp"

namespace client::scene::pvp {

inline constexpr Color kWhite{255, 255, 255, 255};
inline constexpr Color kInk{43, 42, 40, 255};
inline constexpr Color kSlate{57, 57, 66, 255};
inline constexpr Color kGreen{14, 150, 34, 255};
inline constexpr Color kOrangeRed{194, 63, 16, 255};
inline constexpr Color kLeaf{89, 153, 106, 255};
inline constexpr Color kGold{192, 129, 55, 255};
inline constexpr Color kBoxGrey{103, 107, 114, 255};
inline constexpr Color kShadow{0, 0, 0, 230};
inline constexpr Color kLossRed{212, 21, 59, 255};
inline constexpr Color kBoxDark{38, 44, 54, 255};
inline constexpr Color kChatBackground{240, 232, 210, 255};

// A labelled box of the side panel with its value in a grey inner box.
void value_box(renderer::Renderer& r, Rectangle rect, std::string_view label, std::string_view value, Color colour);
// The Bank box: a value box whose value is a coin and the bank in gold.
void bank_box(renderer::Renderer& r, Rectangle rect, std::int64_t bank);

// One value box of the side panel.
struct ValueBox {
  Rectangle rect{};
  std::string_view label;
  std::string value;
  Color colour{};
};
// The side panel's boxes and its Bank box, drawn as value_box and bank_box draw them but pass by
// pass (frames, labels, values), so each font is drawn once for all boxes.
void value_boxes(renderer::Renderer& r, std::span<const ValueBox> boxes, Rectangle bank_rect, std::int64_t bank);

// "| 67%" for the enemy, "67% |" for the player; 100 when no game was played.
std::string win_rate_text(const common::PlayerPublicProfile& profile, bool is_enemy);
// A player's line of the bid window: drawn rightwards from x for the enemy, leftwards from x for
// the player, whose strip also shows `gold`. Returns the x where the line ends (its far end from x).
float profile_strip(renderer::Renderer& r, float x, float y, float width, const common::PlayerPublicProfile& profile,
                   bool is_enemy, std::optional<std::int64_t> gold);

// One cell of the round table.
struct RoundCell {
  std::string text;
  Color colour{};
};
// The cells of the opponent's line and the player's line, one per round result.
struct RoundCells {
  std::vector<RoundCell> opponent;
  std::vector<RoundCell> player;
};
RoundCells round_cells(const std::vector<common::GameResult>& results, const std::string& player_id,
                       const std::string& enemy_id);
// The rounds across, the two players down, centred on the rectangle's width; returns the x where
// the three lines start.
float round_table(renderer::Renderer& r, float x, float y, float width, const MatchState& state);

// The result window's title and colour.
struct ResultTitle {
  std::string text;
  Color colour{};
  bool won = false;
};
ResultTitle result_title(const MatchState& state);

// "[name]: text", named from the player's side.
std::string chat_line(const MatchState& state, const common::ChatMessage& message);

// Item pictures and names for the reward slots.
using ItemInfo = std::function<std::optional<app::ItemRecord>(const std::string&)>;

void draw_round_ability(renderer::Renderer& r, MatchState& state);
void draw_round_window(renderer::Renderer& r, MatchState& state);
// Where the player goes from the result window, once chosen.
std::optional<app::State> draw_result(renderer::Renderer& r, MatchState& state, const ItemInfo& items);
void draw_chat(renderer::Renderer& r, MatchState& state, MatchHost& host);

}  // namespace client::scene::pvp
