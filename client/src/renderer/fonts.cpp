// Built-in faces embedded at build time (the TrueType files found when the build was configured),
// font-name parsing and one-font loading.
#include "renderer/fonts.hpp"

#include <array>
#include <charconv>
#include <system_error>
#include <utility>

#include "app/fatal.hpp"
#include "lib.hpp"

#if !defined(GILDRAKE_FONT_REGULAR_PATH) || !defined(GILDRAKE_FONT_BOLD_PATH)
#error "the build must define GILDRAKE_FONT_REGULAR_PATH and GILDRAKE_FONT_BOLD_PATH"
#endif

// The files are assembled into read-only data as they are; the byte after each keeps the end
// symbol inside the section.
__asm__(
    ".pushsection .rodata\n"
    ".balign 16\n"
    ".global gildrake_play_regular_begin\n"
    ".hidden gildrake_play_regular_begin\n"
    "gildrake_play_regular_begin:\n"
    ".incbin \"" GILDRAKE_FONT_REGULAR_PATH "\"\n"
    ".global gildrake_play_regular_end\n"
    ".hidden gildrake_play_regular_end\n"
    "gildrake_play_regular_end:\n"
    ".byte 0\n"
    ".balign 16\n"
    ".global gildrake_play_bold_begin\n"
    ".hidden gildrake_play_bold_begin\n"
    "gildrake_play_bold_begin:\n"
    ".incbin \"" GILDRAKE_FONT_BOLD_PATH "\"\n"
    ".global gildrake_play_bold_end\n"
    ".hidden gildrake_play_bold_end\n"
    "gildrake_play_bold_end:\n"
    ".byte 0\n"
    ".popsection\n");

// Embeds the two TrueType faces in read-only data, maps font names to and from (face, size) keys,
// and turns a key into an uploaded raylib font. Each font is rasterised from the embedded bytes
// with one fixed codepoint table and then uploaded; load_font does both, or only the upload when
// it is handed pixels. FontPrefetch rasterises a list of keys on a worker thread and shares one
// slot per key with the render thread under a single mutex. take hands each slot's pixels out
// once, and the destructor joins the thread before freeing what was never taken.
extern "C" const std::uint8_t gildrake_play_regular_begin[];
extern "C" const std::uint8_t gildrake_play_regular_end[];
extern "C" const std::uint8_t gildrake_play_bold_begin[];
extern "C" const std::uint8_t gildrake_play_bold_end[];

namespace client::fonts {

namespace {

constexpr std::string_view kTarget = "client::renderer";
constexpr std::string_view kRegularPrefix = "play-";
constexpr std::string_view kBoldPrefix = "play-bold-";

struct Range {
  int first, last;
};
// The table follows this order, not codepoint order, so Greek Extended (7936–8191) comes before
// Cyrillic (1024–1279); the sizes sum to 1295.
constexpr std::array<Range, 8> kRanges{{
    {32, 32}, {33, 126}, {160, 255}, {256, 591}, {880, 1023}, {7936, 8191}, {1024, 1279}, {8192, 8303}}};

// Evaluated at compile time to size the table: 1 + 94 + 96 + 336 + 144 + 256 + 256 + 112 = 1295.
constexpr std::size_t count_codepoints() {
  std::size_t n = 0;
  for (const Range& r : kRanges) n += static_cast<std::size_t>(r.last - r.first + 1);
  return n;
}

// Not const: raylib takes the list through a non-const pointer.
std::array<int, count_codepoints()>& codepoint_table() {
  // A function-local static is built once, and C++ makes that first initialisation thread-safe,
  // which matters because the prefetch thread and the render thread can both reach it first.
  static std::array<int, count_codepoints()> table = [] {
    std::array<int, count_codepoints()> out{};
    std::size_t i = 0;
    for (const Range& r : kRanges)
      for (int c = r.first; c <= r.last; ++c) out[i++] = c;
    return out;
  }();
  return table;
}

// Gives the shared_ptr from load_font ownership of both the GPU font and the heap Font struct.
struct FontDeleter {
  void operator()(Font* font) const {
    UnloadFont(*font);
    delete font;
  }
};

}  // namespace

std::optional<FontKey> parse_font_name(std::string_view name) {
  Face face = Face::Regular;
  std::string_view digits;
  // Bold is tried first because "play-bold-24" also starts with "play-"; in the other order its
  // digits would be "bold-24" and the name would be rejected.
  if (name.starts_with(kBoldPrefix)) {
    face = Face::Bold;
    digits = name.substr(kBoldPrefix.size());
  } else if (name.starts_with(kRegularPrefix)) {
    digits = name.substr(kRegularPrefix.size());
  } else {
    return std::nullopt;
  }
  // One or two characters with no leading zero, so "play-024" and "play-06" fail while "play-6"
  // passes.
  if (digits.empty() || digits.size() > 2 || digits.front() == '0') return std::nullopt;
  int size = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), size);
  // Rejects leftovers such as "2x", which from_chars would otherwise read as 2.
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  // "play-bold-34" gives {Bold, 34}; "play-7" fails as odd and "play-92" as above 90. A "-4" that
  // from_chars accepts fails here as below 6.
  if (size < kMinSize || size > kMaxSize || size % 2 != 0) return std::nullopt;
  return FontKey{face, size};
}

std::string font_name(FontKey key) {
  return std::string(key.face == Face::Bold ? kBoldPrefix : kRegularPrefix) + std::to_string(key.size);
}

std::vector<std::string> all_font_names() {
  std::vector<std::string> names;
  for (Face face : {Face::Regular, Face::Bold})
    for (int size = kMinSize; size <= kMaxSize; size += 2) names.push_back(font_name(FontKey{face, size}));
  return names;
}

std::span<const int> codepoints() { return codepoint_table(); }

std::span<const std::uint8_t> face_bytes(Face face) {
  if (face == Face::Bold) {
    // The end symbol sits before the padding byte, so the span covers exactly the included file.
    return {gildrake_play_bold_begin, static_cast<std::size_t>(gildrake_play_bold_end - gildrake_play_bold_begin)};
  }
  return {gildrake_play_regular_begin,
          static_cast<std::size_t>(gildrake_play_regular_end - gildrake_play_regular_begin)};
}

namespace {

GildrakeFontPixels* rasterise(FontKey key) {
  const std::span<const std::uint8_t> bytes = face_bytes(key.face);
  const auto& list = codepoint_table();
  // Returns new pixels that the caller owns: load_font passes them straight to the upload, and the
  // prefetch stores them in a slot.
  return GildrakeRasteriseFont(bytes.data(), static_cast<int>(bytes.size()), key.size, list.data(),
                               static_cast<int>(list.size()));
}

}  // namespace

std::shared_ptr<Font> load_font(FontKey key, GildrakeFontPixels* rasterised) {
  // Pixels from the prefetch are used when given; otherwise the font is rasterised here on the
  // calling thread.
  const Font font = GildrakeUploadFont(rasterised != nullptr ? rasterised : rasterise(key));
  if (font.glyphCount <= 0 || font.glyphs == nullptr || font.texture.id == 0) {
    UnloadFont(font);
    fatal_exit(kTarget, fmt::format("Font {} could not be loaded", font_name(key)));
  }
  common::logging::trace(kTarget, "Font {} built ({}x{} atlas)", font_name(key), font.texture.width,
                         font.texture.height);
  // The Font struct is copied to the heap so that the deleter can unload it once the last shared
  // owner is gone.
  return std::shared_ptr<Font>(new Font(font), FontDeleter{});
}

FontPrefetch::FontPrefetch(std::vector<FontKey> keys) {
  slots_.reserve(keys.size());
  for (FontKey key : keys) slots_.push_back(Slot{key});
  // slots_ is filled before the thread starts, so run never sees the vector grow.
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    // No thread: every font is rasterised when first used, as without a prefetch.
    for (Slot& slot : slots_) slot.done = true;
  }
}

FontPrefetch::~FontPrefetch() {
  if (thread_.joinable()) thread_.join();
  // Slots that were taken hold null, because take exchanges their pointer out.
  for (Slot& slot : slots_) GildrakeFreeFontPixels(slot.pixels);
}

void FontPrefetch::run() {
  // The keys never change after construction; only the results are shared.
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    // Rasterising happens outside the lock, so take calls for slots already done are not held up
    // by this one.
    GildrakeFontPixels* pixels = rasterise(slots_[i].key);
    {
      const std::lock_guard lock(mutex_);
      slots_[i].pixels = pixels;
      slots_[i].done = true;
    }
    // Wakes every waiting take; each rechecks its own slot's done flag.
    finished_.notify_all();
  }
}

GildrakeFontPixels* FontPrefetch::take(FontKey key) {
  std::unique_lock lock(mutex_);
  for (Slot& slot : slots_) {
    // Skipping taken slots lets a key listed twice be handed out once per listing.
    if (slot.key != key || slot.taken) continue;
    // Waits only for this slot; when no thread could be started, done is already true and the
    // pointer is null, so load_font rasterises itself.
    finished_.wait(lock, [&] { return slot.done; });
    slot.taken = true;
    return std::exchange(slot.pixels, nullptr);
  }
  return nullptr;
}

}  // namespace client::fonts
