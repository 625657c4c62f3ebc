// The two built-in TrueType faces and the font names built from them: family key "play"
// (regular) or "play-bold", a hyphen and an even pixel size from 6 to 90, e.g. "play-24".
// A font is rasterised and uploaded only when a name is first asked for; every size uses the same
// codepoint list, so a font built late measures exactly like one built at start-up.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "gildrake_text.h"
#include "raylib.h"

namespace client::fonts {

inline constexpr int kMinSize = 6;
inline constexpr int kMaxSize = 90;

enum class Face { Regular, Bold };

struct FontKey {
  Face face = Face::Regular;
  int size = 0;
  friend bool operator==(const FontKey&, const FontKey&) = default;
};

// The key of a font name that exists ("play-24", "play-bold-34"); nothing for any other text,
// including odd or out-of-range sizes and non-canonical spellings such as "play-024".
std::optional<FontKey> parse_font_name(std::string_view name);
std::string font_name(FontKey key);

// Every font name, regular faces first, sizes ascending (86 names).
std::vector<std::string> all_font_names();

// Latin-1, Latin Extended-A/B, Greek, Greek Extended, Cyrillic and General Punctuation, in the
// order they are loaded (1295 codepoints).
std::span<const int> codepoints();

// The embedded TrueType file of a face.
std::span<const std::uint8_t> face_bytes(Face face);

// Rasterises and uploads one font (render thread, window open), or only uploads it when
// `rasterised` holds its pixels already (taking them). Ends the program when the font comes out
// without glyphs or without a texture.
std::shared_ptr<Font> load_font(FontKey key, GildrakeFontPixels* rasterised = nullptr);

// Rasterises a list of fonts, in order, on a thread of its own, so that start-up can build the
// first screen's fonts while the window is being created and the first frame only uploads them.
class FontPrefetch {
 public:
  explicit FontPrefetch(std::vector<FontKey> keys);
  ~FontPrefetch();  // waits for the thread; pixels nobody took are freed
  FontPrefetch(const FontPrefetch&) = delete;
  FontPrefetch& operator=(const FontPrefetch&) = delete;

  // The pixels of `key`, waiting for the thread to get to it; null when the key is not on the
  // list or was taken before. The caller owns the result (see load_font).
  GildrakeFontPixels* take(FontKey key);

 private:
  struct Slot {
    FontKey key;
    GildrakeFontPixels* pixels = nullptr;
    bool done = false;
    bool taken = false;
  };
  void run();

  std::mutex mutex_;
  std::condition_variable finished_;
  std::vector<Slot> slots_;
  std::thread thread_;  // last: started once the slots exist
};

}  // namespace client::fonts
