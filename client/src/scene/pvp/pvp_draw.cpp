// Drawing of the match screen, back to front: the side panel, the play zone, the turn timer, the
// round-ability box, the value boxes and buttons, the deck piles, the rows, the coins, the hands
// and the hero, then the bid window and the windows of panels.cpp. Clicks on the bid amounts and
// the buttons are handled here as they are drawn.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/wall_clock.hpp"
#include "game.hpp"
#include "gui/gui.hpp"
#include "gui/windows.hpp"
#include "renderer/card_render.hpp"
#include "renderer/renderer.hpp"
#include "scene/pvp/panels.hpp"
#include "scene/pvp/pvp_scene.hpp"

namespace client::scene::pvp {

namespace {

using common::protocol::Packet;
using renderer::Renderer;

constexpr Color kPanelFill{0, 0, 0, 230};
constexpr Color kTurnFill{179, 59, 157, 100};
constexpr Color kPanelLine{192, 129, 55, 255};
constexpr Color kBidButtonHover{216, 216, 216, 255};
constexpr Color kBidBorder{57, 57, 66, 255};  // #393942
constexpr Color kPassFace{235, 213, 16, 255};
constexpr Color kSurrenderFace{194, 63, 16, 255};
constexpr Color kAttackValue{89, 153, 106, 255};
constexpr Color kDebuffValue{194, 63, 16, 255};
constexpr float kPanelWidth = 256;
constexpr float kPanelRight = 262;  // the side panel's right border line ends here
constexpr float kBidWindowGap = 8;

bool my_turn(const MatchState& s) { return s.table.player.player_id && s.turn.pid == *s.table.player.player_id; }

std::int64_t row_attack(const ClientCollection& row) {
  std::int64_t total = 0;
  for (const ClientCard& card : row) total = common::game::saturating_add(total, common::game::attack(card.card));
  return total;
}

std::int64_t row_debuff(const ClientCollection& row) {
  std::int64_t total = 0;
  for (const ClientCard& card : row) total = common::game::saturating_add(total, common::game::debuff(card.card));
  return total;
}

gui::Button bid_button(std::uint32_t layer, std::int64_t amount) {
  gui::Button b;
  b.label = std::to_string(amount);
  b.label_font = "play-30";
  b.label_margin_before = 10;
  b.label_margin_after = 10;
  b.label_colour = kPanelLine;
  b.label_hover_colour = kPanelLine;
  b.label_align = gui::TextAlign::Middle;
  b.icon = gui::Icon{"coin", 24, 24, 0, 5, 5};
  b.border_width = 2.5f;
  b.border = kBidBorder;
  b.roundness = 2;
  b.face = kWhite;
  b.face_hover = kBidButtonHover;
  b.layer = layer;
  return b;
}

// The side panel's action buttons: the face colour halved for the border, × 0.8 under the mouse.
gui::Button panel_button(std::uint32_t layer, std::string label, Color face) {
  gui::Button b;
  b.label = std::move(label);
  b.label_font = "play-34";
  b.label_colour = kWhite;
  b.label_hover_colour = kWhite;
  b.label_width = 220;
  b.label_align = gui::TextAlign::Middle;
  b.border_width = 4;
  b.border = Color{static_cast<unsigned char>(face.r / 2), static_cast<unsigned char>(face.g / 2),
                   static_cast<unsigned char>(face.b / 2), 255};
  b.roundness = 5;
  b.face = face;
  b.face_hover = Color{static_cast<unsigned char>(face.r * 0.8f), static_cast<unsigned char>(face.g * 0.8f),
                       static_cast<unsigned char>(face.b * 0.8f), 255};
  b.layer = layer;
  return b;
}

void draw_card_or_back(Renderer& r, const ClientCard& card, bool face_up) {
  if (face_up) {
    card_render::draw_card(r, card);
  } else {
    card_render::draw_card_back(r, card.transform.position, card.transform.scale, card.transform.rotation);
  }
}

}  // namespace

// Step 1: the bid window.
static void draw_bid_window(Renderer& r, MatchState& s, MatchHost& host, std::int64_t gold) {
  const Vector2 screen = r.screen_size;
  if (!gui::has_window(r, kBidWindow)) {
    const Vector2 size{0.65f * screen.x, 0.55f * screen.y};
    // Centred, but clear of the side panel where the screen leaves room (at 1336 wide the
    // centred window reaches under it).
    const float x = std::max(screen.x / 2 - size.x / 2, std::min(kPanelRight + kBidWindowGap, screen.x - size.x));
    gui::open_window(r, kBidWindow, animation::pop_in(), Rectangle{x, screen.y / 2 - size.y / 2, size.x, size.y},
                     false, false, false, std::nullopt, false, false);
  }
  const gui::WindowFrame frame = gui::draw_window(r, kBidWindow);
  if (!frame.visible) {
    gui::close_window(r, kBidWindow);  // Escape: it comes back next frame while bidding lasts
    return;
  }
  const Rectangle w = frame.content;
  const float left = w.x + 32;
  const float inner = w.width - 64;

  // The countdown bar.
  const auto timeout_ms = static_cast<float>(s.bid_timeout.count());
  const auto elapsed_ms =
      static_cast<float>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - s.bid_started).count());
  const float remaining_ms = std::max(0.0f, timeout_ms - elapsed_ms);
  const float fraction = timeout_ms > 0 ? std::clamp(remaining_ms / timeout_ms, 0.0f, 1.0f) : 0.0f;
  const Rectangle bar{left, w.y + 32, inner * fraction, 48};
  if (bar.width > 0) {
    renderer::draw_texture(r, renderer::get_texture(r, "border"), bar);
    DrawRectangleGradientEx(Rectangle{bar.x + 4, bar.y + 4, std::max(0.0f, bar.width - 8), bar.height - 8},
                            Color{102, 57, 49, 255}, Color{91, 51, 44, 255}, Color{91, 51, 44, 255},
                            Color{81, 45, 39, 255});
  }
  const std::string seconds = std::to_string(static_cast<long long>(std::round(remaining_ms / 1000.0f)));
  const std::string font = "play-" + std::to_string(countdown_font_size(fraction));
  const Vector2 count_size = renderer::measure_text(r, seconds, font);
  renderer::draw_text(r, font, seconds,
                      Vector2{left + inner / 2 - count_size.x / 2, bar.y + bar.height / 2 - count_size.y / 2}, kWhite);

  // The two players: the enemy on the left, the player right-anchored under it.
  const float strip_width = inner / 2;
  const float strip_height = strip_width / 6;
  const float strips_top = bar.y + bar.height + 24;
  float enemy_end = left + strip_width;
  if (s.enemy_profile)
    enemy_end = std::max(enemy_end, profile_strip(r, left, strips_top, strip_width, *s.enemy_profile, true, std::nullopt));
  if (s.player_profile)
    profile_strip(r, left + inner, strips_top + strip_height + 16, strip_width, *s.player_profile, false, gold);

  // The opponent's bid on the enemy's line, in the room its strip leaves: the player's line below
  // reaches far to the left once it shows the gold.
  const Vector2 status{(enemy_end + left + inner) / 2, strips_top + strip_height / 2};
  if (!s.enemy_has_bid) {
    if (!s.bid_loader) {
      // A loader centres itself on a screen; give it one whose centre is the status point.
      s.bid_loader = loader::Loader::create(Vector2{2 * status.x, 2 * (status.y + 64)}, std::nullopt, false);
    }
    s.bid_loader->update(GetFrameTime());
    s.bid_loader->draw(r);
  } else {
    s.bid_loader.reset();
    const Vector2 size = renderer::measure_text(r, "Bid done!", "play-30");
    renderer::draw_text(r, "play-30", "Bid done!", Vector2{status.x - size.x / 2, status.y - size.y / 2},
                        Color{14, 150, 34, 255});
  }

  // The amounts, or the wait.
  const float amounts_top = strips_top + 2 * strip_height + 64;
  if (s.my_bid == 0) {
    std::vector<gui::GuiElement> buttons;
    const std::vector<std::int64_t> amounts = bid_amounts(gold);
    for (const std::int64_t amount : amounts) {
      if (!buttons.empty()) buttons.push_back(gui::Space{12});
      buttons.push_back(bid_button(gui::kBaseLayer, amount));
    }
    if (!buttons.empty()) {
      float width = 0;
      for (const gui::GuiElement& e : buttons) width += std::abs(gui::draw_element(r, e, 0, 0, 48, false, true).width);
      const gui::RowResult row = gui::draw_row(r, buttons, false, left + inner / 2 - width / 2, amounts_top, 48, true);
      for (std::size_t i = 0; i < amounts.size(); ++i) {
        if (!row.results[2 * i].is(gui::GuiResultKind::Clicked)) continue;
        const std::int64_t amount = amounts[i];
        if (send_with_table_id(s, host, [amount](const common::Id& id) {
              return Packet{Packet::GamePlayerPlaceBid{common::GamePlayerBidMessage{id, amount}}};
            })) {
          s.my_bid = amount;
        }
      }
    }
    const std::string_view hint = "Place your bid, twice the lowest will form the bank";
    const Vector2 size = renderer::measure_text(r, hint, "play-30");
    renderer::draw_text(r, "play-30", hint, Vector2{left + inner / 2 - size.x / 2, amounts_top + 64}, kInk);
  } else {
    const std::string_view wait = "Bid done! Now waiting for opponent";
    const Vector2 size = renderer::measure_text(r, wait, "play-30");
    renderer::draw_text(r, "play-30", wait, Vector2{left + inner / 2 - size.x / 2, amounts_top + 8}, kInk);
  }
}

// Step 5: the round ability box at the top of the side panel.
static void draw_ability_box(Renderer& r, const MatchState& s) {
  if (!s.round_ability) return;
  const float h = r.screen_size.y;
  const RoundAbilityTexts texts = round_ability_texts(r.translations, *s.round_ability);
  const float th = renderer::measure_text(r, texts.description, "play-40").y;
  const float top = (h / 2 - 208 - th) / 6;
  const float hb = 1.428f * renderer::draw_text_wrapped(r, "play-28", texts.description, Vector2{0, 0}, 228, true);
  const Rectangle outer{17, top, 228, hb};
  DrawRectangleRounded(outer, 6 / std::min(hb, 228.0f), 5, kBoxDark);
  const Vector2 label = renderer::measure_text(r, "Round ability", "play-30");
  const Vector2 at{131 - label.x / 2, top + 0.15f * hb - label.y / 2};
  renderer::draw_text(r, "play-30", "Round ability", Vector2{at.x + 2, at.y + 2}, kShadow);
  renderer::draw_text(r, "play-30", "Round ability", at, kWhite);
  const Rectangle inner{17, top + 0.3f * hb, 228, 0.7f * hb};
  DrawRectangleRounded(inner, 6 / std::min(0.7f * hb, 228.0f), 5, kBoxGrey);
  renderer::draw_text_wrapped(r, "play-28", texts.description, Vector2{21, top + 0.3f * hb + 4}, 220, false);
}

void PvpScene::draw() {
  Renderer& r = renderer::require();
  const auto app = context_->services->service<app::App>();
  const auto profile = app->profile();
  const std::int64_t gold = profile ? profile->gold : 0;
  MatchHost& h = host();
  std::optional<app::State> next;
  gui::draw_wood_background(r);
  {
    std::lock_guard lock(state_lock_);
    MatchState& s = state_;
    const float w = r.screen_size.x;
    const float hgt = r.screen_size.y;
    const SidePanelLayout panel = side_panel_layout(hgt);

    // 2. The side panel, the half of whoever moves lit.
    DrawRectangleRec(Rectangle{3, 0, kPanelWidth, hgt}, kPanelFill);
    if (s.phase == kPhasePlaying && !s.turn.pid.value.empty()) {
      DrawRectangleRec(my_turn(s) ? Rectangle{3, hgt / 2, kPanelWidth, hgt / 2} : Rectangle{3, 0, kPanelWidth, hgt / 2},
                       kTurnFill);
    }
    DrawLineEx(Vector2{3, 0}, Vector2{3, hgt}, 6, kPanelLine);
    DrawLineEx(Vector2{259, 0}, Vector2{259, hgt}, 6, kPanelLine);

    // 3. The play zone while something is dragged.
    const bool hero_dragged = s.table.player.hero && s.table.player.hero->dragging;
    if (s.dragging_card || hero_dragged) DrawRectangleRec(play_zone(r.screen_size), kTurnFill);

    // 4. Turn timer.
    if (s.phase == kPhasePlaying) {
      const float f = turn_fraction(s.turn, unix_millis_now());
      if (f > 0) renderer::draw_texture(r, renderer::get_texture(r, "border"), Rectangle{6, hgt / 2 - 5, 250 * f, 10});
    }

    // 5. Round ability.
    draw_ability_box(r, s);

    // 6. Value boxes.
    const auto number = [](std::int64_t v) { return std::to_string(v); };
    const std::array<ValueBox, 7> boxes{
        ValueBox{panel.enemy_score, "Score", number(s.table.enemy.score), kWhite},
        ValueBox{panel.enemy_debuff, "Debuff", number(row_debuff(s.table.enemy.row)), kDebuffValue},
        ValueBox{panel.enemy_attack, "Attack", number(row_attack(s.table.enemy.row)), kAttackValue},
        ValueBox{panel.player_score, "Score", number(s.table.player.score), kWhite},
        ValueBox{panel.player_debuff, "Debuff", number(row_debuff(s.table.player.row)), kDebuffValue},
        ValueBox{panel.player_attack, "Attack", number(row_attack(s.table.player.row)), kAttackValue},
        ValueBox{panel.round, "Round", number(s.round) + "/3", kWhite},
    };
    value_boxes(r, boxes, panel.bank, s.bank);

    // 7. Pass and Surrender.
    const gui::GuiResult pass =
        gui::draw_element(r, panel_button(gui::kBaseLayer, "Pass", kPassFace), panel.pass.x, panel.pass.y, 40, false, false);
    if (pass.is(gui::GuiResultKind::Clicked) && s.phase == kPhasePlaying && my_turn(s)) {
      pvp::send_with_table_id(s, h, [](const common::Id& id) { return Packet{Packet::GamePlayPass{id}}; });
    }
    const gui::GuiResult surrender = gui::draw_element(r, panel_button(gui::kBaseLayer, "Surrender", kSurrenderFace),
                                                       panel.surrender.x, panel.surrender.y, 40, false, false);
    if (surrender.is(gui::GuiResultKind::Clicked) && s.phase == kPhasePlaying) {
      h.send(Packet{Packet::GameSurrender{}});
      s.round_ability.reset();
    }

    // 8. Deck piles with their counts, then cards still flying into them.
    const float d = w / 7680;
    const Vector2 my_pile{w - 32 - 128 * d, hgt - 32 - 196 * d};
    const Vector2 their_pile{291 + 128 * d, 32 + 196 * d};
    card_render::draw_card_back(r, my_pile, d, 0);
    card_render::draw_card_back(r, their_pile, d, 0);
    const std::string my_count = std::to_string(s.table.player.deck.size()) + "/32";
    const std::string their_count = std::to_string(s.table.enemy.deck.size()) + "/32";
    const Vector2 my_size = renderer::measure_text(r, my_count, "play-30");
    const Vector2 their_size = renderer::measure_text(r, their_count, "play-30");
    renderer::draw_text(r, "play-30", my_count,
                        Vector2{my_pile.x - my_size.x / 2, my_pile.y - 196 * d - 16 - my_size.y}, kInk);
    renderer::draw_text(r, "play-30", their_count, Vector2{their_pile.x - their_size.x / 2, their_pile.y + 196 * d + 16},
                        kInk);
    for (const ClientCard& card : s.table.player.deck)
      if (card.visible) card_render::draw_card(r, card);
    for (const ClientCard& card : s.table.enemy.deck)
      if (card.visible) draw_card_or_back(r, card, false);
    // The enemy's hand, face down.
    for (const ClientCard& card : s.table.enemy.hand)
      if (card.visible) draw_card_or_back(r, card, false);

    // 9. Rows, raised cards last.
    for (const ClientCollection* row : {&s.table.enemy.row, &s.table.player.row})
      for (const ClientCard& card : *row)
        if (card.draw_layer < 2) card_render::draw_card(r, card);
    for (const ClientCollection* row : {&s.table.enemy.row, &s.table.player.row})
      for (const ClientCard& card : *row)
        if (card.draw_layer >= 2) card_render::draw_card(r, card);

    // 10. Coins.
    {
      std::lock_guard coins(coin_lock_);
      if (!coins_.empty()) {
        const renderer::TextureRef coin = renderer::get_texture(r, "coin");
        for (const Coin& c : coins_) renderer::draw_texture(r, coin, Rectangle{c.position.x, c.position.y, 32, 32});
      }
    }

    // 11. The hand, then the hero.
    for (const ClientCard& card : s.table.player.hand) {
      if (!card.visible) continue;
      if (card.hovered) r.cursor_mode = 2;
      card_render::draw_card(r, card);
    }
    if (s.table.player.hero && s.table.player.hero->visible) card_render::draw_card(r, *s.table.player.hero);

    // 12. Windows, the bid window first: drawn above the side panel, so that nothing of it (a
    // long name pushes the player's line to the left) is hidden there.
    if (s.phase == kPhaseBidding) draw_bid_window(r, s, h, gold);
    draw_round_ability(r, s);
    draw_round_window(r, s);
    next = draw_result(r, s, [&app](const std::string& id) { return app->item(id); });
    draw_chat(r, s, h);
  }
  // Changing the App's state takes its state lock, which comes before the scene's.
  if (next) app->set_state(*next);
}

}  // namespace client::scene::pvp
