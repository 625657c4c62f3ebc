// Animation values that move things on screen, and the sprite-effect list built on them.
//
// An animation does not own what it moves: each frame its owner calls `advance` with the frame
// time and the position, rotation and scale to animate, and asks `is_finished` to know whether to
// go on. Step queues are ring buffers, so advancing never allocates; only building or chaining
// animations does.
//
// Animations are plain values of the main thread. Drifts draw their wander targets from a
// uniform random source; tests pass their own seeded one.
#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "raylib.h"

namespace client::animation {

// First-in first-out queue over a fixed block of slots: pushing at the back and popping at the
// front move nothing else, and only a push into a full queue allocates (the block doubles).
template <typename T>
class RingQueue {
 public:
  RingQueue() = default;
  RingQueue(std::initializer_list<T> items) : slots_(items), count_(items.size()) {}

  bool empty() const noexcept { return count_ == 0; }
  std::size_t size() const noexcept { return count_; }
  std::size_t capacity() const noexcept { return slots_.size(); }

  // Element i counted from the front; i < size().
  T& operator[](std::size_t i) { return slots_[(head_ + i) % slots_.size()]; }
  const T& operator[](std::size_t i) const { return slots_[(head_ + i) % slots_.size()]; }
  T& front() { return slots_[head_]; }
  const T& front() const { return slots_[head_]; }
  T& back() { return (*this)[count_ - 1]; }
  const T& back() const { return (*this)[count_ - 1]; }

  void reserve(std::size_t n) {
    if (n > slots_.size()) regrow(n);
  }

  void push_back(T value) {
    if (count_ == slots_.size()) regrow(std::max<std::size_t>(4, slots_.size() * 2));
    slots_[(head_ + count_) % slots_.size()] = std::move(value);
    ++count_;
  }

  // Requires a non-empty queue. The freed slot is reset so it lets go of what it held.
  void pop_front() {
    slots_[head_] = T{};
    head_ = (head_ + 1) % slots_.size();
    --count_;
  }

 private:
  void regrow(std::size_t n) {
    std::vector<T> bigger(n);
    for (std::size_t i = 0; i < count_; ++i) bigger[i] = std::move((*this)[i]);
    slots_ = std::move(bigger);
    head_ = 0;
  }

  std::vector<T> slots_;
  std::size_t head_ = 0;
  std::size_t count_ = 0;
};

// One timed move of a path: where to arrive, with which rotation (degrees) and scale, and how
// many seconds are left to get there.
struct MoveStep {
  float x = 0;
  float y = 0;
  float rotation = 0;
  float scale = 1;
  float time_left = 0;
};

// One eased change of scale.
struct PulseStep {
  float target_scale = 1;
  float duration = 0;
  float elapsed = 0;
  float start_scale = 1;
};

// Moves nothing.
struct Idle {};

// Wanders about a centre: heads for a random point of the disc at constant speed and picks a new
// one on arrival. Moves only the position.
struct Drift {
  bool has_target = false;
  Vector2 target{};
  float speed = 0;   // pixels per second
  float radius = 0;  // pixels
  Vector2 centre{};
};

// Timed moves one after another; moves position, rotation and scale.
struct Path {
  RingQueue<MoveStep> steps;
};

// Eased scale changes one after another; moves only the scale.
struct Pulse {
  RingQueue<PulseStep> steps;
};

struct CardAnimation;

// Member animations played one after another.
struct Sequence {
  RingQueue<CardAnimation> members;
};

struct CardAnimation {
  std::variant<Idle, Drift, Path, Pulse, Sequence> value;
};

using Random = std::mt19937;

// The main thread's generator, seeded once per thread by the client itself.
Random& default_random();

// --- Constructors ---

// Drift around `centre` within `radius` pixels at `speed` pixels per second.
CardAnimation drift(Vector2 centre, float radius, float speed);

// A path through the given steps.
CardAnimation path(std::initializer_list<MoveStep> steps);

// A one-step path to `target` with the given rotation and scale, taking `duration` seconds.
CardAnimation move_to(Vector2 target, float rotation, float scale, float duration);

struct PulseTarget {
  float scale = 1;
  float duration = 0;
};

// A pulse through the given targets: the first starts at scale 0.8, each later one at the
// previous target.
CardAnimation pulse(std::initializer_list<PulseTarget> targets);

// The window pop-in: 0.8 -> 1.1 in 0.2 s, -> 0.95 in 0.3 s, -> 1.0 in 0.5 s.
CardAnimation pop_in();

// Members played one after another.
CardAnimation sequence(std::initializer_list<CardAnimation> members);

// --- Operations ---

// Advances `animation` by `dt` seconds, writing the new values into the three places.
void advance(CardAnimation& animation, float dt, Vector2& position, float& rotation, float& scale,
             Random& random);
void advance(CardAnimation& animation, float dt, Vector2& position, float& rotation, float& scale);

// Idle and Drift never finish; a Path or Pulse has finished once its queue is empty; a Sequence
// once every member has finished (so an empty one has).
bool is_finished(const CardAnimation& animation);

// Where the animation will leave its subject: a Drift's centre, a Path's last step, a Sequence's
// last member's end; none for Idle, Pulse, an empty Path or an empty Sequence.
std::optional<Vector2> end_position(const CardAnimation& animation);

// Schedules `next` after `running`: appended to a Sequence, paired with a Path into a Sequence
// (the path first); any other running animation is replaced.
void chain(CardAnimation& running, CardAnimation next);

// A point spread evenly over the disc: angle uniform in [0, 2 pi), distance radius * sqrt(u).
Vector2 random_point_in_disc(Vector2 centre, float radius, Random& random);
Vector2 random_point_in_disc(Vector2 centre, float radius);

// --- Sprite effects ---

// A shader uniform value: bool, float, vec2 or colour, in that tag order.
using UniformValue = std::variant<bool, float, Vector2, Color>;

struct SpriteShader {
  std::string name;
  std::map<std::string, UniformValue> uniforms;
};

// An animated sprite of the App's effect list (the colour flashes of a match, for example).
struct SpriteEffect {
  std::string texture;
  std::optional<SpriteShader> shader;
  CardAnimation animation;
  Vector2 position{};  // unrotated top-left corner
  Vector2 size{};
  float rotation = 0;  // degrees, about the sprite's centre
  bool remove_when_finished = true;
  bool finished = false;
};

// Advances every sprite by dt (only the position follows the animation; drawn size and rotation
// stay as created) and drops the finished ones that ask for it; the others keep their order.
// The caller holds the list's lock.
void advance_effects(std::vector<SpriteEffect>& effects, float dt, Random& random);
void advance_effects(std::vector<SpriteEffect>& effects, float dt);

}  // namespace client::animation
