// The inventory screen: deck building, crafting and upgrades.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "game/client_card.hpp"
#include "concurrent_container.hpp"
#include "scene/scene.hpp"

namespace client::scene::inventory {

class InventoryScene final : public Scene {
 public:
  static constexpr std::string_view type_name = "client::scene::inventory::InventoryScene";

  explicit InventoryScene(std::shared_ptr<common::AppContext> context);

  void update(float dt) override;
  void draw() override;
  bool is_active(const app::State& state) const override;

  // The upgrade window's state, also written by the connection thread's packet handling.
  std::mutex upgrade_lock;
  std::optional<ClientCard> upgrade_card;  // the deck card shown; the window is open while set
  std::mutex amount_lock;
  std::int64_t amount = 0;  // gold staked
  std::mutex chance_lock;
  float chance = 0.0f;  // success chance last reported by the server

 private:
  std::shared_ptr<common::AppContext> context_;
};

}  // namespace client::scene::inventory
