// Per-frame bookkeeping that needs no window: double clicks, held Backspace, title-message
// movement, the loader's dots and the path animation they use, and the sprite-effect list.
#include <gtest/gtest.h>

#include <cmath>

#include "game/animation.hpp"
#include "app/app.hpp"
#include "app/loader.hpp"
#include "renderer/renderer.hpp"

namespace app_frame_test {

using namespace client;
using namespace std::chrono_literals;

// The four gaps sit on both sides of the double-click window. A gap of exactly 300 ms still counts
// and 301 ms does not. A zero gap counts, and a gap of 2 s does not.
TEST(DoubleClick, SecondClickWithin300MsCounts) {
  struct Case {
    std::chrono::milliseconds gap;
    bool double_click;
  };
  for (const Case& c : {Case{300ms, true}, Case{301ms, false}, Case{0ms, true}, Case{2s, false}}) {
    SCOPED_TRACE(c.gap.count());
    // The renderer is made at the clock's epoch, so its last_click is 10 s before the first click
    // here. That gap is why the first click is not taken as the second half of a double click.
    const auto start = renderer::Clock::time_point{} + 10s;
    renderer::Renderer r = renderer::make_renderer(Vector2{800, 600}, start - 10s);
    renderer::track_left_click(r, true, start);
    EXPECT_FALSE(r.double_click);  // ten seconds after start-up
    renderer::track_left_click(r, true, start + c.gap);
    EXPECT_EQ(r.double_click, c.double_click);
    // The flag lasts one frame.
    renderer::track_left_click(r, false, start + c.gap + 8ms);
    // A release 8 ms after the second press clears the flag again. The flag is only raised on the
    // frame of the press that completes the pair.
    EXPECT_FALSE(r.double_click);
  }
}

// In each call the second argument is the press and the third the release. A press stores its
// time. A call with neither flag set leaves the stored time alone, so the entry keeps the moment
// the key first went down. A release removes the entry.
TEST(HeldKeys, BackspaceRecordedWhileDown) {
  renderer::Renderer r = renderer::make_renderer(Vector2{800, 600}, renderer::Clock::now());
  const auto t = renderer::Clock::time_point{} + 5s;
  renderer::track_backspace(r, true, false, t);
  ASSERT_EQ(r.keys_held.count(KEY_BACKSPACE), 1u);
  EXPECT_EQ(r.keys_held[KEY_BACKSPACE], t);
  renderer::track_backspace(r, false, false, t + 1s);
  EXPECT_EQ(r.keys_held[KEY_BACKSPACE], t);
  renderer::track_backspace(r, false, true, t + 2s);
  EXPECT_EQ(r.keys_held.count(KEY_BACKSPACE), 0u);
}

// last_click starts at the creation time passed in. The DoubleClick cases depend on this start
// value. The volume slider's first value starts at 0.3.
TEST(RendererStart, StartUpValues) {
  const auto now = renderer::Clock::now();
  const renderer::Renderer r = renderer::make_renderer(Vector2{1336, 900}, now);
  EXPECT_EQ(r.screen_size.x, 1336);
  EXPECT_EQ(r.screen_size.y, 900);
  EXPECT_EQ(r.last_click, now);
  EXPECT_EQ(r.fps_limit, 120);
  ASSERT_EQ(r.sliders.count("options_volume"), 1u);
  EXPECT_FLOAT_EQ(r.sliders.at("options_volume").first, 0.3f);
}

TEST(TitleMessage, StartsCentredAndFliesToACorner) {
  const auto now = std::chrono::system_clock::time_point{} + 100s;
  const Vector2 screen{1000, 800};
  // The message is centred by its measured size: x = (1000 - 200) / 2 = 400 and y = (800 - 74) / 2
  // = 363. With the danger flag set it heads for the top-left corner at (20, 20) and uses the red
  // colour. It lives 3 s from now.
  const app::TitleMessage danger =
      app::make_title_message(0, "Alert", Vector2{200, 74}, screen, true, now);
  EXPECT_EQ(danger.position.x, 400);
  EXPECT_EQ(danger.position.y, 363);
  EXPECT_EQ(danger.target.x, 20);
  EXPECT_EQ(danger.target.y, 20);
  EXPECT_EQ(danger.expires, now + 3s);
  EXPECT_EQ(danger.font_size, 74);
  EXPECT_EQ(danger.colour.r, 212);
  EXPECT_EQ(danger.colour.g, 21);
  EXPECT_EQ(danger.colour.b, 59);

  // Without the danger flag the target is the top-right corner, 20 px in from the right edge: 1000
  // - 20 = 980.
  app::TitleMessage info = app::make_title_message(1, "Hi", Vector2{0, 0}, screen, false, now);
  EXPECT_EQ(info.target.x, 980);
  EXPECT_EQ(info.colour.g, 150);

  // 200 px/s along the line to the target.
  info.position = Vector2{980, 320};
  // Traced: from (980, 320) to (980, 20) is 300 px straight up. At 200 px/s for 0.5 s it covers
  // 100 px, so y ends at 220 and x does not change.
  app::move_title_message(info, 0.5f);
  EXPECT_FLOAT_EQ(info.position.x, 980);
  EXPECT_FLOAT_EQ(info.position.y, 220);

  // Within 2 px it stays put.
  info.position = Vector2{979, 21};
  // The distance to (980, 20) is about 1.41 px, which is under the 2 px threshold. No movement
  // happens even over a full second.
  app::move_title_message(info, 1.0f);
  EXPECT_FLOAT_EQ(info.position.x, 979);
  EXPECT_FLOAT_EQ(info.position.y, 21);
}

TEST(PathAnimation, ConstantSpeedAtMostOneSixtiethPerFrame) {
  Vector2 position{0, 0};
  float rotation = 0;
  float scale = 1;
  // The single step goes to x 60, y 0, rotation 90 and scale 2 over 1 s. After one capped 1/60 s
  // frame: x = 60 / 60 = 1, rotation = 90 / 60 = 1.5, scale = 1 + 1/60.
  auto anim = animation::path({animation::MoveStep{60, 0, 90, 2, 1.0f}});
  // A 30 fps frame still advances the path by 1/60 s only.
  animation::advance(anim, 1.0f / 30.0f, position, rotation, scale);
  EXPECT_NEAR(position.x, 1.0f, 1e-4);
  EXPECT_NEAR(rotation, 1.5f, 1e-4);
  EXPECT_NEAR(scale, 1.0f + 1.0f / 60.0f, 1e-4);
  int frames = 1;
  // The 1000-frame cap stops the loop if the path never reports finished. Sixty capped frames
  // cover the 1 s step, and the tolerance of one frame absorbs float drift in the summed time.
  while (!animation::is_finished(anim) && frames < 1000) {
    animation::advance(anim, 1.0f / 30.0f, position, rotation, scale);
    ++frames;
  }
  EXPECT_NEAR(frames, 60, 1);
  // Exact equality holds because a finished step leaves the values at its end point rather than at
  // an accumulated approximation.
  EXPECT_EQ(position.x, 60);
  EXPECT_EQ(rotation, 90);
  EXPECT_EQ(scale, 2);
}

TEST(PathAnimation, NearStepSnapsAndLeftoverTimeMovesOn) {
  Vector2 position{0, 0};
  float rotation = 0;
  float scale = 1;
  // The first step lasts 0.005 s. The 0.1 s frame is capped to 1/60 s (about 0.01667 s), so the
  // first step completes within the frame and snaps to its end values. The remaining 0.01167 s
  // runs on the second step, which moves 100 px per second from x 2, giving about x 3.17.
  auto anim = animation::path({animation::MoveStep{2, 0, 10, 3, 0.005f},
                               animation::MoveStep{102, 0, 10, 3, 1.0f}});
  animation::advance(anim, 0.1f, position, rotation, scale);
  // First step snapped, then (1/60 - 0.005) s of the second at 100 px/s.
  EXPECT_EQ(rotation, 10);
  EXPECT_EQ(scale, 3);
  EXPECT_NEAR(position.x, 2 + 100 * (1.0f / 60.0f - 0.005f), 1e-3);
  EXPECT_FALSE(animation::is_finished(anim));
  // A default-constructed animation with no steps also does not report finished.
  EXPECT_FALSE(animation::is_finished(animation::CardAnimation{}));
}

TEST(Loader, DotsSweepEachAtItsOwnPace) {
  // The loader is placed on a 1000 x 800 screen, with a text and with cancelling allowed.
  loader::Loader l = loader::Loader::create(Vector2{1000, 800}, std::string("Wait"), true);
  EXPECT_EQ(l.centre.x, 500);
  EXPECT_EQ(l.centre.y, 336);
  EXPECT_EQ(l.size.x, 64);
  ASSERT_TRUE(l.text);
  EXPECT_EQ(*l.text, "Wait");
  EXPECT_TRUE(l.cancellable);
  for (int i = 0; i < 4; ++i) {
    // Each dot starts 5 px to the right of the one before it, and its rarity equals its index.
    EXPECT_EQ(l.dots[static_cast<std::size_t>(i)].position.x, 468 + 5 * i);
    EXPECT_EQ(l.dots[static_cast<std::size_t>(i)].position.y, 336);
    EXPECT_EQ(l.dots[static_cast<std::size_t>(i)].rarity, i);
  }
  // Dot 0 crosses in a quarter second (plus the frame that ends the zero-length first leg);
  // dot 3 takes four times as long.
  float max_x0 = 0;
  // The maximum x is tracked because dot 0 reaches the far end within these 17 frames and may
  // already be on its way back when the loop ends.
  for (int frame = 0; frame < 17; ++frame) {
    l.update(1.0f / 60.0f);
    max_x0 = std::max(max_x0, l.dots[0].position.x);
  }
  EXPECT_FLOAT_EQ(max_x0, 512);
  // Dot 3 crosses four times slower, so after 17 frames it is only partway along its lane,
  // strictly between the lane's ends of 483 and 527.
  EXPECT_GT(l.dots[3].position.x, 483);
  EXPECT_LT(l.dots[3].position.x, 527);
  // It keeps going: after a long time every dot is still within its lane.
  for (int frame = 0; frame < 600; ++frame) {
    l.update(1.0f / 60.0f);
    for (int i = 0; i < 4; ++i) {
      const float x = l.dots[static_cast<std::size_t>(i)].position.x;
      EXPECT_GE(x, 468 + 5 * i - 0.01f);
      EXPECT_LE(x, 512 + 5 * i + 0.01f);
    }
  }
  // The dot's animation repeats, so it never reports finished.
  EXPECT_FALSE(animation::is_finished(l.dots[0].animation));
}

TEST(SpriteEffects, FinishedEffectsLeaveOnlyWhenAsked) {
  std::vector<animation::SpriteEffect> effects(3);
  effects[0].texture = "flash";
  // The 0.01 s steps of effects 0 and 1 are shorter than a 1/60 s frame, so both finish in the
  // first advance. Effect 0 keeps the default for removal and is dropped. Effect 1 has removal
  // turned off and remains, as does the 10 s effect 2. The survivors keep their relative order.
  effects[0].animation = animation::path({animation::MoveStep{1, 1, 0, 1, 0.01f}});
  effects[1].texture = "stays";
  effects[1].animation = animation::path({animation::MoveStep{1, 1, 0, 1, 0.01f}});
  effects[1].remove_when_finished = false;
  effects[2].texture = "slow";
  effects[2].animation = animation::path({animation::MoveStep{500, 0, 0, 1, 10.0f}});
  effects[2].rotation = 45;
  animation::advance_effects(effects, 1.0f / 60.0f);
  ASSERT_EQ(effects.size(), 2u);
  EXPECT_EQ(effects[0].texture, "stays");
  EXPECT_EQ(effects[1].texture, "slow");
  EXPECT_GT(effects[1].position.x, 0);
  EXPECT_EQ(effects[1].rotation, 45);  // only the position follows the animation
}

}  // namespace app_frame_test
