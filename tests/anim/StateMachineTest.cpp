// Animator state machine: triggers, exit times, Play, blend weights and the controller reader's errors.
#include <gtest/gtest.h>

#include "AnimFixture.h"

namespace bw::test {
namespace {

// Index 1 is the bone the clips address as Root/Arm, and the masked-layer test below reads
// Root/Arm/Hand at index 2. The checks depend on BindRig keeping that bone order.
float ArmX(const AnimatorInstance& a) { return a.pose()[1].position.x; }

// Layers are worked through in order, Base before Upper, and they share one set of parameters. A
// trigger taken by one transition is already cleared when later transitions and layers look at it.
TEST(AnimatorTriggers, ATriggerFiresOneTransitionAndIsConsumed) {
    ClipSet cs;
    // Each clip holds the arm at a constant x (0, 1 or 2), so ArmX tells which state is playing:
    // 1.0 at the end means B alone, with nothing of A or C mixed in.
    cs.Add("a", SlideClip(0, 0, 1, "\"wrap\": \"loop\","));
    cs.Add("b", SlideClip(1, 1, 1, "\"wrap\": \"loop\","));
    cs.Add("c", SlideClip(2, 2, 1, "\"wrap\": \"loop\","));
    // B -> C listens to the same trigger, and so does a second layer: neither may see it once A -> B took it.
    auto ctl = cs.Controller(R"({
      "parameters": [ {"name": "go", "type": "trigger"}, {"name": "armed", "type": "bool"} ],
      "layers": [
        { "name": "Base", "states": [ {"name": "A", "clip": "a"}, {"name": "B", "clip": "b"}, {"name": "C", "clip": "c"} ],
          "transitions": [ {"from": "A", "to": "B", "conditions": [["go", "If"], ["armed", "If"]]},
                           {"from": "B", "to": "C", "conditions": [["go", "If"]]} ] },
        { "name": "Upper", "weight": 0, "states": [ {"name": "X", "clip": "a"}, {"name": "Y", "clip": "b"} ],
          "transitions": [ {"from": "X", "to": "Y", "conditions": [["go", "If"]]} ] } ] })");
    ASSERT_TRUE(ctl);
    // The streamed text is evaluated only when the check fails, so errors[0] is not touched while
    // the list is empty.
    ASSERT_TRUE(cs.errors.empty()) << cs.errors[0];
    AnimatorInstance a;
    BindRig(a);
    a.SetController(ctl);

    ASSERT_TRUE(a.SetTrigger(H("go")));
    // Unarmed: A -> B cannot fire (a layer of weight 0 still runs its machine), but the upper layer's X -> Y can and takes the trigger.
    a.Update(0.1f);
    EXPECT_TRUE(a.CurrentStateInfo(1).IsName("Y"));
    EXPECT_TRUE(a.CurrentStateInfo(0).IsName("A"));
    // Starts as true so that a GetBool that left it alone would fail the next check.
    bool go = true;
    ASSERT_TRUE(a.GetBool(H("go"), go));
    EXPECT_FALSE(go);

    // Armed: the base layer consumes it; B -> C does not fire on the same trigger, now or later.
    a.Play(H("X"), 1);
    a.SetBool(H("armed"), true);
    a.SetTrigger(H("go"));
    a.Update(0.1f);
    EXPECT_TRUE(a.CurrentStateInfo(0).IsName("B"));
    // X -> Y asks for nothing but the trigger, and it fired on it a moment ago. Staying in X
    // therefore shows that the base layer, which runs first, had already used it up.
    EXPECT_TRUE(a.CurrentStateInfo(1).IsName("X"));
    // B has been current since the last update, so a trigger that lingered would now carry it to C
    // and move the arm to 2.
    a.Update(0.1f);
    a.Update(0.1f);
    EXPECT_TRUE(a.CurrentStateInfo(0).IsName("B"));
    EXPECT_FLOAT_EQ(ArmX(a), 1.0f);

    // A trigger no transition wants stays set until one does, and ResetTrigger clears it.
    a.SetTrigger(H("go"));
    // B -> C would accept this trigger on the next Update, so remaining in B depends on the reset
    // coming before it.
    a.ResetTrigger(H("go"));
    a.Update(0.1f);
    EXPECT_TRUE(a.CurrentStateInfo(0).IsName("B"));
}

// The slide clip moves the arm from 0 to 1 in one second, so while A plays alone the arm's x
// equals A's clip time. The exit time is a fraction of the clip, here 0.75 s, and the fade lasts
// 0.2 s.
TEST(AnimatorTransitions, ExitTimeStartsAFadeThatBlendsAndFinishes) {
    ClipSet cs;
    cs.Add("slide", SlideClip(0, 1, 1));
    cs.Add("hold", SlideClip(10, 10, 1, "\"wrap\": \"loop\","));
    auto ctl = cs.Controller(R"({ "layers": [ { "states": [ {"name": "A", "clip": "slide"}, {"name": "B", "clip": "hold"} ],
        "transitions": [ {"from": "A", "to": "B", "exitTime": 0.75, "duration": 0.2} ] } ] })");
    ASSERT_TRUE(ctl);
    AnimatorInstance a;
    BindRig(a);
    a.SetController(ctl);

    a.Update(0.5f);
    EXPECT_FALSE(a.IsInTransition(0));
    EXPECT_NEAR(ArmX(a), 0.5f, 1e-5f);
    a.Update(0.3f);  // passes 0.75
    // The clock goes from 0.5 to 0.8 and crosses 0.75, which starts the fade. Until the fade ends
    // the source stays the current state and the target is reported as the next one.
    ASSERT_TRUE(a.IsInTransition(0));
    EXPECT_TRUE(a.CurrentStateInfo(0).IsName("A"));
    EXPECT_TRUE(a.NextStateInfo(0).IsName("B"));
    a.Update(0.1f);  // half way: A at 0.9, B at 10
    // A keeps running during its fade: its clock is at 0.9, which gives 0.45 + 5 = 5.45. A source
    // frozen at 0.8 would give 5.4.
    EXPECT_NEAR(ArmX(a), 0.5f * 0.9f + 0.5f * 10.0f, 1e-4f);
    a.Update(0.1f);
    EXPECT_FALSE(a.IsInTransition(0));
    EXPECT_TRUE(a.CurrentStateInfo(0).IsName("B"));
    EXPECT_NEAR(ArmX(a), 10.0f, 1e-5f);
    // B's clock runs from the start of the fade and not from its end: two updates of 0.1 s in a 1
    // s clip make 0.2.
    EXPECT_NEAR(a.CurrentStateInfo(0).normalizedTime, 0.2f, 1e-5f);
}

TEST(AnimatorTransitions, AnAnyStateTransitionCutsIntoAFadeFromTheHeldPose) {
    ClipSet cs;
    cs.Add("a", SlideClip(0, 0, 1, "\"wrap\": \"loop\","));
    cs.Add("b", SlideClip(4, 4, 1, "\"wrap\": \"loop\","));
    cs.Add("c", SlideClip(10, 10, 1, "\"wrap\": \"loop\","));
    auto ctl = cs.Controller(R"({ "parameters": [ {"name": "b", "type": "trigger"}, {"name": "c", "type": "trigger"} ],
        "layers": [ { "states": [ {"name": "A", "clip": "a"}, {"name": "B", "clip": "b"}, {"name": "C", "clip": "c"} ],
        "transitions": [ {"from": "A", "to": "B", "conditions": [["b", "If"]], "duration": 0.4},
                         {"from": "Any", "to": "C", "conditions": [["c", "If"]], "duration": 0.2} ] } ] })");
    ASSERT_TRUE(ctl);
    AnimatorInstance a;
    BindRig(a);
    a.SetController(ctl);
    a.SetTrigger(H("b"));
    // The update that starts a fade adds none of its own time to it. The next 0.2 s is therefore
    // half of the 0.4 s fade and puts the arm at 2; counting this 0.1 s as well would put it at 3.
    a.Update(0.1f);  // the fade starts
    a.Update(0.2f);  // half way from A to B
    EXPECT_NEAR(ArmX(a), 2.0f, 1e-4f);
    a.SetTrigger(H("c"));
    a.Update(0.1f);  // cut in: the pose holds where it was, no jump
    EXPECT_NEAR(ArmX(a), 2.0f, 1e-4f);
    // After a cut-in the target is already the current state, unlike in an ordinary fade, because
    // the fade now starts from a held pose and not from a state.
    EXPECT_TRUE(a.CurrentStateInfo(0).IsName("C"));
    EXPECT_TRUE(a.IsInTransition(0));
    a.Update(0.1f);
    // Half of the 0.2 s fade from the held 2 to C's 10 gives 6. Starting from A's 0 would give 5,
    // and from B's 4 would give 7.
    EXPECT_NEAR(ArmX(a), 6.0f, 1e-4f);
    a.Update(0.1f);
    EXPECT_NEAR(ArmX(a), 10.0f, 1e-4f);
    EXPECT_FALSE(a.IsInTransition(0));
    // A plain state transition does not cut into a fade; its trigger waits for the fade to end.
    a.Play(H("A"));
    a.SetTrigger(H("b"));
    // This update takes the first trigger and starts the 0.4 s fade from A to B. The trigger is
    // then set again, and the next update is only 0.1 s into that fade, so it must still be set.
    a.Update(0.1f);
    a.SetTrigger(H("b"));
    a.Update(0.1f);
    bool waiting = false;
    a.GetBool(H("b"), waiting);
    EXPECT_TRUE(waiting);
}

// Play evaluates the pose itself, and a start time of 1 means the end of the clip, here 0.8 s. An
// event lying exactly at the start point counts as already passed.
TEST(AnimatorPlay, PlayAtNormalisedTimeOnePosesAtOnceWithoutEvents) {
    ClipSet cs;
    cs.Add("unlock", SlideClip(0, 3, 0.8f, R"("events": [ {"function": "Unlock", "normalizedTime": 1} ],)"));
    cs.Add("idle", SlideClip(0, 0, 1, "\"wrap\": \"loop\","));
    auto ctl = cs.Controller(R"({ "layers": [ { "defaultState": "Idle",
        "states": [ {"name": "Idle", "clip": "idle"}, {"name": "Unlock", "clip": "unlock"} ] } ] })");
    ASSERT_TRUE(ctl);
    AnimatorInstance a;
    BindRig(a);
    a.SetController(ctl);
    EXPECT_FLOAT_EQ(ArmX(a), 0.0f);

    ASSERT_TRUE(a.Play(H("Unlock"), 0, 1.0f));
    EXPECT_NEAR(ArmX(a), 3.0f, 1e-5f);  // no Update needed
    AnimatorStateInfo info = a.CurrentStateInfo(0);
    EXPECT_TRUE(info.IsName("Unlock"));
    // A state answers to its short name and to its name with the layer in front. This layer has no
    // name in the file, so it goes by "Base Layer".
    EXPECT_TRUE(info.IsName("Base Layer.Unlock"));
    EXPECT_FLOAT_EQ(info.normalizedTime, 1.0f);
    EXPECT_FLOAT_EQ(info.length, 0.8f);
    // Time runs on past the end of a clip that does not loop: the arm keeps the last key's 3, and
    // the end mark is not fired late.
    a.Update(0.1f);
    EXPECT_TRUE(a.events().empty());
    EXPECT_NEAR(ArmX(a), 3.0f, 1e-5f);

    // Played from the start, the end mark fires exactly once.
    ASSERT_TRUE(a.Play(H("Unlock"), 0, 0));
    EXPECT_FLOAT_EQ(ArmX(a), 0.0f);
    int fired = 0;
    // Twenty updates make 2 s, well past the 0.8 s clip, so a mark repeated after the end would be
    // counted too. Adding up the size after each update works because the list holds only that
    // update's events.
    for (int i = 0; i < 20; ++i) {
        a.Update(0.1f);
        fired += int(a.events().size());
    }
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(a.Play(H("NoSuchState"), 0, 0));
}

TEST(AnimatorBlendTrees, WeightsFollowTheParameters) {
    ClipSet cs;
    // Each clip parks the arm at its own spot, so the blended position reads back the weights.
    auto hold = [](float x, float y, float z) {
        // One key per track keeps the arm still at any clip time, so the size of the time step has
        // no effect on the blend checks.
        return "{\"length\": 1, \"wrap\": \"loop\", \"tracks\": [{\"path\": \"Root/Arm\", \"position\": [[0, " +
               std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(z) + "]]}]}";
    };
    cs.Add("idle", hold(0, 0, 0));
    cs.Add("walk", hold(10, 0, 0));
    cs.Add("right", hold(0, 10, 0));
    cs.Add("left", hold(0, 0, 10));
    // The 1d children are listed with threshold 1 before 0, so the line cases also show that file
    // order does not matter. In the 2d tree the first parameter, turn, is the x of each child's
    // position and speed is the y.
    auto ctl = cs.Controller(R"({
      "parameters": [ {"name": "speed", "type": "float"}, {"name": "turn", "type": "float"} ],
      "layers": [ { "states": [
        { "name": "Line", "blendTree": { "type": "1d", "parameter": "speed",
            "children": [ {"clip": "walk", "threshold": 1}, {"clip": "idle", "threshold": 0} ] } },
        { "name": "Plane", "blendTree": { "type": "2d", "parameters": ["turn", "speed"],
            "children": [ {"clip": "idle", "position": [0, 0]}, {"clip": "walk", "position": [0, 1]},
                          {"clip": "right", "position": [1, 0]}, {"clip": "left", "position": [-1, 0]} ] } } ] } ] })");
    ASSERT_TRUE(ctl);
    ASSERT_TRUE(cs.errors.empty()) << cs.errors[0];
    AnimatorInstance a;
    BindRig(a);
    a.SetController(ctl);

    struct Case {
        // The second number is the arm's expected x, ten times the walk weight. Speeds of -1 and 2
        // lie outside the thresholds and take the nearest end, 0 and 10, without extrapolating.
        float speed, walk;
    } line[] = {{0, 0}, {0.5f, 5}, {1, 10}, {-1, 0}, {2, 10}};
    // No default state is named, so the layer starts in Line, the first one listed.
    for (const Case& c : line) {
        a.SetFloat(H("speed"), c.speed);
        a.Update(0.01f);
        EXPECT_NEAR(ArmX(a), c.walk, 1e-4f) << "speed " << c.speed;
    }

    // No transition joins the two states, so Plane has to be entered by hand.
    a.Play(H("Plane"));
    struct Case2 {
        float turn, speed;
        Vector3 expected;  // (walk, right, left) weights x 10
    } plane[] = {{0, 0, {0, 0, 0}}, {0, 1, {10, 0, 0}}, {1, 0, {0, 10, 0}}, {-1, 0, {0, 0, 10}},
                 {0, 0.5f, {5, 0, 0}}, {0.5f, 0, {0, 5, 0}}};
    // At turn 0 and speed 0.5 the result must be half walk and half idle, with exactly nothing
    // from right and left. Weights taken simply from the distance to each child would let those
    // two leak in.
    for (const Case2& c : plane) {
        a.SetFloat(H("turn"), c.turn);
        a.SetFloat(H("speed"), c.speed);
        a.Update(0.01f);
        Vector3 p = a.pose()[1].position;
        EXPECT_NEAR(p.x, c.expected.x, 1e-3f) << c.turn << "," << c.speed;
        EXPECT_NEAR(p.y, c.expected.y, 1e-3f) << c.turn << "," << c.speed;
        EXPECT_NEAR(p.z, c.expected.z, 1e-3f) << c.turn << "," << c.speed;
    }
}

TEST(AnimatorLayers, MaskedUpperLayerBlendsByWeightAndLeavesOtherBones) {
    ClipSet cs;
    cs.Add("base", R"({"length": 1, "wrap": "loop", "tracks": [
        {"path": "Root/Arm", "position": [[0, 1, 0, 0]]}, {"path": "Root/Arm/Hand", "position": [[0, 1, 0, 0]]}]})");
    cs.Add("wave", R"({"length": 1, "wrap": "loop", "tracks": [
        {"path": "Root/Arm", "position": [[0, 9, 0, 0]]}, {"path": "Root/Arm/Hand", "position": [[0, 5, 0, 0]]}],
        "events": [ {"function": "Wave", "time": 0.5} ]})");
    auto ctl = cs.Controller(R"({ "layers": [
        { "states": [ {"name": "Base", "clip": "base"} ] },
        { "name": "Hands", "weight": 0.5, "mask": ["Root/Arm/Hand"], "states": [ {"name": "Wave", "clip": "wave"} ] } ] })");
    ASSERT_TRUE(ctl);
    AnimatorInstance a;
    BindRig(a);
    a.SetController(ctl);
    a.Update(0.1f);
    // The wave clip moves this bone to 9, but the mask lists only the hand, so the base layer's 1
    // stands.
    EXPECT_NEAR(a.pose()[1].position.x, 1.0f, 1e-5f);  // outside the mask
    EXPECT_NEAR(a.pose()[2].position.x, 3.0f, 1e-5f);  // half way from 1 to 5
    a.SetLayerWeight(1, 0);
    a.Update(0.1f);
    EXPECT_NEAR(a.pose()[2].position.x, 1.0f, 1e-5f);
    // Switched off, the layer keeps its time but its marks stay silent; back on, they speak again.
    int heard = 0;
    // Ten steps of 0.1 s cover one whole loop, so the mark at 0.5 s is passed once while the layer
    // is off.
    for (int i = 0; i < 10; ++i) {
        a.Update(0.1f);
        heard += int(a.events().size());
    }
    EXPECT_EQ(heard, 0);
    a.SetLayerWeight(1, 0.5f);
    // The layer's clock goes from about 1.2 s to 2.2 s and passes the mark once, at 1.5 s. A total
    // of 1 also shows that the mark missed while silent is not delivered afterwards.
    for (int i = 0; i < 10; ++i) {
        a.Update(0.1f);
        heard += int(a.events().size());
    }
    EXPECT_EQ(heard, 1);
}

TEST(AnimatorControllerFile, BadEntriesAreReportedByNameAndTheRestLoads) {
    ClipSet cs;
    cs.Add("ok", SlideClip(0, 1, 1));
    auto ctl = cs.Controller(R"({
      "parameters": [ {"name": "speed", "type": "float"}, {"name": "n", "type": "vector"} ],
      "layers": [ { "name": "Base", "defaultState": "Nowhere",
        "states": [ {"name": "Good", "clip": "ok"}, {"name": "Lost", "clip": "zombie/Missing"},
                    {"name": "Tree", "blendTree": {"type": "1d", "parameter": "nope", "children": [ {"clip": "ok", "threshold": 0} ]}} ],
        "transitions": [ {"from": "Good", "to": "Ghost", "exitTime": 1},
                         {"from": "Good", "to": "Lost", "conditions": [["speed", "Equals", 1]]},
                         {"from": "Good", "to": "Lost", "conditions": [["speed", "Greater", 0.5]]} ] } ] })",
                             "animators/Broken");
    ASSERT_TRUE(ctl);
    // A match must begin with the controller's own name, so each report says which file it came
    // from.
    auto has = [&](const std::string& what) {
        for (const std::string& e : cs.errors)
            if (e.find("animators/Broken") == 0 && e.find(what) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(has("parameter 'n'"));
    EXPECT_TRUE(has("state 'Lost': clip 'zombie/Missing' is missing"));
    EXPECT_TRUE(has("unknown parameter 'nope'"));
    EXPECT_TRUE(has("default state 'Nowhere'"));
    EXPECT_TRUE(has("unknown state 'Ghost'"));
    EXPECT_TRUE(has("floats compare with Greater or Less"));
    // States with a missing clip or an unknown blend parameter are kept, so transitions can still
    // refer to them.
    ASSERT_EQ(ctl->layers[0].states.size(), 3u);
    // Of the three transitions out of Good, the one to Ghost and the one using Equals on a float
    // are dropped, which leaves the Greater test.
    EXPECT_EQ(ctl->layers[0].states[0].transitions.size(), 1u);

    // The state with the missing clip plays the rest pose and still moves on.
    AnimatorInstance a;
    BindRig(a);
    a.SetController(ctl);
    a.SetFloat(H("speed"), 1);
    // The unknown default falls back to the first state, Good, and speed 1 is above 0.5, so this
    // update moves on to Lost. Had Good kept playing, its slide would have the arm at about 0.2
    // after the second update.
    a.Update(0.1f);
    EXPECT_TRUE(a.CurrentStateInfo(0).IsName("Lost"));
    a.Update(0.1f);
    EXPECT_FLOAT_EQ(ArmX(a), 0.0f);
    // Setters report failure by returning false, both for a name that does not exist and for a
    // parameter of another type.
    EXPECT_FALSE(a.SetFloat(H("missing"), 1));
    EXPECT_FALSE(a.SetBool(H("speed"), true));

    // The list still holds the reports from the first controller, and the next check wants exactly
    // one.
    cs.errors.clear();
    EXPECT_FALSE(cs.Controller("{ not json", "animators/Garbage"));
    ASSERT_EQ(cs.errors.size(), 1u);
    EXPECT_EQ(cs.errors[0].find("animators/Garbage"), 0u);
}

}  // namespace
}  // namespace bw::test

namespace bw::test {
namespace {

// Members of the wrong type or out of range: reported by file and place, the file still loads around them.
TEST(AnimationFiles, WrongTypesAreReportedAndNeverThrow) {
    // Chooses the reader for the text: the controller reader when true, the clip reader when
    // false.
    struct Case {
        bool controller;
        const char* text;
        const char* error;
    };
    // A complete, valid layer, so the member under test is the only thing wrong in the texts built
    // around it.
    const char* layer = R"("layers": [{"states": [{"name": "S", "clip": "ok"}]}])";
    const std::string name7 = std::string(R"({"name": 7, )") + layer + "}";
    const std::string ik = R"({"layers": [{"name": "L", "ikPass": 1, "states": [{"name": "S", "clip": "ok"}]}]})";
    const std::string self =
        R"({"parameters": [{"name": "go", "type": "trigger"}], "layers": [{"name": "L", "states": [{"name": "S", "clip": "ok"}],
            "transitions": [{"from": "S", "to": "S", "canTransitionToSelf": "yes", "conditions": [["go", "If"]]}]}]})";
    // 1e300 is valid JSON and fits a double, but it is far beyond a float (about 3.4e38) or an
    // int, so it has to be caught when the value is narrowed.
    const std::string huge = R"({"parameters": [{"name": "f", "type": "float", "default": 1e300}], )" + std::string(layer) + "}";
    // The cases keep bare pointers into the strings above, so those must stay named locals that
    // outlive the loop.
    const Case cases[] = {
        {true, name7.c_str(), "animators/T: name: expected a string, got a number"},
        {true, ik.c_str(), "animators/T: layer 'L': ikPass: expected true or false, got a number"},
        {true, self.c_str(), "transition 0: canTransitionToSelf: expected true or false, got a string"},
        {true, huge.c_str(), "parameter 'f': default must be a number"},
        {false, R"({"name": 7, "length": 1})", "clips/T: name: expected a string, got a number"},
        {false, R"({"length": 1, "rootMotion": {"bone": 3}})", "clips/T: rootMotion: bone: expected a string, got a number"},
        {false, R"({"length": 1, "events": [{"function": "F", "time": 0.5, "int": 1e300}]})", "event 0 'F': int:"},
        {false, R"({"length": 1, "events": [{"function": "F", "time": 0.5, "float": 1e300}]})",
         "event 0 'F': float: the number is too large for a float"},
        {false, R"({"length": 1e300})", "clips/T: length: the number"},
        {false, R"({"length": 1, "tracks": [{"path": "A", "position": [[0, 1e300, 0, 0]]}]})", "track 'A' position key 0"},
    };
    for (const Case& c : cases) {
        // A fresh set for each case, so a message from an earlier text cannot satisfy a later one.
        ClipSet cs;
        cs.Add("ok", SlideClip(0, 1, 1));
        std::vector<std::string> clipErrors;
        // An exception escaping from either reader would fail the test, which covers the promise
        // not to throw.
        if (c.controller) cs.Controller(c.text, "animators/T");
        else AnimationClip::FromJson(c.text, "clips/T", &clipErrors);
        const auto& errors = c.controller ? cs.errors : clipErrors;
        bool found = false;
        // The wanted text may be any part of any one message, so further reports about the same
        // file do no harm.
        for (const std::string& e : errors) found |= e.find(c.error) != std::string::npos;
        EXPECT_TRUE(found) << c.text << "\nwanted: " << c.error << "\ngot: " << (errors.empty() ? "" : errors.front());
    }
}

}  // namespace
}  // namespace bw::test
