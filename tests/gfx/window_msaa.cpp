// Multisampling: a window opened with the MSAA 4x hint has four samples per pixel, one opened
// without it none. Each window is opened and closed in turn in this program.
#include <gtest/gtest.h>

#include "gildrake_platform_stats.h"
#include "raylib.h"

namespace window_msaa_test {

int samples_of_a_window(unsigned flags) {
  SetConfigFlags(flags);
  InitWindow(64, 64, "gildrake msaa test");
  if (!IsWindowReady()) return -1;
  const int samples = GildrakeWindowSamples();
  CloseWindow();
  return samples;
}

TEST(WindowMsaa, FourSamplesOnlyWhenAskedFor) {
  SetTraceLogLevel(LOG_WARNING);
  EXPECT_EQ(samples_of_a_window(FLAG_MSAA_4X_HINT), 4);
  EXPECT_EQ(samples_of_a_window(0), 0);
  EXPECT_EQ(GildrakeWindowSamples(), 0) << "no window";
}

}  // namespace window_msaa_test
