// Harness of the frame and screen tests: one 1336 x 900 window per test program, a fresh
// Renderer and App per test (the App's NetworkManager writes into one end of a socket pair, so
// a test reads back what was sent), solid stand-in textures for the bundle's pictures, frames
// drawn the way the frame loop draws them, and synthetic mouse and keyboard input.
//
// Input pushed before a frame is polled at the end of that frame, so the frame after it is the
// first to see it: click() runs both.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "app/frame.hpp"
#include "gl_fixture.hpp"
#include "network/network.hpp"
#include "protocol/mod.hpp"
#include "raygui.h"
#include "raylib.h"
#include "renderer/renderer.hpp"
#include "sdl_events.hpp"
#include "app/services.hpp"

namespace frame_test {

inline constexpr int kWidth = 1336;
inline constexpr int kHeight = 900;
inline constexpr Color kClear{89, 153, 106, 255};

inline bool ensure_window() {
  static const bool ready = [] {
    SetTraceLogLevel(LOG_WARNING);
    InitWindow(kWidth, kHeight, "gildrake frame test");
    if (!IsWindowReady()) return false;
    SetExitKey(0);
    GuiSetStyle(DEFAULT, BORDER_WIDTH, 0);  // as start-up sets it
    client::renderer::record_render_thread();
    sdl_events::ignore_real_pointer();
    return true;
  }();
  return ready;
}

inline std::shared_ptr<Texture2D> solid_texture(Color colour, int size = 8) {
  Image image = GenImageColor(size, size, colour);
  auto texture = std::shared_ptr<Texture2D>(new Texture2D(LoadTextureFromImage(image)), [](Texture2D* t) {
    UnloadTexture(*t);
    delete t;
  });
  UnloadImage(image);
  return texture;
}

// A card of the catalogue that the screens list (craft grid, wiki).
inline common::Card listed_card(std::string id, std::int16_t tier) {
  common::Card c;
  c.id = common::Id(std::move(id));
  c.tier = common::Tier(tier);
  c.listed = true;
  return c;
}

// --- Input ---

using sdl_events::push_button;
using sdl_events::push_key;
using sdl_events::push_motion;
using sdl_events::push_text;

// A window-less App and a fresh Renderer per test; the window is shared.
class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ensure_window()) << "no OpenGL 3.3 window (is DISPLAY set?)";
    // A parameterised test's name ("Name/0") must not make a folder of its own inside ours, or
    // removing ours would leave it behind.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::ranges::replace(name, '/', '_');
    dir_ = std::filesystem::temp_directory_path() / ("gildrake-frame-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::create_directories(dir_);
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);  // "cfg" is read from the working directory

    r = &client::renderer::install(client::renderer::make_renderer(
        Vector2{static_cast<float>(kWidth), static_cast<float>(kHeight)}, client::renderer::Clock::now()));
    client::renderer::load_startup_resources(*r);

    context = std::make_shared<common::AppContext>();
    context->args = {"gildrake", "server_addr=127.0.0.1"};
    context->services = std::make_shared<common::ServiceContainer>();
    network = client::register_services(context);
    app = client::app::App::create(context);

    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds), 0);
    network->attach_socket(std::make_shared<client::network::Socket>(fds[0]));
    peer_ = fds[1];

    // Drain input left over from an earlier test and park the mouse in a corner.
    push_motion(kWidth - 5, kHeight - 5);
    frame();
    frame();
  }

  void TearDown() override {
    network->attach_socket(nullptr);
    ::close(peer_);
    client::renderer::uninstall();
    std::filesystem::current_path(old_cwd_);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // Stand-ins for bundle textures, each a solid colour.
  void add_textures(std::initializer_list<std::string_view> names, Color colour = Color{200, 60, 200, 255}) {
    for (std::string_view name : names) r->textures[std::string(name)] = solid_texture(colour);
  }

  void enter(client::app::State state) {
    app->change_state([state](client::app::AppState& s) {
      s.state = state;
      for (auto part : {client::app::LoadedPart::Connection, client::app::LoadedPart::Init,
                        client::app::LoadedPart::VideoAssets, client::app::LoadedPart::ServerAssets}) {
        s.loaded.insert(part);
      }
    });
  }

  // One frame as the loop draws it, after the part of its update that scenes rely on (the scenes
  // the state has left close their windows): `prepare` runs after the per-frame GUI reset (where
  // a scene would set the cursor mode or a tooltip), `inspect` sees the screen before the swap.
  void frame(const std::function<void(const gl_test::Pixels&)>& inspect = {},
             const std::function<void()>& prepare = {}) {
    app->leave_scenes();
    client::renderer::begin_frame_gui(*r);
    if (prepare) prepare();
    BeginDrawing();
    ClearBackground(kClear);
    client::frame::draw_app(*app);
    if (inspect) {
      const gl_test::Pixels pixels(LoadImageFromScreen());
      inspect(pixels);
    }
    EndDrawing();
  }

  // A left click at (x, y), seen by the second of the two frames it runs.
  void click(int x, int y) {
    push_button(true, x, y);
    push_button(false, x, y);
    frame();
    frame();
  }

  void press(SDL_Scancode key) {
    push_key(key, true);
    push_key(key, false);
    frame();
    frame();
  }

  // Every packet written since the last call.
  std::vector<common::protocol::Packet> sent() {
    std::vector<common::protocol::Packet> packets;
    std::uint8_t buffer[4096];
    while (true) {
      const ssize_t n = ::recv(peer_, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      extractor_.append(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)));
    }
    common::protocol::Packet packet{common::protocol::Packet::Ping{}};
    while (extractor_.next(packet) == common::protocol::FrameExtractor::Status::Ready) packets.push_back(packet);
    return packets;
  }

  client::renderer::Renderer* r = nullptr;
  std::shared_ptr<common::AppContext> context;
  std::shared_ptr<client::network::NetworkManager> network;
  std::shared_ptr<client::app::App> app;

 private:
  std::filesystem::path dir_;
  std::filesystem::path old_cwd_;
  int peer_ = -1;
  common::protocol::FrameExtractor extractor_;
};

}  // namespace frame_test
