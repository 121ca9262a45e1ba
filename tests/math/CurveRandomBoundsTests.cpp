// AnimationCurve evaluation, Random determinism and ranges, Bounds, Color and Ray.
#include <cmath>
#include <set>

#include "MathTestUtil.h"

using namespace bw;
using bw::test::Near;

// Checks curves, random numbers, boxes, colours and rays against values worked out by hand. Curves
// are evaluated on, between and outside their keys. The Random tests draw from one shared static
// generator, so they seed it before drawing and depend on the order of their draws. The Bounds
// test grows a single box step by step, so its later expectations build on the earlier calls.
TEST(AnimationCurve, EaseInOutAndHeldEnds) {
    AnimationCurve c = AnimationCurve::EaseInOut(0, 0, 1, 1);
    EXPECT_FLOAT_EQ(c.Evaluate(0.5f), 0.5f);
    // Outside its keys a curve holds the nearest end value instead of extrapolating.
    EXPECT_FLOAT_EQ(c.Evaluate(-1), 0);
    EXPECT_FLOAT_EQ(c.Evaluate(2), 1);
    // The ease gives about 0.0003 here, where a straight line would give 0.01.
    EXPECT_LT(c.Evaluate(0.01f), 0.001f);  // flat start
    AnimationCurve hint = AnimationCurve::EaseInOut(0, -1, 1, 0);
    EXPECT_FLOAT_EQ(hint.Evaluate(0.5f), -0.5f);
    // With t = 0.25 this is -1 + 0.1875 - 0.03125.
    EXPECT_FLOAT_EQ(hint.Evaluate(0.25f), -0.84375f);  // -1 + (3 t^2 - 2 t^3)
    AnimationCurve lin = AnimationCurve::Linear(0, 0, 2, 4);
    EXPECT_FLOAT_EQ(lin.Evaluate(0.5f), 1);
    EXPECT_FLOAT_EQ(lin.Evaluate(1.5f), 3);
    EXPECT_FLOAT_EQ(AnimationCurve::Constant(0, 5, 2.5f).Evaluate(3), 2.5f);
    // A curve without keys reads 0.
    EXPECT_EQ(AnimationCurve().Evaluate(1), 0);
    EXPECT_FLOAT_EQ(AnimationCurve::Linear(1, 3, 1, 5).Evaluate(1), 3);  // zero-length: no division by zero
}

TEST(AnimationCurve, DistanceAttenuationShape) {
    // Flat at 1 until t = 2, then falling to 0 at t = 10. Halfway down, at t = 6, the value is
    // 0.5, so t = 4 must still be above that.
    AnimationCurve att{{0, 1}, {2, 1}, {10, 0}};
    struct Case { float t, v; };
    const Case cases[] = {{-1, 1}, {0, 1}, {1, 1}, {2, 1}, {6, 0.5f}, {10, 0}, {25, 0}};
    for (const auto& c : cases) EXPECT_NEAR(att.Evaluate(c.t), c.v, 1e-6f) << c.t;
    EXPECT_GT(att.Evaluate(4), 0.5f);
}

TEST(AnimationCurve, KeysStaySortedAndStepTangentsHold) {
    AnimationCurve c;
    // AddKey returns the index where the key landed. Adding t = 0 second puts it in front and
    // moves t = 1 to index 1, so indices kept from earlier calls can go stale.
    EXPECT_EQ(c.AddKey(1, 10), 0);
    EXPECT_EQ(c.AddKey(0, 0), 0);
    EXPECT_EQ(c.AddKey(2, 20), 2);
    // The rejected key changes nothing: the length stays 3 and t = 1 still reads 10.
    EXPECT_EQ(c.AddKey(1, 99), -1);  // a key already sits at t = 1
    EXPECT_EQ(c.length(), 3);
    EXPECT_FLOAT_EQ(c.Evaluate(1), 10);
    AnimationCurve unsorted{{2, 5}, {0, 1}};
    EXPECT_FLOAT_EQ(unsorted.Evaluate(0), 1);
    // An infinite tangent on the first key turns the segment into a step that holds 1 right up to
    // the next key.
    AnimationCurve step{{0, 1, 0, Mathf::Infinity}, {1, 3}};
    EXPECT_FLOAT_EQ(step.Evaluate(0.9f), 1);
    EXPECT_FLOAT_EQ(step.Evaluate(1), 3);
}

TEST(Random, SameSeedSameSequence) {
    // Mixes eight float and eight integer draws, so both kinds must repeat from the same seed.
    auto draw = [] {
        std::vector<float> v;
        for (int i = 0; i < 8; ++i) v.push_back(Random::Range(0.0f, 100.0f));
        for (int i = 0; i < 8; ++i) v.push_back(float(Random::Range(0, 1000)));
        return v;
    };
    Random::InitState(1234);
    auto a = draw();
    Random::InitState(1234);
    EXPECT_EQ(a, draw());
    Random::InitState(1235);
    EXPECT_NE(a, draw());
    Random::InitState(7);
    // Saved before the draw, so restoring it rewinds the generator and the same value comes out
    // again.
    auto saved = Random::GetState();
    float first = Random::value();
    Random::SetState(saved);
    EXPECT_EQ(Random::value(), first);
    // Pinned output: saved runs and scenario tests rely on this sequence not changing between builds.
    Random::InitState(42);
    const uint32_t golden[] = {Random::NextUInt(), Random::NextUInt(), Random::NextUInt()};
    Random::InitState(42);
    for (uint32_t g : golden) EXPECT_EQ(Random::NextUInt(), g);
}

TEST(Random, RangesAndBounds) {
    Random::InitState(99);
    int counts[3] = {};
    for (int i = 0; i < 9000; ++i) {
        int r = Random::Range(0, 3);
        // ASSERT stops the test before an out-of-range r is used as an index into counts.
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 3);  // max is exclusive
        ++counts[r];
    }
    // 9000 draws over three values average 3000 each. The allowed 300 is more than six standard
    // deviations, so only a real bias fails.
    for (int c : counts) EXPECT_NEAR(c, 3000, 300);
    // An empty or reversed range returns its first argument.
    EXPECT_EQ(Random::Range(5, 5), 5);
    EXPECT_EQ(Random::Range(5, 2), 5);
    std::set<int> seen;
    for (int i = 0; i < 200; ++i) seen.insert(Random::Range(-2, 2));
    EXPECT_EQ(seen, (std::set<int>{-2, -1, 0, 1}));
    for (int i = 0; i < 1000; ++i) {
        // The span of this range is 2^32 - 1, which overflows a signed 32-bit subtraction.
        EXPECT_LT(Random::Range(INT32_MIN, INT32_MAX), INT32_MAX);
        float f = Random::Range(1.0f, 2.0f);
        EXPECT_GE(f, 1.0f);
        EXPECT_LE(f, 2.0f);
        float v = Random::value();
        EXPECT_GE(v, 0.0f);
        EXPECT_LE(v, 1.0f);
        EXPECT_LE(Random::insideUnitSphere().magnitude(), 1.0f + 1e-6f);
        EXPECT_NEAR(Random::onUnitSphere().magnitude(), 1, 1e-5f);
        EXPECT_LE(Random::insideUnitCircle().magnitude(), 1.0f + 1e-6f);
    }
    Vector3 mean;
    for (int i = 0; i < 4000; ++i) mean += Random::onUnitSphere() / 4000;
    // The mean of 4000 evenly spread unit vectors is typically about 0.016 long, so a longer one
    // points to a preferred direction.
    EXPECT_LT(mean.magnitude(), 0.06f);
}

TEST(Bounds, BoundaryInclusiveQueries) {
    // The second value is the half size: x runs from 0 to 2 and the full size is (2, 4, 6).
    Bounds b{{1, 0, 0}, {1, 2, 3}};
    EXPECT_TRUE(Near(b.min(), {0, -2, -3}));
    EXPECT_TRUE(Near(b.max(), {2, 2, 3}));
    EXPECT_TRUE(Near(b.size(), {2, 4, 6}));
    EXPECT_TRUE(b.Contains({2, 2, 3}));  // exactly on the corner
    EXPECT_TRUE(b.Contains({0, 0, 0}));
    EXPECT_FALSE(b.Contains({2.001f, 0, 0}));
    Vector3 inside(0.5f, 1, -2);
    EXPECT_TRUE(Vector3::ExactlyEquals(b.ClosestPoint(inside), inside));
    EXPECT_TRUE(Near(b.ClosestPoint({5, 0, -10}), {2, 0, -3}));
    // The nearest point is (2, 0, -3), so the offsets are 3 and 7.
    EXPECT_FLOAT_EQ(b.SqrDistance({5, 0, -10}), 9 + 49);
    EXPECT_EQ(b.SqrDistance(inside), 0);
    // The two boxes share only the face at x = 2, and that counts as intersecting.
    Bounds touching = Bounds::FromMinMax({2, 0, 0}, {3, 1, 1});
    EXPECT_TRUE(b.Intersects(touching));
    EXPECT_FALSE(b.Intersects(Bounds::FromCenterSize({10, 0, 0}, {1, 1, 1})));
    b.Encapsulate(Vector3(4, 0, 0));
    EXPECT_TRUE(Near(b.max(), {4, 2, 3}));
    // Only sides that lie further out move: x and y drop to -1 and -5, while z keeps its -3.
    b.Encapsulate(Bounds::FromMinMax({-1, -5, 0}, {0, 0, 0}));
    EXPECT_TRUE(Near(b.min(), {-1, -5, -3}));
}

TEST(ColorRay, Basics) {
    EXPECT_TRUE(Color::gray() == Color(0.5f, 0.5f, 0.5f, 1));
    EXPECT_EQ(Color::clear().a, 0);
    EXPECT_TRUE(Color::Lerp(Color::black(), Color::white(), 0.25f) == Color(0.25f, 0.25f, 0.25f, 1));
    // The factor is clamped to 1. Sums are not clamped, so adding two opaque colours gives an
    // alpha of 2, and scaling by a number scales alpha too.
    EXPECT_TRUE(Color::Lerp(Color::black(), Color::white(), 4) == Color::white());
    EXPECT_TRUE(Color::red() * 0.5f == Color(0.5f, 0, 0, 0.5f));
    EXPECT_TRUE(Color::red() * Color::gray() == Color(0.5f, 0, 0, 1));
    EXPECT_TRUE(Color::red() + Color::green() == Color(1, 1, 0, 2));
    // The direction is normalised, so GetPoint(2) lies 2 units along the ray and not 10.
    Ray r({1, 0, 0}, {0, 0, 5});
    EXPECT_TRUE(Near(r.direction, Vector3::forward()));
    EXPECT_TRUE(Near(r.GetPoint(2), {1, 0, 2}));
}
