// Reading the content directory and checking the files against each other.
#include "content_loader.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <unordered_set>
#include <variant>

#include "content_json.hpp"

namespace content {

namespace {

namespace fs = std::filesystem;

// Content files are small; anything larger is not a content file.
constexpr std::uintmax_t kMaxFileBytes = std::uintmax_t{16} << 20;

// The size is checked before reading, so anything over 16 MiB is refused without being loaded.
// Binary mode keeps the bytes exactly as they are in the file.
common::expected<std::string, ContentError> read_file(const fs::path& path, const std::string& name) {
  std::error_code ec;
  auto size = fs::file_size(path, ec);
  if (ec) return common::unexpected(ContentError{name, "", "cannot read: " + ec.message()});
  if (size > kMaxFileBytes) return common::unexpected(ContentError{name, "", "file too large"});
  std::ifstream in(path, std::ios::binary);
  if (!in) return common::unexpected(ContentError{name, "", "cannot open"});
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return common::unexpected(ContentError{name, "", "read error"});
  return text;
}

// The only language files accepted, keyed by file stem. load_content matches file names against
// this table.
const std::vector<std::pair<std::string_view, common::GuiLang>>& language_files() {
  static const std::vector<std::pair<std::string_view, common::GuiLang>> files = {
      {"en", common::GuiLang::EN}, {"ru", common::GuiLang::RU},
      {"es", common::GuiLang::ES}, {"el", common::GuiLang::EL}};
  return files;
}

// "?" is only reached for a language that is missing from the table.
std::string_view language_code(common::GuiLang lang) {
  for (const auto& [code, l] : language_files())
    if (l == lang) return code;
  return "?";
}

// True when `name` equals the kName of any alternative in RoundAbility::Variant; the fold checks
// every alternative.
template <std::size_t... I>
bool is_round_ability(std::string_view name, std::index_sequence<I...>) {
  return ((std::variant_alternative_t<I, common::RoundAbility::Variant>::kName == name) || ...);
}

}  // namespace

// Returns the placeholder names a round ability's description may use. check_references reads an
// empty result as an unknown ability, so a name that is not a variant alternative always yields
// empty.
std::vector<std::string_view> round_ability_placeholders(std::string_view a) {
  constexpr auto count = std::variant_size_v<common::RoundAbility::Variant>;
  if (!is_round_ability(a, std::make_index_sequence<count>{})) return {};
  if (a == "BuffAttackRandomCard" || a == "BuffDebuffRandomCard") return {"bonus"};
  if (a == "BuffAttackKind" || a == "BuffDebuffKind" || a == "SetAttackKind" || a == "SetDebuffKind")
    return {"kind", "bonus"};
  if (a == "BuffAttackTier" || a == "BuffDebuffTier") return {"tier", "bonus"};
  if (a == "MultiplyBank") return {"multiplier"};
  if (a == "DrawCardsToHands" || a == "ReduceHands" || a == "ReduceDecks") return {"num"};
  if (a == "DrawCardsIfScoreReached") return {"num", "score"};
  if (a == "SummonCardIfScoreReached") return {"ty", "score", "rarity"};
  return {};
}

common::expected<void, ContentError> check_references(const Content& content) {
  std::unordered_set<std::string> items, cards;
  // All ids are collected first, so a recipe or effect can refer to an entry that appears later in
  // its file.
  for (const auto& item : content.items) items.insert(item.ty.str());
  for (const auto& card : content.cards) cards.insert(card.id.str());

  auto check_recipe = [&](const std::optional<common::Recipe>& recipe, const char* file,
                          const std::string& owner) -> common::expected<void, ContentError> {
    if (!recipe) return {};
    for (const auto& [id, count] : *recipe)
      if (!items.contains(id.str()))
        return common::unexpected(ContentError{file, owner, "recipe needs unknown item \"" + id.str() + "\""});
    return {};
  };
  for (const auto& item : content.items) {
    if (auto r = check_recipe(item.recipe, kItemsFile, item.ty.str()); !r) return r;
    // Only a direct self-reference is rejected. A recipe that reaches the item through another
    // item's recipe is not caught here.
    if (item.recipe)
      for (const auto& [id, count] : *item.recipe)
        if (id == item.ty)
          return common::unexpected(ContentError{kItemsFile, item.ty.str(), "recipe needs the item itself"});
  }
  for (const auto& card : content.cards) {
    if (auto r = check_recipe(card.recipe, kCardsFile, card.id.str()); !r) return r;
    if (!card.effect) continue;
    // Only Summon, ChanceSummon and BuffAllNamed name another card. A card may name itself, since
    // its own id is in the set.
    const common::Id* target = nullptr;
    if (auto* e = card.effect->get_if<common::CardEffect::Summon>()) target = &e->card;
    if (auto* e = card.effect->get_if<common::CardEffect::ChanceSummon>()) target = &e->card;
    if (auto* e = card.effect->get_if<common::CardEffect::BuffAllNamed>()) target = &e->card;
    if (target && !cards.contains(target->str()))
      return common::unexpected(
          ContentError{kCardsFile, card.id.str(), "effect names unknown card \"" + target->str() + "\""});
  }

  for (const auto& [lang, table] : content.translations) {
    std::string file = std::string(kTranslationsDir) + "/" + std::string(language_code(lang)) + ".json";
    for (const auto& [key, text] : table) {
      constexpr std::string_view prefix = "round_ability.";
      // Only keys under "round_ability." are checked. Other translation keys are accepted as they
      // are.
      if (!key.starts_with(prefix)) continue;
      std::string_view rest = std::string_view(key).substr(prefix.size());
      std::size_t dot = rest.find('.');
      std::string_view ability = rest.substr(0, dot);
      // "round_ability.MultiplyBank.desc" splits into the ability "MultiplyBank" and the part
      // "desc", which allows {multiplier}. A key with no further dot gets an empty part, and
      // "x.title.extra" gets "title.extra"; both are rejected.
      std::string_view part = dot == std::string_view::npos ? "" : rest.substr(dot + 1);
      auto allowed = round_ability_placeholders(ability);
      if (allowed.empty())
        return common::unexpected(ContentError{file, key, "no round ability is called \"" + std::string(ability) + "\""});
      if (part != "title" && part != "desc")
        return common::unexpected(ContentError{file, key, "expected .title or .desc after the ability name"});
      // Titles are checked against an empty list, so any placeholder in a title is an error.
      std::string problem = check_template(text, part == "desc" ? allowed : std::vector<std::string_view>{});
      if (!problem.empty()) return common::unexpected(ContentError{file, key, problem});
    }
  }
  return {};
}

// Files are loaded as cards, then items, then translations, and the first error ends the load.
// Cross-file references are checked only after every file has parsed.
common::expected<Content, ContentError> load_content(const fs::path& dir) {
  Content out;
  auto cards_text = read_file(dir / kCardsFile, kCardsFile);
  if (!cards_text) return common::unexpected(cards_text.error());
  auto cards = parse_cards(*cards_text, kCardsFile);
  if (!cards) return common::unexpected(cards.error());
  out.cards = std::move(*cards);

  auto items_text = read_file(dir / kItemsFile, kItemsFile);
  if (!items_text) return common::unexpected(items_text.error());
  auto items = parse_items(*items_text, kItemsFile);
  if (!items) return common::unexpected(items.error());
  out.items = std::move(*items);

  const fs::path lang_dir = dir / kTranslationsDir;
  std::error_code ec;
  // The translations directory must exist. Every file in it must be a .json file whose stem is a
  // known language code.
  if (!fs::is_directory(lang_dir, ec))
    return common::unexpected(ContentError{kTranslationsDir, "", "missing directory"});
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(lang_dir, ec)) files.push_back(entry.path());
  if (ec) return common::unexpected(ContentError{kTranslationsDir, "", "cannot list: " + ec.message()});
  std::sort(files.begin(), files.end());  // a fixed order keeps the bundle reproducible
  for (const auto& path : files) {
    std::string name = std::string(kTranslationsDir) + "/" + path.filename().string();
    if (path.extension() != ".json")
      return common::unexpected(ContentError{name, "", "only <lang>.json files belong here"});
    std::string code = path.stem().string();
    auto lang = std::find_if(language_files().begin(), language_files().end(),
                             [&](const auto& f) { return f.first == code; });
    if (lang == language_files().end())
      return common::unexpected(ContentError{name, "", "unknown language \"" + code + "\" (en, ru, es, el)"});
    auto text = read_file(path, name);
    if (!text) return common::unexpected(text.error());
    auto table = parse_translations(*text, name);
    if (!table) return common::unexpected(table.error());
    out.translations.emplace(lang->second, std::move(*table));
  }
  // English is required. Other languages are optional.
  if (!out.translations.contains(common::GuiLang::EN))
    return common::unexpected(ContentError{std::string(kTranslationsDir) + "/en.json", "", "missing: English texts are required"});

  if (auto checked = check_references(out); !checked) return common::unexpected(checked.error());
  return out;
}

}  // namespace content
