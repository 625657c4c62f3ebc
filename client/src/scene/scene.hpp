// The interface through which the frame loop drives the screens. Each scene is a shared service:
// the registry and the App's scene list hold handles to it, and it guards its own mutable state
// with locks taken inside update and draw.
#pragma once

namespace client::app {
struct State;
}

namespace client::scene {

class Scene {
 public:
  virtual ~Scene() = default;
  // Per-frame logic before drawing; dt in seconds.
  virtual void update(float dt) = 0;
  // Draws the scene and handles its input.
  virtual void draw() = 0;
  // Whether this scene is the one shown in `state`.
  virtual bool is_active(const app::State& state) const = 0;
  // Run on the main thread once the state has left this scene's states, by whatever path: closes
  // the scene's windows and forgets what would open them again.
  virtual void leave() {}
};

}  // namespace client::scene
