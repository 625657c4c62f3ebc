// What the match logic needs from the rest of the client, behind one interface: the window (its
// size and the mouse), sounds, the GUI windows it closes, the App's title queue, sprite list and
// inventory, the logged-in player, and the server. The scene runs on a host built on the Renderer,
// the App and the NetworkManager; tests run the same logic on a host that records what it is told.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common.hpp"
#include "game/animation.hpp"
#include "game/table.hpp"
#include "protocol/mod.hpp"
#include "raylib.h"

namespace client::scene::pvp {

// The input one frame of the match reads, gathered once before the update steps.
struct FrameInput {
  table::Screen screen;          // window size and mouse position
  bool left_pressed = false;     // the left button went down this frame
  bool left_released = false;    // ... went up this frame
  bool left_down = false;
  bool space_pressed = false;
  bool resized = false;          // the window size changed this frame
  bool gui_captures_mouse = false;  // a GUI element set hover_clickable
  std::uint32_t layer = 0;       // the GUI layer: above 0 a modal window is open
  // The chat window is registered and collapsed (only then does Space pass).
  bool chat_collapsed = false;
};

class MatchHost {
 public:
  virtual ~MatchHost() = default;

  virtual FrameInput input() = 0;
  virtual table::Screen screen() const = 0;
  virtual void play_sound(std::string_view name, float volume) = 0;
  // Appends to the App's sprite-effect list under that list's own lock.
  virtual void add_sprite(animation::SpriteEffect sprite) = 0;
  virtual void close_window(std::string_view name) = 0;
  virtual void push_title(std::uint8_t kind, std::string text) = 0;
  // Reward stacks of a finished match, merged into the player's inventory.
  virtual void add_reward_items(std::span<const common::ItemStack> items) = 0;
  // The logged-in player's id, from the App's profile.
  virtual std::optional<common::Id> player_id() const = 0;
  virtual void send(common::protocol::Packet packet) = 0;
};

}  // namespace client::scene::pvp
