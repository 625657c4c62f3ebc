// Loader dots: dot i starts at the left end and sweeps 44 px to the right, each leg taking
// (i + 1) / 4 seconds, then starts over. Drawn as the four rarity card icons, with the text and
// the cancel button below them.
#include "app/loader.hpp"

#include <array>
#include <string_view>

#include "gui/gui.hpp"
#include "renderer/renderer.hpp"

namespace client::loader {

namespace {

constexpr std::array<std::string_view, 4> kDotTextures = {"card_icon_normal", "card_icon_rare", "card_icon_epic",
                                                          "card_icon_legendary"};
// Icon edge in pixels at scale 1; half of it turns a dot's centre into its icon's top-left corner.
constexpr float kDotSize = 64;
constexpr float kTextTop = 65;      // below the dots' top edge
constexpr float kButtonTop = 150;   // below the dots' top edge
constexpr float kButtonHeight = 55;
constexpr Color kWhite{255, 255, 255, 255};

animation::CardAnimation sweep(Vector2 centre, int i) {
  // Each dot sits 5 px right of the one before; for i = 2 the sweep runs from centre.x - 22 to
  // centre.x + 22, each step taking 0.75 s.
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
  // The dots sit 64 px above the screen's middle; on a 1280 by 720 screen the centre is (640,
  // 296).
  loader.centre = Vector2{screen_size.x * 0.5f, screen_size.y * 0.5f - 64};
  loader.text = std::move(text);
  loader.cancellable = cancellable;
  for (int i = 0; i < 4; ++i) {
    LoaderDot& dot = loader.dots[static_cast<std::size_t>(i)];
    // Placed at the sweep's left end, where the first step of sweep begins, so the first loop
    // starts without a jump.
    dot.position = Vector2{loader.centre.x - 32 + 5.0f * static_cast<float>(i), loader.centre.y};
    dot.scale = 1;
    // Dot i shows icon i, from normal to legendary.
    dot.rarity = i;
    dot.animation = sweep(loader.centre, i);
  }
  return loader;
}

void Loader::update(float dt) {
  for (int i = 0; i < 4; ++i) {
    LoaderDot& dot = dots[static_cast<std::size_t>(i)];
    float rotation = 0;
    // advance needs a rotation, but the dots never rotate, so the value is discarded.
    animation::advance(dot.animation, dt, dot.position, rotation, dot.scale);
    // A finished sweep is rebuilt from the same centre, so the dot loops without drifting.
    if (animation::is_finished(dot.animation)) dot.animation = sweep(centre, i);
  }
}

bool Loader::draw(renderer::Renderer& r) const {
  for (const LoaderDot& dot : dots) {
    // The modulo keeps any rarity value inside the four icons.
    const auto index = static_cast<std::size_t>(dot.rarity) % kDotTextures.size();
    const renderer::TextureRef icon = renderer::get_texture(r, kDotTextures[index]);
    // The top-left corner is offset by half the unscaled size, so a scale other than 1 grows the
    // icon right and down from a fixed corner.
    renderer::draw_texture(r, icon, Rectangle{dot.position.x - kDotSize * 0.5f, dot.position.y - kDotSize * 0.5f,
                                              kDotSize * dot.scale, kDotSize * dot.scale});
  }
  const float top = centre.y - kDotSize * 0.5f;
  if (text && !text->empty()) {
    const Vector2 size = renderer::measure_text(r, *text, kTextFont);
    renderer::draw_text(r, kTextFont, *text, Vector2{centre.x - size.x * 0.5f, top + kTextTop}, kWhite);
  }
  if (!cancellable) return false;
  const gui::GuiElement cancel = gui::blue_button(r.layer, r.translations.tr("cancel"));
  // Only the width from this first call is used, so that the second call can centre the button.
  const float width = gui::draw_element(r, cancel, 0, 0, kButtonHeight, false, true).width;
  const gui::GuiResult clicked =
      gui::draw_element(r, cancel, centre.x - width * 0.5f, top + kButtonTop, kButtonHeight, false, false);
  // True only on the frame the click lands.
  return clicked.is(gui::GuiResultKind::Clicked);
}

}  // namespace client::loader
