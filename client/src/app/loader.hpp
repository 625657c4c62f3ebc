// The busy indicator shown while the client waits: four dots sweeping left to right, each at its
// own pace, with an optional (already translated) text and an optional cancel button. Built,
// updated and drawn on the render thread.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "game/animation.hpp"
#include "raylib.h"

namespace client::renderer {
struct Renderer;
}

namespace client::loader {

inline constexpr std::string_view kTextFont = "play-64";

struct LoaderDot {
  Vector2 position{};
  float scale = 1;
  animation::CardAnimation animation;
  int rarity = 0;  // 0 normal .. 3 legendary: which card icon the dot shows
};

struct Loader {
  Vector2 centre{};
  Vector2 size{64, 64};
  std::array<LoaderDot, 4> dots{};
  std::optional<std::string> text;
  bool cancellable = false;

  // A loader centred for a screen of the given size.
  static Loader create(Vector2 screen_size, std::optional<std::string> text, bool cancellable);

  // Advances every dot; a dot whose sweep has ended starts the next one.
  void update(float dt);

  // Draws the dots, the text and, when cancellable, the cancel button (labelled with the
  // translation of "cancel"); true when that button was clicked this frame.
  bool draw(renderer::Renderer& renderer) const;
};

}  // namespace client::loader
