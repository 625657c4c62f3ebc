// The gildrake client's entry point: logging, services, the App, the window, the Renderer, the
// connection thread, then the frame loop until the player quits or closes the window.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "app/fatal.hpp"
#include "renderer/fonts.hpp"
#include "app/frame.hpp"
#include "app/huge_pages.hpp"
#include "lib.hpp"
#include "network/network.hpp"
#include "raygui.h"
#include "raylib.h"
#include "renderer/renderer.hpp"
#include "app/services.hpp"

namespace {

constexpr unsigned kWindowFlags = 0x8024;  // resizable, MSAA 4x, borderless windowed
constexpr int kTargetFps = 120;

// GILDRAKE_LIGHT_FRAMES set (to anything): no multisampling and at most kLightFps frames a
// second. A software rasteriser (a machine without a GPU, a test display) spends three quarters
// of each frame on the multisampled buffer and keeps every core busy at the full rate; at 60
// frames the animations, which advance at most 1/60 s a frame, still run at full speed.
constexpr const char* kLightFramesVariable = "GILDRAKE_LIGHT_FRAMES";
constexpr int kLightFps = 60;

// Float to int, truncating toward zero and saturating; NaN becomes 0.
int to_int_saturating(float value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<float>(std::numeric_limits<int>::max())) {
    return std::numeric_limits<int>::max();
  }
  if (value <= static_cast<float>(std::numeric_limits<int>::min())) {
    return std::numeric_limits<int>::min();
  }
  return static_cast<int>(value);
}

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    std::size_t len = 0;
    unsigned min = 0;
    unsigned cp = 0;
    if (b < 0x80) { ++i; continue; }
    if ((b & 0xE0) == 0xC0) { len = 2; min = 0x80; cp = b & 0x1Fu; }
    else if ((b & 0xF0) == 0xE0) { len = 3; min = 0x800; cp = b & 0x0Fu; }
    else if ((b & 0xF8) == 0xF0) { len = 4; min = 0x10000; cp = b & 0x07u; }
    else return false;
    if (i + len > text.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3Fu);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

// Set to any valid UTF-8 text, even empty.
bool env_set_as_text(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && is_utf8(value);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace client;

  // 0. Before anything else: the process may start again with huge pages for its heap.
  huge_pages::relaunch_with_huge_pages(argv);

  // 1-2. Logging.
  if (!common::logging::init("log.txt")) {
    std::fprintf(stderr, "Can't create log file\n");
    return 101;
  }

  // 3. Arguments and the service registry.
  auto context = std::make_shared<common::AppContext>();
  context->args.assign(argv, argv + argc);
  context->services = std::make_shared<common::ServiceContainer>();

  // 4. Services, in registration order.
  auto network = register_services(context);

  // 5. The App (resolves the server, reads "cfg").
  auto app = app::App::create(context);

  // 6. This thread renders.
  renderer::record_render_thread();
  const LocalConfig config = app->local_config_copy();

  // The first frames' fonts are rasterised while the window and its context are created.
  std::vector<fonts::FontKey> first_fonts;
  for (std::string_view name : frame::startup_fonts()) {
    if (const auto key = fonts::parse_font_name(name)) first_fonts.push_back(*key);
  }
  auto font_prefetch = std::make_shared<fonts::FontPrefetch>(std::move(first_fonts));

  // 7. Window.
  const bool light_frames = std::getenv(kLightFramesVariable) != nullptr;
  SetConfigFlags(light_frames ? kWindowFlags & ~unsigned{FLAG_MSAA_4X_HINT} : kWindowFlags);
  SetTraceLogLevel(env_set_as_text("RL_TRACE") ? LOG_TRACE : LOG_WARNING);
  InitWindow(to_int_saturating(config.window.x), to_int_saturating(config.window.y), "Gildrake");
  if (!IsWindowReady()) fatal_exit("client::renderer", "assertion failed: IsWindowReady()", 101);
  SetExitKey(0);
  GuiSetStyle(DEFAULT, BORDER_WIDTH, 0);
  SetTargetFPS(light_frames ? kLightFps : kTargetFps);
  common::logging::trace("client::renderer", "Window init done");

  // 8. Renderer start-up values, then the built-in textures, fonts and shaders.
  renderer::Renderer& r = renderer::install(
      renderer::make_renderer(Vector2{config.window.x, config.window.y}, renderer::Clock::now()));
  if (light_frames) r.fps_limit = kLightFps;
  r.font_prefetch = std::move(font_prefetch);
  renderer::load_startup_resources(r);

  // 9. Server address.
  const SocketAddress address{app->snapshot().server_ip, network::kServerPort};
  common::logging::info(network::kTarget, "Connecting {}", address.to_string());

  // 10-11. Login values and the connection thread.
  if (!network->start(address, network::login_credentials(config, context->args), app)) {
    fatal_exit(network::kTarget, "failed to spawn thread", 101);
  }

  // 12. The GUI draws its own cursor.
  HideCursor();
  app::run_frame_loop(*app);

  // The connection thread is detached and may be mid-call: end without clean-up.
  quick_exit_now(0);
}
