// The match screen.
#pragma once

#include <memory>
#include <string_view>

#include "concurrent_container.hpp"
#include "scene/scene.hpp"

namespace client::scene::pvp {

class PvpScene final : public Scene {
 public:
  static constexpr std::string_view type_name = "client::scene::pvp::PvpScene";

  explicit PvpScene(std::shared_ptr<common::AppContext> context);

  void update(float dt) override;
  void draw() override;
  bool is_active(const app::State& state) const override;

 private:
  std::shared_ptr<common::AppContext> context_;
};

}  // namespace client::scene::pvp
