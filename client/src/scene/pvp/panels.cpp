// Boxes and windows of the match screen; see panels.hpp.
#include "scene/pvp/panels.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <span>
#include <utility>

#include "app/translations.hpp"
#include "app/wall_clock.hpp"
#include "game.hpp"
#include "game/animation.hpp"
#include "gui/gui.hpp"
#include "gui/windows.hpp"

namespace client::scene::pvp {

namespace {

using renderer::Renderer;

// Segment count for every rounded corner on the match screen's boxes.
constexpr int kSegments = 5;
// Every round-table cell, the row-name cell included, is 150 wide with a 12-pixel gap, so the
// columns of the three rows line up.
constexpr float kCellWidth = 150;
constexpr float kCellGap = 12;
// The round-table rows are 35 high and are drawn at y, y+51 and y+101.
constexpr float kTableRow = 35;
constexpr float kChatLine = 32;
constexpr float kChatMinContent = 384;
// The chat list leaves this much of the content height below it for the input field and its
// margin.
constexpr float kChatBelowPanel = 66;
constexpr float kChatInputHeight = 32;
constexpr float kWindowBorder = 16;
constexpr float kBannerX = 200;

// Measures the text in that font and shifts it back by half its size, so `centre` is the middle of
// the drawn text.
void draw_centred(Renderer& r, std::string_view text, std::string_view font, Vector2 centre, Color colour) {
  const Vector2 size = renderer::measure_text(r, text, font);
  renderer::draw_text(r, font, text, Vector2{centre.x - size.x / 2, centre.y - size.y / 2}, colour);
}

// Text with its drop shadow two pixels down and right.
void draw_shadowed(Renderer& r, std::string_view text, std::string_view font, Vector2 centre, Color colour) {
  draw_centred(r, text, font, Vector2{centre.x + 2, centre.y + 2}, kShadow);
  draw_centred(r, text, font, centre, colour);
}

// The top 30 percent of a box is its label band and the inner box fills the rest, inset by 4
// pixels. A 200 x 100 box at (0, 0) gives an inner box at (4, 34) that is 192 x 62.
Rectangle inner_box(Rectangle rect) {
  return Rectangle{rect.x + 4, rect.y + 0.3f * rect.height + 4, rect.width - 8, 0.7f * rect.height - 8};
}

void box_frame(Renderer& r, Rectangle rect, std::string_view label) {
  // raylib takes roundness as a share of the shorter side, and 6 divided by that side gives a
  // 3-pixel corner radius whatever the box's size.
  DrawRectangleRounded(rect, 6 / std::min(rect.width, rect.height), kSegments, kBoxDark);
  // The label is centred at 15 percent of the height, the middle of the label band.
  draw_shadowed(r, label, "play-22", Vector2{rect.x + rect.width / 2, rect.y + 0.15f * rect.height}, kWhite);
  const Rectangle inner = inner_box(rect);
  DrawRectangleRounded(inner, 6 / std::min(inner.width, inner.height), kSegments, kBoxGrey);
}

// Sum of the widths the elements take, measured without drawing.
float row_width(Renderer& r, std::span<const gui::GuiElement> elements, float row_height) {
  float width = 0;
  for (const gui::GuiElement& element : elements)
    width += std::abs(gui::draw_element(r, element, 0, 0, row_height, false, true).width);
  return width;
}

// A side whose id is still unknown is given an empty string.
std::string side_id(const std::optional<common::Id>& id) { return id ? id->value : std::string(); }

// The Bank box's value: a coin and the bank in gold, centred in the inner box.
void bank_value(Renderer& r, Rectangle rect, std::int64_t bank) {
  const Rectangle inner = inner_box(rect);
  const std::string amount = std::to_string(bank);
  const std::vector<gui::GuiElement> row{gui::Icon{"coin", 32, 32, 0, 0, 0}, gui::Space{12},
                                         gui::text_element(gui::kBaseLayer, 40, amount, kGold, 0)};
  const float width = row_width(r, row, inner.height);
  gui::draw_row(r, row, false, inner.x + inner.width / 2 - width / 2, inner.y, inner.height, true);
}

}  // namespace

// ---- Value boxes ----

void value_box(Renderer& r, Rectangle rect, std::string_view label, std::string_view value, Color colour) {
  box_frame(r, rect, label);
  const Rectangle inner = inner_box(rect);
  draw_shadowed(r, value, "play-40", Vector2{inner.x + inner.width / 2, inner.y + inner.height / 2}, colour);
}

void bank_box(Renderer& r, Rectangle rect, std::int64_t bank) {
  box_frame(r, rect, "Bank");
  bank_value(r, rect, bank);
}

// Draws the same boxes as repeated value_box and bank_box calls, but in passes: every frame, then
// every label, then every value. Text is therefore only drawn after all the backgrounds, and the
// bank comes last in each pass.
void value_boxes(Renderer& r, std::span<const ValueBox> boxes, Rectangle bank_rect, std::int64_t bank) {
  const auto frames = [&](Rectangle rect) {
    DrawRectangleRounded(rect, 6 / std::min(rect.width, rect.height), kSegments, kBoxDark);
    const Rectangle inner = inner_box(rect);
    DrawRectangleRounded(inner, 6 / std::min(inner.width, inner.height), kSegments, kBoxGrey);
  };
  const auto label = [&](Rectangle rect, std::string_view text) {
    draw_shadowed(r, text, "play-22", Vector2{rect.x + rect.width / 2, rect.y + 0.15f * rect.height}, kWhite);
  };
  for (const ValueBox& box : boxes) frames(box.rect);
  frames(bank_rect);
  for (const ValueBox& box : boxes) label(box.rect, box.label);
  label(bank_rect, "Bank");
  for (const ValueBox& box : boxes) {
    const Rectangle inner = inner_box(box.rect);
    draw_shadowed(r, box.value, "play-40", Vector2{inner.x + inner.width / 2, inner.y + inner.height / 2}, box.colour);
  }
  bank_value(r, bank_rect, bank);
}

// ---- Profile strips ----

std::string win_rate_text(const common::PlayerPublicProfile& profile, bool is_enemy) {
  // A player with no games shows 100 percent. With 3 wins in 7 games the rate is 42.86, which
  // rounds to "43% |" for the player and "| 43%" for the enemy.
  const float rate = profile.games == 0
                         ? 100.0f
                         : static_cast<float>(profile.wins) / static_cast<float>(profile.games) * 100.0f;
  const std::string number = std::to_string(static_cast<long long>(std::round(rate)));
  return is_enemy ? "| " + number + "%" : number + "% |";
}

float profile_strip(Renderer& r, float x, float y, float width, const common::PlayerPublicProfile& profile,
                    bool is_enemy, std::optional<std::int64_t> gold) {
  const std::uint32_t layer = r.layer;
  std::vector<gui::GuiElement> row{
      gui::Space{48},
      gui::bold_text_element(layer, 50, profile.name, is_enemy ? kOrangeRed : kLeaf, 0),
      gui::Space{48},
      gui::Icon{"medal", 64, 64, 0, 0, 0},
      gui::text_element(layer, 30, std::to_string(profile.rating), kInk, 0),
      gui::Space{48},
      gui::bold_text_element(layer, 30, win_rate_text(profile, is_enemy), kInk, 0),
  };
  if (gold) {
    row.push_back(gui::Space{48});
    row.push_back(gui::Icon{"coin", 32, 32, 0, 0, 0});
    row.push_back(gui::Space{12});
    row.push_back(gui::text_element(layer, 30, std::to_string(*gold), kGold, 0));
    row.push_back(gui::Space{48});
  }
  // The row height is a sixth of the strip width. The returned value is the x where the drawn row
  // ends.
  return gui::draw_row(r, row, !is_enemy, x, y, width / 6, true).end.x;
}

// ---- Round table ----

RoundCells round_cells(const std::vector<common::GameResult>& results, const std::string& player_id,
                       const std::string& enemy_id) {
  RoundCells cells;
  for (const common::GameResult& result : results) {
    // The cell text starts with the round label for that id in brackets, so each side sees the
    // label from its own point of view.
    const auto cell = [&](const std::string& id) {
      std::string text = "[" + std::string(common::game::round_label(result, id)) + "] ";
      if (const auto* winner = result.get_if<common::GameResult::Winner>()) {
        const bool won = winner->player == id;
        text += std::to_string(won ? winner->winner_score : winner->other_score);
        return RoundCell{std::move(text), won ? kGreen : kLossRed};
      }
      return RoundCell{text + "0", kSlate};
    };
    cells.opponent.push_back(cell(enemy_id));
    cells.player.push_back(cell(player_id));
  }
  return cells;
}

// The header holds "#" and R1 to Rn, over one opponent line and one player line. All three rows
// share one start x, taken by centring the opponent row; they have the same cell widths and gaps,
// so they line up in columns. The function returns that start.
float round_table(Renderer& r, float x, float y, float width, const MatchState& state) {
  const std::uint32_t layer = r.layer;
  const RoundCells cells =
      round_cells(state.round_results, side_id(state.table.player.player_id), side_id(state.table.enemy.player_id));
  const auto line = [&](gui::GuiElement first, auto&& rest) {
    std::vector<gui::GuiElement> row{std::move(first), gui::Space{kCellGap}};
    rest(row);
    return row;
  };
  std::vector<gui::GuiElement> head = line(gui::text_element(layer, 24, "#", kSlate, kCellWidth), [&](auto& row) {
    for (std::size_t i = 0; i < state.round_results.size(); ++i) {
      row.push_back(gui::bold_text_element(layer, 44, "R" + std::to_string(i + 1), kSlate, kCellWidth));
      row.emplace_back(gui::Space{kCellGap});
    }
  });
  const auto side_line = [&](std::string name, const std::vector<RoundCell>& side) {
    return line(gui::text_element(layer, 24, std::move(name), kSlate, kCellWidth), [&](auto& row) {
      for (const RoundCell& c : side) {
        row.push_back(gui::text_element(layer, 34, c.text, c.colour, kCellWidth));
        // Built in place: moving a temporary element in made g++ 12 -O3 warn of a string that
        // may be uninitialised (it follows the variant's other alternatives).
        row.emplace_back(gui::Space{kCellGap});
      }
    });
  };
  std::vector<gui::GuiElement> opponent = side_line("Opponent", cells.opponent);
  std::vector<gui::GuiElement> player = side_line("You", cells.player);
  const float start = x + width / 2 - row_width(r, opponent, kTableRow) / 2;
  gui::draw_row(r, head, false, start, y, kTableRow, true);
  gui::draw_row(r, opponent, false, start, y + 51, kTableRow, true);
  gui::draw_row(r, player, false, start, y + 101, kTableRow, true);
  return start;
}

// ---- Round-ability banner ----

void draw_round_ability(Renderer& r, MatchState& state) {
  if (!state.banner_on || !state.round_ability) return;
  const RoundAbilityTexts texts = round_ability_texts(r.translations, *state.round_ability);
  const Vector2 title = renderer::measure_text(r, texts.title, "play-bold-64");
  const Vector2 description = renderer::measure_text(r, texts.description, "play-40");
  if (!gui::has_window(r, kAbilityWindow)) {
    // There are 32 pixels of padding on each side of the wider text, and 32 above and below the
    // two lines.
    const float width = std::max(title.x, description.x) + 64;
    const float height = title.y + description.y + 64;
    // The window's own animation only scales; the drop, bounce and slow sink move its rectangle.
    gui::open_window(r, kAbilityWindow, animation::CardAnimation{}, Rectangle{kBannerX, -(height + 64), width, height},
                     false, false, false, std::nullopt, false, false);
    state.banner_position = Vector2{kBannerX, -(height + 64)};
    state.banner_motion = animation::sequence({
        animation::path({{kBannerX, 250, 0, 1, 0.3f}, {kBannerX, 200, 0, 1, 0.1f}}),
        animation::path({{kBannerX, 300, 0, 1, 10.0f}}),
    });
  }
  float rotation = 0;
  float scale = 1;
  // Only the position is used; the rotation and scale the motion produces are thrown away.
  animation::advance(state.banner_motion, GetFrameTime(), state.banner_position, rotation, scale);
  if (auto it = r.windows.find(kAbilityWindow); it != r.windows.end()) {
    it->second.rect.x = state.banner_position.x;
    it->second.rect.y = state.banner_position.y;
  }
  const gui::WindowFrame frame = gui::draw_window(r, kAbilityWindow);
  // When the window is no longer visible, it is closed and the banner is switched off, so it does
  // not open again until banner_on is set once more.
  if (!frame.visible) {
    gui::close_window(r, kAbilityWindow);  // Escape
    state.banner_on = false;
    return;
  }
  const Rectangle w = frame.content;
  // Chains from above the screen down to the window's top edge.
  const renderer::TextureRef link = renderer::get_texture(r, "chain_link");
  for (const float cx : {w.x + 32, w.x + w.width - 64}) {
    // Tiles 32-pixel links upward from 32 above the window until one lies entirely off screen.
    // With w.y at 200 the tops run 168, 136 and so on down to -24, so the screen's top edge is
    // covered.
    for (float top = w.y - 32; top + 32 > 0; top -= 32) renderer::draw_texture(r, link, Rectangle{cx, top, 32, 32});
  }
  // Both lines together are centred vertically in the content area, with the description directly
  // under the title.
  const float text_top = w.y + (w.height - title.y - description.y) / 2;
  renderer::draw_text(r, "play-bold-64", texts.title, Vector2{w.x + w.width / 2 - title.x / 2, text_top}, kInk);
  renderer::draw_text(r, "play-40", texts.description,
                      Vector2{w.x + w.width / 2 - description.x / 2, text_top + title.y}, kInk);
}

// ---- Round window ----

void draw_round_window(Renderer& r, MatchState& state) {
  // The window is requested on every frame while round_ended holds; closing it clears the flag, so
  // it stays closed.
  if (!state.round_ended) return;
  const Vector2 screen = r.screen_size;
  gui::open_window(r, kRoundWindow, animation::pulse({{1.0f, 0.2f}}),
                   Rectangle{screen.x / 2 - 400, screen.y / 2 - 125, 800, 250}, true, false, false, std::nullopt,
                   false, true);
  const gui::WindowFrame frame = gui::draw_window(r, kRoundWindow);
  if (!frame.visible) {
    gui::close_window(r, kRoundWindow);
    state.round_ended = false;
    return;
  }
  round_table(r, frame.content.x, frame.content.y + 64, frame.content.width, state);
}

// ---- Result window ----

ResultTitle result_title(const MatchState& state) {
  // A missing result or a result without a winner counts as a draw. "You won!" needs the player's
  // own id to be known and to match the winner.
  if (!state.result || !state.result->winner) return ResultTitle{"Draw", kSlate, false};
  if (state.table.player.player_id && state.result->winner->id == *state.table.player.player_id)
    return ResultTitle{"You won!", kGreen, true};
  return ResultTitle{"You lost ;(", kOrangeRed, false};
}

// Returns nothing until the match is finished and has a result. The sound plays only on the frame
// the window first opens. Closing the window leads to the main menu. When several buttons report a
// click on the same frame, the last one checked wins.
std::optional<app::State> draw_result(Renderer& r, MatchState& state, const ItemInfo& items) {
  if (state.phase != kPhaseFinished || !state.result) return std::nullopt;
  const ResultData& result = *state.result;
  const ResultTitle title = result_title(state);
  const Vector2 screen = r.screen_size;
  if (!gui::has_window(r, kResultWindow)) {
    gui::open_window(r, kResultWindow, animation::pop_in(), Rectangle{screen.x / 2 - 500, screen.y / 2 - 300, 1000, 600},
                     true, false, false, std::nullopt, false, true);
    renderer::play_sound(r, title.won ? "gui_win" : "gui_fail", 1);
  }
  // The screen-wide shade is drawn before the window, so it dims the table behind it but not the
  // window.
  DrawRectangleRec(Rectangle{0, 0, screen.x, screen.y}, kShadow);
  const gui::WindowFrame frame = gui::draw_window(r, kResultWindow);
  if (!frame.visible) return app::State::of(app::StateTag::MainMenu);
  const std::uint32_t layer = r.layer;
  const float x = frame.content.x;
  const float y = frame.content.y;
  const float w = frame.content.width;
  const gui::GuiElement heading = gui::text_element(layer, 64, title.text, title.colour, w);
  gui::draw_element(r, heading, x, y, 140, false, false);

  std::vector<gui::GuiElement> rewards;
  if (result.gold > 0) {
    rewards.push_back(gui::Icon{"coin", 72, 72, 0, 0, 0});
    rewards.push_back(gui::Space{12});
    rewards.push_back(gui::text_element(layer, 60, std::to_string(result.gold), kGold, 0));
    rewards.push_back(gui::Space{12});
  }
  if (result.rating_change != 0) {
    rewards.push_back(gui::Icon{"medal", 72, 72, 0, 0, 0});
    rewards.push_back(gui::Space{12});
    const bool up = result.rating_change > 0;
    // The rating change is negated in unsigned arithmetic so that even the most negative int64
    // yields its magnitude. A change of -15 shows as "-15" in red.
    const std::uint64_t magnitude = up ? static_cast<std::uint64_t>(result.rating_change)
                                       : 0 - static_cast<std::uint64_t>(result.rating_change);
    rewards.push_back(gui::text_element(layer, 60, (up ? "+" : "-") + std::to_string(magnitude),
                                        up ? kGreen : kLossRed, 0));
    rewards.push_back(gui::Space{24});
  }
  for (const common::ItemStack& stack : result.items) {
    gui::ItemSlot slot;
    slot.item = stack.item;
    // With no item lookup, or no record for the item, the slot shows the item without a picture or
    // description.
    if (const auto record = items ? items(stack.item.ty.value) : std::nullopt) {
      slot.picture = record->picture;
      slot.description = record->description;
    }
    // Stack counts above INT64_MAX are shown as INT64_MAX.
    slot.count = static_cast<std::int64_t>(std::min<std::uint64_t>(stack.num, INT64_MAX));
    slot.layer = layer;
    rewards.push_back(std::move(slot));
    rewards.push_back(gui::Space{32});
  }
  if (!rewards.empty()) {
    const float width = row_width(r, rewards, 64);
    gui::draw_row(r, rewards, false, x + w / 2 - width / 2, y + 168, 64, true);
  }

  round_table(r, x, y + 278, w, state);

  const std::vector<gui::GuiElement> buttons{
      gui::blue_button(layer, r.translations.tr("retry")), gui::Space{24},
      gui::blue_button(layer, r.translations.tr("main_menu.inventory.title")), gui::Space{24},
      gui::blue_button(layer, r.translations.tr("main_menu.title"))};
  const float width = row_width(r, buttons, 50);
  const gui::RowResult clicked = gui::draw_row(r, buttons, false, x + w / 2 - width / 2, y + 480, 50, true);
  std::optional<app::State> next;
  // The buttons are elements 0, 2 and 4; the spaces between them never report clicks.
  if (clicked.results[0].is(gui::GuiResultKind::Clicked)) next = app::State::of(app::StateTag::PvpSelect);
  if (clicked.results[2].is(gui::GuiResultKind::Clicked)) next = app::State::of(app::StateTag::Inventory);
  if (clicked.results[4].is(gui::GuiResultKind::Clicked)) next = app::State::of(app::StateTag::MainMenu);
  return next;
}

// ---- Chat ----

std::string chat_line(const MatchState& state, const common::ChatMessage& message) {
  const bool mine = state.table.player.player_id && message.pid == *state.table.player.player_id;
  // The sender counts as "mine" only when the player's id is known and equals the message's pid. A
  // missing profile falls back to "Player" or "Unknown".
  const std::string_view name = mine ? (state.player_profile ? std::string_view(state.player_profile->name) : "Player")
                                     : (state.enemy_profile ? std::string_view(state.enemy_profile->name) : "Unknown");
  std::string line;
  // The four extra characters are the "[" and the "]: " around the name.
  line.reserve(name.size() + message.text.size() + 4);
  line += '[';
  line += name;
  line += "]: ";
  line += message.text;
  return line;
}

void draw_chat(Renderer& r, MatchState& state, MatchHost& host) {
  const Vector2 screen = r.screen_size;
  gui::open_window(r, kChatWindow, animation::CardAnimation{}, Rectangle{screen.x - 100, 100, 700, 400}, false, true,
                   true, std::string("Chat"), true, false);
  const gui::WindowFrame frame = gui::draw_window(r, kChatWindow);
  if (!frame.visible) {
    gui::close_window(r, kChatWindow);
    return;
  }
  // A collapsed window still stays open; only its list and input are skipped.
  if (frame.collapsed) return;
  const Rectangle w = frame.content;
  const Rectangle bounds{w.x + kWindowBorder, w.y + kWindowBorder, w.width - 2 * kWindowBorder,
                         w.height - kChatBelowPanel};
  // The content is at least 384 high, even when there are only a few lines.
  const float content_height = std::max(kChatLine * static_cast<float>(state.chat.size()), kChatMinContent);
  const Rectangle content{0, 0, bounds.width - 12, content_height};
  if (state.chat_to_newest) {
    // Show the newest line: scroll as far down as the content allows.
    gui::ScrollPanelState& panel = r.scroll_panels[std::string(kChatPanel)];
    // When no panel entry exists yet, it is seeded with this frame's rectangles so the scroll can
    // be set before the first scroll_panel call.
    if (panel.name.empty()) {
      panel.name = std::string(kChatPanel);
      panel.bounds = bounds;
      panel.content = content;
    }
    // Scrolled to the newest line, not to the content's end: the content is at least 384 high, so
    // with few lines its end lies below them and would scroll them out of view.
    const float view = panel.view.height > 0 ? panel.view.height : bounds.height;
    // The scroll brings the last line to the bottom of the view, and never above 0. With a
    // 334-high view, 20 lines give 334 - 640 = -306, while 5 lines give 174, which is clamped to
    // 0.
    panel.scroll.y = std::min(0.0f, view - kChatLine * static_cast<float>(state.chat.size()));
    state.chat_to_newest = false;
  }
  const gui::ScrollPanelResult scrolled = gui::scroll_panel(r, kChatPanel, {}, bounds, content);
  renderer::push_clip(r, scrolled.view);
  DrawRectangleRec(scrolled.view, kChatBackground);
  const float top = bounds.y + scrolled.scroll.y;
  // Only the lines in view are drawn.
  const std::size_t first =
      static_cast<std::size_t>(std::max(0.0f, std::floor((scrolled.view.y - top) / kChatLine)));
  for (std::size_t i = first; i < state.chat.size(); ++i) {
    const float line_y = top + kChatLine * static_cast<float>(i);
    // Lines are in order, so the loop stops at the first one that starts below the view.
    if (line_y > scrolled.view.y + scrolled.view.height) break;
    renderer::draw_text(r, "play-24", chat_line(state, state.chat[i]), Vector2{bounds.x + 4 + scrolled.scroll.x, line_y},
                        kInk);
  }
  renderer::pop_clip(r);

  // The input field sits 2 pixels under the list, inside the space kChatBelowPanel leaves.
  const Rectangle input{bounds.x, bounds.y + bounds.height + 2, bounds.width, kChatInputHeight};
  const gui::GuiResult typed = gui::text_input(r, kChatInput, input, std::nullopt);
  if (typed.is(gui::GuiResultKind::Submitted)) {
    // When the player's id is unknown, the message carries a default-constructed Id.
    common::ChatMessage message{state.table.player.player_id.value_or(common::Id{}), unix_millis_now(),
                                std::string(typed.text())};
    // The server echoes the line to both players; it is shown when it comes back.
    send_with_table_id(state, host, [&message](const common::Id& id) {
      return common::protocol::Packet{common::protocol::Packet::Chat{id, message}};
    });
  }
}

}  // namespace client::scene::pvp
