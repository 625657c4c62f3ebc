// Loader dots: dot i starts at the left end and sweeps 44 px to the right, each leg taking
// (i + 1) / 4 seconds, then starts over.
#include "loader.hpp"

namespace client::loader {

namespace {

// Each dot goes from x0 to x1, 44 px to the right, in one leg, then back to x0 in a second leg of
// the same length. Dot i starts 5·i px right of dot 0. For example, dot 3 runs from centre.x − 17
// to centre.x + 27 and takes 1 s for each leg.
animation::CardAnimation sweep(Vector2 centre, int i) {
  const float x0 = centre.x - 32 + 5.0f * static_cast<float>(i);
  const float x1 = centre.x + 12 + 5.0f * static_cast<float>(i);
  const float leg = static_cast<float>(i + 1) * 0.25f;
  return animation::path({
      animation::MoveStep{x0, centre.y, 0, 1, leg},
      animation::MoveStep{x1, centre.y, 0, 1, leg},
  });
}

}  // namespace

Loader Loader::create(Vector2 screen_size, std::optional<std::string> text, bool cancellable) {
  Loader loader;
  // The dots sit 64 px above the middle of the screen.
  loader.centre = Vector2{screen_size.x * 0.5f, screen_size.y * 0.5f - 64};
  loader.text = std::move(text);
  loader.cancellable = cancellable;
  for (int i = 0; i < 4; ++i) {
    LoaderDot& dot = loader.dots[static_cast<std::size_t>(i)];
    // This start point equals sweep's x0, so the first step begins where the dot already is and
    // doesn't jump.
    dot.position = Vector2{loader.centre.x - 32 + 5.0f * static_cast<float>(i), loader.centre.y};
    dot.scale = 1;
    dot.rarity = i;
    dot.animation = sweep(loader.centre, i);
  }
  return loader;
}

void Loader::update(float dt) {
  for (int i = 0; i < 4; ++i) {
    LoaderDot& dot = dots[static_cast<std::size_t>(i)];
    // advance writes a rotation, which is thrown away here because a dot keeps none.
    float rotation = 0;
    animation::advance(dot.animation, dt, dot.position, rotation, dot.scale);
    // A finished path is replaced by a fresh one, so the dots keep moving for as long as update is
    // called.
    if (animation::is_finished(dot.animation)) dot.animation = sweep(centre, i);
  }
}

}  // namespace client::loader
