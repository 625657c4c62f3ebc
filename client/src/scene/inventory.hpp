// The inventory screen: one tall scrolling page with the items and the craftable cards, the deck
// with its sort and clear buttons, and the backpack list. The player builds the deck by dragging
// cards between the backpack and the deck (or with key C), crafts cards from items and stakes
// gold on upgrading deck cards. Its update does nothing; draw does the work.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "concurrent_container.hpp"
#include "game/client_card.hpp"
#include "raylib.h"
#include "scene/inventory_panels.hpp"
#include "scene/scene.hpp"

namespace client::renderer {
struct Renderer;
}

namespace client::app {
class App;
}

namespace client::scene::inventory {

inline constexpr float kContentHeight = 4500;

// The title in "play-64", centred, between two checkerboard strips of 24-pixel squares.
void section_header(renderer::Renderer& r, float y, std::string_view text, Color colour);

class InventoryScene final : public Scene {
 public:
  static constexpr std::string_view type_name = "client::scene::inventory::InventoryScene";

  explicit InventoryScene(std::shared_ptr<common::AppContext> context);

  void update(float dt) override;
  void draw() override;
  bool is_active(const app::State& state) const override;
  void leave() override;

  // The upgrade window's state, also written by the connection thread's packet handling.
  std::mutex upgrade_lock;
  std::optional<ClientCard> upgrade_card;  // the deck card shown; the window is open while set
  std::mutex amount_lock;
  std::int64_t amount = 0;  // gold staked
  std::mutex chance_lock;
  float chance = 0.0f;  // success chance last reported by the server
  // A "Try" was sent and its answer has not come: further clicks would stake again.
  std::atomic<bool> upgrade_pending{false};

  // Render-thread state, readable by tests between frames.
  std::optional<common::Card> craft_choice() const;
  std::vector<ClientCard> craft_list() const;
  Rectangle deck_zone() const;
  bool confirm_clear() const { return confirm_clear_; }

 private:
  // Page steps, each called once per frame in this order.
  float draw_craft_grid(renderer::Renderer& r, app::App& app, Vector2 origin);
  void draw_deck_buttons(renderer::Renderer& r, app::App& app, float top);
  void draw_deck_grid(renderer::Renderer& r, app::App& app, float top, const Rectangle& view);
  void draw_drags(renderer::Renderer& r, app::App& app, float top);
  // The windows, each only while its trigger is set.
  void draw_upgrade_window(renderer::Renderer& r, app::App& app);
  void draw_clear_window(renderer::Renderer& r, app::App& app);
  void draw_craft_window(renderer::Renderer& r, app::App& app);

  std::shared_ptr<common::AppContext> context_;
  ItemsPanel items_panel_;
  BackpackPanel backpack_panel_;

  mutable std::mutex craft_lock_;
  std::optional<common::Card> craft_choice_;  // the craft window is open while set
  mutable std::mutex craft_list_lock_;
  std::vector<ClientCard> craft_list_;  // built once
  mutable std::mutex deck_zone_lock_;
  Rectangle deck_zone_{};
  bool confirm_clear_ = false;
};

}  // namespace client::scene::inventory
