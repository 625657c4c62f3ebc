// Animation maths: pulses and the pop-in, the per-frame path cap and step snapping, sequences,
// drifts, end positions, chaining, the disc sampler, the sprite-effect list, the step queue, and
// that advancing allocates nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <optional>
#include <vector>

#include "game/animation.hpp"

// Counts every heap allocation of the program so the advancing tests can see none happen.
namespace {
// A relaxed atomic is enough: only the difference between two reads on the test's own thread
// matters. Allocations made while the tests build their fixtures also land here, so tests compare
// counts taken around the loop, not the absolute value.
std::atomic<long> g_allocations{0};
}  // namespace

// The replacements pair malloc with free; the compiler cannot see that through inlining.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  // Every form of `new` that reaches this replacement counts once, whatever its size. The default
  // array `new` also forwards here, so array allocations are counted too.
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  // A zero-byte request still gets one byte. `operator new` must return a distinct non-null
  // pointer, and `malloc(0)` may return null, which would then throw.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Both deletes hand the block back to `free`, matching the `malloc` above. The sized form ignores
// its size.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using namespace client::animation;

// This stands in for a card's transform. The defaults (origin, no rotation, scale 1) are what the
// tests compare against when an animation should leave a field alone.
struct Subject {
  Vector2 position{0, 0};
  float rotation = 0;
  float scale = 1;
};

// This gives `advance` the three fields as its output. Tests then read the subject to see what one
// frame did.
void step(CardAnimation& a, Subject& s, float dt, Random& random) {
  advance(a, dt, s.position, s.rotation, s.scale, random);
}

// Advances until finished (or a frame limit) and returns the number of frames taken.
int run_to_end(CardAnimation& a, Subject& s, float dt, Random& random, int limit = 10000) {
  // Frames counted here exclude any steps taken before the call. `limit` ends the loop for drifts
  // and idle animations, which never finish.
  int frames = 0;
  while (!is_finished(a) && frames < limit) {
    step(a, s, dt, random);
    ++frames;
  }
  return frames;
}

float distance(Vector2 a, Vector2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

TEST(RingQueue, KeepsOrderAcrossWrapAndGrowth) {
  RingQueue<int> q;
  for (int i = 0; i < 3; ++i) q.push_back(i);
  // Three pushes into an empty queue settle on four slots. The capacity checks below depend on
  // that size.
  EXPECT_EQ(q.capacity(), 4u);
  q.pop_front();
  q.pop_front();
  // Head is now at slot 2: these wrap round, then force growth while wrapped.
  for (int i = 3; i < 9; ++i) q.push_back(i);
  EXPECT_EQ(q.capacity(), 8u);
  ASSERT_EQ(q.size(), 7u);
  EXPECT_EQ(q.back(), 8);
  std::vector<int> drained;
  // The capacity is taken before draining, so the check after the loop shows that popping keeps
  // the block.
  const std::size_t capacity = q.capacity();
  while (!q.empty()) {
    drained.push_back(q.front());
    q.pop_front();
  }
  EXPECT_EQ(drained, (std::vector<int>{2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(q.capacity(), capacity);  // popping never shrinks or moves the block
}

TEST(Pulse, PopInValuesAndExactEnds) {
  Random random(1);
  CardAnimation a = pop_in();
  Subject s;
  // The first step of `pop_in` runs 0.8 to 1.1 over 0.2 s, so 0.1 s is its midpoint.
  step(a, s, 0.1f, random);
  EXPECT_NEAR(s.scale, 0.95f, 1e-6f);  // half-way through 0.8 -> 1.1, eased value 0.5
  step(a, s, 0.1f, random);
  // A finished step lands exactly on its target scale, not merely near it. That is why this check
  // uses `EXPECT_EQ`.
  EXPECT_EQ(s.scale, 1.1f);
  ASSERT_TRUE(std::holds_alternative<Pulse>(a.value));
  EXPECT_EQ(std::get<Pulse>(a.value).steps.size(), 2u);
  // Eased, not linear: a quarter of the way in, 4 t^3 = 1/16 of the change.
  step(a, s, 0.075f, random);
  EXPECT_NEAR(s.scale, 1.1f + (0.95f - 1.1f) / 16, 1e-6f);
  const int frames = run_to_end(a, s, 1.0f / 64, random);
  EXPECT_EQ(s.scale, 1.0f);
  EXPECT_TRUE(is_finished(a));
  // Step two takes 0.3 s toward 0.95, and 0.075 s of it has passed. That leaves 0.225 s, which is
  // 14.4 frames at 1/64 s, rounded up to 15. Step three then needs 32 frames (0.5 s) to reach 1.0.
  EXPECT_EQ(frames, 15 + 32);  // the 0.225 s left of step two, then all of step three
}

TEST(Pulse, LeftoverTimeIsNotCarried) {
  Random random(1);
  CardAnimation a = pop_in();
  Subject s;
  // The 0.05 s overrun is dropped rather than carried. That is why 0.15 s lands at the eased
  // midpoint of the 0.3 s second step: 1.1 − 0.15 × 0.5 = 1.025.
  step(a, s, 0.25f, random);  // overruns the first step by 0.05 s
  EXPECT_EQ(s.scale, 1.1f);
  step(a, s, 0.15f, random);  // half of the second step only
  EXPECT_NEAR(s.scale, 1.025f, 1e-6f);
}

TEST(Pulse, SingleStepFromStartScale) {
  struct Case {
    float duration;
    float first_dt;
    float first_scale;
  };
  // A pulse starts from 0.8 whatever the subject's scale was. With a zero duration, even a
  // zero-length frame jumps straight to the target of 1.0.
  for (const Case& c : {Case{0.2f, 1e-4f, 0.8f}, Case{0.0f, 0.0f, 1.0f}}) {
    SCOPED_TRACE(c.duration);
    Random random(1);
    CardAnimation a = pulse({{1.0f, c.duration}});
    Subject s;
    step(a, s, c.first_dt, random);
    EXPECT_NEAR(s.scale, c.first_scale, 1e-5f);
    run_to_end(a, s, 1.0f / 60, random);
    EXPECT_EQ(s.scale, 1.0f);
    EXPECT_TRUE(is_finished(a));
    EXPECT_EQ(s.position.x, 0);  // a pulse moves only the scale
  }
}

TEST(Path, AtMostOneSixtiethOfPathTimePerFrame) {
  struct Case {
    float fps;
    int frames;
    float first_frame_x;
  };
  // Each frame advances at most 1/60 of the path's time, so 600 px per second gives at most 10 px
  // a frame. At 10, 30 or 60 fps the move therefore takes 60 frames. At 120 fps the true 5 px
  // frame is under the cap, so it takes 120 frames.
  for (const Case& c : {Case{30, 60, 10}, Case{10, 60, 10}, Case{60, 60, 10}, Case{120, 120, 5}}) {
    SCOPED_TRACE(c.fps);
    Random random(1);
    // 600 px in one second: never within the 3 px snap before the time runs out.
    CardAnimation a = move_to(Vector2{600, 0}, 90, 2, 1.0f);
    Subject s;
    step(a, s, 1 / c.fps, random);
    EXPECT_NEAR(s.position.x, c.first_frame_x, 1e-3f);
    // Rotation follows the same fraction as position: 10 of 600 px gives 1.5 of the 90 degrees.
    EXPECT_NEAR(s.rotation, 90 * c.first_frame_x / 600, 1e-4f);
    // The extra 1 counts the frame already taken above.
    const int frames = 1 + run_to_end(a, s, 1 / c.fps, random);
    EXPECT_NEAR(frames, c.frames, 1);
    EXPECT_EQ(s.position.x, 600);
    EXPECT_EQ(s.rotation, 90);
    EXPECT_EQ(s.scale, 2);
  }
}

TEST(Path, StepCompletionAndSnapping) {
  struct Case {
    const char* name;
    float target_x;
    float time;
    float dt;
    bool first_done;
    float expected_x;
  };
  const float frame = 1.0f / 60;
  // A step that ends early passes on only the frame time beyond its own remaining time. In "near,
  // long", 1 s remains, so nothing is passed on. In "near, short", frame − 0.005 s goes to the
  // second step, which moves 100 px/s. In the zero-dt, negative-dt and NaN-dt cases even a target
  // within the snap does not complete.
  const Case cases[] = {
      // Within 3 px: done at once even with time left; the rest of the frame goes on.
      {"near, long", 3.0f, 1.0f, frame, true, 3.0f},
      {"near, short", 2.0f, 0.005f, frame, true, 2 + 100 * (frame - 0.005f)},
      // Beyond 3 px: constant speed until its time runs out.
      {"far, long", 3.5f, 1.0f, frame, false, 3.5f * frame},
      {"far, short", 50.0f, 0.005f, frame, true, 50 + 100 * (frame - 0.005f)},
      {"zero time", 50.0f, 0.0f, frame, true, 50 + 100 * frame},
      {"no time passes", 2.0f, 0.5f, 0.0f, false, 0.0f},
      {"negative dt", 2.0f, 0.5f, -1.0f, false, 0.0f},
      {"NaN dt", 2.0f, 0.5f, std::numeric_limits<float>::quiet_NaN(), false, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Random random(1);
    // The second step runs at 100 px/s in whatever time it gets.
    CardAnimation a =
        path({MoveStep{c.target_x, 0, 10, 3, c.time}, MoveStep{c.target_x + 100, 0, 10, 3, 1.0f}});
    Subject s;
    step(a, s, c.dt, random);
    // The number of steps left shows whether the first step was popped.
    EXPECT_EQ(std::get<Path>(a.value).steps.size(), c.first_done ? 1u : 2u);
    EXPECT_NEAR(s.position.x, c.expected_x, 1e-3f);
    if (c.first_done) {
      EXPECT_EQ(s.rotation, 10);
      EXPECT_EQ(s.scale, 3);
    }
  }
}

TEST(Sequence, MembersPlayOneAfterAnother) {
  Random random(1);
  const float frame = 1.0f / 60;
  // The move's time is exactly one frame, so it finishes on the first step and hands over no
  // leftover time.
  CardAnimation a = sequence({move_to(Vector2{30, 0}, 0, 1, frame), pulse({{2.0f, 0.1f}})});
  Subject s;
  step(a, s, frame, random);
  EXPECT_EQ(s.position.x, 30);
  EXPECT_EQ(s.scale, 1);  // the pulse waits for the next frame
  EXPECT_FALSE(is_finished(a));
  step(a, s, 0.05f, random);
  EXPECT_NEAR(s.scale, 1.4f, 1e-6f);  // half-way from the pulse's own start of 0.8
  EXPECT_EQ(std::get<Sequence>(a.value).members.size(), 1u);
  run_to_end(a, s, frame, random);
  EXPECT_EQ(s.scale, 2.0f);
  EXPECT_TRUE(is_finished(a));

  // An idle first member is never passed; an empty sequence has finished.
  CardAnimation stuck = sequence({CardAnimation{}, move_to(Vector2{30, 0}, 0, 1, 0.1f)});
  Subject t;
  for (int i = 0; i < 30; ++i) step(stuck, t, frame, random);
  EXPECT_EQ(t.position.x, 0);
  EXPECT_FALSE(is_finished(stuck));
  EXPECT_TRUE(is_finished(sequence({})));
  // An empty path finishes at once, but a drift never does, so this sequence stays unfinished.
  EXPECT_FALSE(is_finished(sequence({path({}), drift(Vector2{}, 5, 2)})));
}

TEST(Finished, ByVariant) {
  struct Case {
    const char* name;
    CardAnimation animation;
    bool finished;
  };
  // An idle animation counts as unfinished. By contrast, an empty path, an empty pulse and a
  // sequence whose every member has finished all count as finished.
  const Case cases[] = {
      {"idle", CardAnimation{}, false},
      {"drift", drift(Vector2{1, 1}, 5, 2), false},
      {"path", move_to(Vector2{1, 1}, 0, 1, 1), false},
      {"empty path", path({}), true},
      {"pulse", pop_in(), false},
      {"empty pulse", pulse({}), true},
      {"sequence of finished", sequence({path({}), pulse({})}), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_finished(c.animation), c.finished);
  }
}

TEST(EndPosition, ByVariant) {
  struct Case {
    const char* name;
    CardAnimation animation;
    std::optional<Vector2> end;
  };
  // A sequence reports only its last member's end. If that member is idle, there is no end, even
  // though an earlier path has one. A drift reports its centre.
  const Case cases[] = {
      {"idle", CardAnimation{}, std::nullopt},
      {"pulse", pop_in(), std::nullopt},
      {"drift", drift(Vector2{5, 5}, 3, 2), Vector2{5, 5}},
      {"path", path({MoveStep{1, 2, 0, 1, 1}, MoveStep{10, 20, 0, 1, 1}}), Vector2{10, 20}},
      {"empty path", path({}), std::nullopt},
      {"sequence", sequence({move_to(Vector2{10, 20}, 0, 1, 1), drift(Vector2{5, 5}, 3, 2)}),
       Vector2{5, 5}},
      {"sequence ending idle", sequence({move_to(Vector2{10, 20}, 0, 1, 1), CardAnimation{}}),
       std::nullopt},
      {"empty sequence", sequence({}), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Vector2> end = end_position(c.animation);
    ASSERT_EQ(end.has_value(), c.end.has_value());
    if (end) {
      EXPECT_EQ(end->x, c.end->x);
      EXPECT_EQ(end->y, c.end->y);
    }
  }
}

TEST(Chain, AppendsPairsOrReplaces) {
  // Onto a path: a sequence, the running path first.
  CardAnimation a = move_to(Vector2{10, 0}, 0, 1, 1);
  chain(a, move_to(Vector2{20, 0}, 0, 1, 1));
  ASSERT_TRUE(std::holds_alternative<Sequence>(a.value));
  const auto& members = std::get<Sequence>(a.value).members;
  ASSERT_EQ(members.size(), 2u);
  // `members[0]` is the path that was already running, so it still ends at 10.
  EXPECT_EQ(end_position(members[0])->x, 10);
  EXPECT_EQ(end_position(a)->x, 20);
  // Onto a sequence: appended.
  chain(a, drift(Vector2{30, 0}, 5, 2));
  EXPECT_EQ(std::get<Sequence>(a.value).members.size(), 3u);
  EXPECT_EQ(end_position(a)->x, 30);
  // Onto anything else: replaced.
  for (CardAnimation running : {CardAnimation{}, drift(Vector2{1, 1}, 5, 2), pop_in()}) {
    chain(running, move_to(Vector2{40, 0}, 0, 1, 1));
    ASSERT_TRUE(std::holds_alternative<Path>(running.value));
    EXPECT_EQ(end_position(running)->x, 40);
  }
}

TEST(Drift, MovesAtSpeedWithoutClampAndRetargetsOnArrival) {
  struct Case {
    const char* name;
    Vector2 target;
    float speed;
    float dt;
    Vector2 expected;
    bool keeps_target;
  };
  // Movement is always speed × dt along the direction to the target, without stopping at the
  // target. "overshoots" passes 10 and reaches 100 yet keeps its target, while "arrives" ends at 2
  // and drops its target of 0.5. When the subject already sits on its target, it does not move and
  // drops the target.
  const Case cases[] = {
      {"on its way", Vector2{10, 0}, 2, 0.5f, Vector2{1, 0}, true},
      {"overshoots", Vector2{10, 0}, 100, 1, Vector2{100, 0}, true},
      {"arrives", Vector2{0, 0.5f}, 2, 1, Vector2{0, 2}, false},
      {"sits on target", Vector2{0, 0}, 2, 1, Vector2{0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Random random(1);
    CardAnimation a = drift(Vector2{0, 0}, 5, c.speed);
    auto& d = std::get<Drift>(a.value);
    // The target is set by hand so that each case starts from a known direction rather than a
    // random one.
    d.has_target = true;
    d.target = c.target;
    Subject s;
    step(a, s, c.dt, random);
    EXPECT_NEAR(s.position.x, c.expected.x, 1e-5f);
    EXPECT_NEAR(s.position.y, c.expected.y, 1e-5f);
    EXPECT_EQ(d.has_target, c.keeps_target);
    EXPECT_EQ(s.rotation, 0);
    EXPECT_EQ(s.scale, 1);
  }
}

TEST(Drift, SlowDriftStaysNearItsCentre) {
  Random random(7);
  const Vector2 centre{100, 200};
  const float dt = 1.0f / 60;
  CardAnimation a = drift(centre, 5, 2);
  Subject s;
  s.position = centre;
  float max_from_centre = 0;
  float travelled = 0;
  int targets = 0;
  for (int frame = 0; frame < 20000; ++frame) {
    const Vector2 before = s.position;
    // A frame that begins without a target is one in which the drift picks a new one. Counting
    // those frames counts the retargets.
    const bool had_target = std::get<Drift>(a.value).has_target;
    step(a, s, dt, random);
    if (!had_target) ++targets;
    const float moved = distance(before, s.position);
    // No single frame moves farther than speed × dt, which is 2/60 px here.
    ASSERT_LE(moved, 2 * dt + 1e-4f);
    travelled += moved;
    max_from_centre = std::max(max_from_centre, distance(centre, s.position));
  }
  // The drift can overrun the 5 px radius by at most one frame's movement.
  EXPECT_LE(max_from_centre, 5 + 2 * dt + 1e-3f);
  EXPECT_GT(travelled, 0.9f * 2 * dt * 20000);  // it keeps moving
  EXPECT_GT(targets, 20);
  EXPECT_FALSE(is_finished(a));
}

TEST(RandomPointInDisc, SpreadEvenlyOverTheDisc) {
  Random random(12345);
  const Vector2 centre{-40, 25};
  const float radius = 8;
  const int n = 200000;
  // Half the radius covers a quarter of the area. With uniform spread, the share falls near 0.25,
  // and the 0.01 tolerance is about ten standard deviations at n = 200000.
  int inner = 0;  // within half the radius: a quarter of the area
  int quadrants[4] = {0, 0, 0, 0};
  double sum_x = 0;
  double sum_y = 0;
  for (int i = 0; i < n; ++i) {
    const Vector2 p = random_point_in_disc(centre, radius, random);
    const float r = distance(centre, p);
    ASSERT_LE(r, radius * (1 + 1e-5f));
    if (r < radius / 2) ++inner;
    // The quadrant index uses x as bit 0 and y as bit 1, so each of the four boxes should hold
    // about a quarter of the points.
    ++quadrants[(p.x >= centre.x ? 1 : 0) + (p.y >= centre.y ? 2 : 0)];
    sum_x += p.x;
    sum_y += p.y;
  }
  EXPECT_NEAR(static_cast<double>(inner) / n, 0.25, 0.01);
  for (int q : quadrants) EXPECT_NEAR(static_cast<double>(q) / n, 0.25, 0.01);
  EXPECT_NEAR(sum_x / n, centre.x, 0.05);
  EXPECT_NEAR(sum_y / n, centre.y, 0.05);
  // A zero radius gives the centre itself.
  const Vector2 p = random_point_in_disc(centre, 0, random);
  EXPECT_EQ(p.x, centre.x);
  EXPECT_EQ(p.y, centre.y);
}

TEST(SpriteEffects, AdvanceMovesPositionOnlyAndDropsFinished) {
  Random random(1);
  const float frame = 1.0f / 60;
  // The five effects are: one that finishes in a frame and is removed; one that finishes but is
  // kept; one in flight; one pulsing; and one whose empty path has already finished.
  std::vector<SpriteEffect> effects(5);
  effects[0].texture = "done";
  effects[0].animation = move_to(Vector2{1, 1}, 0, 1, frame);
  effects[1].texture = "kept";
  effects[1].animation = move_to(Vector2{1, 1}, 0, 1, frame);
  effects[1].remove_when_finished = false;
  effects[2].texture = "flying";
  effects[2].animation = move_to(Vector2{600, 0}, 180, 4, 1.0f);
  effects[2].size = Vector2{32, 16};
  effects[2].rotation = 45;
  effects[2].shader = SpriteShader{"highlight", {{"u_intensity", 0.7f}}};
  effects[3].texture = "pulsing";
  effects[3].animation = pop_in();
  effects[3].size = Vector2{8, 8};
  effects[4].texture = "already finished";
  effects[4].animation = path({});
  const std::size_t capacity = effects.capacity();

  advance_effects(effects, frame, random);
  ASSERT_EQ(effects.size(), 3u);
  EXPECT_EQ(effects[0].texture, "kept");
  EXPECT_EQ(effects[0].position.x, 1);
  EXPECT_TRUE(is_finished(effects[0].animation));
  // The effect's own `finished` flag stays false even when its animation has finished.
  EXPECT_FALSE(effects[0].finished);
  EXPECT_EQ(effects[1].texture, "flying");
  EXPECT_NEAR(effects[1].position.x, 10, 1e-3f);
  // The animation moves only the position. The move's 180-degree rotation and scale of 4 never
  // reach the effect's own rotation or size.
  EXPECT_EQ(effects[1].rotation, 45);
  EXPECT_EQ(effects[1].size.x, 32);
  ASSERT_TRUE(effects[1].shader);
  EXPECT_EQ(effects[1].shader->name, "highlight");
  EXPECT_EQ(effects[2].texture, "pulsing");
  EXPECT_EQ(effects[2].size.x, 8);
  // Finished effects are removed in place, so the vector keeps its block.
  EXPECT_EQ(effects.capacity(), capacity);

  // Both the 600 px move and `pop_in` (0.2 + 0.3 + 0.5 s) take 60 frames. After 120 more frames,
  // only the kept effect is left.
  for (int i = 0; i < 120; ++i) advance_effects(effects, frame, random);
  ASSERT_EQ(effects.size(), 1u);
  EXPECT_EQ(effects[0].texture, "kept");
}

TEST(Advancing, AllocatesNothing) {
  Random random(3);
  const float frame = 1.0f / 60;
  std::vector<CardAnimation> animations;
  animations.push_back(
      path({MoveStep{10, 0, 0, 1, 0.1f}, MoveStep{10, 50, 90, 2, 0.2f}, MoveStep{0, 0, 0, 1, 0}}));
  animations.push_back(pop_in());
  animations.push_back(sequence({move_to(Vector2{5, 5}, 0, 1, 0.1f), pop_in(),
                                 sequence({move_to(Vector2{9, 9}, 0, 1, 0.1f), pop_in()})}));
  animations.push_back(drift(Vector2{0, 0}, 5, 2));
  std::vector<Subject> subjects(animations.size());

  std::vector<SpriteEffect> effects(3);
  // These names are longer than the small-string buffer. Any copy of an effect during advancing or
  // removal would therefore allocate and be counted.
  effects[0].texture = "a sprite name too long for the small-string buffer";
  effects[0].animation = move_to(Vector2{50, 50}, 0, 1, 0.2f);
  effects[0].shader = SpriteShader{"highlight", {{"u_color", Color{1, 2, 3, 4}}}};
  effects[1].texture = "another sprite name too long for the small-string buffer";
  effects[1].animation = sequence({move_to(Vector2{5, 5}, 0, 1, 0.1f), pop_in()});
  effects[2].animation = drift(Vector2{0, 0}, 5, 2);

  // The count starts only after every fixture has been built. That way only the 180 frames (3 s)
  // of advancing are measured.
  const long before = g_allocations.load();
  for (int f = 0; f < 180; ++f) {
    for (std::size_t i = 0; i < animations.size(); ++i) {
      step(animations[i], subjects[i], frame, random);
    }
    advance_effects(effects, frame, random);
  }
  const long allocations = g_allocations.load() - before;
  EXPECT_EQ(allocations, 0);
  // Everything but the drifts ran to its end, so every step and member was popped on the way.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(is_finished(animations[i])) << i;
  ASSERT_EQ(effects.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<Drift>(effects[0].animation.value));
}

}  // namespace
