// Frame composition, in drawing order: active scene, title messages, sprite effects, loader,
// status line, debug overlay, leader board, tooltip, error window, cursor. Each App group is read
// under its own lock, one at a time; no App lock is held while another is taken.
//
// Sections: text and geometry helpers; the layers, one function each; draw_app.
#include "app/frame.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "game/animation.hpp"
#include "game/client_card.hpp"
#include "renderer/color.hpp"
#include "gui/gui.hpp"
#include "lib.hpp"
#include "app/loader.hpp"
#include "network/network.hpp"
#include "protocol/mod.hpp"
#include "raygui.h"
#include "renderer/renderer.hpp"
#include "scene/scene.hpp"
#include "gui/windows.hpp"

namespace client::frame {

namespace {

using renderer::Renderer;

constexpr Color kWhite{255, 255, 255, 255};
constexpr Color kInk{43, 42, 40, 255};               // #2b2a28
constexpr Color kPanel{240, 232, 210, 255};          // #f0e8d2
constexpr Color kPanelBorder{57, 57, 66, 255};       // #393942
constexpr Color kLoaderShade{0, 0, 0, 215};
constexpr Color kErrorShade{0, 0, 0, 230};
constexpr Color kRowRule{0, 0, 0, 215};
constexpr Color kOnline{14, 150, 34, 255};           // #0e9622
constexpr Color kOffline{194, 63, 16, 255};
constexpr Color kOverlay{192, 129, 55, 127};

// Seven overlay lines at 25 pixels apart fill exactly the 175-pixel height (7 × 25).
constexpr Rectangle kOverlayRect{0, 0, 600, 175};
constexpr float kOverlayX = 16;
constexpr float kOverlayStep = 25;
constexpr std::string_view kOverlayFont = "play-24";
constexpr std::string_view kStatusFont = "play-20";
constexpr Vector2 kTitleShadow{4, 4};

constexpr float kLeadersWidth = 600;
constexpr float kLeadersHeight = 800;
constexpr float kLeadersBorder = 16;  // the window frame around the panel
constexpr float kLeaderRow = 50;
constexpr float kMedal = 32;

constexpr std::string_view kTooltipFont = "play-36";
constexpr float kTooltipPadding = 10;
constexpr float kIngredientRow = 48;
constexpr float kIngredientIndent = 42;

constexpr std::string_view kErrorFont = "play-40";
constexpr float kErrorMargin = 64;

// The cursor texture is drawn with its top-left corner at the mouse position, at 48×48.
constexpr float kCursorSize = 48;

// ---- Title messages ----

void draw_title_messages(Renderer& r, const app::App& app) {
  // Drawing works on a local vector, so the messages can change elsewhere without disturbing this
  // loop.
  const std::vector<app::TitleMessage> messages = app.title_messages_copy();
  char font[24];
  for (const app::TitleMessage& message : messages) {
    // The font name is built in a 24-byte stack buffer with one byte spare. For example, font_size
    // 36 gives "play-36". The returned end pointer gives the name's length without a terminator.
    const auto end = fmt::format_to_n(font, sizeof font - 1, "play-{}", message.font_size).out;
    const std::string_view font_name(font, static_cast<std::size_t>(end - font));
    // The shadow is drawn first, in ink, offset by (4, 4), so the coloured text lands on top of
    // it.
    renderer::draw_text(r, font_name, message.text,
                        Vector2{message.position.x + kTitleShadow.x, message.position.y + kTitleShadow.y}, kInk);
    renderer::draw_text(r, font_name, message.text, message.position, message.colour);
  }
}

// ---- Sprite effects ----

void draw_sprite_effects(Renderer& r, app::App& app) {
  app.with_sprite_effects([&r](const std::vector<animation::SpriteEffect>& effects) {
    for (const animation::SpriteEffect& effect : effects) {
      // A shader is active only for an effect that names one, and it is ended right after that
      // effect's texture. Effects without a shader are therefore drawn plainly.
      if (effect.shader) renderer::begin_shader_with(r, effect.shader->name, effect.shader->uniforms);
      const renderer::TextureRef texture = renderer::get_texture(r, effect.texture);
      // The destination rectangle sits at the effect's position with half its size passed as the
      // origin for rotation.
      renderer::draw_texture_ex(r, texture,
                                Rectangle{effect.position.x, effect.position.y, effect.size.x, effect.size.y},
                                Vector2{effect.size.x * 0.5f, effect.size.y * 0.5f}, effect.rotation, false);
      if (effect.shader) EndShaderMode();
    }
  });
}

// ---- Loader ----

void draw_loader(Renderer& r, app::App& app, network::NetworkManager& network) {
  bool cancelled = false;
  app.with_loader([&](const loader::Loader& shown) {
    DrawRectangleRec(Rectangle{0, 0, r.screen_size.x, r.screen_size.y}, kLoaderShade);
    // Cancellation needs both a click reported by draw and a cancellable loader. The state change
    // waits until with_loader returns, so no loader lock is held while the state lock is taken.
    cancelled = shown.draw(r) && shown.cancellable;
  });
  if (!cancelled) return;
  // Only a search is cancelled: once a match is found the button is stale and does nothing.
  bool left_search = false;
  app.change_state([&](app::AppState& s) {
    // The state is checked again under its own lock, because the search may have ended between the
    // loader draw and this call.
    if (!s.state.is_search()) return;
    network.send(common::protocol::Packet{common::protocol::Packet::GameCancelSearch{}});
    s.state = app::State::of(app::StateTag::MainMenu);
    left_search = true;
  });
  // The search loader belongs to the search: nothing else would take it off the menu.
  if (left_search) app.clear_loader();
}

// ---- Status line ----

void draw_status_line(Renderer& r, const app::App& app, const network::NetworkManager& network) {
  static std::string text;  // render thread only; keeps its capacity
  const float h = r.screen_size.y;
  // The dot of radius 5 sits 10 pixels in from the bottom-left corner: green when connected, red
  // otherwise.
  DrawCircle(10, static_cast<int>(h - 10), 5, network.connected() ? kOnline : kOffline);
  format_status_line(text, network.ping(), app.build_info(), GetFPS(), app.is_admin.load());
  renderer::draw_text(r, kStatusFont, text, Vector2{20, h - 20}, kWhite);
}

// ---- Debug overlay ----

void draw_debug_overlay(Renderer& r, const network::NetworkManager& network, const app::AppState& state) {
  static std::array<std::string, kOverlayLines> lines;  // render thread only
  format_overlay_lines(OverlayValues{r.screen_size, r.card_face_bytes, r.layer, GetFPS(), network.ping(),
                                     state.state, state.loaded},
                       lines);
  DrawRectangleRec(kOverlayRect, kOverlay);
  for (int i = 0; i < kOverlayLines; ++i) {
    renderer::draw_text(r, kOverlayFont, lines[static_cast<std::size_t>(i)],
                        Vector2{kOverlayX, kOverlayStep * static_cast<float>(i)}, kWhite);
  }
}

// ---- Leader board ----

void draw_leader_rows(Renderer& r, const std::vector<app::LeaderEntry>& leaders, Rectangle content) {
  // The panel is inset by the 16-pixel frame on each side. A 600-wide content area gives 568
  // pixels.
  const Rectangle bounds{content.x + kLeadersBorder, content.y + kLeadersBorder, content.width - 2 * kLeadersBorder,
                         content.height - 2 * kLeadersBorder};
  const float bar = static_cast<float>(GuiGetStyle(LISTVIEW, SCROLLBAR_WIDTH));
  // The content width leaves room for the list scrollbar. The height is 50 pixels per row, so 10
  // leaders give a 500-pixel scroll area.
  const Rectangle inner{bounds.x, bounds.y, bounds.width - bar, kLeaderRow * static_cast<float>(leaders.size())};
  const gui::ScrollPanelResult panel =
      gui::scroll_panel(r, kLeadersPanel, std::span<const std::string_view>{}, bounds, inner);

  // Every row is drawn inside this clip, which must be popped at the end of the function.
  renderer::push_clip(r, panel.view);
  ClearBackground(kPanel);
  // Rows start at the view's corner, so a panel border never pushes them out of the clip.
  const float left = panel.view.x + panel.scroll.x;
  const float top = panel.view.y + panel.scroll.y;
  for (std::size_t i = 0; i < leaders.size(); ++i) {
    const float y = top + kLeaderRow * static_cast<float>(i);
    // Rows wholly above or below the view are skipped. With the view at y 100, a row at y 40 ends
    // at 90 and is not drawn.
    if (y + kLeaderRow < panel.view.y || y > panel.view.y + panel.view.height) continue;  // out of view
    // Places are zero-based, so they are shown plus one.
    const auto& [place, name, rating] = leaders[i];
    const gui::GuiElement row[] = {
        gui::bold_text_element(r.layer, 50, std::to_string(place + 1), kInk, 70),
        gui::Space{24},
        gui::Icon{"medal", kMedal, kMedal, 0, 0, 0},
        gui::text_element(r.layer, 30, std::to_string(rating), kInk, 100),
        gui::Space{24},
        gui::text_element(r.layer, 30, name, kInk, 0),
    };
    gui::draw_row(r, row, false, left, y, kLeaderRow, true);
    // A thin rule is drawn under each row across the full view width.
    DrawLineEx(Vector2{panel.view.x, y + kLeaderRow}, Vector2{panel.view.x + panel.view.width, y + kLeaderRow}, 1,
               kRowRule);
  }
  renderer::pop_clip(r);
}

void draw_leaders_window(Renderer& r, app::App& app) {
  const std::vector<app::LeaderEntry> leaders = app.leaders();
  if (leaders.empty()) {
    // The list was emptied elsewhere: a window left registered would keep the layer raised.
    if (gui::has_window(r, kLeadersWindow)) gui::close_window(r, kLeadersWindow);
    return;
  }
  if (!gui::has_window(r, kLeadersWindow)) {
    const Vector2 screen = r.screen_size;
    // The window opens once, centred. On a 1920×1080 screen it sits at (660, 140).
    gui::open_window(r, kLeadersWindow, animation::pop_in(),
                     Rectangle{screen.x / 2 - kLeadersWidth / 2, screen.y / 2 - kLeadersHeight / 2, kLeadersWidth,
                               kLeadersHeight},
                     true, false, true, r.translations.tr("main_menu.leaders.title"), false, true);
  }
  const gui::WindowFrame frame = gui::draw_window(r, kLeadersWindow);
  if (!frame.visible) {
    gui::close_window(r, kLeadersWindow);
    // Emptying the list after the user closes the window keeps the next frame from reopening it.
    app.set_leaders({});
    return;
  }
  // A collapsed window shows only its frame, so no rows are drawn.
  if (!frame.collapsed) draw_leader_rows(r, leaders, frame.content);
}

// ---- Tooltip ----

struct Ingredient {
  std::array<gui::GuiElement, 3> elements;
  float width = 0;
};

Ingredient ingredient_row(Renderer& r, const app::App& app, const common::Id& id, std::uint64_t quantity) {
  // An item is looked up by the id's string form in the application's item catalogue.
  std::optional<app::ItemRecord> record = app.item(id.str());
  if (!record) {
    // The catalogue comes from the server: an unknown ingredient is shown by its id under the
    // stand-in picture rather than ending the program.
    record = app::ItemRecord{common::Item{id, common::Tier{}, std::nullopt}, "item_unknown", id.str(), 0};
  }
  gui::ItemSlot slot;
  slot.item = record->item;
  slot.size_override = true;
  slot.size = kIngredientRow;
  slot.picture = record->picture;
  slot.description = record->description;
  slot.count = record->count;
  // Each row is three elements: the item slot at the 48-pixel row size, a 12-pixel gap, and
  // "<quantity> x <description>" in the item's colour.
  Ingredient row{{std::move(slot), gui::Space{12},
                  gui::text_element(r.layer, 30, fmt::format("{} x {}", quantity, record->description),
                                    item_colour(record->item), 0)},
                 0};
  for (const gui::GuiElement& element : row.elements) {
    // The width reported by gui::draw_element is summed for each element at (0, 0). tooltip_rect
    // uses that total to size the panel.
    row.width += gui::draw_element(r, element, 0, 0, kIngredientRow, false, true).width;
  }
  return row;
}

void draw_tooltip(Renderer& r, const app::App& app, const gui::ItemTooltip& tooltip) {
  std::string title;
  Color colour{};
  // Points at the recipe inside the tooltip's subject, which stays alive for the whole call
  // because draw_app passes a local copy.
  const std::optional<common::Recipe>* recipe = nullptr;
  if (const auto* item = std::get_if<gui::TooltipItem>(&tooltip.subject)) {
    title = fmt::format("{} x {}", item->count, item->description);
    colour = item_colour(item->item);
    recipe = &item->item.recipe;
  } else {
    const auto& card = std::get<gui::TooltipCard>(tooltip.subject).card;
    title = card_display_name(card);
    colour = rarity_colour(card.rarity);
    recipe = &card.recipe;
  }
  const Vector2 title_size = renderer::measure_text(r, title, kTooltipFont);

  std::vector<Ingredient> rows;
  std::vector<float> widths;
  // Without a recipe there are no rows and no widths, so the panel holds only the title.
  if (*recipe) {
    rows.reserve((*recipe)->size());
    for (const auto& [id, quantity] : **recipe) {
      rows.push_back(ingredient_row(r, app, id, quantity));
      widths.push_back(rows.back().width);
    }
  }

  const Rectangle panel = tooltip_rect(tooltip.anchor, r.screen_size.x, title_size, widths, recipe->has_value());
  // The roundness is 8 divided by the panel's smaller side, so the corner keeps the same size
  // whatever the panel's size.
  const float roundness = 8 / std::min(panel.width, panel.height);
  DrawRectangleRounded(panel, roundness, 5, kPanel);
  DrawRectangleRoundedLinesEx(panel, roundness, 5, 4, kPanelBorder);
  renderer::draw_text(r, kTooltipFont, title, Vector2{panel.x + kTooltipPadding, panel.y + kTooltipPadding}, colour);
  // The first ingredient row starts 26 pixels below the title's height: the 10-pixel padding plus
  // a 16-pixel gap.
  float y = panel.y + title_size.y + 26;
  for (const Ingredient& row : rows) {
    gui::draw_row(r, row.elements, false, panel.x + kIngredientIndent, y, kIngredientRow, true);
    y += kIngredientRow;
  }
}

// ---- Error window ----

void draw_error_window(Renderer& r, app::App& app, const std::optional<std::string>& error) {
  if (!error) {
    // The key was cleared elsewhere: a window left registered would keep the layer raised.
    if (gui::has_window(r, kErrorWindow)) gui::close_window(r, kErrorWindow);
    return;
  }
  // The stored error is a translation key, and the window shows its looked-up text.
  const std::string_view text = r.translations.lookup(*error);
  const Vector2 size = renderer::measure_text(r, text, kErrorFont);
  // This runs on every frame while an error is set, with the rectangle recomputed from the current
  // text size.
  gui::open_window(r, kErrorWindow, animation::pop_in(), error_window_rect(r.screen_size, size), true, false, false,
                   std::nullopt, false, true);
  // The shade is drawn before the window, so it darkens every earlier layer but not the window
  // itself.
  DrawRectangleRec(Rectangle{0, 0, r.screen_size.x, r.screen_size.y}, kErrorShade);
  const gui::WindowFrame frame = gui::draw_window(r, kErrorWindow);
  if (!frame.visible) {
    gui::close_window(r, kErrorWindow);
    // Clearing the error in the state makes the next frame take the no-error branch above.
    app.change_state([](app::AppState& s) { s.error.reset(); });
    return;
  }
  renderer::draw_text(r, kErrorFont, text, renderer::centre_text(r, text, kErrorFont, frame.content), kInk);
}

// ---- Cursor ----

void draw_cursor(Renderer& r) {
  const Vector2 mouse = GetMousePosition();
  const Rectangle dest{mouse.x, mouse.y, kCursorSize, kCursorSize};
  // Mode 1 draws the active cursor under the "select" shader, mode 2 the pick cursor, and any
  // other value the plain cursor.
  switch (r.cursor_mode) {
    case 1: {
      const renderer::TextureRef texture = renderer::get_texture(r, "cursor_active");
      renderer::begin_shader(r, "select");
      renderer::draw_texture(r, texture, dest);
      EndShaderMode();
      break;
    }
    case 2:
      renderer::draw_texture(r, renderer::get_texture(r, "cursor_pick"), dest);
      break;
    default:
      renderer::draw_texture(r, renderer::get_texture(r, "cursor"), dest);
      break;
  }
}

}  // namespace

// ---- Helpers ----

std::array<std::string_view, 3> startup_fonts() { return {kStatusFont, loader::kTextFont, kErrorFont}; }

// The result is truncated, not rounded. 3,500,000 bytes is 3.3378 MiB, which becomes 333.78, then
// 333, then 3.33.
float tex_cache_mebibytes(std::uint64_t card_face_bytes) {
  const float mebibytes = static_cast<float>(card_face_bytes) / 1024.0f / 1024.0f;
  return std::trunc(mebibytes * 100.0f) / 100.0f;
}

void format_overlay_lines(const OverlayValues& v, std::array<std::string, kOverlayLines>& lines) {
  // Clearing keeps each string's capacity for the appends below.
  for (std::string& line : lines) line.clear();
  fmt::format_to(std::back_inserter(lines[0]), "Screen = ({}, {})", v.screen.x, v.screen.y);
  fmt::format_to(std::back_inserter(lines[1]), "TexCacheSize = {}", tex_cache_mebibytes(v.card_face_bytes));
  fmt::format_to(std::back_inserter(lines[2]), "GuiLayer = {}", v.layer);
  fmt::format_to(std::back_inserter(lines[3]), "FPS = {}", v.fps);
  fmt::format_to(std::back_inserter(lines[4]), "Ping = {}", v.ping);
  fmt::format_to(std::back_inserter(lines[5]), "State = {}", app::to_string(v.state));
  std::string& loaded = lines[6];
  loaded = "Loaded = [";
  bool first = true;
  // Parts are listed in this fixed order whatever order they were loaded in. The first flag keeps
  // a comma off the front, and no loaded parts give "Loaded = []".
  for (const app::LoadedPart part : {app::LoadedPart::Connection, app::LoadedPart::Init,
                                     app::LoadedPart::VideoAssets, app::LoadedPart::ServerAssets}) {
    if (!v.loaded.contains(part)) continue;
    if (!first) loaded += ", ";
    loaded += app::to_string(part);
    first = false;
  }
  loaded += ']';
}

void format_status_line(std::string& out, std::int64_t ping, std::string_view build_info, int fps, bool is_admin) {
  out.clear();
  // fmt formats the bool as "true" or "false".
  fmt::format_to(std::back_inserter(out), "{}ms, {}, {}fps, {}", ping, build_info, fps, is_admin);
}

Rectangle error_window_rect(Vector2 screen, Vector2 text_size) {
  const float w = text_size.x + kErrorMargin;
  const float h = text_size.y + kErrorMargin;
  // For a 1920×1080 screen and 400×40 text, the window is 464×104 at (728, 488).
  return Rectangle{screen.x / 2 - w / 2, screen.y / 2 - h / 2, w, h};
}

Rectangle tooltip_rect(Vector2 anchor, float screen_width, Vector2 title, std::span<const float> row_widths,
                       bool has_recipe) {
  float w = title.x + 2 * kTooltipPadding;
  // Each ingredient row needs its measured width plus 52 pixels, which covers at least the
  // 42-pixel row indent used in draw_tooltip.
  for (const float rw : row_widths) w = std::max(w, rw + 52);
  // For a 40-pixel title and two rows, the height is 40 + 20 + 96 = 156, plus 10 for the recipe,
  // so 166.
  float h = title.y + 2 * kTooltipPadding + kIngredientRow * static_cast<float>(row_widths.size());
  if (has_recipe) h += 10;
  // With the anchor at x 1800, a 300-wide panel and a 1920 screen, 2100 ≥ 1920, so the panel moves
  // to x 1500.
  const float x = anchor.x + w >= screen_width ? anchor.x - w : anchor.x;
  return Rectangle{x, anchor.y, w, h};
}

// ---- The frame ----

void draw_app(app::App& app) {
  Renderer& r = renderer::require();
  const auto network = app.context()->services->service<network::NetworkManager>();

  // 1. The scene.
  if (const auto scene = app.active_scene()) scene->draw();
  // 2-3. Title messages and sprite effects.
  draw_title_messages(r, app);
  draw_sprite_effects(r, app);
  // 4. Loader (its cancel button may change the state).
  draw_loader(r, app, *network);
  // 5. Status line, always.
  draw_status_line(r, app, *network);
  // 6. Debug overlay.
  const app::AppState state = app.snapshot();
  if (app.debug_overlay.load()) draw_debug_overlay(r, *network, state);
  // 7. Leader board.
  draw_leaders_window(r, app);
  // 8. Tooltip asked for during this frame.
  if (r.tooltip) {
    // The tooltip is drawn from a local copy, which the recipe pointer in draw_tooltip refers to.
    const gui::ItemTooltip tooltip = *r.tooltip;
    draw_tooltip(r, app, tooltip);
  }
  // 9. Error window.
  draw_error_window(r, app, state.error);
  // 10. Cursor, last.
  draw_cursor(r);
}

}  // namespace client::frame
