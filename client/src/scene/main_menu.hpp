// The main menu: play modes, the bot and deck selections, and the way to every other screen,
// over a slowly changing wall of random cards. The player's gold, rating and name head the
// screen once the profile has arrived.
//
// The wall's logic (layout, swaps, refills, animation) lives in CardWall, which takes the
// screen, the clock and the random source as arguments so it can be driven without a window.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "game/animation.hpp"
#include "game/client_card.hpp"
#include "common.hpp"
#include "concurrent_container.hpp"
#include "raylib.h"
#include "scene/scene.hpp"

namespace client::scene::main_menu {

// Seconds between two wall swaps, and the flight time of a leaving or arriving card.
inline constexpr std::chrono::seconds kSwapPeriod{3};
inline constexpr float kFlightSeconds = 1.2f;
// How far outside the screen cards fly off to and in from.
inline constexpr float kOffscreenReach = 250;

// Wall card scale for a screen width: larger screens show larger cards.
float wall_card_scale(float screen_width);

// Centres of the wall cards for a screen, in laying order: rows left to right from (0, 0), a new
// row once the next card would start at or beyond the right edge, until a row starts below the
// bottom edge.
std::vector<Vector2> wall_positions(Vector2 screen, float scale);

// A uniformly chosen side, then a uniform point in the 250-pixel band outside it.
Vector2 random_offscreen_point(Vector2 screen, animation::Random& random);

struct WallCard {
  ClientCard card;
  bool leaving = false;  // flying off; removed once its path has finished
};

// Picks a card from the catalogue at random; none when there is nothing to pick.
using CardPicker = std::function<std::optional<common::Card>(animation::Random&)>;

class CardWall {
 public:
  using Clock = std::chrono::system_clock;

  // Empties the wall and lays it out afresh for `screen` at card scale `scale`.
  void relayout(Vector2 screen, float scale, const CardPicker& pick, animation::Random& random);

  // One frame: a swap when kSwapPeriod whole seconds have passed since the last one, a refill of
  // the oldest emptied place, the animations advanced by dt, and at most one finished leaving
  // card removed.
  void update(float dt, Vector2 screen, float scale, Clock::time_point now, const CardPicker& pick,
              animation::Random& random);

  const std::vector<WallCard>& cards() const { return cards_; }
  std::size_t pending_refills() const { return refills_.size(); }
  Clock::time_point last_swap() const { return last_swap_; }

 private:
  void swap(Vector2 screen, animation::Random& random);
  void refill(Vector2 screen, float scale, const CardPicker& pick, animation::Random& random);

  std::vector<WallCard> cards_;  // drawing order: leaving cards last, so they fly on top
  animation::RingQueue<Vector2> refills_;
  Clock::time_point last_swap_{};  // the epoch: the first update swaps
};

class MainMenuScene final : public Scene {
 public:
  static constexpr std::string_view type_name = "client::scene::main_menu::MainMenuScene";

  explicit MainMenuScene(std::shared_ptr<common::AppContext> context);

  void update(float dt) override;
  void draw() override;
  bool is_active(const app::State& state) const override;

  // Lays the background cards out again for the current window size.
  void relayout_background();

  // The wall as it is now (tests and tools).
  std::vector<WallCard> wall_copy() const;

 private:
  // A uniform card of the App's catalogue with a uniform rarity.
  std::optional<common::Card> pick_card(animation::Random& random) const;

  std::shared_ptr<common::AppContext> context_;
  animation::Random random_;  // main thread only

  mutable std::mutex wall_lock_;
  CardWall wall_;  // guarded by wall_lock_
};

}  // namespace client::scene::main_menu
