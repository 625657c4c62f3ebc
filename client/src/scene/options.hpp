// The options screen: volume, frame limit, debug overlay and admin actions.
#pragma once

#include <memory>
#include <string_view>

#include "concurrent_container.hpp"
#include "scene/scene.hpp"

namespace client::scene::options {

class OptionsScene final : public Scene {
 public:
  static constexpr std::string_view type_name = "client::scene::options::OptionsScene";

  explicit OptionsScene(std::shared_ptr<common::AppContext> context);

  void update(float dt) override;
  void draw() override;
  bool is_active(const app::State& state) const override;

 private:
  std::shared_ptr<common::AppContext> context_;
};

}  // namespace client::scene::options
