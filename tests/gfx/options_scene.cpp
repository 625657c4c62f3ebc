// The options screen in a real window, driven by synthetic mouse input: the volume slider with
// its preview rule (on a clock the test sets), the frame-cap and debug checkboxes, the admin row
// that only administrators see, and the way back.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/app.hpp"
#include "frame_harness.hpp"
#include "gl_fixture.hpp"
#include "gui/gui.hpp"
#include "protocol/mod.hpp"
#include "scene/options.hpp"

namespace options_scene_test {

using namespace client;
using namespace std::chrono_literals;
using app::State;
using app::StateTag;
using gl_test::ColorNear;
using scene::options::OptionsScene;
using scene::options::WallClock;
using P = common::protocol::Packet;

constexpr Color kWood{120, 80, 40, 255};
constexpr Color kMark{230, 159, 18, 255};  // #e69f12

// Row geometry: controls start after a 400-pixel label and a 24-pixel gap.
constexpr int kControlX = 64 + 400 + 24;
constexpr int kSliderHandleY = 128 + 30;
constexpr int kFpsBoxY = 192 + 30;
constexpr int kDebugBoxY = 256 + 30;
constexpr int kAdminY = 384 + 24;

// What the screen did outside the GUI, on a clock the test moves.
struct Recorder {
  WallClock::time_point now = WallClock::time_point{} + 1'000'000s;
  bool playing = false;
  std::vector<float> volumes;
  std::vector<int> fps;
  std::vector<std::pair<std::string, float>> plays;
};

class Options : public frame_test::FrameTest {
 protected:
  void SetUp() override {
    frame_test::FrameTest::SetUp();
    add_textures({"bg_wood_dark"}, kWood);

    // The App's scene list is fixed when it is built, so the watched scene goes in first.
    scene::options::OptionsPlatform platform;
    platform.now = [this] { return rec.now; };
    platform.set_master_volume = [this](float v) { rec.volumes.push_back(v); };
    platform.set_target_fps = [this](int fps) { rec.fps.push_back(fps); };
    platform.sound_playing = [this](renderer::Renderer&, std::string_view) { return rec.playing; };
    platform.play_sound = [this](renderer::Renderer&, std::string_view name, float v) {
      rec.plays.emplace_back(std::string(name), v);
    };
    context->services->register_service(std::make_shared<OptionsScene>(context, std::move(platform)));
    app = app::App::create(context);
    enter(State::of(StateTag::Options));
    frame();
  }

  // A test that stops while dragging must not leave the button held for the next one.
  void TearDown() override {
    frame_test::push_button(false, 0, 0);
    poll();
    frame_test::FrameTest::TearDown();
  }

  // Takes in pushed input without drawing, so the next frame is the only one that sees it.
  static void poll() {
    BeginDrawing();
    EndDrawing();
  }

  // Moves the held mouse to `x` on the slider row and draws the one frame that reports it.
  void drag_to(int x) {
    frame_test::push_motion(x, kSliderHandleY);
    poll();
    frame();
  }

  Recorder rec;
};

TEST_F(Options, VolumePreviewPlaysAtMostOnceEveryFourSeconds) {
  // The handle starts at the stored 0.3: x = 488 + 0.3 * 200.
  frame_test::push_button(true, kControlX + 60, kSliderHandleY);
  poll();
  frame();
  ASSERT_TRUE(rec.volumes.empty()) << "pressing the handle alone moves nothing";

  struct Step {
    const char* name;
    WallClock::duration later;
    bool playing;
    int x;
    float volume;
    std::size_t plays;
  } steps[] = {
      {"first move plays", 0s, false, kControlX + 100, 0.5f, 1},
      {"3.9 s later only sets the volume", 3900ms, false, kControlX + 140, 0.7f, 1},
      {"4 s after the preview plays again", 4000ms, false, kControlX + 20, 0.1f, 2},
      {"a preview still playing is not restarted", 9000ms, true, kControlX + 60, 0.3f, 2},
      {"once it has ended", 9100ms, false, kControlX + 400, 1.0f, 3},  // beyond the track end
  };
  const WallClock::time_point start = rec.now;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    rec.now = start + s.later;
    rec.playing = s.playing;
    drag_to(s.x);
    ASSERT_FALSE(rec.volumes.empty());
    EXPECT_FLOAT_EQ(rec.volumes.back(), s.volume);
    ASSERT_EQ(rec.plays.size(), s.plays);
    EXPECT_EQ(rec.plays.back().first, "gui_success");
  }
  EXPECT_FLOAT_EQ(rec.plays[0].second, 0.5f) << "the preview plays at the new volume";
  EXPECT_FLOAT_EQ(rec.plays[1].second, 0.1f);

  frame_test::push_button(false, kControlX + 400, kSliderHandleY);
  poll();
  frame();
  const std::size_t moves = rec.volumes.size();
  drag_to(kControlX + 10);
  EXPECT_EQ(rec.volumes.size(), moves) << "released: the slider no longer follows the mouse";
  EXPECT_FLOAT_EQ(r->sliders.at("options_volume").first, 1.0f);
}

TEST_F(Options, FrameCapCheckboxStartsOnAndSetsTheTargetRate) {
  frame([](const gl_test::Pixels& screen) {
    EXPECT_TRUE(ColorNear(screen.at(kControlX + 30, kFpsBoxY), kMark)) << "ticked at first";
  });
  click(kControlX + 30, kFpsBoxY);
  click(kControlX + 30, kFpsBoxY);
  click(kControlX + 30, kFpsBoxY);
  EXPECT_EQ(rec.fps, (std::vector<int>{0, 120, 0}));
  frame_test::push_motion(20, 800);
  frame();
  frame([](const gl_test::Pixels& screen) {
    EXPECT_TRUE(ColorNear(screen.at(kControlX + 30, kFpsBoxY), kWood)) << "unticked: no mark";
  });
}

// The box shows the client's one frame cap, the Renderer's value that F3 flips in the frame
// update, and ticking or unticking it changes that same value.
TEST_F(Options, FrameCapCheckboxShowsAndSetsTheSharedCap) {
  const auto ticked = [this] {
    bool on = false;
    frame([&](const gl_test::Pixels& screen) { on = ColorNear(screen.at(kControlX + 30, kFpsBoxY), kMark); });
    return on;
  };
  frame_test::push_motion(20, 800);
  frame();
  struct Step {
    const char* name;
    std::function<void()> act;
    int cap;
    bool shown;
    std::vector<int> set;
  };
  const std::vector<Step> steps = {
      {"F3 lifts the cap", [&] { r->fps_limit = 0; }, 0, false, {}},
      {"the box puts it back", [&] { click(kControlX + 30, kFpsBoxY); }, 120, true, {120}},
      {"the box lifts it", [&] { click(kControlX + 30, kFpsBoxY); }, 0, false, {120, 0}},
      {"F3 puts it back", [&] { r->fps_limit = 120; }, 120, true, {120, 0}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    frame_test::push_motion(20, 800);
    frame();
    EXPECT_EQ(r->fps_limit, step.cap);
    EXPECT_EQ(ticked(), step.shown);
    EXPECT_EQ(rec.fps, step.set);
  }
}

TEST_F(Options, DebugCheckboxFlipsTheOverlayFlag) {
  struct Case {
    const char* name;
    bool flag_before;  // F1 may have flipped it already
    bool flag_after;
  } cases[] = {
      {"off turns on", false, true},
      {"after F1 the box turns it off again", true, false},
      {"and on", false, true},
  };
  for (const Case& c : cases) {
    app->debug_overlay = c.flag_before;
    click(kControlX + 30, kDebugBoxY);
    EXPECT_EQ(app->debug_overlay.load(), c.flag_after) << c.name;
  }
  EXPECT_TRUE(rec.fps.empty()) << "the debug box leaves the frame cap alone";
}

TEST_F(Options, AdminRowOnlyForAdministrators) {
  const float first_width =
      gui::draw_element(*r, gui::coloured_button(0, "Generate 100 cards", Color{26, 84, 171, 255}, 24), 0, 0, 48,
                        false, true)
          .width;
  const int gold_x = kControlX + static_cast<int>(first_width) + 12 + 20;
  struct Case {
    const char* name;
    bool admin;
    std::vector<P> expected;
  } cases[] = {
      {"player", false, {}},
      {"administrator", true, {P{P::AdminGenCards{100}}, P{P::AdminGenGold{10000}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app->is_admin = c.admin;
    frame_test::push_motion(20, 800);
    frame();
    frame([&](const gl_test::Pixels& screen) {
      EXPECT_EQ(static_cast<bool>(ColorNear(screen.at(kControlX + 20, kAdminY), kWood)), !c.admin)
          << "the first button's face";
    });
    sent();
    click(kControlX + 20, kAdminY);
    click(gold_x, kAdminY);
    EXPECT_EQ(sent(), c.expected);
  }
}

TEST_F(Options, BackReturnsToTheMainMenuAndValuesStay) {
  click(kControlX + 30, kFpsBoxY);  // untick
  click(80, 35);
  EXPECT_EQ(app->snapshot().state, State::of(StateTag::MainMenu));
  enter(State::of(StateTag::Options));
  frame_test::push_motion(20, 800);
  frame();
  frame([](const gl_test::Pixels& screen) {
    EXPECT_TRUE(ColorNear(screen.at(kControlX + 30, kFpsBoxY), kWood)) << "still unticked on return";
  });
}

}  // namespace options_scene_test
