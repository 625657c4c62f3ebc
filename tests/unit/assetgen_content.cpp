// The shipped demo content: it loads, and it covers what the game and the client's screens need.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "common.hpp"
#include "content_loader.hpp"
#include "effect_json.hpp"

namespace assetgen_content_test {

using common::CardKind;

// The shipped content is loaded once, on the first call, and shared by every test. A load failure
// is reported against the test that made that first call, and an empty Content is returned so that
// later asserts fail instead of crashing.
const content::Content& shipped() {
  static const content::Content loaded = [] {
    auto c = content::load_content(std::string(GILDRAKE_SOURCE_DIR) + "/server/content");
    if (!c) ADD_FAILURE() << c.error().text();
    return c ? *c : content::Content{};
  }();
  return loaded;
}

// Linear search by id. The pointer refers into the static Content, so it stays valid; nullptr
// means no card has that id.
const common::Card* find_card(std::string_view id) {
  for (const auto& c : shipped().cards)
    if (c.id == id) return &c;
  return nullptr;
}

TEST(ShippedContent, CardsCoverEveryEffectTriggerKindAndTier) {
  const auto& cards = shipped().cards;
  ASSERT_GE(cards.size(), 40u);
  std::set<std::size_t> effects;
  std::set<common::EffectTrigger> triggers;
  std::set<CardKind> kinds;
  std::set<std::int16_t> tiers;
  for (const auto& c : cards) {
    // index() is the position of the alternative inside the effect variant. Collecting the
    // distinct indexes and comparing their number with effect_names() shows that every variant is
    // used by at least one card.
    if (c.effect) effects.insert(c.effect->index());
    if (c.trigger) triggers.insert(*c.trigger);
    kinds.insert(c.kinds.begin(), c.kinds.end());
    tiers.insert(c.tier.value);
  }
  EXPECT_EQ(effects.size(), content::effect_names().size());
  // The counts are pinned. Adding an effect variant, trigger or kind means changing these numbers
  // and also giving the new value to at least one shipped card.
  EXPECT_EQ(content::effect_names().size(), 29u);
  EXPECT_EQ(triggers.size(), 6u);
  EXPECT_EQ(kinds.size(), 11u);
  // The tiers must be exactly 1 to 4: a missing tier fails, and so does any extra one.
  EXPECT_EQ(tiers, (std::set<std::int16_t>{1, 2, 3, 4}));
}

TEST(ShippedContent, CardsMixListingTextRecipesAndHeroes) {
  const auto& cards = shipped().cards;
  // The generic lambda lets each predicate below be written with its own parameter type.
  auto count = [&](auto pred) { return std::count_if(cards.begin(), cards.end(), pred); };
  EXPECT_GT(count([](const common::Card& c) { return c.listed; }), 0);
  // More than one unlisted card is required, so Penalty cannot be the only one.
  EXPECT_GT(count([](const common::Card& c) { return !c.listed; }), 1);
  EXPECT_GT(count([](const common::Card& c) { return c.text.has_value(); }), 0);
  EXPECT_GT(count([](const common::Card& c) { return !c.text.has_value(); }), 0);
  // At least three cards carry a recipe, and at least one card has no effect at all.
  EXPECT_GT(count([](const common::Card& c) { return c.recipe.has_value(); }), 2);
  EXPECT_GT(count([](const common::Card& c) { return !c.effect.has_value(); }), 0);
  EXPECT_GE(count([](const common::Card& c) { return c.kinds.contains(CardKind::Hero); }), 2);

  const common::Card* penalty = find_card("Penalty");
  ASSERT_NE(penalty, nullptr);
  EXPECT_FALSE(penalty->listed);

  // The server deals a 32-card starter deck from listed, non-hero, non-penalty cards; a deck of
  // one card type repeated 32 times would be a poor demo, so there must be plenty to choose from.
  EXPECT_GE(count([](const common::Card& c) {
              // This filter repeats the starter-deck rule from the comment above. If the server's
              // rule changes, this filter must change with it.
              return c.listed && c.id != "Penalty" && !c.kinds.contains(CardKind::Hero);
            }),
            32);
}

TEST(ShippedContent, ItemsSpanTiersAndIncludeTheMenuIcons) {
  const auto& items = shipped().items;
  ASSERT_GE(items.size(), 12u);
  std::set<std::int16_t> tiers;
  std::set<std::string> ids;
  for (const auto& i : items) {
    tiers.insert(i.tier.value);
    // The ty strings are compared against ids such as "cog" and "sulfur" below.
    ids.insert(i.ty.str());
  }
  EXPECT_EQ(tiers, (std::set<std::int16_t>{1, 2, 3, 4}));
  EXPECT_TRUE(ids.contains("cog"));
  EXPECT_TRUE(ids.contains("sulfur"));
  // At least one item must itself be craftable.
  EXPECT_TRUE(std::any_of(items.begin(), items.end(), [](const common::Item& i) { return i.recipe.has_value(); }));
}

TEST(ShippedContent, PayloadsArriveAsWritten) {
  const common::Card* drake = find_card("FireDrake");
  ASSERT_NE(drake, nullptr);
  // get_if yields nullptr when the card holds a different effect alternative, so the assert
  // catches a wrong variant as well as a missing effect.
  auto* buff = drake->effect ? drake->effect->get_if<common::CardEffect::BuffRandomAttack>() : nullptr;
  ASSERT_NE(buff, nullptr);
  EXPECT_EQ(buff->count, 2u);
  EXPECT_EQ(buff->amount, 3);
  EXPECT_EQ(drake->trigger, common::EffectTrigger::OnPlay);
  EXPECT_EQ(drake->text, "Fire Drake");
  ASSERT_TRUE(drake->recipe.has_value());
  // Only the first recipe entry is checked: 3 of sulfur.
  EXPECT_EQ((*drake->recipe)[0], (std::pair<common::Id, std::uint64_t>{"sulfur", 3}));

  const common::Card* egg = find_card("DragonEgg");
  ASSERT_NE(egg, nullptr);
  auto* summon = egg->effect ? egg->effect->get_if<common::CardEffect::ChanceSummon>() : nullptr;
  ASSERT_NE(summon, nullptr);
  EXPECT_EQ(summon->card, "FireDrake");
  // The chance is kept as a percentage (25), not converted to a fraction such as 0.25.
  EXPECT_FLOAT_EQ(summon->chance, 25.0f);
}

// Every key the client's screens translate. Round-ability keys are checked separately.
const char* const kClientKeys[] = {
    "back", "cancel", "next", "retry", "try", "craft", "clear_deck", "buy_confirm",
    "master_volume", "fps_limit", "debug_window", "game.searching", "error.deck_invalid",
    "error.no_gold_for_pvp", "error.no_gold", "main_menu.title", "main_menu.pvp.title",
    "main_menu.market.title", "main_menu.inventory.title", "main_menu.leaders.title",
    "main_menu.showroom.title", "main_menu.options.title", "main_menu.quit.title",
    "main_menu.pvp.vs_player.title", "main_menu.pvp.vs_player.desc",
    "main_menu.pvp.vs_player_random.title", "main_menu.pvp.vs_player_random.desc",
    "main_menu.pvp.vs_bot.title", "main_menu.pvp.vs_bot.desc",
    "main_menu.pvp.vs_bot.difficulty_desc.normal", "main_menu.pvp.vs_bot.difficulty_desc.rare",
    "main_menu.pvp.vs_bot.difficulty_desc.epic", "main_menu.pvp.vs_bot.difficulty_desc.legendary",
    "bot_difficulty.normal", "bot_difficulty.rare", "bot_difficulty.epic", "bot_difficulty.legendary",
    "deck_type.normal", "deck_type.random", "sort.by_rarity", "sort.by_tier", "sort.by_name",
    "market.no_gold", "market.no_good", "market.no_buyer", "market.no_seller", "market.general",
    "wiki.title", "wiki.desc", "t1", "t2", "t3", "t4"};

// Each name becomes the keys round_ability.<name>.title and round_ability.<name>.desc in the
// English file.
const char* const kRoundAbilities[] = {
    "BuffAttackRandomCard", "BuffDebuffRandomCard", "BuffAttackKind", "BuffDebuffKind",
    "MultiplyBank", "DrawCardsToHands", "ReduceHands", "ReduceDecks", "BuffAttackTier",
    "BuffDebuffTier", "SetAttackKind", "SetDebuffKind", "DrawCardsIfScoreReached",
    "SummonCardIfScoreReached"};

TEST(ShippedContent, EnglishHasEveryKeyTheScreensUse) {
  const auto& translations = shipped().translations;
  ASSERT_TRUE(translations.contains(common::GuiLang::EN));
  const auto& en = translations.at(common::GuiLang::EN);
  for (const char* key : kClientKeys) {
    auto it = en.find(key);
    // A key that maps to an empty string counts as missing.
    EXPECT_TRUE(it != en.end() && !it->second.empty()) << key;
  }
  for (const char* ability : kRoundAbilities) {
    for (const char* part : {".title", ".desc"}) {
      std::string key = std::string("round_ability.") + ability + part;
      // Titles and descriptions only need to exist here; their text is not checked for emptiness.
      EXPECT_TRUE(en.contains(key)) << key;
    }
    // Each description should say something about its numbers, not just repeat the title.
    auto allowed = content::round_ability_placeholders(ability);
    // Each listed ability must accept at least one placeholder, otherwise asking its description
    // to mention a number would make no sense.
    ASSERT_FALSE(allowed.empty()) << ability;
    const std::string& desc = en.at(std::string("round_ability.") + ability + ".desc");
    // Only the presence of a '{' is checked. Whether the names inside the braces are allowed is
    // checked by the loader through check_template, as the cross-file test in the errors suite
    // shows.
    EXPECT_NE(desc.find('{'), std::string::npos) << ability;
  }
  // At least two entries means English plus at least one other language.
  EXPECT_GE(translations.size(), 2u) << "at least one language besides English";
}

}  // namespace assetgen_content_test
