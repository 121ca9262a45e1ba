// Clips: event marks, zero steps, root motion and the clip reader.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "AnimFixture.h"
#include "engine/anim/PoseMath.h"

namespace bw::test {
namespace {

// Turns the events of the latest Update into names, in firing order. Each Update replaces that
// list, so call this before the next step or the names are lost.
std::vector<std::string> Names(const AnimatorInstance& a) {
    std::vector<std::string> out;
    for (const FiredAnimationEvent& e : a.events()) out.push_back(e.event->functionName);
    return out;
}

// States S and T play the same clip, so the trigger can change the state without changing which
// marks are due. The marks stand out of time order in the JSON, so results in time order also show
// that they get sorted.
struct EventRig {
    ClipSet cs;
    AnimatorInstance a;
    explicit EventRig(const std::string& wrap) {
        cs.Add("marks", R"({"length": 1, "wrap": ")" + wrap + R"(", "tracks": [
            {"path": "Root/Arm", "position": [[0, 0, 0, 0], [1, 1, 0, 0]]}],
          "events": [ {"function": "Third", "time": 0.9}, {"function": "First", "time": 0.2},
                      {"function": "Second", "time": 0.3, "int": 7}, {"function": "Start", "time": 0} ]})");
        auto ctl = cs.Controller(R"({ "parameters": [ {"name": "t", "type": "trigger"} ],
            "layers": [ { "states": [ {"name": "S", "clip": "marks"}, {"name": "T", "clip": "marks"} ],
            "transitions": [ {"from": "S", "to": "T", "conditions": [["t", "If"]]} ] } ] })");
        EXPECT_TRUE(ctl);
        BindRig(a);
        a.SetController(ctl);
    }
};

TEST(AnimationEvents, MarksPassedInOneFrameFireOnceEachInTimeOrder) {
    using V = std::vector<std::string>;
    EventRig r("clamp");
    AnimatorInstance& a = r.a;
    a.Update(0.1f);  // first step of the state: the mark at 0 counts
    EXPECT_EQ(Names(a), V({"Start"}));
    a.Update(0.25f);  // 0.1 -> 0.35 passes 0.2 and 0.3
    ASSERT_EQ(Names(a), V({"First", "Second"}));
    EXPECT_EQ(a.events()[1].event->argType, EventArg::Int);
    EXPECT_EQ(a.events()[1].event->intArg, 7);
    // No mark lies between 0.35 and 0.4, so the list has to come back empty and not still hold
    // First and Second.
    a.Update(0.05f);
    EXPECT_TRUE(a.events().empty());
    a.Update(0.6f);  // 0.4 -> 1.0: the mark at 0.9
    EXPECT_EQ(Names(a), V({"Third"}));
    for (int i = 0; i < 5; ++i) {  // a clamped clip holds its end: nothing again
        a.Update(0.3f);
        EXPECT_TRUE(a.events().empty());
    }
}

TEST(AnimationEvents, LoopsFireAcrossTheSeamAndOncePerMarkOnAHugeStep) {
    using V = std::vector<std::string>;
    EventRig r("loop");
    AnimatorInstance& a = r.a;
    a.Update(0.85f);
    EXPECT_EQ(Names(a), V({"Start", "First", "Second"}));
    a.Update(0.4f);  // 0.85 -> 1.25: end of one pass, then the start of the next
    EXPECT_EQ(Names(a), V({"Third", "Start", "First"}));
    a.Update(3.5f);  // a hitch of several cycles still fires each mark only once, in order
    // The step runs from 1.25 to 4.75 and starts a quarter into a pass, so the order goes round
    // from there: 0.3, 0.9, then 0 and 0.2.
    EXPECT_EQ(Names(a), V({"Second", "Third", "Start", "First"}));
}

TEST(AnimationEvents, AStepOfZeroFiresNothingAndMovesNothing) {
    EventRig r("clamp");
    AnimatorInstance& a = r.a;
    float x0 = a.pose()[1].position.x;
    // The condition from S to T holds from here on, so staying in S shows that a zero step takes
    // no transition either.
    a.SetTrigger(H("t"));
    for (int i = 0; i < 3; ++i) {
        a.Update(0);
        EXPECT_TRUE(a.events().empty());
        EXPECT_FLOAT_EQ(a.pose()[1].position.x, x0);
        EXPECT_FLOAT_EQ(a.CurrentStateInfo(0).normalizedTime, 0.0f);
        EXPECT_TRUE(a.CurrentStateInfo(0).IsName("S"));
        EXPECT_EQ(a.rootMotion().position, Vector3::zero());
    }
    bool t = false;
    a.GetBool(H("t"), t);
    EXPECT_TRUE(t);  // still waiting for a real step
    a.Update(0.1f);
    // The transition happens within the first real step, and Start appears once although both
    // states play a clip with a mark at 0.
    ASSERT_EQ(Names(a), std::vector<std::string>{"Start"});
    EXPECT_TRUE(a.CurrentStateInfo(0).IsName("T"));
}

// Root motion from a clip whose root walks +z at `speed` and turns `turn` degrees per pass.
std::shared_ptr<AnimationClip> Walker(ClipSet& cs, float speed, float turn) {
    // The middle key sits at half the distance and half the time, so the forward speed is even,
    // while the height goes from 0.9 to 0.95 and back. The name is fixed: a second call on the
    // same set replaces the clip.
    cs.Add("walk", "{\"length\": 1, \"wrap\": \"loop\", \"rootMotion\": \"Root\", \"tracks\": [{\"path\": \"Root\", "
                   "\"position\": [[0, 0, 0.9, 0], [0.5, 0, 0.95, " + std::to_string(speed / 2) + "], [1, 0, 0.9, " +
                   std::to_string(speed) + "]], \"rotation\": [[0, 0, 0, 0], [1, 0, " + std::to_string(turn) +
                   ", 0]]}]}");
    return cs.clips["walk"];
}

TEST(RootMotion, DeltasAddUpToTheCurveAcrossLoopsAndAreStrippedFromThePose) {
    ClipSet cs;
    Walker(cs, 1.3f, 0);
    auto ctl = cs.Controller(R"({ "layers": [ { "states": [ {"name": "Walk", "clip": "walk"} ] } ] })");
    AnimatorInstance a;
    BindRig(a);
    a.extractRootMotion = true;
    a.SetController(ctl);
    // Uneven steps, 2.5 s in all, crossing the loop seam twice.
    const float steps[] = {0.016f, 0.033f, 0.2f, 0.017f, 0.25f};
    float travelled = 0, elapsed = 0;
    Vector3 sum;
    for (int i = 0; elapsed < 2.5f - 1e-4f; ++i) {
        // The last step is cut to what remains, so the steps total 2.5 s and the expected travel
        // is 2.5 * 1.3 = 3.25. The loop stops within 1e-4 of the end, which spares it a tiny step
        // born of rounding.
        float dt = std::min(steps[i % 5], 2.5f - elapsed);
        a.Update(dt);
        elapsed += dt;
        travelled += a.rootMotion().position.magnitude();
        sum += a.rootMotion().position;
        // The pose keeps the root's height (its bob) but not its travel.
        EXPECT_FLOAT_EQ(a.pose()[0].position.z, 0.0f);
        EXPECT_GT(a.pose()[0].position.y, 0.89f);
    }
    EXPECT_NEAR(travelled, 2.5f * 1.3f, 1e-3f);
    EXPECT_NEAR(sum.z, 2.5f * 1.3f, 1e-3f);
    EXPECT_NEAR(sum.x, 0.0f, 1e-4f);
}

TEST(RootMotion, TurningClipReportsYawAndRotatesLaterTravel) {
    ClipSet cs;
    auto clip = Walker(cs, 1.0f, 90);
    RootMotion whole = clip->RootDelta(0, 1);
    EXPECT_NEAR(whole.yaw, 90.0f, 1e-3f);
    // Two passes: the second walks along the direction the first ended facing (+x).
    RootMotion two = clip->RootDelta(0, 2);
    EXPECT_NEAR(two.yaw, 180.0f, 1e-3f);
    // One pass covers one unit along +z; turned by 90 degrees that becomes +x, so two passes end
    // near x = 1, z = 1 and not at z = 2.
    Vector3 expected = whole.position + pose::YawRotate(whole.position, 90);
    EXPECT_NEAR(two.position.x, expected.x, 1e-3f);
    EXPECT_NEAR(two.position.z, expected.z, 1e-3f);
    // Split at any point, the parts compose to the whole.
    RootMotion parts = clip->RootDelta(0, 0.37f);
    // Then turns the second delta by the yaw of the first before adding it. At 0.37 s the root has
    // already turned about 33 degrees, so plain addition of the positions would miss the whole.
    parts.Then(clip->RootDelta(0.37f, 2));
    EXPECT_NEAR(parts.yaw, two.yaw, 1e-3f);
    EXPECT_NEAR(parts.position.x, two.position.x, 1e-3f);
    EXPECT_NEAR(parts.position.z, two.position.z, 1e-3f);
}

std::string ReadFile(const std::string& path) {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

TEST(RootMotion, ZombieWalkTravelsItsCurveDistanceInOneSecond) {
    std::vector<std::string> errors;
    auto walk = AnimationClip::FromJson(ReadFile(std::string(BW_SOURCE_DIR) + "/content/clips/zombie/Walk.json"),
                                        "clips/zombie/Walk", &errors);
    ASSERT_TRUE(walk);
    ASSERT_TRUE(errors.empty()) << errors[0];
    // rootTrack becomes an index further down, and a negative one cast to size_t would be huge, so
    // the test must stop here.
    ASSERT_GE(walk->rootTrack, 0);
    ASSERT_TRUE(walk->looping());
    // The curve's own horizontal distance over the first second.
    auto at = [&](float t) {
        // Position on the endless path: whole passes times the travel of one, plus the place
        // within the current pass. For a length of 0.8 s, t = 1 gives one pass plus the position
        // at 0.2 s.
        float whole = std::floor(t / walk->length);
        Vector3 cycle = walk->RootPosition(walk->length) - walk->RootPosition(0);
        return cycle * whole + walk->RootPosition(t - whole * walk->length);
    };
    Vector3 curve = at(1.0f) - at(0.0f);
    curve.y = 0;

    ClipSet cs;
    cs.clips["zombie/Walk"] = walk;
    auto ctl = cs.Controller(R"({ "layers": [ { "states": [ {"name": "Walk", "clip": "zombie/Walk"} ] } ] })");
    AnimatorInstance a;
    a.Bind({walk->tracks[size_t(walk->rootTrack)].path}, std::vector<BonePose>(1));
    a.extractRootMotion = true;
    a.SetController(ctl);
    Vector3 sum;
    for (int i = 0; i < 60; ++i) {
        a.Update(1.0f / 60);
        sum += a.rootMotion().position;
    }
    EXPECT_NEAR(sum.magnitude(), curve.magnitude(), 1e-3f);
    EXPECT_GT(sum.magnitude(), 1.0f);  // the steering threshold the game relies on
}

TEST(ClipFile, BadTracksAndEventsAreReportedAndSkipped) {
    std::vector<std::string> errors;
    auto clip = AnimationClip::FromJson(R"({ "length": 2, "wrap": "sideways", "tracks": [
          {"path": "A", "position": [[0, 0, 0, 0], [1, 1, 1]]},
          {"path": "B", "position": [[1, 0, 0, 0], [0.5, 1, 1, 1]]},
          {"path": "C", "rotation": [[0, 0, 90, 0]]} ],
        "rootMotion": "Hips",
        "events": [ {"time": 1}, {"function": "Late", "time": 3}, {"function": "Two", "time": 1, "int": 1, "string": "x"},
                    {"function": "Ok", "normalizedTime": 0.5} ] })",
                                        "clips/Bad", &errors);
    ASSERT_TRUE(clip);
    // A falls out because its second key has three numbers instead of four, B because 0.5 comes
    // after 1 in the list. The clip itself still loads.
    ASSERT_EQ(clip->tracks.size(), 1u);
    EXPECT_EQ(clip->tracks[0].path, "C");
    ASSERT_EQ(clip->events.size(), 2u);
    EXPECT_FLOAT_EQ(clip->events[1].time, 1.0f);  // "Ok" at half of 2 s, sorted after "Two"
    // Two is kept, but with both an int and a string given, neither becomes its argument.
    EXPECT_EQ(clip->events[0].argType, EventArg::None);
    const char* expected[] = {"unknown wrap", "track 'A' position key 1", "track 'B' position key 1 is not after",
                              "rootMotion bone 'Hips'", "event 0 needs a \"function\"", "event 1 'Late' lies outside",
                              "event 2 'Two' has more than one argument"};
    for (const char* e : expected) {
        bool found = false;
        for (const std::string& s : errors) found |= s.rfind("clips/Bad: ", 0) == 0 && s.find(e) != std::string::npos;
        EXPECT_TRUE(found) << e;
    }
    errors.clear();
    // A length of 0 is not skipped over like the bad entries above: the whole clip is refused with
    // a null result and an error.
    EXPECT_FALSE(AnimationClip::FromJson(R"({"length": 0})", "clips/Empty", &errors));
    EXPECT_FALSE(errors.empty());
}

TEST(ClipSampling, SmoothKeysPassThroughTheirValuesAndStepHolds) {
    std::vector<std::string> errors;
    auto clip = AnimationClip::FromJson(R"({ "length": 2, "tracks": [
        {"path": "S", "interpolation": "smooth", "position": [[0, 0, 0, 0], [1, 1, 0, 0], [2, 3, 0, 0]]},
        {"path": "T", "interpolation": "step", "position": [[0, 0, 0, 0], [1, 5, 0, 0]]},
        {"path": "R", "rotation": [[0, 0, 0, 0], [2, 0, 170, 0]]} ] })",
                                        "clips/Curves", &errors);
    ASSERT_TRUE(clip);
    BonePose base, out;
    clip->Sample(0, 1.0f, base, out);
    EXPECT_NEAR(out.position.x, 1.0f, 1e-5f);
    // The middle key's slope is (3 - 0) / 2 = 1.5 and the first key's is 0, so halfway between
    // them Hermite gives 0.5 - 1.5 / 8 = 0.3125.
    clip->Sample(0, 0.5f, base, out);
    // Flat at the clamped start and steepening toward the middle key: Hermite gives 0.3125, a line 0.5.
    EXPECT_NEAR(out.position.x, 0.3125f, 1e-4f);
    clip->Sample(1, 0.99f, base, out);
    EXPECT_FLOAT_EQ(out.position.x, 0.0f);
    clip->Sample(2, 1.0f, base, out);
    EXPECT_NEAR(pose::YawOf(out.rotation), 85.0f, 0.5f);
    EXPECT_EQ(out.position, base.position);  // untouched channels keep the base pose
}

}  // namespace
}  // namespace bw::test
