// Translation lookup, the named-placeholder formatter and round-ability texts.
#include "app/translations.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

#include "lib.hpp"

namespace client {

namespace {

// Warnings about description templates that cannot be filled go to this log target.
constexpr std::string_view kRendererLogTarget = "client::renderer";

// A template comes from the server's bundle; a huge width must not be able to exhaust memory.
constexpr std::size_t kMaxWidth = 1024;

enum class Align { Left, Centre, Right };

// A parsed placeholder spec. The fill is a view into the template holding one whole UTF-8
// character, and a width of 0 means no padding.
struct Spec {
  std::string_view fill = " ";
  Align align = Align::Left;
  std::size_t width = 0;
  std::optional<std::size_t> precision;
};

// The byte length of the UTF-8 sequence a lead byte starts: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx
// is 3 and 11110xxx is 4. A continuation or invalid byte counts as 1, so a scan always moves
// forward.
std::size_t utf8_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead >> 5) == 0x6) return 2;
  if ((lead >> 4) == 0xe) return 3;
  if ((lead >> 3) == 0x1e) return 4;
  return 1;  // a stray byte counts as one character
}

std::size_t count_chars(std::string_view text) {
  std::size_t chars = 0;
  // A sequence cut off at the end of the text still counts once; stepping past size() just ends
  // the loop.
  for (std::size_t i = 0; i < text.size(); i += utf8_length(static_cast<unsigned char>(text[i]))) ++chars;
  return chars;
}

// The first `chars` characters of `text`.
std::string_view take_chars(std::string_view text, std::size_t chars) {
  std::size_t i = 0;
  for (; i < text.size() && chars > 0; --chars) i += utf8_length(static_cast<unsigned char>(text[i]));
  // The min stops a sequence truncated at the end from pushing the cut past the text. A count of 0
  // gives an empty view.
  return text.substr(0, std::min(i, text.size()));
}

std::optional<Align> align_of(char c) {
  switch (c) {
    case '<': return Align::Left;
    case '^': return Align::Centre;
    case '>': return Align::Right;
    default: return std::nullopt;
  }
}

// Reads a run of digits at `pos`; nothing when there is none or it exceeds `limit`.
std::optional<std::size_t> read_number(std::string_view text, std::size_t& pos, std::size_t limit) {
  std::size_t value = 0;
  // A number too large for size_t makes from_chars report out of range, which is refused just like
  // a value above limit. pos moves only on success.
  const auto [end, error] = std::from_chars(text.data() + pos, text.data() + text.size(), value);
  if (error != std::errc{} || value > limit) return std::nullopt;
  pos = static_cast<std::size_t>(end - text.data());
  return value;
}

std::optional<Spec> parse_spec(std::string_view text) {
  Spec spec;
  std::size_t pos = 0;
  const std::size_t fill_length =
      text.empty() ? 0 : std::min(utf8_length(static_cast<unsigned char>(text[0])), text.size());
  // A fill counts only when an align sign follows it. So "*^7" is fill '*', centre, width 7, while
  // "^7" is centre and width 7 with the default space fill, and "<<" uses '<' as its fill.
  if (text.size() > fill_length && align_of(text[fill_length])) {
    spec.fill = text.substr(0, fill_length);
    spec.align = *align_of(text[fill_length]);
    pos = fill_length + 1;
  } else if (!text.empty() && align_of(text[0])) {
    spec.align = *align_of(text[0]);
    pos = 1;
  }
  if (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    // A width above kMaxWidth fails the whole spec, so the placeholder becomes an "Invalid format
    // spec" error.
    const auto width = read_number(text, pos, kMaxWidth);
    if (!width) return std::nullopt;
    spec.width = *width;
  }
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    // Precision is capped only by size_t, because it can only shorten the value. A '.' without
    // digits fails.
    spec.precision = read_number(text, pos, static_cast<std::size_t>(-1));
    if (!spec.precision) return std::nullopt;
  }
  // The 's' type is accepted and ignored; anything after it makes the spec invalid.
  if (pos < text.size() && text[pos] == 's') ++pos;
  if (pos != text.size()) return std::nullopt;
  return spec;
}

void append_formatted(std::string& out, std::string_view value, const Spec& spec) {
  if (spec.precision) value = take_chars(value, *spec.precision);
  const std::size_t chars = count_chars(value);
  const std::size_t padding = spec.width > chars ? spec.width - chars : 0;
  // Right alignment puts all the padding before the value and left puts it all after. Centre
  // splits it with the odd unit after: "abc" at width 8 centred gives 2 fills, "abc", then 3
  // fills. Width counts characters, not bytes, after precision has cut the value.
  const std::size_t before = spec.align == Align::Right ? padding : spec.align == Align::Centre ? padding / 2 : 0;
  for (std::size_t i = 0; i < before; ++i) out += spec.fill;
  out += value;
  for (std::size_t i = before; i < padding; ++i) out += spec.fill;
}

// The placeholders each round ability offers to its description template.
std::vector<NamedValue> placeholders(const common::RoundAbility& ability) {
  using common::RoundAbility;
  // Numbers use fmt's default form. Only the multiplier is fixed to two decimals, so 1.5 shows as
  // "1.50".
  const auto text = [](auto number) { return fmt::format("{}", number); };
  const auto kind = [](common::CardKind k) { return std::string(common::reflect::enum_name(k)); };
  // The static_assert in the last branch stops compilation when a RoundAbility alternative has no
  // branch of its own.
  return std::visit(
      [&](const auto& a) -> std::vector<NamedValue> {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, RoundAbility::BuffAttackRandomCard> ||
                      std::is_same_v<A, RoundAbility::BuffDebuffRandomCard>)
          return {{"bonus", text(a.amount)}};
        else if constexpr (std::is_same_v<A, RoundAbility::BuffAttackKind> ||
                           std::is_same_v<A, RoundAbility::BuffDebuffKind> ||
                           std::is_same_v<A, RoundAbility::SetAttackKind> ||
                           std::is_same_v<A, RoundAbility::SetDebuffKind>)
          return {{"kind", kind(a.kind)}, {"bonus", text(a.amount)}};
        else if constexpr (std::is_same_v<A, RoundAbility::BuffAttackTier> ||
                           std::is_same_v<A, RoundAbility::BuffDebuffTier>)
          return {{"tier", text(a.tier.value)}, {"bonus", text(a.amount)}};
        else if constexpr (std::is_same_v<A, RoundAbility::MultiplyBank>)
          return {{"multiplier", fmt::format("{:.2f}", a.factor)}};
        else if constexpr (std::is_same_v<A, RoundAbility::DrawCardsToHands> ||
                           std::is_same_v<A, RoundAbility::ReduceHands> ||
                           std::is_same_v<A, RoundAbility::ReduceDecks>)
          return {{"num", text(a.count)}};
        else if constexpr (std::is_same_v<A, RoundAbility::DrawCardsIfScoreReached>)
          return {{"num", text(a.count)}, {"score", text(a.score)}};
        else if constexpr (std::is_same_v<A, RoundAbility::SummonCardIfScoreReached>)
          return {{"ty", a.card.first.str()},
                  {"score", text(a.score)},
                  {"rarity", std::string(common::reflect::enum_name(a.card.second))}};
        else
          static_assert(sizeof(A) == 0, "every round ability needs its placeholders");
      },
      ability.v);
}

}  // namespace

void Translations::replace(Table table) {
  texts_.clear();
  for (auto& [language, entries] : table) {
    Texts& texts = texts_[language];
    texts.reserve(entries.size());
    while (!entries.empty()) {
      // Node extraction lets both key and text be moved rather than copied into the new maps. The
      // current language stays as it was even if the new table lacks it.
      auto node = entries.extract(entries.begin());
      texts.emplace(std::move(node.key()), std::move(node.mapped()));
    }
  }
}

std::string_view Translations::lookup(std::string_view key) const {
  // A missing language and a missing key both fall back to the key. The returned view may then
  // point into the caller's string, which must outlive it.
  const auto texts = texts_.find(language_);
  if (texts == texts_.end()) return key;
  // The transparent hash and equal_to<> let a string_view be looked up without building a
  // temporary string.
  const auto text = texts->second.find(key);
  return text == texts->second.end() ? key : std::string_view(text->second);
}

std::string Translations::tr(std::string_view key) const { return std::string(lookup(key)); }

common::expected<std::string, std::string> format_named(std::string_view template_text,
                                                        std::span<const NamedValue> values) {
  std::string out;
  out.reserve(template_text.size());
  for (std::size_t i = 0; i < template_text.size();) {
    const char c = template_text[i];
    const bool doubled = i + 1 < template_text.size() && template_text[i + 1] == c;
    // A '}' that is not part of "}}" fails at once, and the output built so far is discarded.
    if (c == '}') {
      if (!doubled) return common::unexpected(std::string("Single '}' encountered in format string"));
      out += '}';
      i += 2;
    } else if (c != '{') {
      out += c;
      ++i;
    } else if (doubled) {
      out += '{';
      i += 2;
    } else {
      // A placeholder runs to the next '}', so a name cannot contain one. A '{' inside ends up in
      // the name and fails as an invalid key.
      const std::size_t close = template_text.find('}', i + 1);
      if (close == std::string_view::npos)
        return common::unexpected(std::string("Expected '}' before end of string"));
      const std::string_view inner = template_text.substr(i + 1, close - i - 1);
      const std::size_t colon = inner.find(':');
      const std::string_view name = inner.substr(0, colon);
      // Without a colon the whole inner text is the name and the spec is empty, which parses to
      // left alignment with no width.
      const std::string_view spec_text = colon == std::string_view::npos ? std::string_view{} : inner.substr(colon + 1);
      // With duplicate names the first match wins. The key is checked before the spec, so
      // "{nope:!}" reports the key.
      const auto value = std::ranges::find(values, name, &NamedValue::name);
      if (value == values.end()) return common::unexpected(fmt::format("Invalid key: {}", name));
      const auto spec = parse_spec(spec_text);
      if (!spec) return common::unexpected(fmt::format("Invalid format spec: {}", spec_text));
      append_formatted(out, value->value, *spec);
      i = close + 1;
    }
  }
  return out;
}

RoundAbilityTexts round_ability_texts(const Translations& translations, const common::RoundAbility& ability) {
  // The active alternative's kName forms both translation keys.
  const std::string_view name = std::visit([](const auto& a) { return std::decay_t<decltype(a)>::kName; }, ability.v);
  const std::string description_key = fmt::format("round_ability.{}.desc", name);
  RoundAbilityTexts texts{translations.tr(fmt::format("round_ability.{}.title", name)), {}};
  const auto values = placeholders(ability);
  // The template is only viewed, not copied. If it has no text, lookup returns the key itself,
  // which has no braces and comes out unchanged.
  auto description = format_named(translations.lookup(description_key), values);
  if (description) {
    texts.description = std::move(*description);
  } else {
    common::logging::warn(kRendererLogTarget, "Cannot format {}: {}", description_key, description.error());
    // A template that cannot be filled is shown as its own key.
    texts.description = description_key;
  }
  return texts;
}

}  // namespace client
