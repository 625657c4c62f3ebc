// The main menu: the card wall behind it, the header with the player's gold, rating and name,
// and the four menu states with their entries and actions.
//
// Sections: wall geometry; CardWall; menu tables; MainMenuScene.
#include "scene/main_menu.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>

#include "app/app.hpp"
#include "renderer/card_render.hpp"
#include "gui/gui.hpp"
#include "lib.hpp"
#include "network/network.hpp"
#include "protocol/mod.hpp"
#include "renderer/renderer.hpp"

namespace client::scene::main_menu {

namespace {

using app::State;
using app::StateTag;
using common::Rarity;
using renderer::Renderer;

// A screen larger than this many cards is not a real screen; the cap keeps layout finite.
constexpr std::size_t kMaxWallCards = 4096;
// Rotation a leaving card turns to as it flies off; refill also starts each arriving card at this
// rotation and turns it back to 0 on landing.
constexpr float kLeavingRotation = 270;

// Cuts toward zero at two decimals, so 1280.567 and 1280.561 both become 1280.56; update uses it
// so that sub-hundredth differences between the window size and the renderer's size do not count
// as a resize.
float truncate_hundredths(float value) { return std::trunc(value * 100.0f) / 100.0f; }

}  // namespace

// ---- Wall geometry ----

float wall_card_scale(float screen_width) {
  // Thresholds are tested from the widest down and the first match wins: 1600 fails 2000 but
  // passes 1500, giving 0.6875; anything under 800, including zero or negative widths, gets
  // 0.4375.
  if (screen_width >= 2000) return 0.8125f;
  if (screen_width >= 1500) return 0.6875f;
  if (screen_width >= 800) return 0.5625f;
  return 0.4375f;
}

std::vector<Vector2> wall_positions(Vector2 screen, float scale) {
  std::vector<Vector2> positions;
  // Zero, negative and NaN scales (NaN fails every comparison) give an empty wall; with a zero
  // step x would never pass the right edge and the loop would stack cards at the origin until the
  // cap.
  if (!(scale > 0)) return positions;
  float x = 0;
  float y = 0;
  // A do-while, so (0, 0) is always laid, even on a zero-sized screen. With a 1000-wide screen and
  // a 300 step, x goes 0, 300, 600, 900; the next x is 1200, and 1200 - 150 >= 1000 starts a new
  // row, so each row holds four cards.
  do {
    positions.push_back(Vector2{x, y});
    x += kCardWidth * scale;
    if (screen.x <= x - kCardWidth * 0.5f * scale) {
      y += kCardHeight * scale;
      x = 0;
    }
  } while (y <= screen.y && positions.size() < kMaxWallCards);
  return positions;
}

Vector2 random_offscreen_point(Vector2 screen, animation::Random& random) {
  // uniform_real_distribution needs low <= high; an empty or reversed band, such as the top band
  // of a zero-width screen, yields low instead.
  auto uniform = [&random](float low, float high) {
    if (!(high > low)) return low;
    return std::uniform_real_distribution<float>(low, high)(random);
  };
  // Each side has a 1-in-4 chance. The left and right bands also reach kOffscreenReach above and
  // below the screen, so they cover the corners; the top and bottom bands span only the screen's
  // width.
  switch (std::uniform_int_distribution<int>(0, 3)(random)) {
    case 0:  // left
      return Vector2{uniform(-kOffscreenReach, 0), uniform(-kOffscreenReach, screen.y + kOffscreenReach)};
    case 1:  // right
      return Vector2{uniform(screen.x, screen.x + kOffscreenReach),
                     uniform(-kOffscreenReach, screen.y + kOffscreenReach)};
    case 2:  // top
      return Vector2{uniform(0, screen.x), uniform(-kOffscreenReach, 0)};
    default:  // bottom
      return Vector2{uniform(0, screen.x), uniform(screen.y, screen.y + kOffscreenReach)};
  }
}

// ---- CardWall ----

namespace {

// Gives nothing when the picker has no card; callers then skip that place rather than fail.
std::optional<ClientCard> new_wall_card(Vector2 position, float scale, const CardPicker& pick,
                                        animation::Random& random) {
  std::optional<common::Card> card = pick(random);
  if (!card) return std::nullopt;
  ClientCard wall_card(std::move(*card), scale);
  wall_card.transform.position = position;
  wall_card.visible = true;
  return wall_card;
}

}  // namespace

// Positions the picker cannot fill are left without a card. refills_ and last_swap_ keep their
// values across a relayout.
void CardWall::relayout(Vector2 screen, float scale, const CardPicker& pick, animation::Random& random) {
  cards_.clear();
  for (const Vector2 position : wall_positions(screen, scale)) {
    if (auto card = new_wall_card(position, scale, pick, random)) cards_.push_back(WallCard{std::move(*card), false});
  }
}

// Chooses uniformly among cards not already leaving. With [A leaving, B, C], staying is 2; a pick
// of 1 skips A, counts down on B and stops at C.
void CardWall::swap(Vector2 screen, animation::Random& random) {
  // Only cards at (or on their way to) their place can leave it.
  std::size_t staying = 0;
  for (const WallCard& c : cards_) staying += c.leaving ? 0 : 1;
  if (staying == 0) return;
  std::size_t pick = std::uniform_int_distribution<std::size_t>(0, staying - 1)(random);
  auto chosen = cards_.begin();
  for (; chosen != cards_.end(); ++chosen) {
    if (chosen->leaving) continue;
    if (pick == 0) break;
    --pick;
  }
  ClientCard& card = chosen->card;
  // A card swapped while still arriving leaves its slot as its animation's end point, not the
  // midpoint it has reached, so the refill lands on the grid.
  refills_.push_back(animation::end_position(card.animation).value_or(card.transform.position));
  chosen->leaving = true;
  // Only position and rotation change on the way out; the card keeps its current scale.
  card.animation = animation::move_to(random_offscreen_point(screen, random), kLeavingRotation,
                                      card.transform.scale, kFlightSeconds);
  // Leaving cards go after the others (drawn on top); the rest keep their order.
  std::rotate(chosen, chosen + 1, cards_.end());
}

// Callers must ensure refills_ is not empty, as update does. The place is popped before the pick,
// so when the picker has no card that slot stays empty until the next relayout.
void CardWall::refill(Vector2 screen, float scale, const CardPicker& pick, animation::Random& random) {
  const Vector2 place = refills_.front();
  refills_.pop_front();
  auto card = new_wall_card(random_offscreen_point(screen, random), scale, pick, random);
  if (!card) return;
  card->transform.rotation = kLeavingRotation;
  card->animation = animation::move_to(place, 0, scale, kFlightSeconds);
  cards_.push_back(WallCard{std::move(*card), false});
}

// A swap queues its place and the refill below pops it in the same call, so a replacement starts
// flying in on the frame the old card starts flying out. Only one refill runs per frame.
void CardWall::update(float dt, Vector2 screen, float scale, Clock::time_point now, const CardPicker& pick,
                      animation::Random& random) {
  // duration_cast to seconds truncates, so 2.9 s counts as 2 and a swap waits for three whole
  // seconds. last_swap_ starts at the epoch, so the first call always swaps.
  if (std::chrono::duration_cast<std::chrono::seconds>(now - last_swap_) >= kSwapPeriod) {
    swap(screen, random);
    last_swap_ = now;
  }
  if (!refills_.empty()) refill(screen, scale, pick, random);

  // Every card is advanced, but at most one finished leaving card is erased per frame; any other
  // finished card goes on a later frame.
  bool removed = false;
  for (auto it = cards_.begin(); it != cards_.end();) {
    ClientCard& card = it->card;
    animation::advance(card.animation, dt, card.transform.position, card.transform.rotation, card.transform.scale,
                       random);
    if (!removed && it->leaving && animation::is_finished(card.animation)) {
      removed = true;
      it = cards_.erase(it);
    } else {
      ++it;
    }
  }
}

// ---- Menu tables ----

namespace {

// An entry's action: a state to enter, or, without one, the leader-board request.
struct MenuEntry {
  // Sprite name drawn at 48x48 beside the button.
  std::string_view icon;
  // Translation key for the button text.
  std::string_view label;
  // No state means the entry sends a LeaderBoardRequest instead of changing state.
  std::optional<State> target;
  // Adds an online-player count under the entry and gives it 100 pixels instead of kEntryHeight.
  bool online_subtitle = false;
};

// Drawn top to bottom in this order from kMenuTop.
const std::array<MenuEntry, 7> kMainEntries{{
    {"pvp_icon", "main_menu.pvp.title", State::of(StateTag::PvpSelect), true},
    {"coins", "main_menu.market.title", State::of(StateTag::Market)},
    {"loot_bag", "main_menu.inventory.title", State::of(StateTag::Inventory)},
    {"medal", "main_menu.leaders.title", std::nullopt},
    {"card_icon_epic", "main_menu.showroom.title", State::of(StateTag::Wiki)},
    {"item_cog", "main_menu.options.title", State::of(StateTag::Options)},
    {"item_sulfur", "main_menu.quit.title", State::of(StateTag::Quit)},
}};

struct DescribedEntry {
  std::string_view label;
  // An empty description still takes its kDescriptionHeight gap.
  std::string_view description;  // empty: none
  State target;
};

const std::array<DescribedEntry, 4> kPvpEntries{{
    {"main_menu.pvp.vs_player.title", "main_menu.pvp.vs_player.desc", State::of(StateTag::SearchGame)},
    {"main_menu.pvp.vs_player_random.title", "main_menu.pvp.vs_player_random.desc",
     State::of(StateTag::SearchRandomGame)},
    {"main_menu.pvp.vs_bot.title", "main_menu.pvp.vs_bot.desc", State::of(StateTag::BotDifficultySelect)},
    {"back", "", State::of(StateTag::MainMenu)},
}};

// Each difficulty carries its rarity into BotDeckTypeSelect; draw() reads it back from the state
// and passes it on to draw_deck_types.
const std::array<DescribedEntry, 5> kDifficultyEntries{{
    {"bot_difficulty.normal", "main_menu.pvp.vs_bot.difficulty_desc.normal",
     State::with(StateTag::BotDeckTypeSelect, Rarity::Normal)},
    {"bot_difficulty.rare", "main_menu.pvp.vs_bot.difficulty_desc.rare",
     State::with(StateTag::BotDeckTypeSelect, Rarity::Rare)},
    {"bot_difficulty.epic", "main_menu.pvp.vs_bot.difficulty_desc.epic",
     State::with(StateTag::BotDeckTypeSelect, Rarity::Epic)},
    {"bot_difficulty.legendary", "main_menu.pvp.vs_bot.difficulty_desc.legendary",
     State::with(StateTag::BotDeckTypeSelect, Rarity::Legendary)},
    {"back", "", State::of(StateTag::PvpSelect)},
}};

constexpr Color kWhite{255, 255, 255, 255};
constexpr Color kDescription{193, 208, 232, 255};
constexpr Color kWallShade{0, 0, 0, 230};
constexpr float kMenuX = 250;
constexpr float kMenuTop = 250;
// One button row. kSubtitleHeight plus this gives the 100 pixels a subtitled entry takes.
constexpr float kEntryHeight = 70;
constexpr float kSubtitleX = 322;
constexpr float kSubtitleHeight = 30;
constexpr float kDescriptionHeight = 20;

// The label is a translation key, looked up on every call, so language changes show on the next
// frame.
gui::Button base_button(Renderer& r, std::string_view label) {
  return gui::text_button(gui::kBaseLayer, std::string(r.translations.lookup(label)));
}

bool draw_button(Renderer& r, std::string_view label, float x, float y) {
  const gui::GuiElement button = base_button(r, label);
  return gui::draw_element(r, button, x, y, kEntryHeight, false, false).is(gui::GuiResultKind::Clicked);
}

void draw_header(Renderer& r, const common::PlayerProfile& profile) {
  const gui::GuiElement row[] = {
      gui::Icon{"coin", 24, 24, 0, 0, 0},
      gui::Space{5},
      gui::text_element(r.layer, 30, std::to_string(profile.gold), kWhite, 0),
      gui::Space{18},
      gui::Icon{"medal", 24, 24, 0, 0, 0},
      gui::Space{5},
      gui::text_element(r.layer, 30, std::to_string(profile.public_profile.rating), kWhite, 0),
      gui::Space{18},
      gui::text_element(r.layer, 30, profile.public_profile.name, kWhite, 0),
  };
  // The header sits at the top left (10, 10), in rows 25 pixels high.
  gui::draw_row(r, row, false, 10, 10, 25, false);
}

// The MainMenu state's entries; the entry clicked this frame, if any.
const MenuEntry* draw_main_entries(Renderer& r, std::uint64_t online) {
  // When more than one entry reports a click in a frame, the last one wins.
  const MenuEntry* clicked = nullptr;
  float y = kMenuTop;
  for (const MenuEntry& entry : kMainEntries) {
    const gui::GuiElement row[] = {
        gui::Icon{std::string(entry.icon), 48, 48, 0, 0, 0},
        gui::Space{24},
        base_button(r, entry.label),
    };
    const gui::RowResult drawn = gui::draw_row(r, row, false, kMenuX, y, kEntryHeight, false);
    // Index 2 is the button; 0 and 1 are the icon and the spacer.
    if (drawn.results[2].is(gui::GuiResultKind::Clicked)) clicked = &entry;
    if (entry.online_subtitle) {
      const gui::GuiElement subtitle =
          gui::text_element(r.layer, 24, fmt::format("Online: {}", online), kDescription, 0);
      gui::draw_element(r, subtitle, kSubtitleX, y + kEntryHeight, kSubtitleHeight, false, false);
      // The PvP entry sits at 250 with its subtitle at 320, so Market, the next entry, starts at
      // 350.
      y += 100;
    } else {
      y += kEntryHeight;
    }
  }
  return clicked;
}

// Every entry takes 90 pixels (70 button and 20 description), so the rows sit at 250, 340, 430 and
// 520; Back keeps the same gap above it. A later click in the same frame overrides an earlier one.
template <std::size_t N>
std::optional<State> draw_described_entries(Renderer& r, const std::array<DescribedEntry, N>& entries) {
  std::optional<State> chosen;
  float y = kMenuTop;
  for (const DescribedEntry& entry : entries) {
    if (draw_button(r, entry.label, kMenuX, y)) chosen = entry.target;
    y += kEntryHeight;
    if (!entry.description.empty()) {
      const gui::GuiElement description = gui::text_element(
          r.layer, 20, std::string(r.translations.lookup(entry.description)), kDescription, 0);
      gui::draw_element(r, description, kMenuX, y, kDescriptionHeight, false, false);
    }
    y += kDescriptionHeight;
  }
  return chosen;
}

// Three fixed rows 70 pixels apart, matching kEntryHeight; the difficulty chosen earlier goes
// unchanged into both search states.
std::optional<State> draw_deck_types(Renderer& r, Rarity difficulty) {
  std::optional<State> chosen;
  if (draw_button(r, "deck_type.normal", kMenuX, 250)) chosen = State::with(StateTag::SearchBotGame, difficulty);
  if (draw_button(r, "deck_type.random", kMenuX, 320)) {
    chosen = State::with(StateTag::SearchRandomBotGame, difficulty);
  }
  if (draw_button(r, "back", kMenuX, 390)) chosen = State::of(StateTag::BotDifficultySelect);
  return chosen;
}

}  // namespace

// ---- MainMenuScene ----

MainMenuScene::MainMenuScene(std::shared_ptr<common::AppContext> context)
    : context_(std::move(context)), random_(std::random_device{}()) {}

// Runs under wall_lock_ from relayout_background and update. The catalogue's own rarity is
// replaced by a uniform pick of the values 0 to 3 cast to Rarity.
std::optional<common::Card> MainMenuScene::pick_card(animation::Random& random) const {
  const auto app = context_->services->service<app::App>();
  const std::size_t count = app->card_count();
  if (count == 0) return std::nullopt;
  std::optional<common::Card> card = app->card_at(std::uniform_int_distribution<std::size_t>(0, count - 1)(random));
  if (card) card->rarity = static_cast<Rarity>(std::uniform_int_distribution<int>(0, 3)(random));
  return card;
}

void MainMenuScene::relayout_background() {
  const Renderer& r = renderer::require();
  const CardPicker pick = [this](animation::Random& random) { return pick_card(random); };
  // random_ and wall_ are both used under the lock, while pick_card reaches into App.
  std::lock_guard lock(wall_lock_);
  wall_.relayout(r.screen_size, wall_card_scale(r.screen_size.x), pick, random_);
}

// The emptiness check and the relayout take the lock separately. While the catalogue stays empty
// after everything has loaded, the wall stays empty and a relayout is retried on every frame.
void MainMenuScene::update(float dt) {
  const Renderer& r = renderer::require();
  const app::AppState snapshot = context_->services->service<app::App>()->snapshot();
  bool empty = false;
  {
    std::lock_guard lock(wall_lock_);
    empty = wall_.cards().empty();
  }
  // A resize is either a raylib resize event or a window size that differs from the renderer's by
  // a hundredth or more on either axis.
  const bool resized =
      truncate_hundredths(static_cast<float>(GetScreenWidth())) != truncate_hundredths(r.screen_size.x) ||
      truncate_hundredths(static_cast<float>(GetScreenHeight())) != truncate_hundredths(r.screen_size.y) ||
                       IsWindowResized();
  if ((empty && snapshot.loaded.all()) || resized) relayout_background();

  const CardPicker pick = [this](animation::Random& random) { return pick_card(random); };
  std::lock_guard lock(wall_lock_);
  // The scale is worked out again on every frame, so refills after a resize use the new size.
  wall_.update(dt, r.screen_size, wall_card_scale(r.screen_size.x), CardWall::Clock::now(), pick, random_);
}

void MainMenuScene::draw() {
  Renderer& r = renderer::require();
  const auto app = context_->services->service<app::App>();

  {
    std::lock_guard lock(wall_lock_);
    // The wall is drawn first and shaded over, so the header and menu drawn next stand out from
    // it.
    for (const WallCard& card : wall_.cards()) card_render::draw_card(r, card.card);
  }
  DrawRectangleRec(Rectangle{0, 0, r.screen_size.x, r.screen_size.y}, kWallShade);

  // The header appears only once App has a profile.
  if (const auto profile = app->profile()) draw_header(r, *profile);

  const app::AppState snapshot = app->snapshot();
  // The tag picks which menu this frame draws. A click calls set_state during drawing, so the new
  // state's menu shows from the next frame. Other tags draw only the wall and header.
  switch (snapshot.state.tag) {
    case StateTag::MainMenu:
      if (const MenuEntry* entry = draw_main_entries(r, snapshot.online_count)) {
        if (entry->target) {
          app->set_state(*entry->target);
        } else {
          context_->services->service<network::NetworkManager>()->send(
              common::protocol::Packet{common::protocol::Packet::LeaderBoardRequest{}});
        }
      }
      break;
    case StateTag::PvpSelect:
      if (const auto chosen = draw_described_entries(r, kPvpEntries)) app->set_state(*chosen);
      break;
    case StateTag::BotDifficultySelect:
      if (const auto chosen = draw_described_entries(r, kDifficultyEntries)) app->set_state(*chosen);
      break;
    case StateTag::BotDeckTypeSelect:
      if (const auto chosen = draw_deck_types(r, snapshot.state.rarity)) app->set_state(*chosen);
      break;
    default:
      break;
  }
}

// These four tags are the ones draw() handles; is_active reports true for exactly them.
bool MainMenuScene::is_active(const app::State& state) const {
  switch (state.tag) {
    case StateTag::MainMenu:
    case StateTag::PvpSelect:
    case StateTag::BotDifficultySelect:
    case StateTag::BotDeckTypeSelect:
      return true;
    default:
      return false;
  }
}

// Returns a copy taken under the lock, so callers can read it without racing update.
std::vector<WallCard> MainMenuScene::wall_copy() const {
  std::lock_guard lock(wall_lock_);
  return wall_.cards();
}

}  // namespace client::scene::main_menu
