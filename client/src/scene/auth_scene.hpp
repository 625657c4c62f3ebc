// The login form of the AuthRequired state: player id, key (masked) and name, and a "Login"
// button that sends them in one HandshakeRequest once all three are filled. The scene never
// changes the state itself: the server's answer does (a refusal text shows under the button).
#pragma once

#include <memory>
#include <string_view>

#include "concurrent_container.hpp"
#include "scene/scene.hpp"

namespace client::scene::auth_scene {

// Registry names of the form's window and its three text inputs.
inline constexpr std::string_view kWindow = "auth_window";
inline constexpr std::string_view kPidInput = "pid_input";
inline constexpr std::string_view kKeyInput = "key_input";
inline constexpr std::string_view kNameInput = "name_input";

class AuthScene final : public Scene {
 public:
  static constexpr std::string_view type_name = "client::scene::auth_scene::AuthScene";

  explicit AuthScene(std::shared_ptr<common::AppContext> context);

  // Hides a loader left from the connection (the form must stay usable).
  void update(float dt) override;
  void draw() override;
  bool is_active(const app::State& state) const override;

 private:
  std::shared_ptr<common::AppContext> context_;
};

}  // namespace client::scene::auth_scene
