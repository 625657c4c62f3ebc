// Content files that are wrong must be refused with an error that names the file, the entry and
// the problem, and never crash the reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "content_json.hpp"
#include "content_loader.hpp"
#include "effect_json.hpp"

namespace assetgen_content_errors_test {

// One malformed cards.json case: a label, the JSON text, and what the error must report.
struct BadCards {
  const char* what;
  const char* json;
  // This is the card's id, or "entry N" (1-based) when the id itself is missing, or empty for
  // whole-file problems such as invalid JSON or a key given twice.
  const char* entry;    // expected entry in the error
  const char* message;  // expected fragment of the message
};

// GoogleTest calls this to print a parameter in failure output and test listings, so only the
// short label is shown, not the raw pointers.
void PrintTo(const BadCards& c, std::ostream* os) { *os << c.what; }

class CardsErrors : public testing::TestWithParam<BadCards> {};

// Every case must be rejected. The error must report the file name passed in, exactly the expected
// entry, and a message containing the fragment.
TEST_P(CardsErrors, NameTheProblem) {
  const BadCards& c = GetParam();
  auto parsed = content::parse_cards(c.json, "cards.json");
  ASSERT_FALSE(parsed.has_value()) << c.what;
  EXPECT_EQ(parsed.error().file, "cards.json");
  EXPECT_EQ(parsed.error().entry, c.entry) << parsed.error().text();
  EXPECT_NE(parsed.error().message.find(c.message), std::string::npos) << parsed.error().text();
}

// Most cases blame the entry by its id. A card without an id is named by position, so the second
// card is "entry 2". Three cases have an empty entry because the fault cannot be pinned to a
// single card: a key given twice, invalid JSON, and the wrong top-level shape.
INSTANTIATE_TEST_SUITE_P(
    Malformed, CardsErrors,
    testing::Values(
        BadCards{"unknown effect", R"({"cards": [{"id": "A", "tier": 1, "kinds": ["Orc"],
                  "effect": {"Firestorm": [1]}, "trigger": "OnPlay"}]})",
                 "A", "unknown effect \"Firestorm\""},
        BadCards{"too few values", R"({"cards": [{"id": "A", "tier": 1, "kinds": ["Orc"],
                  "effect": {"BuffRandomAttack": [2]}, "trigger": "OnPlay"}]})",
                 "A", "BuffRandomAttack takes 2 values, got 1"},
        BadCards{"values for a unit effect", R"({"cards": [{"id": "A", "tier": 1, "kinds": ["Orc"],
                  "effect": {"StealFromHand": [1]}, "trigger": "OnPlay"}]})",
                 "A", "StealFromHand takes 0 values, got 1"},
        BadCards{"negative count", R"({"cards": [{"id": "A", "tier": 1, "kinds": ["Orc"],
                  "effect": {"DrawCards": [-1]}, "trigger": "OnPlay"}]})",
                 "A", "DrawCards: expected a count"},
        BadCards{"unknown kind in payload", R"({"cards": [{"id": "A", "tier": 1, "kinds": ["Orc"],
                  "effect": {"BuffSelfAttackPerKind": ["Goblin", 1]}, "trigger": "OnPlay"}]})",
                 "A", "unknown CardKind \"Goblin\""},
        BadCards{"string where a number goes", R"({"cards": [{"id": "A", "tier": 1, "kinds": ["Orc"],
                  "effect": {"MultiplyBank": ["lots"]}, "trigger": "OnPlay"}]})",
                 "A", "MultiplyBank: expected a number"},
        BadCards{"chance above 100", R"({"cards": [{"id": "A", "tier": 1, "kinds": ["Orc"],
                  "effect": {"ChanceBuffSelfAttack": [3, 150]}, "trigger": "OnTouch"}]})",
                 "A", "a chance is a percentage from 0 to 100, got 150"},
        BadCards{"effect without trigger", R"({"cards": [{"id": "A", "tier": 1, "kinds": ["Orc"],
                  "effect": "ExchangePlayed"}]})",
                 "A", "needs a \"trigger\""},
        BadCards{"unknown trigger", R"({"cards": [{"id": "A", "tier": 1, "kinds": ["Orc"],
                  "effect": "ExchangePlayed", "trigger": "OnSunday"}]})",
                 "A", "unknown EffectTrigger \"OnSunday\""},
        BadCards{"duplicate id", R"({"cards": [{"id": "A", "tier": 1, "kinds": ["Orc"]},
                  {"id": "A", "tier": 2, "kinds": ["Elf"]}]})",
                 "A", "duplicate id"},
        BadCards{"misspelt field", R"({"cards": [{"id": "A", "tier": 1, "kinds": ["Orc"], "atack": 3}]})",
                 "A", "unknown field \"atack\""},
        BadCards{"missing tier", R"({"cards": [{"id": "A", "kinds": ["Orc"]}]})", "A", "missing \"tier\""},
        BadCards{"tier out of range", R"({"cards": [{"id": "A", "tier": 40000, "kinds": ["Orc"]}]})",
                 "A", "tier out of range"},
        BadCards{"no kinds", R"({"cards": [{"id": "A", "tier": 1, "kinds": []}]})", "A", "non-empty array"},
        BadCards{"missing id names the position", R"({"cards": [{"id": "A", "tier": 1, "kinds": ["Orc"]},
                  {"tier": 1, "kinds": ["Orc"]}]})",
                 "entry 2", "missing \"id\""},
        BadCards{"zero recipe count", R"({"cards": [{"id": "A", "tier": 1, "kinds": ["Orc"],
                  "recipe": [["cog", 0]]}]})",
                 "A", "recipe count"},
        BadCards{"field given twice", R"({"cards": [{"id": "A", "tier": 1, "tier": 2, "kinds": ["Orc"]}]})",
                 "", "key \"tier\" appears twice"},
        BadCards{"not JSON", R"({"cards": [{"id": "A", "tier": 1,)", "", "not valid JSON"},
        BadCards{"wrong top level", R"([{"id": "A"}])", "", "expected an object with the array \"cards\""}),
    [](const testing::TestParamInfo<BadCards>& info) {
      // Test names may hold only letters, digits and underscores, so every other character becomes
      // '_'; for example, "chance above 100" becomes chance_above_100.
      std::string name;
      // The cast to unsigned char keeps std::isalnum defined for characters with the high bit set.
      for (const char* p = info.param.what; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

// Each name in effect_names() order, given a minimal valid payload, must parse to the variant
// alternative at that same index. This ties the name list to the variant's order.
TEST(EffectJson, EveryVariantParsesToItsOwnIndex) {
  // One valid payload per variant, in variant order.
  const char* const payloads[] = {
      "[1]", "[2]", "[]", "[]", "[]", R"(["Imp", 1])", "[2]", "[2]", "[2, 3]", "[2, 3]", "[0.5]",
      "[0.25]", "[2]", "[]", "[]", R"(["Imp"])", R"(["Imp", 25])", R"(["Orc", 2, 50])",
      R"(["Human", 2, 40])", R"(["Elf", 1])", R"(["Magical", 1])", R"(["Demon", 2])", R"(["Dead", 2])",
      "[1]", "[1]", "[3, 50]", "[3, 30]", R"(["Epic", 20])", "[1.5]"};
  auto names = content::effect_names();
  // One payload per name: adding a variant means adding its payload here at the matching position.
  ASSERT_EQ(names.size(), std::size(payloads));
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The object {"Name": payload} has the same shape as an "effect" value in cards.json.
    nlohmann::json effect = {{std::string(names[i]), nlohmann::json::parse(payloads[i])}};
    auto parsed = content::parse_effect(effect);
    ASSERT_TRUE(parsed.has_value()) << names[i] << ": " << parsed.error();
    EXPECT_EQ(parsed->index(), i) << names[i];
  }
  // Positional values map onto named fields: ["Orc", 2, 50] gives kind Orc, amount 2 and chance
  // 50.
  auto effect = content::parse_effect(nlohmann::json::parse(R"({"ChanceBuffKindAttack": ["Orc", 2, 50]})"));
  ASSERT_TRUE(effect.has_value()) << effect.error();
  auto* v = effect->get_if<common::CardEffect::ChanceBuffKindAttack>();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->kind, common::CardKind::Orc);
  EXPECT_EQ(v->amount, 2);
  EXPECT_FLOAT_EQ(v->chance, 50.0f);
  // A rarity name and a fractional chance of 12.5 are both accepted.
  auto rarity = content::parse_effect(nlohmann::json::parse(R"({"ChanceChangeRarity": ["Legendary", 12.5]})"));
  ASSERT_TRUE(rarity.has_value()) << rarity.error();
  EXPECT_EQ(rarity->get_if<common::CardEffect::ChanceChangeRarity>()->rarity, common::Rarity::Legendary);
}

// check_template returns "" when the template is acceptable, and otherwise an error text.
TEST(TemplateCheck, AcceptsKnownPlaceholdersAndEscapes) {
  std::vector<std::string_view> allowed{"num", "score"};
  EXPECT_EQ(content::check_template("Reach {score} to draw {num:>3}", allowed), "");
  // Doubled braces are literal text, and a format spec such as ":>3" after an allowed name is
  // accepted.
  EXPECT_EQ(content::check_template("{{literal}} {num}", allowed), "");
  // A name outside the allowed list is reported by its name, for example "Invalid key: bonus".
  EXPECT_EQ(content::check_template("Gain {bonus}", allowed), "Invalid key: bonus");
  EXPECT_EQ(content::check_template("oops }", allowed), "Single '}' encountered in format string");
  EXPECT_EQ(content::check_template("open {num", allowed), "Expected '}' before end of string");
}

// A content directory on disk, written per test.
class ContentDir : public testing::Test {
 protected:
  // The directory is self-consistent: Imp summons Imp, its recipe needs cog, which items.json
  // defines, and the MultiplyBank description uses {multiplier}. ValidDirectoryLoads shows that
  // this placeholder is accepted.
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("gildrake_content_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clearing first removes files left by an earlier run of the same test.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "translations");
    write("cards.json", R"({"cards": [{"id": "Imp", "tier": 1, "kinds": ["Demon"],
        "effect": {"Summon": ["Imp"]}, "trigger": "OnPlay", "recipe": [["cog", 1]]}]})");
    write("items.json", R"({"items": [{"id": "cog", "tier": 1}]})");
    write("translations/en.json", R"({"round_ability.MultiplyBank.desc": "Bank x{multiplier}"})");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  void write(const std::string& name, const std::string& text) { std::ofstream(dir_ / name) << text; }
  std::filesystem::path dir_;
};

TEST_F(ContentDir, ValidDirectoryLoads) {
  auto loaded = content::load_content(dir_);
  ASSERT_TRUE(loaded.has_value()) << loaded.error().text();
  EXPECT_EQ(loaded->cards.size(), 1u);
  EXPECT_EQ(loaded->items.size(), 1u);
  EXPECT_EQ(loaded->translations.at(common::GuiLang::EN).at("round_ability.MultiplyBank.desc"), "Bank x{multiplier}");
}

// Each case overwrites one file of the valid directory. Loading must then fail with the full text
// "file: entry: message".
TEST_F(ContentDir, CrossFileMistakesAreNamed) {
  struct Case {
    const char* file;
    const char* text;
    const char* expected;  // full error text
  };
  const Case cases[] = {
      {"cards.json", R"({"cards": [{"id": "Imp", "tier": 1, "kinds": ["Demon"], "recipe": [["gear", 1]]}]})",
       "cards.json: Imp: recipe needs unknown item \"gear\""},
      {"cards.json", R"({"cards": [{"id": "Imp", "tier": 1, "kinds": ["Demon"],
          "effect": {"ChanceSummon": ["Ghost", 10]}, "trigger": "OnPlay"}]})",
       "cards.json: Imp: effect names unknown card \"Ghost\""},
      {"items.json", R"({"items": [{"id": "cog", "tier": 1, "recipe": [["cog", 2]]}]})",
       "items.json: cog: recipe needs the item itself"},
      {"translations/en.json", R"({"round_ability.MultiplyBank.desc": "Bank +{bonus}"})",
       "translations/en.json: round_ability.MultiplyBank.desc: Invalid key: bonus"},
      {"translations/en.json", R"({"round_ability.Earthquake.title": "Quake"})",
       "translations/en.json: round_ability.Earthquake.title: no round ability is called \"Earthquake\""},
      {"translations/en.json", R"({"back": 3})", "translations/en.json: back: the text must be a string, got 3"},
  };
  for (const Case& c : cases) {
    // SetUp is called again before each case, so its remove_all and rewrite restore the valid
    // directory and only the current case's mistake is present.
    SetUp();
    write(c.file, c.text);
    auto loaded = content::load_content(dir_);
    ASSERT_FALSE(loaded.has_value()) << c.expected;
    EXPECT_EQ(loaded.error().text(), c.expected);
  }
}

TEST_F(ContentDir, LanguageFilesMustBeKnownAndEnglishPresent) {
  // A language file whose name is not a known language is refused by name.
  write("translations/fr.json", "{}");
  auto unknown = content::load_content(dir_);
  ASSERT_FALSE(unknown.has_value());
  EXPECT_NE(unknown.error().text().find("unknown language \"fr\""), std::string::npos) << unknown.error().text();

  // fr.json is removed first, so that the only remaining problem is the absence of en.json.
  std::filesystem::remove(dir_ / "translations/fr.json");
  std::filesystem::rename(dir_ / "translations/en.json", dir_ / "translations/ru.json");
  auto no_english = content::load_content(dir_);
  ASSERT_FALSE(no_english.has_value());
  // A missing English file is reported against translations/en.json, the path that should exist,
  // and not against the ru file found.
  EXPECT_EQ(no_english.error().file, "translations/en.json");
}

TEST_F(ContentDir, MissingFileIsNamed) {
  // A required file that is absent is reported by its path relative to the content directory.
  std::filesystem::remove(dir_ / "items.json");
  auto loaded = content::load_content(dir_);
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error().file, "items.json");
}

}  // namespace assetgen_content_errors_test
