// Shipped figures: every clip and controller loads cleanly, carries the names the game asks for, and the
// zombie's clips report their ends the way the enemy states wait for them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "engine/anim/AnimatorInstance.h"

namespace bw::test {
namespace {

namespace fs = std::filesystem;
const fs::path kContent = fs::path(BW_SOURCE_DIR) / "content";

std::string Read(const fs::path& p) {
    std::ifstream f(p);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

struct Library {
    std::map<std::string, std::shared_ptr<AnimationClip>> clips;
    std::vector<std::string> errors;

    std::shared_ptr<AnimationClip> Clip(std::string_view name) {
        std::string key(name);
        if (auto it = clips.find(key); it != clips.end()) return it->second;
        fs::path p = kContent / "clips" / (key + ".json");
        auto c = fs::exists(p) ? AnimationClip::FromJson(Read(p), "clips/" + key, &errors) : nullptr;
        // A null is stored as well, so a clip that is absent or broken is tried once and its
        // errors are listed once, however many states name it.
        clips[key] = c;
        return c;
    }
    std::shared_ptr<AnimatorController> Controller(const std::string& name) {
        return AnimatorController::FromJson(Read(kContent / "animators" / (name + ".json")), "animators/" + name,
                                            [this](std::string_view n) { return Clip(n); }, &errors);
    }
};

// Bone paths of a figure prefab (the "Mesh" children hold boxes, not bones).
std::vector<std::string> Bones(const std::string& prefab) {
    nlohmann::json j = nlohmann::json::parse(Read(kContent / "prefabs" / "figures" / (prefab + ".prefab.json")));
    std::vector<std::string> out;
    // A lambda in an auto variable cannot call itself, so std::function holds it for the
    // recursion. An object without children gets an empty array, which ends the descent.
    std::function<void(const nlohmann::json&, const std::string&)> walk = [&](const nlohmann::json& n,
                                                                              const std::string& prefix) {
        for (const auto& c : n.value("children", nlohmann::json::array())) {
            std::string name = c.value("name", "");
            if (name == "Mesh") continue;
            std::string path = prefix.empty() ? name : prefix + "/" + name;
            out.push_back(path);
            walk(c, path);
        }
    };
    // The empty prefix leaves the figure's own name out: a child A with a child B gives "A" and
    // "A/B", the form in which clip tracks name their bones.
    walk(j["object"], "");
    return out;
}

TEST(ShippedClips, EveryClipFileLoadsWithoutErrors) {
    Library lib;
    int count = 0;
    for (const auto& e : fs::recursive_directory_iterator(kContent / "clips")) {
        if (e.path().extension() != ".json") continue;
        // Makes the key that Clip takes: clips/zombie/Walk.json becomes zombie/Walk, with forward
        // slashes on any platform.
        std::string rel = fs::relative(e.path(), kContent / "clips").replace_extension().generic_string();
        EXPECT_TRUE(lib.Clip(rel)) << rel;
        ++count;
    }
    // Guards against a loop that found few files or none and so had nothing to fail on.
    EXPECT_GT(count, 20);
    for (const std::string& e : lib.errors) ADD_FAILURE() << e;
}

struct Expected {
    const char* controller;
    const char* prefab;
    std::vector<std::pair<const char*, AnimatorParameterType>> parameters;
    std::vector<const char*> states;
    std::vector<const char*> events;  // fired by some clip the controller plays
};

TEST(ShippedControllers, HoldEveryNameTheGameUsesAndBindToTheirFigures) {
    using T = AnimatorParameterType;
    const Expected table[] = {
        {"Zombie", "Humanoid",
         {{"speed", T::Float}, {"turn", T::Float}, {"attackType", T::Int}, {"attack", T::Trigger},
          {"hit", T::Trigger}, {"hitDirection", T::Float}, {"alive", T::Bool}, {"reach", T::Bool},
          {"sitting", T::Bool}},
         {"Movement"},
         {"SignalEnemyStep", "SignalEnemyAttackFinished", "SignalEnemyHurtFinished", "SignalEnemyAttackDangerRightOn",
          "SignalEnemyAttackDangerRightOff", "SignalEnemyAttackDangerLeftOn", "SignalEnemyAttackDangerLeftOff",
          "StandUp"}},
        {"Rat", "Rat",
         {{"Speed", T::Float}, {"IdleAnim", T::Float}, {"Run", T::Bool}, {"HerrKierownik", T::Bool},
          {"HerrKierownikAnim", T::Float}},
         {},
         {}},
        {"DoorHandle", "DoorHandle", {}, {"Open", "Close"}, {"Open", "Close"}},
        {"Padlock", "Padlock", {}, {"Unlock"}, {"Unlock"}},
        {"SwingDoorPadlock", "SwingDoorPadlock", {}, {"Open"}, {"OnOpenAnimationEnd"}},
        {"LiftDoors", "LiftDoors", {{"Open", T::Trigger}, {"Close", T::Trigger}}, {}, {"ElevatorDown"}},
        {"StaticLiftDoors", "StaticLiftDoors", {{"Close", T::Trigger}}, {}, {"ElevatorDown"}},
        {"Book", "Book", {{"Open", T::Trigger}}, {"Open"}, {}},
        {"DissectionGate", "DissectionGate", {{"opened", T::Bool}}, {}, {}},
        {"CableReel", "CableReel", {{"Distance", T::Float}}, {}, {}},
        {"Sister", "Sister",
         {{"PlayerSeen", T::Trigger}, {"PlayerRecognized", T::Trigger}, {"SitIdleAnimation", T::Int}},
         {},
         {}},
    };
    for (const Expected& x : table) {
        SCOPED_TRACE(x.controller);
        // A fresh library per row keeps one controller's errors from being reported again under
        // the next.
        Library lib;
        auto ctl = lib.Controller(x.controller);
        ASSERT_TRUE(ctl);
        for (const std::string& e : lib.errors) ADD_FAILURE() << e;
        for (auto& [name, type] : x.parameters) {
            int p = ctl->FindParameter(AnimatorHash(name));
            // The index is negative when the name is missing. ASSERT ends the whole test here,
            // since the next line would use it as a subscript.
            ASSERT_GE(p, 0) << name;
            EXPECT_EQ(ctl->parameters[size_t(p)].type, type) << name;
        }
        for (const char* s : x.states) EXPECT_GE(ctl->FindState(0, AnimatorHash(s)), 0) << s;
        std::set<std::string> fired;
        // Collects events from the clips the controller refers to, without playing it: this shows
        // that an event exists, not that its state is ever reached.
        for (const auto& c : ctl->clips)
            for (const AnimationEvent& e : c->events) fired.insert(e.functionName);
        for (const char* e : x.events) EXPECT_TRUE(fired.count(e)) << e;

        std::vector<std::string> bones = Bones(x.prefab);
        std::set<std::string> boneSet(bones.begin(), bones.end());
        // A track whose path matches no bone would move nothing, so a bone renamed in the prefab
        // or in a clip shows up here.
        for (const auto& c : ctl->clips)
            for (const BoneTrack& t : c->tracks) EXPECT_TRUE(boneSet.count(t.path)) << c->name << ": " << t.path;
    }
}

// A zombie animator on its figure, stepped at 60 Hz, counting the events it fires.
struct Zombie {
    Library lib;
    AnimatorInstance a;
    std::map<std::string, int> count;
    std::vector<std::string> order;

    Zombie() {
        std::vector<std::string> bones = Bones("Humanoid");
        // The rest poses are plain defaults: events, states and root motion are what gets read,
        // not the pose.
        a.Bind(bones, std::vector<BonePose>(bones.size()));
        a.extractRootMotion = true;
        a.SetController(lib.Controller("Zombie"));
    }
    void Run(float seconds) {
        // The cast drops a part frame; Run(0.5f) makes 30 steps. Events are gathered after each
        // step because the list covers just the latest Update.
        for (int i = 0; i < int(seconds * 60); ++i) {
            a.Update(1.0f / 60);
            for (const FiredAnimationEvent& e : a.events()) {
                ++count[e.event->functionName];
                order.push_back(e.event->functionName);
            }
        }
    }
    // A state that is still blending in or out does not count, so a test passes once the
    // transition is over.
    bool In(const char* s) const { return a.CurrentStateInfo(0).IsName(s) && !a.IsInTransition(0); }
};

TEST(ZombieFigure, EachAttackOpensAndClosesItsDangerWindowAndReportsItsEndOnce) {
    const std::vector<std::vector<std::string>> expected = {
        {"SignalEnemyAttackDangerRightOn", "SignalEnemyAttackDangerRightOff", "SignalEnemyAttackFinished"},
        {"SignalEnemyAttackDangerLeftOn", "SignalEnemyAttackDangerLeftOff", "SignalEnemyAttackFinished"},
        {"SignalEnemyAttackDangerLeftOn", "SignalEnemyAttackDangerRightOn", "SignalEnemyAttackDangerLeftOff",
         "SignalEnemyAttackDangerRightOff", "SignalEnemyAttackFinished"}};
    for (int type = 0; type < 3; ++type) {
        SCOPED_TRACE(type);
        Zombie z;
        z.Run(0.5f);
        // Drops whatever fired while the figure settled; the comparison below covers the full
        // list, so one stray or repeated signal fails it.
        z.order.clear();
        // Type and trigger are both set before the next Update, so the type is in place when the
        // trigger is taken.
        z.a.SetInteger(AnimatorHash("attackType"), type);
        z.a.SetTrigger(AnimatorHash("attack"));
        z.Run(3);
        EXPECT_EQ(z.order, expected[size_t(type)]);
        EXPECT_TRUE(z.In("Movement"));
    }
}

TEST(ZombieFigure, HitsFromEverySideEndOnceAndAKillingBlowEndsTheHurtToo) {
    for (float side : {0.0f, 0.25f, 0.5f, 0.75f, 0.9f}) {
        SCOPED_TRACE(side);
        Zombie z;
        z.Run(0.2f);
        z.a.SetFloat(AnimatorHash("hitDirection"), side);
        z.a.SetTrigger(AnimatorHash("hit"));
        z.Run(2);
        EXPECT_EQ(z.count["SignalEnemyHurtFinished"], 1);
        EXPECT_TRUE(z.In("Movement"));
    }
    Zombie z;
    z.Run(0.2f);
    // alive and hit change before the same Update, so Death has to win over the hurt and yet send
    // the hurt's end signal once. Without it, a state waiting for that signal would go on waiting.
    z.a.SetBool(AnimatorHash("alive"), false);
    z.a.SetTrigger(AnimatorHash("hit"));
    z.Run(3);
    EXPECT_TRUE(z.In("Death"));
    EXPECT_EQ(z.count["SignalEnemyHurtFinished"], 1);
    bool hit = true;
    z.a.GetBool(AnimatorHash("hit"), hit);
    EXPECT_FALSE(hit);  // taken by the death, so a revived zombie does not flinch
    z.a.SetBool(AnimatorHash("alive"), true);
    // alive is true again before the jump, and a second later Movement must still hold, which a
    // leftover hit would disturb.
    z.a.Play(AnimatorHash("Movement"));
    z.Run(1);
    EXPECT_TRUE(z.In("Movement"));
}

TEST(ZombieFigure, WalkingAtFullSpeedOutpacesTheSteeringThresholdAndTurnsInPlace) {
    Zombie z;
    z.a.SetFloat(AnimatorHash("speed"), 1);
    z.Run(0.5f);
    float dist = 0;
    for (int i = 0; i < 60; ++i) {
        z.a.Update(1.0f / 60);
        dist += z.a.rootMotion().position.magnitude();
        // Distance per frame times 60 is the speed: 1.3 a second is about 0.0217 a frame. Testing
        // each frame catches a dip that the one-second total would hide.
        EXPECT_GT(z.a.rootMotion().position.magnitude() * 60, 1.0f) << "frame " << i;
    }
    EXPECT_NEAR(dist, 1.3f, 0.01f);

    z.a.SetFloat(AnimatorHash("speed"), 0);
    z.a.SetFloat(AnimatorHash("turn"), 1);
    float yaw = 0;
    for (int i = 0; i < 60; ++i) {
        z.a.Update(1.0f / 60);
        yaw += z.a.rootMotion().yaw;
        EXPECT_LT(z.a.rootMotion().position.magnitude(), 1e-4f);
    }
    // One frame turns 1.5 degrees, more than the tolerance of 0.5, so the change from walking to
    // turning may not cost a frame.
    EXPECT_NEAR(yaw, 90.0f, 0.5f);
}

}  // namespace
}  // namespace bw::test
