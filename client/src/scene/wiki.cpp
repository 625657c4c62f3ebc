// The card wiki: building the tier groups from the catalogue, the grid walk, and the per-frame
// drawing of headers, rarity selectors, recipe markers, cards and the footer.
#include "scene/wiki.hpp"

#include <utility>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <variant>

#include "game/animation.hpp"
#include "app/app.hpp"
#include "renderer/card_render.hpp"
#include "renderer/color.hpp"
#include "gui/gui.hpp"
#include "renderer/renderer.hpp"
#include "gui/windows.hpp"

namespace client::scene::wiki {

namespace {

// Name handed to gui::scroll_panel for this screen's panel.
constexpr std::string_view kPanelName = "show_room_main";
// Minimum height of the scrolled content; content_height only goes above it when the groups need
// more.
constexpr float kContentHeight = 9500;
// The content is this much narrower than the panel, so a view of width w scrolls content of width
// w - 12.
constexpr float kScrollbarRoom = 12;
// Room kept below the grid for the footer when the grid outgrows the fixed content height.
constexpr float kFooterAllowance = 1024;

// Used three ways: the left edge of the header and footer text, the offset of the first selector
// square from the card's left edge, and the slack CardGrid keeps before the right screen edge.
constexpr float kMargin = 64;
constexpr float kBackRowHeight = 70;
constexpr float kFirstHeader = 128;
constexpr float kHeaderToCards = 128;
constexpr float kFirstCentreX = 192;
constexpr float kCardHalfWidth = kCardWidth / 2;
constexpr float kCardHalfHeight = kCardHeight / 2;
constexpr float kColumnStep = 272;
constexpr float kRowStep = 456;
constexpr float kGroupGap = 64;
constexpr float kSquare = 32;
constexpr float kFooterTitleGap = 64;
// The bounds used for the visibility test are grown by this much on every side, so a drifting card
// is not cut off at the panel edge.
constexpr float kDriftRadius = 5;
constexpr float kDriftSpeed = 2;
constexpr int kSegments = 5;
constexpr float kSquareRoundness = 0.125f;
constexpr float kOutlineRoundness = 1.0f / 7.0f;
constexpr float kOutlineInset = 2;
constexpr float kOutlineThickness = 2;
// The tooltip is anchored 100 to the right of and 100 above the marker's top-left corner.
constexpr float kTooltipOffset = 100;

constexpr Color kClear{89, 153, 106, 255};
constexpr Color kInk{43, 42, 40, 255};  // #2b2a28
constexpr Color kWhite{255, 255, 255, 255};
// Fill of the recipe marker while it is not hovered; it turns white on hover.
constexpr Color kMarkerIdle{0, 0, 0, 196};
constexpr Color kFooterFill{0, 0, 0, 230};

// The position in this array is the square index passed to selector_square, so 0 is Normal and 3
// is Legendary.
constexpr std::array<common::Rarity, 4> kRarities{common::Rarity::Normal, common::Rarity::Rare,
                                                  common::Rarity::Epic, common::Rarity::Legendary};
// The recipe marker takes the slot right after the four rarity squares.
constexpr int kMarkerIndex = 4;

// Both edges count as inside.
bool inside(Vector2 p, Rectangle r) {
  return p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height;
}

// Touching edges count as overlap, so a card whose bounds just meet the view edge is still drawn.
bool overlaps(Rectangle a, Rectangle b) {
  return a.x <= b.x + b.width && b.x <= a.x + a.width && a.y <= b.y + b.height && b.y <= a.y + a.height;
}

// For example, tier 3 with 12 entries gives tr("t3") + " | 12 cards".
std::string header_text(const Translations& texts, common::Tier tier, std::size_t count) {
  std::string text = texts.tr("t" + std::to_string(tier.value));
  text += " | ";
  text += std::to_string(count);
  text += " cards";
  return text;
}

// What the mouse did this frame, read once.
struct Pointer {
  Vector2 position{};
  bool pressed = false;
};

// The selector squares and the recipe marker of one card; reports nothing, changes the entry's
// selection, the cursor mode and the tooltip. `visible` false skips only the drawing. They belong
// to the screen's base layer: a modal window over the screen shields them.
void selector_row(renderer::Renderer& r, WikiEntry& entry, Vector2 centre, const Pointer& pointer,
                  const renderer::TextureRef* hammer, bool visible) {
  // When a window on a higher layer covers the screen, nothing is hovered or clicked and the
  // cursor and tooltip are left alone, but the squares are still drawn.
  const bool live = gui::active(r, gui::kBaseLayer);
  for (int i = 0; i < static_cast<int>(kRarities.size()); ++i) {
    const common::Rarity rarity = kRarities[static_cast<std::size_t>(i)];
    const Rectangle square = selector_square(centre, i);
    const bool hovered = live && inside(pointer.position, square);
    // Only ever set here, never reset; hovering any square or the marker switches the cursor for
    // this frame.
    if (hovered) r.cursor_mode = 1;
    if (visible) {
      DrawRectangleRounded(square, kSquareRoundness, kSegments, rarity_colour(rarity));
      // The white outline marks both the hovered square and the rarity currently chosen, so both
      // can show at once.
      if (hovered || entry.selected == rarity) {
        const Rectangle outline{square.x + kOutlineInset, square.y + kOutlineInset,
                                square.width - 2 * kOutlineInset, square.height - 2 * kOutlineInset};
        DrawRectangleRoundedLinesEx(outline, kOutlineRoundness, kSegments, kOutlineThickness, kWhite);
      }
    }
    if (hovered && pointer.pressed) entry.selected = rarity;  // later squares win on a shared edge
  }

  // Cards without a recipe get no marker, so no hover, tooltip or hammer.
  if (!entry.card.card.recipe) return;
  const Rectangle marker = selector_square(centre, kMarkerIndex);
  const bool hovered = live && inside(pointer.position, marker);
  if (hovered) {
    r.cursor_mode = 1;
    r.tooltip = gui::ItemTooltip{Vector2{marker.x + kTooltipOffset, marker.y - kTooltipOffset},
                                 gui::TooltipCard{entry.card.card}};  // with the rarity it is drawn in
  }
  // Returning before the texture is drawn keeps `hammer` from being dereferenced. The caller
  // passes nullptr only when the card is not visible.
  if (!visible) return;
  DrawRectangleRec(marker, hovered ? kWhite : kMarkerIdle);
  renderer::draw_texture(r, *hammer, marker);
}

}  // namespace

// The map keeps the tiers in ascending order. Entries are appended in catalogue order, and the
// stable sort keeps that order for equal display names.
WikiGroups build_groups(std::span<const common::Card> catalogue) {
  WikiGroups groups;
  for (const common::Card& card : catalogue) {
    // The card with id "Penalty" and every unlisted card are left out of the wiki.
    if (card.id == "Penalty" || !card.listed) continue;
    groups[card.tier].push_back(WikiEntry{ClientCard(card), common::Rarity::Normal});
  }
  for (auto& [tier, entries] : groups) {
    std::ranges::stable_sort(entries, [](const WikiEntry& a, const WikiEntry& b) {
      return a.card.display_name < b.card.display_name;  // char_traits<char> compares bytes unsigned
    });
  }
  return groups;
}

// The first centre sits half a card below `top`, so the top edge of the first row lines up with
// `top`.
CardGrid::CardGrid(float screen_width, float top)
    : screen_width_(screen_width), top_(top), centre_{kFirstCentreX, top + kCardHalfHeight} {}

// The wrap test is skipped for the last card. That way rows_ counts only rows that hold a card,
// and a group that fills its last row exactly does not add an empty row to end_y.
void CardGrid::next(bool last) {
  centre_.x += kColumnStep;
  if (!last && centre_.x + kCardWidth >= screen_width_ - kMargin) {
    centre_.x = kFirstCentreX;
    centre_.y += kRowStep;
    ++rows_;
  }
}

// For example, top 300 with 2 rows gives 300 + 912 + 64 = 1276.
float CardGrid::end_y() const { return top_ + kRowStep * static_cast<float>(rows_) + kGroupGap; }

// Replays the same walk that draw uses, with top 0, so the content height agrees with the drawn
// layout. A count of 0 still reports 1 row, because rows_ starts at 1.
int CardGrid::rows_for(std::size_t count, float screen_width) {
  CardGrid grid(screen_width, 0);
  for (std::size_t i = 0; i < count; ++i) grid.next(i + 1 == count);
  return grid.rows();
}

Rectangle selector_square(Vector2 centre, int index) {
  // Square `index` starts at the card's left edge + 64 + 32·index, so index 2 starts 128 in. The
  // square's bottom edge lies on the card's top edge.
  const float left = centre.x - kCardHalfWidth + kMargin + kSquare * static_cast<float>(index);
  return Rectangle{left, centre.y - kCardHalfHeight - kSquare, kSquare, kSquare};
}

WikiScene::WikiScene(std::shared_ptr<common::AppContext> context) : context_(std::move(context)) {}

void WikiScene::update(float) {
  const auto app = context_->services->service<app::App>();
  // The lock is released before the App is called, so it is never held while the catalogue is
  // read.
  bool empty = false;
  {
    std::lock_guard lock(groups_lock_);
    empty = groups_.empty();
  }
  // The catalogue is read outside the scene lock; building happens once.
  if (empty && app->card_count() > 0) {
    WikiGroups built = build_groups(app->cards_copy());
    std::lock_guard lock(groups_lock_);
    // If groups were stored between the two locked sections, the new build is dropped and the
    // existing groups, with their selections and animations, are kept.
    if (groups_.empty()) groups_ = std::move(built);
  }
  if (IsKeyPressed(KEY_ESCAPE)) app->set_state(app::State::of(app::StateTag::MainMenu));
}

void WikiScene::draw() {
  renderer::Renderer& r = renderer::require();
  const auto app = context_->services->service<app::App>();
  const Translations& texts = r.translations;
  const float w = r.screen_size.x;
  const float h = r.screen_size.y;
  // content_height takes groups_lock_ itself and std::mutex is not recursive, so it must run
  // before the lock taken below.
  const float content = content_height(w);

  const gui::ScrollPanelResult panel =
      gui::scroll_panel(r, kPanelName, std::span<const std::string_view>{}, Rectangle{0, 0, w, h},
                        Rectangle{0, 0, w - kScrollbarRoom, content});
  // Every position on the screen is offset by the scroll, so content moves up as the panel scrolls
  // down.
  const float sx = panel.scroll.x;
  const float sy = panel.scroll.y;
  // Pushed here and popped at the end of draw, so everything in between is clipped to the panel's
  // view.
  renderer::push_clip(r, panel.view);

  ClearBackground(kClear);
  gui::draw_wood_background(r);

  const gui::GuiElement back = gui::text_button(gui::kBaseLayer, texts.tr("back"));
  if (gui::draw_element(r, back, sx + kMargin, sy, kBackRowHeight, false, false).is(gui::GuiResultKind::Clicked)) {
    app->set_state(app::State::of(app::StateTag::MainMenu));
  }

  const Pointer pointer{GetMousePosition(), IsMouseButtonPressed(MOUSE_BUTTON_LEFT)};
  const float dt = GetFrameTime();
  float y = sy + kFirstHeader;
  {
    std::lock_guard lock(groups_lock_);
    // The hammer texture is fetched at most once per frame, and only when a visible card has a
    // recipe.
    std::optional<renderer::TextureRef> hammer;
    for (auto& [tier, entries] : groups_) {
      renderer::draw_text(r, "play-50", header_text(texts, tier, entries.size()), Vector2{kMargin, y}, kInk);
      y += kHeaderToCards;

      // The grid wraps against the full screen width w, not the narrower content width.
      CardGrid grid(w, y);
      for (std::size_t i = 0; i < entries.size(); ++i) {
        WikiEntry& entry = entries[i];
        ClientCard& card = entry.card;
        const Vector2 centre = grid.centre();
        // Position, scale and rarity are reset every frame before the animation advances, so the
        // drift starts from the grid centre again each frame.
        card.transform.position = centre;
        card.transform.scale = 1.0f;
        card.card.rarity = entry.selected;
        card.show_kind_icons = true;
        // The hover test uses the undrifted card bounds and does not check the base layer, unlike
        // the selector squares.
        card.hovered = inside(pointer.position, Rectangle{centre.x - kCardHalfWidth, centre.y - kCardHalfHeight,
                                                          kCardWidth, kCardHeight});
        // A drift is started only when the card is idle, so one that is already running is not
        // restarted every frame.
        if (std::holds_alternative<animation::Idle>(card.animation.value)) {
          card.animation = animation::drift(centre, kDriftRadius, kDriftSpeed);
        }

        // Cards wholly outside the view keep their state but are not drawn.
        const Rectangle extent{centre.x - kCardHalfWidth - kDriftRadius,
                               centre.y - kCardHalfHeight - kSquare - kDriftRadius, kCardWidth + 2 * kDriftRadius,
                               kCardHeight + kSquare + 2 * kDriftRadius};
        const bool visible = overlaps(extent, panel.view);
        if (visible && card.card.recipe && !hammer) hammer = renderer::get_texture(r, "hammer");
        selector_row(r, entry, centre, pointer, hammer ? &*hammer : nullptr, visible);

        // Animations advance even for cards that are not drawn, so they stay in step while off
        // screen.
        animation::advance(card.animation, dt, card.transform.position, card.transform.rotation,
                           card.transform.scale);
        if (visible) card_render::draw_card(r, card);
        grid.next(i + 1 == entries.size());
      }
      // The next group's header starts at the y this grid ends on.
      y = grid.end_y();
    }
  }

  // The dark footer band starts 32 above the title and runs to the end of the content height.
  DrawRectangleRec(Rectangle{0, y - 32, w, content - y}, kFooterFill);
  renderer::draw_text(r, "play-50", texts.tr("wiki.title"), Vector2{kMargin, y}, kWhite);
  y += kFooterTitleGap;
  // Wrapped within the screen with the same margin on both sides.
  renderer::draw_text_wrapped(r, "play-40", texts.tr("wiki.desc"), Vector2{kMargin, y}, w - 2 * kMargin, false);

  renderer::pop_clip(r);
}

bool WikiScene::is_active(const app::State& state) const { return state.tag == app::StateTag::Wiki; }

WikiGroups WikiScene::groups() const {
  std::lock_guard lock(groups_lock_);
  return groups_;
}

// Repeats draw's vertical walk without the scroll offset: 128, then 128 + 456·rows + 64 for each
// group, then 1024 for the footer. For example, three groups of 2 rows give 128 + 3·1104 + 1024 =
// 4464, so 9500 is returned.
float WikiScene::content_height(float screen_width) const {
  float grid_end = kFirstHeader;
  {
    std::lock_guard lock(groups_lock_);
    for (const auto& [tier, entries] : groups_) {
      grid_end += kHeaderToCards + kRowStep * static_cast<float>(CardGrid::rows_for(entries.size(), screen_width)) +
                  kGroupGap;
    }
  }
  return std::max(kContentHeight, grid_end + kFooterAllowance);
}

}  // namespace client::scene::wiki
