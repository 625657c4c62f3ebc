// The card wiki.
#include "scene/wiki.hpp"

#include "app.hpp"

namespace client::scene::wiki {

WikiScene::WikiScene(std::shared_ptr<common::AppContext> context) : context_(std::move(context)) {}

void WikiScene::update(float) {}

void WikiScene::draw() {}

bool WikiScene::is_active(const app::State& state) const { return state.tag == app::StateTag::Wiki; }

}  // namespace client::scene::wiki
