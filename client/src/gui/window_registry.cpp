// The Renderer's window registry: opening, closing and counting windows, and what modal windows
// do to the GUI layer. No drawing here.
#include <utility>

#include "renderer/renderer.hpp"
#include "gui/windows.hpp"

namespace client::gui {

namespace {

// The scale an animation starts its subject at: a pulse's first start scale (the pop-in's 0.8),
// a sequence's first member's, otherwise full size.
float starting_scale(const animation::CardAnimation& animation) {
  if (const auto* pulse = std::get_if<animation::Pulse>(&animation.value)) {
    if (!pulse->steps.empty()) return pulse->steps.front().start_scale;
  } else if (const auto* sequence = std::get_if<animation::Sequence>(&animation.value)) {
    if (!sequence->members.empty()) return starting_scale(sequence->members.front());
  }
  return 1.0f;
}

}  // namespace

void open_window(renderer::Renderer& renderer, std::string_view name, animation::CardAnimation animation,
                 Rectangle rect, bool has_close_button, bool has_collapse_button, bool always_show_tab,
                 std::optional<std::string> title, bool collapsed, bool modal) {
  if (renderer.windows.find(name) != renderer.windows.end()) return;
  GuiWindow window;
  window.title = std::move(title);
  window.scale = starting_scale(animation);
  window.animation = std::move(animation);
  window.rect = rect;
  window.open = true;
  window.has_close_button = has_close_button;
  window.has_collapse_button = has_collapse_button;
  window.collapsed = collapsed;
  window.always_show_tab = always_show_tab;
  window.dragging = false;
  window.modal = modal;
  window.drawn_frame = renderer.gui_frame;
  window.raises_layer = modal;
  renderer.windows.emplace(std::string(name), std::move(window));
  if (modal) ++renderer.layer;
}

void close_window(renderer::Renderer& renderer, std::string_view name) {
  auto found = renderer.windows.find(name);
  if (found == renderer.windows.end()) return;
  const bool counted = found->second.raises_layer;
  renderer.windows.erase(found);
  if (counted && renderer.layer > 0) --renderer.layer;
}

bool has_window(const renderer::Renderer& renderer, std::string_view name) {
  return renderer.windows.find(name) != renderer.windows.end();
}

std::uint32_t open_modal_windows(const renderer::Renderer& renderer) {
  std::uint32_t count = 0;
  for (const auto& [name, window] : renderer.windows) {
    if (window.raises_layer) ++count;
  }
  return count;
}

void mark_drawn(renderer::Renderer& renderer, GuiWindow& window) {
  window.drawn_frame = renderer.gui_frame;
  if (window.open && window.modal && !window.raises_layer) {
    window.raises_layer = true;  // drawn again after a frame away: it shields from now on
    ++renderer.layer;
  }
}

}  // namespace client::gui
