// The match screen.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <string_view>

#include "concurrent_container.hpp"
#include "protocol/mod.hpp"
#include "scene/scene.hpp"

namespace client::scene::pvp {

class PvpScene final : public Scene {
 public:
  static constexpr std::string_view type_name = "client::scene::pvp::PvpScene";

  explicit PvpScene(std::shared_ptr<common::AppContext> context);

  void update(float dt) override;
  void draw() override;
  bool is_active(const app::State& state) const override;

  // Packets handed over by the connection thread, oldest first; update drains them. Taken
  // before the scene's state lock.
  std::mutex packet_lock;
  std::deque<common::protocol::Packet> packet_queue;

 private:
  std::shared_ptr<common::AppContext> context_;
};

}  // namespace client::scene::pvp
