// The main menu: play modes, the bot and deck selections, and the way to every other screen.
#include "scene/main_menu.hpp"

#include "app.hpp"

namespace client::scene::main_menu {

MainMenuScene::MainMenuScene(std::shared_ptr<common::AppContext> context) : context_(std::move(context)) {}

void MainMenuScene::update(float) {}

void MainMenuScene::draw() {}

bool MainMenuScene::is_active(const app::State& state) const {
  switch (state.tag) {
    case app::StateTag::MainMenu:
    case app::StateTag::PvpSelect:
    case app::StateTag::BotDifficultySelect:
    case app::StateTag::BotDeckTypeSelect:
      return true;
    default:
      return false;
  }
}

void MainMenuScene::relayout_background() {}

}  // namespace client::scene::main_menu
