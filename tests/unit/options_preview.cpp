// The volume preview rule: whole seconds since the last preview, truncated toward zero, and never
// over a preview that is still playing.
#include <gtest/gtest.h>

#include <chrono>

#include "scene/options.hpp"

namespace options_preview_test {

using client::scene::options::preview_due;
using client::scene::options::WallClock;
using namespace std::chrono_literals;

TEST(OptionsPreview, FourWholeSecondsAndSilence) {
  const WallClock::time_point epoch{};  // where the scene's last preview starts
  const WallClock::time_point t = epoch + 1'000'000s;
  struct Case {
    const char* name;
    WallClock::time_point last;
    WallClock::time_point now;
    bool playing;
    bool due;
  } cases[] = {
      {"first move after start", epoch, t, false, true},
      {"same instant", t, t, false, false},
      {"3.999 s truncates to 3", t, t + 3999ms, false, false},
      {"exactly 4 s", t, t + 4s, false, true},
      {"long after", t, t + 90s, false, true},
      {"long after but still playing", t, t + 90s, true, false},
      {"clock went back", t, t - 5s, false, false},
  };
  for (const Case& c : cases) EXPECT_EQ(preview_due(c.last, c.now, c.playing), c.due) << c.name;
}

}  // namespace options_preview_test
