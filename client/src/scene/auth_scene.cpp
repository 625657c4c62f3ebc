// The login form: a window with three text inputs and a green "Login" button, and the server's
// refusal text under it. A closed window (Escape, or a sent login) opens again on the next draw,
// so the form stays up as long as the state is AuthRequired; the typed texts survive.
#include "scene/auth_scene.hpp"

#include <string>

#include "game/animation.hpp"
#include "app/app.hpp"
#include "gui/gui.hpp"
#include "network/network.hpp"
#include "protocol/mod.hpp"
#include "renderer/renderer.hpp"
#include "gui/windows.hpp"

namespace client::scene::auth_scene {

namespace {

using renderer::Renderer;

constexpr Color kShade{0, 0, 0, 230};
constexpr Color kWhite{255, 255, 255, 255};
constexpr Color kRefusal{212, 21, 59, 255};       // #d4153b
constexpr Color kLoginBorder{7, 75, 17, 255};     // #074b11
constexpr Color kLoginFace{14, 150, 34, 255};     // #0e9622
constexpr Color kLoginHover{11, 120, 27, 255};    // #0b781b

constexpr float kWindowWidth = 400;
constexpr float kWindowHeight = 280;
constexpr float kInputMargin = 32;
constexpr float kInputHeight = 32;
constexpr float kLoginTop = 178;
constexpr float kLoginHeight = 48;
constexpr float kRefusalCentre = 208;
constexpr std::string_view kRefusalFont = "play-20";

gui::Button login_button() {
  gui::Button b;
  b.label = "Login";
  b.label_font = "play-34";
  b.label_margin_before = 15;
  b.label_margin_after = 15;
  b.label_colour = kWhite;
  b.label_hover_colour = kWhite;
  b.label_align = gui::TextAlign::Middle;
  b.border_width = 4;
  b.border = kLoginBorder;
  b.roundness = 5;
  b.face = kLoginFace;
  b.face_hover = kLoginHover;
  b.layer = gui::kBaseLayer;  // the form is the screen's base: a modal window over it shields the button
  return b;
}

bool filled(const gui::GuiResult& input) {
  return (input.is(gui::GuiResultKind::Text) || input.is(gui::GuiResultKind::Submitted)) && !input.text().empty();
}

// A form field: a text input whose text survives Enter (an input empties itself on a submit; the
// form puts the text straight back, so the next attempt starts from what was typed).
gui::GuiResult field(Renderer& r, std::string_view name, Rectangle rect, std::string_view placeholder,
                     gui::TextInputLook look) {
  gui::GuiResult result = gui::text_input(r, name, rect, placeholder, look);
  if (result.is(gui::GuiResultKind::Submitted)) {
    const auto input = r.text_inputs.find(name);
    if (input != r.text_inputs.end()) input->second.text = std::string(result.text());
  }
  return result;
}

}  // namespace

AuthScene::AuthScene(std::shared_ptr<common::AppContext> context) : context_(std::move(context)) {}

void AuthScene::update(float) {
  const auto app = context_->services->service<app::App>();
  if (app->has_loader()) app->clear_loader();
}

void AuthScene::draw() {
  Renderer& r = renderer::require();
  const Vector2 screen = r.screen_size;
  DrawRectangleRec(Rectangle{0, 0, screen.x, screen.y}, kShade);

  if (!gui::has_window(r, kWindow)) {
    gui::open_window(r, kWindow, animation::pop_in(),
                     Rectangle{screen.x / 2 - kWindowWidth / 2, screen.y / 2 - kWindowHeight / 2, kWindowWidth,
                               kWindowHeight},
                     false, false, false, std::string("Auth"), false, false);
  }
  const gui::WindowFrame frame = gui::draw_window(r, kWindow);
  if (!frame.visible) {  // Escape: the next draw opens it again
    gui::close_window(r, kWindow);
    return;
  }
  const Rectangle c = frame.content;
  renderer::push_clip(r, c);

  const float input_width = c.width - 2 * kInputMargin;
  const gui::GuiResult pid = field(r, kPidInput, Rectangle{c.x + kInputMargin, c.y + 32, input_width, kInputHeight},
                                   "Pid", {});
  const gui::GuiResult key = field(r, kKeyInput, Rectangle{c.x + kInputMargin, c.y + 80, input_width, kInputHeight},
                                   "Key", gui::TextInputLook{.masked = true});
  const gui::GuiResult name = field(
      r, kNameInput, Rectangle{c.x + kInputMargin, c.y + 128, input_width, kInputHeight}, "Name", {});
  // Enter in a field logs in as the button does.
  const bool submitted = pid.is(gui::GuiResultKind::Submitted) || key.is(gui::GuiResultKind::Submitted) ||
                         name.is(gui::GuiResultKind::Submitted);

  const gui::GuiElement login = login_button();
  const float login_width = gui::draw_element(r, login, 0, 0, kLoginHeight, false, true).width;
  const bool clicked = gui::draw_element(r, login, c.x + c.width / 2 - login_width / 2, c.y + kLoginTop,
                                         kLoginHeight, false, false)
                           .is(gui::GuiResultKind::Clicked);

  const auto app = context_->services->service<app::App>();
  if (const auto refusal = app->snapshot().auth_error) {
    const Vector2 size = renderer::measure_text(r, *refusal, kRefusalFont);
    renderer::draw_text(r, kRefusalFont, *refusal,
                        Vector2{c.x + c.width / 2 - size.x / 2, c.y + kRefusalCentre - size.y / 2}, kRefusal);
  }

  if ((clicked || submitted) && filled(pid) && filled(key) && filled(name)) {
    common::HandshakeMessage login_values;
    login_values.pid = common::Id(pid.text());
    login_values.key = std::string(key.text());
    login_values.name = std::string(name.text());
    context_->services->service<network::NetworkManager>()->send(
        common::protocol::Packet{common::protocol::Packet::HandshakeRequest{std::move(login_values)}});
    gui::close_window(r, kWindow);
  }
  renderer::pop_clip(r);
}

bool AuthScene::is_active(const app::State& state) const { return state.tag == app::StateTag::AuthRequired; }

}  // namespace client::scene::auth_scene
