// Animation stepping. Paths move at constant speed and spend at most 1/60 s of path time per
// frame, so a slow frame makes a move take longer rather than jump; pulses ease their scale with
// a cubic in-out curve; drifts wander at constant speed. Nothing here allocates while advancing.
#include "game/animation.hpp"

#include <chrono>
#include <cmath>
#include <numbers>

namespace client::animation {

namespace {

constexpr float kMaxPathTimePerFrame = 1.0f / 60.0f;
constexpr float kStepSnapDistance = 3.0f;
constexpr float kDriftArrivalDistance = 0.75f;
constexpr float kPulseStartScale = 0.8f;

float length(Vector2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

void advance_drift(Drift& drift, float dt, Vector2& position, Random& random) {
  if (!drift.has_target) {
    drift.target = random_point_in_disc(drift.centre, drift.radius, random);
    drift.has_target = true;
  }
  const Vector2 d{drift.target.x - position.x, drift.target.y - position.y};
  const float dist = length(d);
  // Not clamped: a fast drift may overshoot and turn back next frame.
  if (dist > 0) {
    position.x += d.x / dist * drift.speed * dt;
    position.y += d.y / dist * drift.speed * dt;
  }
  if (dist <= kDriftArrivalDistance) drift.has_target = false;
}

void advance_path(Path& path, float dt, Vector2& position, float& rotation, float& scale) {
  float s = std::min(dt, kMaxPathTimePerFrame);
  if (!(s > 0)) return;  // also refuses a NaN frame time
  while (!path.steps.empty()) {
    MoveStep& step = path.steps.front();
    const Vector2 d{step.x - position.x, step.y - position.y};
    const float dist = length(d);
    const float t = step.time_left;
    const float used = std::min(s, step.time_left);
    step.time_left -= used;
    s -= used;
    if (dist <= kStepSnapDistance || step.time_left <= 0) {
      position = Vector2{step.x, step.y};
      rotation = step.rotation;
      scale = step.scale;
      path.steps.pop_front();
      if (s > 0) continue;
      return;
    }
    // Constant speed, so the step arrives exactly when its time runs out.
    position.x += d.x / dist * (dist / t) * used;
    position.y += d.y / dist * (dist / t) * used;
    rotation += (step.rotation - rotation) / t * used;
    scale += (step.scale - scale) / t * used;
    return;
  }
}

float ease_in_out_cubic(float t) {
  if (t < 0.5f) return 4 * t * t * t;
  const float r = 2 - 2 * t;
  return 1 - r * r * r / 2;
}

void advance_pulse(Pulse& pulse, float dt, float& scale) {
  if (pulse.steps.empty()) return;
  PulseStep& step = pulse.steps.front();
  step.elapsed += dt;
  // A step without duration ends at once instead of dividing by zero.
  const float t = step.duration > 0 ? std::clamp(step.elapsed / step.duration, 0.0f, 1.0f) : 1.0f;
  scale = step.start_scale + (step.target_scale - step.start_scale) * ease_in_out_cubic(t);
  // One step ends per frame at most; its leftover time is not carried into the next.
  if (t >= 1) {
    scale = step.target_scale;
    pulse.steps.pop_front();
  }
}

}  // namespace

Random& default_random() {
  thread_local Random random{static_cast<Random::result_type>(
      std::chrono::steady_clock::now().time_since_epoch().count())};
  return random;
}

CardAnimation drift(Vector2 centre, float radius, float speed) {
  Drift d;
  d.centre = centre;
  d.radius = radius;
  d.speed = speed;
  return CardAnimation{d};
}

CardAnimation path(std::initializer_list<MoveStep> steps) {
  return CardAnimation{Path{RingQueue<MoveStep>(steps)}};
}

CardAnimation move_to(Vector2 target, float rotation, float scale, float duration) {
  return path({MoveStep{target.x, target.y, rotation, scale, duration}});
}

CardAnimation pulse(std::initializer_list<PulseTarget> targets) {
  Pulse p;
  p.steps.reserve(targets.size());
  float start = kPulseStartScale;
  for (const PulseTarget& target : targets) {
    p.steps.push_back(PulseStep{target.scale, target.duration, 0, start});
    start = target.scale;
  }
  return CardAnimation{std::move(p)};
}

CardAnimation pop_in() { return pulse({{1.1f, 0.2f}, {0.95f, 0.3f}, {1.0f, 0.5f}}); }

CardAnimation sequence(std::initializer_list<CardAnimation> members) {
  return CardAnimation{Sequence{RingQueue<CardAnimation>(members)}};
}

void advance(CardAnimation& animation, float dt, Vector2& position, float& rotation, float& scale,
             Random& random) {
  if (auto* d = std::get_if<Drift>(&animation.value)) {
    advance_drift(*d, dt, position, random);
  } else if (auto* p = std::get_if<Path>(&animation.value)) {
    advance_path(*p, dt, position, rotation, scale);
  } else if (auto* u = std::get_if<Pulse>(&animation.value)) {
    advance_pulse(*u, dt, scale);
  } else if (auto* s = std::get_if<Sequence>(&animation.value)) {
    // A finished member leaves before the next one moves, so the next starts a frame later.
    while (!s->members.empty() && is_finished(s->members.front())) s->members.pop_front();
    if (!s->members.empty()) advance(s->members.front(), dt, position, rotation, scale, random);
  }
}

void advance(CardAnimation& animation, float dt, Vector2& position, float& rotation, float& scale) {
  advance(animation, dt, position, rotation, scale, default_random());
}

bool is_finished(const CardAnimation& animation) {
  if (const auto* p = std::get_if<Path>(&animation.value)) return p->steps.empty();
  if (const auto* p = std::get_if<Pulse>(&animation.value)) return p->steps.empty();
  if (const auto* s = std::get_if<Sequence>(&animation.value)) {
    for (std::size_t i = 0; i < s->members.size(); ++i) {
      if (!is_finished(s->members[i])) return false;
    }
    return true;
  }
  return false;  // Idle and Drift
}

std::optional<Vector2> end_position(const CardAnimation& animation) {
  if (const auto* d = std::get_if<Drift>(&animation.value)) return d->centre;
  if (const auto* p = std::get_if<Path>(&animation.value)) {
    if (p->steps.empty()) return std::nullopt;
    return Vector2{p->steps.back().x, p->steps.back().y};
  }
  if (const auto* s = std::get_if<Sequence>(&animation.value)) {
    if (s->members.empty()) return std::nullopt;
    return end_position(s->members.back());
  }
  return std::nullopt;
}

void chain(CardAnimation& running, CardAnimation next) {
  if (auto* s = std::get_if<Sequence>(&running.value)) {
    s->members.push_back(std::move(next));
  } else if (std::holds_alternative<Path>(running.value)) {
    Sequence both;
    both.members.reserve(2);
    both.members.push_back(std::move(running));
    both.members.push_back(std::move(next));
    running = CardAnimation{std::move(both)};
  } else {
    running = std::move(next);
  }
}

Vector2 random_point_in_disc(Vector2 centre, float radius, Random& random) {
  std::uniform_real_distribution<float> angle_dist(0.0f, 2 * std::numbers::pi_v<float>);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const float angle = angle_dist(random);
  // The square root spreads points evenly over the area rather than crowding the centre.
  const float distance = radius * std::sqrt(unit(random));
  return Vector2{centre.x + distance * std::cos(angle), centre.y + distance * std::sin(angle)};
}

Vector2 random_point_in_disc(Vector2 centre, float radius) {
  return random_point_in_disc(centre, radius, default_random());
}

void advance_effects(std::vector<SpriteEffect>& effects, float dt, Random& random) {
  for (SpriteEffect& effect : effects) {
    // Scratch values: the drawn rotation and size stay as the effect was created.
    float rotation = effect.rotation;
    float scale = 1;
    advance(effect.animation, dt, effect.position, rotation, scale, random);
    if (effect.remove_when_finished && is_finished(effect.animation)) effect.finished = true;
  }
  std::erase_if(effects, [](const SpriteEffect& effect) { return effect.finished; });
}

void advance_effects(std::vector<SpriteEffect>& effects, float dt) {
  advance_effects(effects, dt, default_random());
}

}  // namespace client::animation
