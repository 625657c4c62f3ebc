// Translation lookup, the named-placeholder formatter and round-ability texts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common.hpp"
#include "lib.hpp"
#include "app/translations.hpp"

namespace translations_test {

using common::GuiLang;
using common::RoundAbility;
using client::NamedValue;

// Checks that a key with no translation comes back from tr as the key itself.
TEST(Translations, LookupFallsBackToTheKey) {
  // With nothing loaded yet, tr has no table to read, so the key is returned unchanged.
  client::Translations translations;
  EXPECT_EQ(translations.tr("game.searching"), "game.searching");

  // The bundle holds an EN and an RU table, and the expectations below show tr reading the EN
  // entries.
  translations.replace({{GuiLang::EN, {{"game.searching", "Searching..."}, {"back", "Back"}}},
                        {GuiLang::RU, {{"game.searching", "Поиск..."}, {"cancel", "Отмена"}}}});
  EXPECT_EQ(translations.tr("game.searching"), "Searching...");
  // A key found only in the RU table still falls back to the key.
  EXPECT_EQ(translations.tr("cancel"), "cancel");  // only in RU
  // A key that is itself an English sentence comes back unchanged, so untranslated keys can still
  // be shown as text.
  EXPECT_EQ(translations.tr("Unable to connect"), "Unable to connect");

  // A new bundle replaces the table whole.
  translations.replace({{GuiLang::EN, {{"cancel", "Cancel"}}}});
  EXPECT_EQ(translations.tr("cancel"), "Cancel");
  // "back" came from the previous bundle and is gone now, which shows replace drops earlier
  // entries rather than merging with them.
  EXPECT_EQ(translations.tr("back"), "back");
  translations.replace({{GuiLang::RU, {{"back", "Назад"}}}});
  // After a bundle with only RU entries, lookup shows the same key fallback as tr.
  EXPECT_EQ(translations.lookup("back"), "back");
}

// Pairs a template with either its expected output or, in the malformed-template test, its exact
// error message.
struct FormatCase {
  const char* template_text;
  const char* expected;
};

// Each template is formatted against the same three named values and must succeed with the exact
// expected text.
TEST(FormatNamed, FillsPlaceholders) {
  // "ty" is Cyrillic so that width and precision are checked in characters, not bytes: "{ty:.3}"
  // keeps three letters (six bytes), and "{ty:·>8}" pads the six-letter word with two fill
  // characters.
  const std::vector<NamedValue> values = {{"kind", "Orc"}, {"bonus", "-3"}, {"ty", "Дракон"}};
  // The spec is optional fill, optional align (<, >, ^), width, .precision and an optional s; left
  // is the default alignment. Centring puts odd padding on the right, so "{kind:^6}" gives one
  // space before "Orc" and two after. Precision truncates before padding: "{kind:_^6.1}" keeps "O"
  // and centres it as 2 + 1 + 3. A width below the text length does not truncate, and doubled
  // braces are literal braces.
  const FormatCase cases[] = {
      {"no placeholders", "no placeholders"},
      {"", ""},
      {"{kind} get {bonus}", "Orc get -3"},
      {"{bonus}{bonus}", "-3-3"},
      {"[{kind:5}]", "[Orc  ]"},
      {"[{kind:>5}]", "[  Orc]"},
      {"[{kind:^6}]", "[ Orc  ]"},
      {"[{kind:*<5}]", "[Orc**]"},
      {"[{kind:->5s}]", "[--Orc]"},
      {"[{kind:.2}]", "[Or]"},
      {"[{kind:_^6.1}]", "[__O___]"},
      {"[{kind:2}]", "[Orc]"},
      {"[{kind:s}]", "[Orc]"},
      {"[{ty:.3}|{ty:·>8}]", "[Дра|··Дракон]"},
      {"{{kind}} {{{kind}}}", "{kind} {Orc}"},
      {"}}{{", "}{"},
  };
  for (const auto& c : cases) {
    const auto text = client::format_named(c.template_text, values);
    // ASSERT stops at the first template that fails and prints the formatter's error for it.
    ASSERT_TRUE(text.has_value()) << c.template_text << ": " << text.error();
    EXPECT_EQ(*text, c.expected) << c.template_text;
  }
}

// Every template here must fail, and the error text must match exactly.
TEST(FormatNamed, RejectsMalformedTemplates) {
  // Only "multiplier" is defined, so "bonus", the empty name and "Multiplier" are all unknown
  // keys; the last shows that key matching is case-sensitive.
  const std::vector<NamedValue> values = {{"multiplier", "1.50"}};
  // In "{multiplier}}" the first '}' closes the placeholder, which leaves the second one single.
  // The spec cases reject a d type, a + sign, a dangling '.', a width of 1025, and a 20-digit
  // width that would overflow.
  const FormatCase cases[] = {
      {"x {bonus}", "Invalid key: bonus"},
      {"x {}", "Invalid key: "},
      {"x {Multiplier}", "Invalid key: Multiplier"},
      {"x } y", "Single '}' encountered in format string"},
      {"{multiplier}}", "Single '}' encountered in format string"},
      {"x {multiplier", "Expected '}' before end of string"},
      {"x {", "Expected '}' before end of string"},
      {"{multiplier:d}", "Invalid format spec: d"},
      {"{multiplier:+5}", "Invalid format spec: +5"},
      {"{multiplier:5.}", "Invalid format spec: 5."},
      {"{multiplier:99999999999999999999}", "Invalid format spec: 99999999999999999999"},
      {"{multiplier:1025}", "Invalid format spec: 1025"},
  };
  for (const auto& c : cases) {
    const auto text = client::format_named(c.template_text, values);
    ASSERT_FALSE(text.has_value()) << c.template_text;
    EXPECT_EQ(text.error(), c.expected) << c.template_text;
  }
}

// One round ability variant, the name used in its translation keys, an EN description template and
// the text expected from it.
struct AbilityCase {
  RoundAbility ability;
  const char* name;
  const char* description_template;
  const char* description;
};

// Checks the placeholders that each RoundAbility variant supplies to its description template.
TEST(RoundAbilityTexts, FillEachVariantsPlaceholders) {
  // The expected texts show the multiplier printed with two decimals (1.5f gives "1.50", 2.345f
  // gives "2.35", 1.005f gives "1.00"). A tier prints as a plain signed number, so Tier{-1} gives
  // "T-1", and the summon case supplies rarity and ty.
  const AbilityCase cases[] = {
      {RoundAbility::BuffAttackRandomCard{5}, "BuffAttackRandomCard", "A card +{bonus}", "A card +5"},
      {RoundAbility::BuffDebuffRandomCard{-2}, "BuffDebuffRandomCard", "A card {bonus}", "A card -2"},
      {RoundAbility::BuffAttackKind{common::CardKind::Orc, 3}, "BuffAttackKind", "{kind} +{bonus}", "Orc +3"},
      {RoundAbility::BuffDebuffKind{common::CardKind::Elf, 1}, "BuffDebuffKind", "{kind} +{bonus}", "Elf +1"},
      {RoundAbility::SetAttackKind{common::CardKind::Dead, 0}, "SetAttackKind", "{kind}={bonus}", "Dead=0"},
      {RoundAbility::SetDebuffKind{common::CardKind::Royal, 9}, "SetDebuffKind", "{kind}={bonus}", "Royal=9"},
      {RoundAbility::BuffAttackTier{common::Tier{2}, 4}, "BuffAttackTier", "T{tier} +{bonus}", "T2 +4"},
      {RoundAbility::BuffDebuffTier{common::Tier{-1}, 4}, "BuffDebuffTier", "T{tier} +{bonus}", "T-1 +4"},
      {RoundAbility::MultiplyBank{1.5f}, "MultiplyBank", "Bank x{multiplier}", "Bank x1.50"},
      {RoundAbility::MultiplyBank{2.0f}, "MultiplyBank", "Bank x{multiplier}", "Bank x2.00"},
      {RoundAbility::MultiplyBank{2.345f}, "MultiplyBank", "Bank x{multiplier}", "Bank x2.35"},
      {RoundAbility::MultiplyBank{1.005f}, "MultiplyBank", "Bank x{multiplier}", "Bank x1.00"},
      {RoundAbility::DrawCardsToHands{2}, "DrawCardsToHands", "Draw {num}", "Draw 2"},
      {RoundAbility::ReduceHands{1}, "ReduceHands", "Hands -{num}", "Hands -1"},
      {RoundAbility::ReduceDecks{3}, "ReduceDecks", "Decks -{num}", "Decks -3"},
      {RoundAbility::DrawCardsIfScoreReached{40, 2}, "DrawCardsIfScoreReached", "{score}: draw {num}",
       "40: draw 2"},
      {RoundAbility::SummonCardIfScoreReached{50, {"fire_imp", common::Rarity::Epic}}, "SummonCardIfScoreReached",
       "{score}: {rarity} {ty}", "50: Epic fire_imp"},
  };
  // Each case gets its own Translations so that one variant's templates cannot serve another's
  // lookups.
  for (const auto& c : cases) {
    // Keys are "round_ability.<Name>.title" and "round_ability.<Name>.desc".
    const std::string prefix = std::string("round_ability.") + c.name;
    client::Translations translations;
    translations.replace({{GuiLang::EN, {{prefix + ".title", std::string("Title of ") + c.name},
                                         {prefix + ".desc", c.description_template}}}});
    const auto texts = client::round_ability_texts(translations, c.ability);
    // The title has no placeholders, so it comes back exactly as loaded.
    EXPECT_EQ(texts.title, std::string("Title of ") + c.name);
    EXPECT_EQ(texts.description, c.description) << c.name;
  }
}

// With an empty table, title and description both fall back to their keys.
TEST(RoundAbilityTexts, WithoutTemplatesShowKeys) {
  const auto texts = client::round_ability_texts(client::Translations{}, RoundAbility::ReduceHands{1});
  EXPECT_EQ(texts.title, "round_ability.ReduceHands.title");
  EXPECT_EQ(texts.description, "round_ability.ReduceHands.desc");
}

// MultiplyBank supplies "multiplier" but the template asks for "bonus", so only the description
// fails to format.
TEST(RoundAbilityTexts, BadTemplateShowsItsKeyAndWarns) {
  // The capture must exist before the call so that the warning is recorded.
  auto log = common::logging::capture_for_tests();
  client::Translations translations;
  translations.replace({{GuiLang::EN, {{"round_ability.MultiplyBank.title", "Greed"},
                                       {"round_ability.MultiplyBank.desc", "Bank +{bonus}"}}}});
  const auto texts = client::round_ability_texts(translations, RoundAbility::MultiplyBank{1.5f});
  EXPECT_EQ(texts.title, "Greed");
  // A failed format shows the description key rather than a half-filled template.
  EXPECT_EQ(texts.description, "round_ability.MultiplyBank.desc");
  // ElementsAre requires exactly one record: a Warn under "client::renderer" that names the key
  // and repeats the formatter's error.
  EXPECT_THAT(log->records(),
              testing::ElementsAre(common::logging::Record{common::logging::Level::Warn, "client::renderer",
                                                           "Cannot format round_ability.MultiplyBank.desc: "
                                                           "Invalid key: bonus"}));
}

}  // namespace translations_test
