// The inventory screen: deck building, crafting and upgrades.
#include "scene/inventory.hpp"

#include "app/app.hpp"

namespace client::scene::inventory {

InventoryScene::InventoryScene(std::shared_ptr<common::AppContext> context) : context_(std::move(context)) {}

void InventoryScene::update(float) {}

void InventoryScene::draw() {}

bool InventoryScene::is_active(const app::State& state) const { return state.tag == app::StateTag::Inventory; }

}  // namespace client::scene::inventory
