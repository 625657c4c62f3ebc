// Word splitting and case mapping on code points decoded with utf8proc.
#include "word_case.hpp"

#include <utf8proc.h>

#include <vector>

namespace common {
namespace {

// Separator marks the characters that end a word and are dropped. Every other kind stays in the
// word, and starts_word looks only at Lower, Upper, OtherLetter and Digit.
enum class Kind { Separator, Lower, Upper, OtherLetter, Digit, Other };

// Each code point is classified once during decoding, so starts_word can compare neighbours
// without asking utf8proc again.
struct CodePoint {
  utf8proc_int32_t value;
  Kind kind;
};

constexpr utf8proc_int32_t kReplacement = 0xFFFD;

// The separator test comes before the category lookup, so '_', '-' and ' ' never count as Other.
// Title-case letters count as Upper, and modifier and other letters count as OtherLetter.
Kind classify(utf8proc_int32_t cp) {
  if (cp == '_' || cp == '-' || cp == ' ') return Kind::Separator;
  switch (utf8proc_category(cp)) {
    case UTF8PROC_CATEGORY_LL: return Kind::Lower;
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LT: return Kind::Upper;
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO: return Kind::OtherLetter;
    case UTF8PROC_CATEGORY_ND: return Kind::Digit;
    default: return Kind::Other;
  }
}

bool is_letter(Kind k) { return k == Kind::Lower || k == Kind::Upper || k == Kind::OtherLetter; }

// Reserving text.size() entries is enough because every code point takes at least one byte.
std::vector<CodePoint> decode(std::string_view text) {
  std::vector<CodePoint> out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  auto left = static_cast<utf8proc_ssize_t>(text.size());
  while (left > 0) {
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t used = utf8proc_iterate(bytes, left, &cp);
    // Stepping by exactly one byte keeps the loop moving. U+FFFD is not a letter or a digit, so it
    // joins the current word without splitting it: "ab\xFFcd" stays one word.
    if (used <= 0) {  // skip one bad byte and carry on
      cp = kReplacement;
      used = 1;
    }
    out.push_back({cp, classify(cp)});
    bytes += used;
    left -= used;
  }
  return out;
}

// True when a new word starts at cps[i]; cps[i - 1] belongs to the current word.
bool starts_word(const std::vector<CodePoint>& cps, std::size_t i) {
  // The caller guarantees i >= 1, because for_each_word only calls this once a word is open.
  const Kind prev = cps[i - 1].kind;
  const Kind cur = cps[i].kind;
  if (prev == Kind::Lower && cur == Kind::Upper) return true;
  if (is_letter(prev) && cur == Kind::Digit) return true;
  if (prev == Kind::Digit && is_letter(cur)) return true;
  // In "HTMLParser" at 'P' (i = 4), prev 'L' and cur 'P' are Upper and 'a' follows, so "HTML" ends
  // there. A trailing run such as "ParserHTML" never splits inside "HTML", because no lower-case
  // letter follows.
  return prev == Kind::Upper && cur == Kind::Upper && i + 1 < cps.size() &&
         cps[i + 1].kind == Kind::Lower;
}

// Four bytes hold the longest UTF-8 sequence. utf8proc_encode_char returns how many bytes it
// wrote.
void append_utf8(std::string& out, utf8proc_int32_t cp) {
  utf8proc_uint8_t buf[4];
  const utf8proc_ssize_t n = utf8proc_encode_char(cp, buf);
  out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
}

// Calls emit(first, last) for each word as a half-open range of code-point indices.
template <class Emit>
void for_each_word(const std::vector<CodePoint>& cps, Emit emit) {
  // Leading, trailing and repeated separators never produce an empty word: "fire--dragon" gives
  // [0,4) and [6,12).
  std::size_t start = 0;
  bool in_word = false;
  for (std::size_t i = 0; i < cps.size(); ++i) {
    if (cps[i].kind == Kind::Separator) {
      if (in_word) emit(start, i);
      in_word = false;
    } else if (!in_word) {
      start = i;
      in_word = true;
    } else if (starts_word(cps, i)) {
      emit(start, i);
      start = i;
    }
  }
  // Emits the last word when the text does not end in a separator.
  if (in_word) emit(start, cps.size());
}

}  // namespace

// "FireDragon2" becomes "fire_dragon_2", since a digit after a letter starts a word. Empty input,
// or input made only of separators, gives "".
std::string to_snake_case(std::string_view text) {
  const auto cps = decode(text);
  std::string out;
  out.reserve(text.size() + 8);
  for_each_word(cps, [&](std::size_t first, std::size_t last) {
    if (!out.empty()) out.push_back('_');
    for (std::size_t i = first; i < last; ++i) append_utf8(out, utf8proc_tolower(cps[i].value));
  });
  return out;
}

std::string to_title_case(std::string_view text) {
  const auto cps = decode(text);
  std::string out;
  out.reserve(text.size() + 8);
  for_each_word(cps, [&](std::size_t first, std::size_t last) {
    if (!out.empty()) out.push_back(' ');
    // Uses title case rather than upper case for the first code point, which matters for digraph
    // letters. A first code point that is a digit is left unchanged.
    append_utf8(out, utf8proc_totitle(cps[first].value));
    for (std::size_t i = first + 1; i < last; ++i) append_utf8(out, utf8proc_tolower(cps[i].value));
  });
  return out;
}

}  // namespace common
