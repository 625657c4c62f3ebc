// The options screen: volume, frame limit, debug overlay and admin actions.
#include "scene/options.hpp"

#include "app.hpp"

namespace client::scene::options {

OptionsScene::OptionsScene(std::shared_ptr<common::AppContext> context) : context_(std::move(context)) {}

void OptionsScene::update(float) {}

void OptionsScene::draw() {}

bool OptionsScene::is_active(const app::State& state) const { return state.tag == app::StateTag::Options; }

}  // namespace client::scene::options
