// The login and registration form.
#include "scene/auth_scene.hpp"

#include "app.hpp"

namespace client::scene::auth_scene {

AuthScene::AuthScene(std::shared_ptr<common::AppContext> context) : context_(std::move(context)) {}

void AuthScene::update(float) {}

void AuthScene::draw() {}

bool AuthScene::is_active(const app::State& state) const { return state.tag == app::StateTag::AuthRequired; }

}  // namespace client::scene::auth_scene
