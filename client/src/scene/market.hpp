// The market screen: search, buy and sell.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "common.hpp"
#include "concurrent_container.hpp"
#include "scene/scene.hpp"

namespace client::scene::market {

class MarketScene final : public Scene {
 public:
  static constexpr std::string_view type_name = "client::scene::market::MarketScene";

  explicit MarketScene(std::shared_ptr<common::AppContext> context);

  void update(float dt) override;
  void draw() override;
  bool is_active(const app::State& state) const override;

  // Written by the connection thread's packet handling, read by draw.
  std::mutex lots_lock;
  std::vector<common::MarketLot> lots;  // the page last received, in the server's order
  std::mutex error_lock;
  std::optional<common::MarketError> last_error;  // shown by the error window until closed

 private:
  std::shared_ptr<common::AppContext> context_;
};

}  // namespace client::scene::market
