// The main menu: play modes, the bot and deck selections, and the way to every other screen.
#pragma once

#include <memory>
#include <string_view>

#include "concurrent_container.hpp"
#include "scene/scene.hpp"

namespace client::scene::main_menu {

class MainMenuScene final : public Scene {
 public:
  static constexpr std::string_view type_name = "client::scene::main_menu::MainMenuScene";

  explicit MainMenuScene(std::shared_ptr<common::AppContext> context);

  void update(float dt) override;
  void draw() override;
  bool is_active(const app::State& state) const override;

  // Lays the background cards out again for the current window size.
  void relayout_background();

 private:
  std::shared_ptr<common::AppContext> context_;
};

}  // namespace client::scene::main_menu
