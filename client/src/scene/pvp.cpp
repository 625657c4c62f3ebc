// The match screen.
#include "scene/pvp.hpp"

#include "app/app.hpp"

namespace client::scene::pvp {

PvpScene::PvpScene(std::shared_ptr<common::AppContext> context) : context_(std::move(context)) {}

void PvpScene::update(float) {}

void PvpScene::draw() {}

// Active only for the Pvp state; update and draw both do nothing, so this scene shows nothing.
bool PvpScene::is_active(const app::State& state) const { return state.tag == app::StateTag::Pvp; }

}  // namespace client::scene::pvp
