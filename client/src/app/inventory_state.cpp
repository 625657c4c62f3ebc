// Building the inventory state from the server's copy, the deck and backpack moves with the
// packets that tell the server, the backpack list, and the reward fly-ins.
#include "app/inventory_state.hpp"

#include <algorithm>
#include <limits>
#include <random>
#include <unordered_set>
#include <utility>

#include "app/app.hpp"
#include "game.hpp"
#include "lib.hpp"

namespace client {

namespace {

namespace p = common::protocol;

// Fly-ins start somewhere in a band this many pixels tall just above the top edge, so their y lies
// between -200 and 0.
constexpr float kFlyInBandHeight = 200;
constexpr float kFlyInDuration = 0.5f;
// Targets in screen pixels where a reward card and a reward item stack end their 0.5 s flight.
constexpr Vector2 kNewCardTarget{200, 500};
constexpr Vector2 kItemRewardTarget{550, 500};

// A key that neither set holds yet, so a new copy never replaces another.
std::string fresh_key(const InventoryState& state, animation::Random& random) {
  // Redraws until the key is in neither set; with 52 choices for each of seven letters a clash is
  // rare, and when both sets are empty the first draw is accepted.
  std::string key = make_local_key(random);
  while (state.deck.contains(key) || state.backpack.contains(key)) key = make_local_key(random);
  return key;
}

// A point of the band just above the screen, where fly-ins start.
Vector2 point_above_screen(Vector2 screen_size, animation::Random& random) {
  // The max keeps the range valid when the width is negative; a zero width puts every start at x =
  // 0. For a 1280-wide screen x falls between 0 and 1280 and y between -200 and 0.
  std::uniform_real_distribution<float> across(0, std::max(screen_size.x, 0.0f));
  std::uniform_real_distribution<float> down(-kFlyInBandHeight, 0);
  const float x = across(random);
  const float y = down(random);
  return Vector2{x, y};
}

// Strict less-than on one field only; rows equal on it keep their grouped order because the caller
// sorts stably.
bool row_less(const BackpackRow& a, const BackpackRow& b, BackpackSort key) {
  switch (key) {
    case BackpackSort::ByRarity:
      return a.card.rarity < b.card.rarity;
    case BackpackSort::ByCount:
      return a.count < b.count;
    case BackpackSort::ByTier:
      return a.card.tier < b.card.tier;
    case BackpackSort::ByName:
      return a.display_name < b.display_name;  // unsigned bytes
  }
  // A sort key outside the enum makes every pair compare equal, so the stable sort leaves the rows
  // as grouped.
  return false;
}

// Fills `set` with `count` copies of each counted card; returns false once `budget` ran out.
bool fill_set(CardSet& set, const common::CardCounts& counts, const CardLookup& cards, std::size_t& budget,
              const InventoryState& state, animation::Random& random) {
  // The budget is shared by reference across calls, so the deck and the backpack together take at
  // most kMaxInventoryCards copies.
  for (const auto& [type, count] : counts) {
    const auto& [type_id, rarity] = type;
    std::optional<common::Card> card = cards(type_id.value);
    // An unknown type costs nothing from the budget; all its copies are skipped whatever their
    // count.
    if (!card) {
      common::logging::error(kInventoryTarget, "Unknown card {} in inventory, skipped", type_id.value);
      continue;
    }
    // The catalogue gives the card type and the inventory entry gives the rarity, so copies of one
    // type at two rarities become distinct cards.
    card->rarity = rarity;
    for (std::uint64_t i = 0; i < count; ++i) {
      // Checked before each insert: with a budget of 3 and a count of 5, three copies go in and
      // the fourth attempt returns false. An exact fit, a count of 3, still returns true.
      if (budget == 0) return false;
      --budget;
      // Passing the state lets fresh_key avoid keys already held by its deck and backpack, which
      // build_inventory_state is filling through this call.
      set.insert(ClientCard(fresh_key(state, random), *card, kInventoryCardScale));
    }
  }
  return true;
}

}  // namespace

std::string make_local_key(animation::Random& random) {
  // Each position takes one of 26 letters and then a fair coin for its case, so all 52 ASCII
  // letters are equally likely.
  std::uniform_int_distribution<int> letter(0, 25);
  std::bernoulli_distribution upper(0.5);
  std::string key(7, 'a');
  for (char& c : key) {
    c = static_cast<char>('a' + letter(random));
    if (upper(random)) c = static_cast<char>(c - 'a' + 'A');
  }
  return key;
}

// ---- CardSet ----------------------------------------------------------------------------------

void CardSet::insert(ClientCard card) {
  // The map copy is made from `card` before it is moved into the list; swapping these two lines
  // would store a moved-from card in the map.
  map.insert_or_assign(card.id, card);
  list.push_back(std::move(card));
}

bool CardSet::erase(const std::string& key) {
  // A key the map does not hold returns false without touching the list.
  if (map.erase(key) == 0) return false;
  // Rebuilding drops stale duplicates left by re-inserts, but the list then follows the map's
  // iteration order, not the order cards were inserted or shown.
  rebuild_list();
  return true;
}

void CardSet::rebuild_list() {
  list.clear();
  list.reserve(map.size());
  for (const auto& [key, card] : map) list.push_back(card);
}

void CardSet::order_like(const CardSet& previous) {
  std::unordered_map<std::pair<common::Id, common::Rarity>, std::size_t> first_at;
  // try_emplace keeps the first index a (type, rarity) had, so later copies of it do not move its
  // place back.
  for (std::size_t i = 0; i < previous.list.size(); ++i)
    first_at.try_emplace({previous.list[i].card.id, previous.list[i].card.rarity}, i);
  const auto place = [&first_at](const ClientCard& c) {
    const auto found = first_at.find({c.card.id, c.card.rarity});
    // Types absent from `previous` get the largest key and sort after every known one. Example:
    // previous [A-rare, B, A-rare] gives A-rare 0 and B 1, so a list [B, X, A-rare] becomes
    // [A-rare, B, X].
    return found == first_at.end() ? std::numeric_limits<std::size_t>::max() : found->second;
  };
  // The stable sort keeps copies sharing a key, and all unknown types, in their current relative
  // order.
  std::ranges::stable_sort(list, {}, place);
}

void CardSet::clear() {
  map.clear();
  list.clear();
}

// ---- backpack rows ----------------------------------------------------------------------------

void InventoryState::group_rows() {
  rows.clear();
  // Maps each (type id, rarity) to the index of its row, so rows appear in the order their first
  // copy is listed.
  std::unordered_map<std::pair<common::Id, common::Rarity>, std::size_t> row_of;
  // Views into the map's own keys; they stay valid because the map is not changed during the loop.
  std::unordered_set<std::string_view> seen;
  // The list may name a key twice (a re-insert); the map holds the copy that counts.
  for (const ClientCard& listed : backpack.list) {
    const auto held = backpack.map.find(listed.id);
    // Listed keys the map no longer holds are dropped, and the seen set lets each held key count
    // toward its row once.
    if (held == backpack.map.end() || !seen.insert(held->first).second) continue;
    const ClientCard& copy = held->second;
    const auto [at, added] = row_of.try_emplace({copy.card.id, copy.card.rarity}, rows.size());
    // A new row takes card and display name from the first copy met; keys and count start empty.
    if (added) rows.push_back(BackpackRow{copy.card, copy.display_name, {}, 0});
    BackpackRow& row = rows[at->second];
    row.keys.push_back(copy.id);
    // The count always equals the number of keys gathered for the row so far.
    row.count = row.keys.size();
  }
}

void InventoryState::rebuild_rows() {
  group_rows();
  const BackpackSort key = sort_key;
  const bool ascending = sort_ascending;
  std::ranges::stable_sort(rows, [key, ascending](const BackpackRow& a, const BackpackRow& b) {
    // Descending swaps the arguments instead of negating the result, so equal rows still compare
    // equal and keep their grouped order.
    return ascending ? row_less(a, b, key) : row_less(b, a, key);
  });
  rows_stale = false;
}

// ---- moves ------------------------------------------------------------------------------------

void InventoryState::move_row_to_deck(const BackpackRow& row, const PacketSender& send,
                                      animation::Random& random) {
  // Copied first: `row` may be one of `rows`.
  const common::Card card = row.card;
  // Matches on type and rarity only, so the copy removed is the first such copy in the map's
  // iteration order, not necessarily one of the row's keys.
  const auto same_type = [&card](const auto& entry) {
    return entry.second.card.id == card.id && entry.second.card.rarity == card.rarity;
  };
  if (const auto held = std::ranges::find_if(backpack.map, same_type); held != backpack.map.end()) {
    // The key is copied out because erase destroys the map node that held->first lives in.
    const std::string key = held->first;
    backpack.erase(key);
  }
  // The deck copy gets a new key, not the erased one, and is appended at the end of the deck list.
  deck.insert(ClientCard(fresh_key(*this, random), card, kInventoryCardScale));
  send(p::Packet{p::Packet::RequestInventoryCardToDeck{card.id, card.rarity}});
  rows_stale = true;
}

void InventoryState::move_dragged_to_deck(const ClientCard& dragged, const PacketSender& send) {
  const ClientCard card = dragged;  // `dragged` may live in the backpack
  if (!backpack.erase(card.id)) return;
  // The copy keeps its key, so the same card id moves from the backpack into the deck.
  deck.insert(card);
  send(p::Packet{p::Packet::RequestInventoryCardToDeck{card.card.id, card.card.rarity}});
  // The rows are regrouped and sorted at once instead of being marked stale.
  rebuild_rows();
}

void InventoryState::move_to_backpack(const ClientCard& deck_card, const PacketSender& send) {
  const ClientCard card = deck_card;  // `deck_card` may live in the deck
  if (!deck.contains(card.id)) return;
  // The card is a local copy and the rows come from the backpack alone, so rebuilding before the
  // deck erase gives the same rows as after it.
  backpack.insert(card);
  rebuild_rows();
  deck.erase(card.id);
  send(p::Packet{p::Packet::RequestInventoryCardToBackpack{card.card.id, card.card.rarity}});
}

void InventoryState::empty_deck(const PacketSender& send) {
  // The server is told before any local change; each deck copy then moves under its existing key.
  send(p::Packet{p::Packet::InventoryClearDeck{}});
  // Iterates the map, not the list, so stale duplicate list entries are not carried into the
  // backpack.
  for (const auto& [key, card] : deck.map) backpack.insert(card);
  deck.clear();
  rebuild_rows();
}

// ---- rewards ----------------------------------------------------------------------------------

void InventoryState::add_reward_card(const std::string& card_id, common::Rarity rarity,
                                     const CardLookup& cards, const app::State& state, Vector2 screen_size,
                                     animation::Random& random) {
  std::optional<common::Card> card = cards(card_id);
  if (!card) {
    common::logging::error(kInventoryTarget, "Unknown card {} in reward, skipped", card_id);
    return;
  }
  card->rarity = rarity;
  // One key serves the backpack copy and the flying copy, so the fly-in shows the very copy that
  // joined the backpack.
  const std::string key = fresh_key(*this, random);
  // Built from *card before the move on the next lines, so both copies start from the full card.
  backpack.insert(ClientCard(key, *card, kInventoryCardScale));

  ClientCard flying(key, std::move(*card), kInventoryCardScale);
  flying.transform.position = point_above_screen(screen_size, random);
  flying.animation = animation::move_to(kNewCardTarget, 0, 0, kFlyInDuration);
  // A reward arriving while another card is still in flight replaces that fly-in.
  new_card = std::move(flying);

  // Elsewhere the rows wait for the next rebuild, made when a screen showing them opens.
  if (state.tag == app::StateTag::Inventory || state.tag == app::StateTag::Market) rebuild_rows();
}

void InventoryState::add_reward_items(const std::string& item_id, std::uint64_t count,
                                      const ItemLookup& items_by_id, Vector2 screen_size,
                                      animation::Random& random) {
  std::optional<common::Item> item = items_by_id(item_id);
  if (!item) {
    common::logging::error(kInventoryTarget, "Unknown item {} in reward, skipped", item_id);
    return;
  }
  common::ItemStack stack{std::move(*item), count};
  // The collection is updated before the fly-in is set, so the counts already include the stack
  // while it is still in the air.
  common::game::add(items, stack);
  // A second item reward replaces a fly-in still under way.
  item_reward = ItemFlyIn{std::move(stack), animation::move_to(kItemRewardTarget, 0, 0, kFlyInDuration),
                          point_above_screen(screen_size, random)};
}

// ---- building ---------------------------------------------------------------------------------

InventoryState build_inventory_state(const common::PlayerInventory& inventory, const CardLookup& cards,
                                     std::string player_name, animation::Random& random) {
  InventoryState state;
  state.player_id = inventory.id;
  state.player_name = std::move(player_name);
  // One budget covers both sets: the deck draws first and the backpack gets what remains.
  std::size_t budget = kMaxInventoryCards;
  // The && stops at the deck once it has hit the budget, so the backpack stays empty. Example: a
  // deck of 10,001 copies keeps 10,000, the backpack gets none, and the error is logged.
  const bool whole = fill_set(state.deck, inventory.deck, cards, budget, state, random) &&
                     fill_set(state.backpack, inventory.cards, cards, budget, state, random);
  if (!whole) {
    common::logging::error(kInventoryTarget, "Inventory holds more than {} cards, the rest is skipped",
                           kMaxInventoryCards);
  }
  // Items are copied as received; the card budget does not limit them.
  state.items = inventory.items;
  state.is_fresh = inventory.is_fresh;
  state.updated = inventory.updated;
  return state;
}

}  // namespace client
