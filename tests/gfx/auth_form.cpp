// The login form in a real window, typed into with synthetic input: its frame, the one
// HandshakeRequest a filled form sends (and an incomplete one does not), the masked key, the
// refusal text, and the loader it hides.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/animation.hpp"
#include "app/app.hpp"
#include "frame_harness.hpp"
#include "gl_fixture.hpp"
#include "protocol/mod.hpp"
#include "scene/auth_scene.hpp"
#include "gui/windows.hpp"

namespace auth_form_test {

using namespace client;
using app::State;
using app::StateTag;
using gl_test::ColorNear;
using P = common::protocol::Packet;
namespace auth = scene::auth_scene;

// With a 1336 x 900 window the form is (468, 310, 400, 280); inputs at x + 32, 336 wide, 32 high.
constexpr int kFormX = 468;
constexpr int kFormY = 310;
constexpr int kInputX = kFormX + 40;
constexpr int kPidY = kFormY + 32 + 16;
constexpr int kKeyY = kFormY + 80 + 16;
constexpr int kNameY = kFormY + 128 + 16;
constexpr int kLoginX = kFormX + 200;
constexpr int kLoginY = kFormY + 178 + 24;

class AuthForm : public frame_test::FrameTest {
 protected:
  void SetUp() override {
    frame_test::FrameTest::SetUp();
    enter(State::of(StateTag::AuthRequired));
    frame();
    settle();
    sent();
  }

  // Ends the pop-in so the form sits still at full size.
  void settle() {
    auto found = r->windows.find(auth::kWindow);
    ASSERT_NE(found, r->windows.end());
    found->second.animation = animation::CardAnimation{};
    found->second.scale = 1;
  }

  void type_into(int y, const char* text) {
    click(kInputX, y);
    frame_test::push_text(text);
    frame();
    frame();
  }

  std::string input_text(std::string_view name) {
    const auto found = r->text_inputs.find(name);
    return found == r->text_inputs.end() ? std::string() : found->second.text;
  }
};

TEST_F(AuthForm, FrameSitsInTheMiddleOfTheScreen) {
  const auto found = r->windows.find(auth::kWindow);
  ASSERT_NE(found, r->windows.end());
  const Rectangle rect = found->second.rect;
  EXPECT_EQ(rect.x, 468);
  EXPECT_EQ(rect.y, 310);
  EXPECT_EQ(rect.width, 400);
  EXPECT_EQ(rect.height, 280);
  EXPECT_FALSE(found->second.modal);
  EXPECT_FALSE(found->second.has_close_button);
  EXPECT_EQ(found->second.title, std::optional<std::string>("Auth"));
}

TEST_F(AuthForm, LoginSendsOneRequestOnlyWhenAllThreeAreFilled) {
  type_into(kPidY, "42");
  type_into(kKeyY, "secret-key");
  ASSERT_EQ(input_text(auth::kPidInput), "42");
  ASSERT_EQ(input_text(auth::kKeyInput), "secret-key");

  click(kLoginX, kLoginY);  // the name is still empty
  EXPECT_TRUE(sent().empty());
  EXPECT_TRUE(gui::has_window(*r, auth::kWindow));

  type_into(kNameY, "Ann");
  click(kLoginX, kLoginY);
  common::HandshakeMessage expected;
  expected.pid = common::Id("42");
  expected.key = "secret-key";
  expected.name = "Ann";
  EXPECT_EQ(sent(), std::vector<P>{P{P::HandshakeRequest{expected}}});
  EXPECT_FALSE(gui::has_window(*r, auth::kWindow)) << "closed by the login";

  // The next draw opens the form again with a fresh pop-in; the texts are kept.
  frame();
  const auto found = r->windows.find(auth::kWindow);
  ASSERT_NE(found, r->windows.end());
  EXPECT_FALSE(std::holds_alternative<animation::Idle>(found->second.animation.value));
  EXPECT_EQ(input_text(auth::kNameInput), "Ann");
  EXPECT_TRUE(sent().empty()) << "nothing more without another click";
  EXPECT_EQ(app->snapshot().state, State::of(StateTag::AuthRequired)) << "the scene never changes the state";
}

// Enter in any field logs in as the button does when all three hold text, and never wipes what
// was typed (the key least of all).
TEST_F(AuthForm, EnterInAnyFieldKeepsTheTextsAndLogsInLikeTheButton) {
  common::HandshakeMessage login;
  login.pid = common::Id("42");
  login.key = "secret-key";
  login.name = "Ann";
  struct Case {
    const char* name;
    int field_y;
    const char* typed_name;
    std::vector<P> expected;
  };
  const std::vector<Case> cases = {
      {"in the key, the name still empty", kKeyY, "", {}},
      {"in the pid", kPidY, "Ann", {P{P::HandshakeRequest{login}}}},
      {"in the key", kKeyY, "Ann", {P{P::HandshakeRequest{login}}}},
      {"in the name", kNameY, "Ann", {P{P::HandshakeRequest{login}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    r->text_inputs[std::string(auth::kPidInput)].text = "42";
    r->text_inputs[std::string(auth::kKeyInput)].text = "secret-key";
    r->text_inputs[std::string(auth::kNameInput)].text = c.typed_name;
    frame();  // a login closed the form: this draw opens it again
    settle();
    click(kInputX, c.field_y);
    press(SDL_SCANCODE_RETURN);
    EXPECT_EQ(sent(), c.expected);
    EXPECT_EQ(input_text(auth::kPidInput), "42");
    EXPECT_EQ(input_text(auth::kKeyInput), "secret-key");
    EXPECT_EQ(input_text(auth::kNameInput), c.typed_name);
  }
}

TEST_F(AuthForm, KeyIsDrawnMasked) {
  // Two keys of the same length look the same; two names of the same length do not.
  auto field = [this](int y) {
    std::vector<Color> row;
    frame([&](const gl_test::Pixels& px) {
      for (int x = kFormX + 32; x < kFormX + 368; ++x)
        for (int dy = -12; dy <= 12; dy += 3) row.push_back(px.at(x, y + dy));
    });
    return row;
  };
  auto same = [](const std::vector<Color>& a, const std::vector<Color>& b) {
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!ColorNear(a[i], b[i], 0)) return false;
    return a.size() == b.size();
  };
  type_into(kKeyY, "iiii");
  click(kFormX + 300, kFormY + 250);  // unfocus: no cursor bar
  const auto narrow = field(kKeyY);
  r->text_inputs[std::string(auth::kKeyInput)].text = "WWWW";
  const auto wide = field(kKeyY);
  EXPECT_TRUE(same(narrow, wide));
  EXPECT_EQ(input_text(auth::kKeyInput), "WWWW") << "the text itself is kept";

  r->text_inputs[std::string(auth::kNameInput)].text = "iiii";
  const auto name_narrow = field(kNameY);
  r->text_inputs[std::string(auth::kNameInput)].text = "WWWW";
  EXPECT_FALSE(same(name_narrow, field(kNameY)));
}

TEST_F(AuthForm, RefusalTextShowsInRedUnderTheButton) {
  auto red_pixels = [this] {
    int count = 0;
    frame([&](const gl_test::Pixels& px) {
      for (int y = kFormY + 196; y < kFormY + 222; ++y)
        for (int x = kFormX + 100; x < kFormX + 300; ++x) count += ColorNear(px.at(x, y), {212, 21, 59, 255}, 12);
    });
    return count;
  };
  EXPECT_EQ(red_pixels(), 0);
  app->change_state([](app::AppState& s) { s.auth_error = "Wrong key"; });
  EXPECT_GT(red_pixels(), 20);
}

TEST_F(AuthForm, EnteringHidesTheLoader) {
  app->set_loader(std::string("Reconnecting to server"), false);
  context->services->service<auth::AuthScene>()->update(1.0f / 60.0f);
  EXPECT_FALSE(app->has_loader());
}

TEST_F(AuthForm, EscapeClosesTheFormAndTheNextDrawReopensIt) {
  type_into(kPidY, "7");
  click(kFormX + 300, kFormY + 250);
  frame_test::push_key(SDL_SCANCODE_ESCAPE, true);
  frame_test::push_key(SDL_SCANCODE_ESCAPE, false);
  frame();
  frame();
  EXPECT_FALSE(gui::has_window(*r, auth::kWindow));
  frame();
  EXPECT_TRUE(gui::has_window(*r, auth::kWindow));
  EXPECT_EQ(input_text(auth::kPidInput), "7");
}

}  // namespace auth_form_test
