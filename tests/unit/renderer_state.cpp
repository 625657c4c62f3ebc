// Renderer logic that needs no window: atlas cells, sprite culling, the per-frame GUI reset,
// font names and the codepoint list, texture lookups and the render-thread policy.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "renderer/fonts.hpp"
#include "renderer/renderer.hpp"

namespace {

using namespace client;

// atlas_frame_source finds the row as index divided by columns, rounded down, and the column as
// what is left. Index 6 with 4 columns gives row 1 and column 2, so the source is (32, 16). With
// 2.5 columns, index 3 gives row 1 and column 3 - 2.5 = 0.5, so x is 0.5 * 8 = 4. The last case
// checks the largest uint16 index: 65535 with 256 columns lands exactly on row 255, column 255.
TEST(RendererAtlas, FrameSourceFollowsColumnsAndRows) {
  struct Case {
    Vector2 frame;
    float columns;
    std::uint16_t index;
    Rectangle expected;
  } cases[] = {
      {{16, 16}, 4, 0, {0, 0, 16, 16}},
      {{16, 16}, 4, 3, {48, 0, 16, 16}},
      {{16, 16}, 4, 4, {0, 16, 16, 16}},
      {{16, 16}, 4, 6, {32, 16, 16, 16}},
      {{32, 48}, 3, 7, {32, 96, 32, 48}},
      {{10, 10}, 1, 5, {0, 50, 10, 10}},
      {{8, 8}, 2.5f, 3, {4, 8, 8, 8}},  // fractional columns: row 1, column 0.5
      {{4, 4}, 256, 65535, {4 * 255, 4 * 255, 4, 4}},
  };
  // Each failing field is reported with its index, so a broken case can be told apart from the
  // others.
  for (const Case& c : cases) {
    const Rectangle r = renderer::atlas_frame_source(c.frame, c.columns, c.index);
    EXPECT_FLOAT_EQ(r.x, c.expected.x) << c.index;
    EXPECT_FLOAT_EQ(r.y, c.expected.y) << c.index;
    EXPECT_FLOAT_EQ(r.width, c.expected.width) << c.index;
    EXPECT_FLOAT_EQ(r.height, c.expected.height) << c.index;
  }
}

// A sprite counts as visible when at least one of its four corners lies in the 320x240 window,
// with the edges included. It is not an overlap test: a rectangle covering the whole window has
// every corner outside, so it is dropped. With a negative width, {330, 100, -20, 10} has corners
// at x 330 and x 310, and 310 is inside the window.
TEST(RendererCulling, SpriteKeptWhenACornerIsOnScreenAndInTheClip) {
  renderer::Renderer r = renderer::make_renderer(Vector2{320, 240}, renderer::Clock::now());
  struct Case {
    const char* what;
    Rectangle dest;
    bool visible;
  } window_cases[] = {
      {"inside", {10, 10, 20, 20}, true},
      {"straddling the left edge", {-10, 50, 40, 40}, true},
      {"wholly left of the window", {-50, 50, 40, 40}, false},
      {"larger than the window, centred", {-10, -10, 340, 260}, false},
      {"corner exactly on the right edge", {320, 100, 10, 10}, true},
      {"corner exactly on the bottom edge", {100, 240, 10, 10}, true},
      {"just past the bottom-right corner", {320.5f, 240.5f, 10, 10}, false},
      {"negative size reaching back in", {330, 100, -20, 10}, true},
  };
  for (const Case& c : window_cases) EXPECT_EQ(renderer::sprite_visible(r, c.dest), c.visible) << c.what;

  // Once a clip rectangle is pushed, a corner must also fall inside it, edges included, here
  // 100..150 on both axes. {80, 80, 30, 30} reaches (110, 110). {90, 110, 80, 10} crosses the
  // clip, but its corners at x 90 and 170 are outside it.
  r.clip_stack.push_back(Rectangle{100, 100, 50, 50});
  const Case clip_cases[] = {
      {"a corner in the clip", {80, 80, 30, 30}, true},
      {"across the clip without a corner in it", {90, 110, 80, 10}, false},
      {"on screen but away from the clip", {10, 10, 20, 20}, false},
      {"corner on the clip's far edge", {150, 150, 10, 10}, true},
  };
  for (const Case& c : clip_cases) EXPECT_EQ(renderer::sprite_visible(r, c.dest), c.visible) << c.what;

  // Only the top rectangle counts; they are not intersected.
  r.clip_stack.push_back(Rectangle{0, 0, 20, 20});
  // The corner (10, 10) lies in the top clip {0, 0, 20, 20}, even though it is outside the lower
  // clip.
  EXPECT_TRUE(renderer::sprite_visible(r, Rectangle{10, 10, 50, 50}));
  // This rectangle lies wholly inside the lower clip but misses the top one, so it is hidden.
  EXPECT_FALSE(renderer::sprite_visible(r, Rectangle{110, 110, 10, 10}));
}

// make_renderer starts the volume slider at 0.3, lets Escape close windows and limits the frame
// rate to 120.
TEST(RendererFrame, StartValuesAndPerFrameReset) {
  renderer::Renderer r = renderer::make_renderer(Vector2{800, 600}, renderer::Clock::now());
  ASSERT_TRUE(r.sliders.contains("options_volume"));
  EXPECT_FLOAT_EQ(r.sliders.at("options_volume").first, 0.3f);
  EXPECT_TRUE(r.escape_closes_windows);
  EXPECT_EQ(r.fps_limit, 120);

  // Every window is stamped with the current gui_frame, so it counts as drawn before the coming
  // reset.
  auto window = [&r](bool open, bool modal) {
    gui::GuiWindow w;
    w.open = open;
    w.modal = modal;
    w.drawn_frame = r.gui_frame;  // drawn in the frame before the reset
    return w;
  };
  r.windows.emplace("auth", window(true, true));
  r.windows.emplace("reward", window(true, true));
  r.windows.emplace("closing", window(false, true));
  r.windows.emplace("chat", window(true, false));
  r.layer = 7;
  r.hover_clickable = true;
  r.cursor_mode = 2;
  r.tooltip = gui::ItemTooltip{};

  // layer is rebuilt from the windows that are open, modal and drawn. Of the four windows, auth
  // and reward qualify; "closing" is shut and chat is not modal, so the result is 2. The hover,
  // cursor and tooltip state is cleared as well.
  renderer::begin_frame_gui(r);
  EXPECT_EQ(r.layer, 2u) << "one per open modal window";
  EXPECT_FALSE(r.hover_clickable);
  EXPECT_EQ(r.cursor_mode, 0);
  EXPECT_FALSE(r.tooltip.has_value());

  // With auth gone and reward stamped again, only reward counts in the next frame, so layer drops
  // to 1.
  r.windows.erase("auth");
  r.windows.at("reward").drawn_frame = r.gui_frame;
  renderer::begin_frame_gui(r);
  EXPECT_EQ(r.layer, 1u);
}

// Valid names are "play-N" and "play-bold-N" for even N from 6 to 90. The parser refuses odd or
// out-of-range sizes, leading zeros, signs, trailing text, a capital letter and a missing dash.
TEST(RendererFonts, NamesExistOnlyForEvenSizesOfBothFaces) {
  struct Case {
    const char* name;
    bool exists;
    fonts::Face face;
    int size;
  } cases[] = {
      {"play-24", true, fonts::Face::Regular, 24},
      {"play-bold-34", true, fonts::Face::Bold, 34},
      {"play-6", true, fonts::Face::Regular, 6},
      {"play-bold-90", true, fonts::Face::Bold, 90},
      {"play-7", false, {}, 0},
      {"play-4", false, {}, 0},
      {"play-92", false, {}, 0},
      {"play-bold-91", false, {}, 0},
      {"play-024", false, {}, 0},
      {"play-", false, {}, 0},
      {"play-bold-", false, {}, 0},
      {"play-24x", false, {}, 0},
      {"play--24", false, {}, 0},
      {"play-+24", false, {}, 0},
      {"Play-24", false, {}, 0},
      {"play-bold24", false, {}, 0},
      {"play-100", false, {}, 0},
      {"", false, {}, 0},
  };
  for (const Case& c : cases) {
    const auto key = fonts::parse_font_name(c.name);
    ASSERT_EQ(key.has_value(), c.exists) << c.name;
    if (key) {
      EXPECT_EQ(*key, (fonts::FontKey{c.face, c.size})) << c.name;
    }
  }

  // The even sizes 6..90 give 43 values, and two faces make 86 names. Each name must be unique and
  // must parse and print back unchanged through font_name.
  const auto names = fonts::all_font_names();
  EXPECT_EQ(names.size(), 86u);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
  for (const auto& name : names) {
    const auto key = fonts::parse_font_name(name);
    ASSERT_TRUE(key) << name;
    EXPECT_EQ(fonts::font_name(*key), name);
  }
}

// The block sizes are 95 + 96 + 336 + 144 + 256 + 256 + 112 = 1295. The block starting at 7936
// comes before the one starting at 1024, so the list is in load order rather than sorted.
TEST(RendererFonts, CodepointListInLoadOrder) {
  const auto list = fonts::codepoints();
  ASSERT_EQ(list.size(), 1295u);
  EXPECT_EQ(std::set<int>(list.begin(), list.end()).size(), list.size()) << "no duplicates";
  // Each block follows the previous one in exactly this order.
  const std::vector<std::pair<int, int>> blocks{{32, 126}, {160, 255}, {256, 591}, {880, 1023},
                                                {7936, 8191}, {1024, 1279}, {8192, 8303}};
  // i runs across every block, so the final check proves that nothing follows the last block.
  std::size_t i = 0;
  for (const auto& [first, last] : blocks)
    for (int c = first; c <= last; ++c, ++i) ASSERT_EQ(list[i], c) << "position " << i;
  EXPECT_EQ(i, list.size());
}

TEST(RendererFonts, BothFacesAreEmbeddedTrueTypeFiles) {
  for (fonts::Face face : {fonts::Face::Regular, fonts::Face::Bold}) {
    const auto bytes = fonts::face_bytes(face);
    ASSERT_GT(bytes.size(), 100000u);
    // sfnt version 1.0
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[1], 1);
    EXPECT_EQ(bytes[2], 0);
    EXPECT_EQ(bytes[3], 0);
  }
  // The two faces must come from separate buffers, not from one buffer returned twice.
  EXPECT_NE(fonts::face_bytes(fonts::Face::Regular).data(), fonts::face_bytes(fonts::Face::Bold).data());
}

// Texture handles without GPU objects: lookups only copy the Texture2D value.
std::shared_ptr<Texture2D> fake_texture(unsigned id) {
  // The fields follow raylib's Texture2D layout: id, width 8, height 8, one mipmap level and RGBA8
  // pixels. No GPU upload happens.
  return std::make_shared<Texture2D>(Texture2D{id, 8, 8, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8});
}

// std::get throws unless the lookup returned a DirectRef, which every lookup in these tests is
// expected to do.
unsigned texture_id(const renderer::TextureRef& ref) { return std::get<renderer::DirectRef>(ref).texture.id; }

// get_texture stops the process with code 1 when the name is missing. get_texture_or_unknown falls
// back to "item_unknown" and stops only when both names are missing.
TEST(RendererLookups, TexturesByNameWithTheUnknownFallback) {
  // The lookups run on the thread recorded here as the render thread.
  renderer::record_render_thread();
  renderer::Renderer r = renderer::make_renderer(Vector2{800, 600}, renderer::Clock::now());
  r.textures.emplace("card_back", fake_texture(7));
  EXPECT_EQ(texture_id(renderer::get_texture(r, "card_back")), 7u);
  EXPECT_EQ(texture_id(renderer::get_texture_or_unknown(r, "card_back")), 7u);
  // EXPECT_EXIT runs the call in a child process, so the exit does not end the test run.
  EXPECT_EXIT(renderer::get_texture_or_unknown(r, "sword"), testing::ExitedWithCode(1),
              "Unable to find sword or item_unknown");
  EXPECT_EXIT(renderer::get_texture(r, "sword"), testing::ExitedWithCode(1), "Texture sword not found");

  r.textures.emplace("item_unknown", fake_texture(9));
  // Once "item_unknown" is present, the missing "sword" resolves to its id 9.
  EXPECT_EQ(texture_id(renderer::get_texture_or_unknown(r, "sword")), 9u);
}

// Without a recorded thread, or on a thread other than the recorded one, check_render_thread exits
// with code 101. require exits with code 1 even on the recorded thread in this fresh process.
TEST(RendererThread, UseBeforeRecordingOrFromAnotherThreadStops) {
  // Each death test runs in a fresh process, where no thread has been recorded yet.
  EXPECT_EXIT(renderer::check_render_thread(), testing::ExitedWithCode(101),
              "assertion failed: RL_THREAD.is_some\\(\\)");
  EXPECT_EXIT(
      {
        renderer::record_render_thread();
        std::thread other([] { renderer::check_render_thread(); });
        other.join();
      },
      testing::ExitedWithCode(101), "assertion failed");
  EXPECT_EXIT(
      {
        renderer::record_render_thread();
        renderer::require();
      },
      testing::ExitedWithCode(1), "Invalid RL");
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // The "threadsafe" style re-executes the test binary for each death test. That is why every
  // EXPECT_EXIT starts with no render thread recorded, and why spawning std::thread inside one is
  // allowed.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  return RUN_ALL_TESTS();
}
