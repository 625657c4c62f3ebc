// A match host for tests: a fixed window and mouse, scripted frame input, and a record of every
// sound, sprite, closed window, title, reward and packet the match logic hands out.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common.hpp"
#include "scene/pvp/match_host.hpp"

namespace match_test {

struct FakeHost final : client::scene::pvp::MatchHost {
  Vector2 size{1336, 900};
  Vector2 mouse{-50, -50};
  client::scene::pvp::FrameInput next;  // the input of the next update (screen filled in)
  std::optional<common::Id> me = common::Id("me");

  std::vector<std::pair<std::string, float>> sounds;
  std::vector<client::animation::SpriteEffect> sprites;
  std::vector<std::string> closed;
  std::vector<std::pair<std::uint8_t, std::string>> titles;
  std::vector<common::ItemStack> rewards;
  std::vector<common::protocol::Packet> sent;

  client::scene::pvp::FrameInput input() override {
    client::scene::pvp::FrameInput in = next;
    in.screen = screen();
    next = {};  // presses and releases last one frame
    next.left_down = in.left_down && !in.left_released;
    next.chat_collapsed = in.chat_collapsed;
    return in;
  }
  client::table::Screen screen() const override { return client::table::Screen{size, mouse}; }
  void play_sound(std::string_view name, float volume) override { sounds.emplace_back(name, volume); }
  void add_sprite(client::animation::SpriteEffect sprite) override { sprites.push_back(std::move(sprite)); }
  void close_window(std::string_view name) override { closed.emplace_back(name); }
  void push_title(std::uint8_t kind, std::string text) override { titles.emplace_back(kind, std::move(text)); }
  void add_reward_items(std::span<const common::ItemStack> items) override {
    rewards.insert(rewards.end(), items.begin(), items.end());
  }
  std::optional<common::Id> player_id() const override { return me; }
  void send(common::protocol::Packet packet) override { sent.push_back(std::move(packet)); }
};

}  // namespace match_test
