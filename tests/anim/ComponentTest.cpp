// The Animator and Animation components in a running engine: root motion and its hook, events by name,
// the IK pass and look-at, Play posing the bones, errors on bad assets, and the shipped test scene.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "engine/anim/Animation.h"
#include "engine/anim/AnimationSystem.h"
#include "engine/anim/Animator.h"
#include "engine/anim/Register.h"
#include "engine/base/Log.h"
#include "engine/core/Core.h"
#include "engine/render/RenderSystem.h"

namespace bw::test {
namespace {

namespace fs = std::filesystem;

// Receives events and hooks, and journals them.
std::vector<std::string>& Journal() {
    // Created on first use and shared by the tests of this process, so each fixture clears it in
    // SetUp.
    static std::vector<std::string> j;
    return j;
}

class Listener : public Behaviour {
    BW_COMPONENT(Listener, Behaviour)
public:
    void Step() { Journal().push_back(gameObject().name() + ":Step"); }
    void Say(std::string what) { Journal().push_back(gameObject().name() + ":Say " + what); }
    static void DescribeFields(FieldTable& t) {
        // The strings given to Method are the names that the clips' events carry in "function"; an
        // event finds its handler through these.
        t.Method("Step", &Listener::Step);
        t.Method("Say", &Listener::Say);
    }
};

// Has Open but neither Step nor Say, while Listener has the reverse, so the journal shows which
// object answered which event.
class Door : public Behaviour {
    BW_COMPONENT(Door, Behaviour)
public:
    void Open() { Journal().push_back("Door:Open"); }
    static void DescribeFields(FieldTable& t) { t.Method("Open", &Door::Open); }
};

// Moves the body itself from the animator's deltas, as the zombie controllers do.
class Mover : public Behaviour {
    BW_COMPONENT(Mover, Behaviour)
public:
    Vector3 travelled;
    float turned = 0;
    int moves = 0;
    // Takes the place of the animator's own movement: while this hook exists the body stays put,
    // and the deltas are merely added up here.
    void OnAnimatorMove() override {
        Animator* a = GetComponent<Animator>();
        travelled += a->deltaPosition();
        float angle;
        Vector3 axis;
        a->deltaRotation().ToAngleAxis(angle, axis);
        // ToAngleAxis puts the direction into the axis, so a turn of 1.5 degrees about -y has to
        // count as -1.5.
        turned += axis.y < 0 ? -angle : angle;
        ++moves;
    }
};

class Looker : public Behaviour {
    BW_COMPONENT(Looker, Behaviour)
public:
    std::vector<int> layers;
    Vector3 target;
    bool looking = true;
    void OnAnimatorIK(int layer) override {
        layers.push_back(layer);
        if (!looking) return;
        Animator* a = GetComponent<Animator>();
        a->SetLookAtWeight(1, 0.5f, 2.5f);  // head weights above 1 act as 1
        a->SetLookAtPosition(target);
    }
};

class AnimatorComponents : public ::testing::Test {
protected:
    void SetUp() override {
        Journal().clear();
        // The process id and test name keep runs side by side out of each other's folders;
        // remove_all then clears what an earlier run with the same id may have left.
        root = fs::temp_directory_path() /
               ("bw_anim_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
        Resources::SetContentRoot(root);
        RegisterAnimComponents();
        ComponentRegistry::Register<Listener>();
        ComponentRegistry::Register<Door>();
        EngineConfig cfg;
        // With the virtual clock each Step lasts 1/60 s whatever the machine's speed, so
        // Frames(60) is one second and the expected distances and angles can be exact.
        cfg.virtualClock = true;
        cfg.fixedFrameTime = 1.0 / 60.0;
        engine = std::make_unique<Engine>(cfg);
        SceneManager::SetBuildList({"Main"});
        SceneManager::CreateScene("Main");
        AnimationSystem::Get();

        // Walk: the floor root travels 1.2 m/s along +z and steps at 0.1 and 0.6; Turn: a quarter turn a second.
        Write("clips/test/Walk.json", R"({"length": 1, "wrap": "loop", "rootMotion": "Armature",
            "tracks": [ {"path": "Armature", "position": [[0, 0, 0, 0], [1, 0, 0, 1.2]]},
                        {"path": "Armature/Hips", "position": [[0, 0, 1, 0], [0.5, 0, 1.05, 0], [1, 0, 1, 0]]} ],
            "events": [ {"function": "Step", "time": 0.1}, {"function": "Step", "time": 0.6},
                        {"function": "Say", "time": 0.3, "string": "hello"} ]})");
        Write("clips/test/Turn.json", R"({"length": 1, "wrap": "loop", "rootMotion": "Armature",
            "tracks": [ {"path": "Armature", "rotation": [[0, 0, 0, 0], [0.5, 0, 45, 0], [1, 0, 90, 0]]} ]})");
        // The mark at half of 0.5 s falls at 0.25 s. No wrap is given, and the tests rely on the
        // clip then ending after one pass with the head at 60 degrees.
        Write("clips/test/Open.json", R"({"length": 0.5, "tracks": [
              {"path": "Armature/Hips/Head", "rotation": [[0, 0, 0, 0], [0.5, 0, 0, 60]]} ],
            "events": [ {"function": "Open", "normalizedTime": 0.5} ]})");
        // Upper has weight 0 and a state without a clip, yet with ikPass on it still gets its own
        // IK call, which the look-at test expects as layer 1.
        Write("animators/Test.json", R"({ "parameters": [ {"name": "turn", "type": "float"} ],
            "layers": [ { "name": "Base", "ikPass": true, "states": [
                {"name": "Walk", "clip": "test/Walk"}, {"name": "Turn", "clip": "test/Turn"}, {"name": "Open", "clip": "test/Open"} ],
              "transitions": [ {"from": "Walk", "to": "Turn", "conditions": [["turn", "Greater", 0.5]]} ] },
              { "name": "Upper", "ikPass": true, "weight": 0, "states": [ {"name": "Still"} ] } ] })");
    }
    void TearDown() override {
        // The engine goes before the animation system, and the content folder last, once neither
        // of them is left to read from it.
        engine.reset();
        AnimationSystem::Terminate();
        fs::remove_all(root);
    }
    void Write(const std::string& rel, const std::string& text) {
        // An output stream does not create folders, so they are made first. The stream is a
        // temporary and closes at the end of its statement, so the file is complete before
        // anything loads it.
        fs::create_directories((root / rel).parent_path());
        std::ofstream(root / rel) << text;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine->Step();
    }
    // Figure: Armature/Hips/Head under the animated object, inside a "Door" parent.
    Animator* MakeFigure(const char* controller = "animators/Test", bool rootMotion = true) {
        GameObject* door = GameObject::Create("Door");
        door->AddComponent<Door>();
        GameObject* fig = GameObject::Create("Figure", &door->transform());
        // The figure is off while it is put together, so bones, controller and root motion setting
        // are all in place when it is switched on.
        fig->SetActive(false);
        GameObject* arm = GameObject::Create("Armature", &fig->transform());
        GameObject* hips = GameObject::Create("Hips", &arm->transform());
        hips->transform().SetLocalPosition({0, 1, 0});
        GameObject* head = GameObject::Create("Head", &hips->transform());
        // 1 for the hips plus 0.6 puts the head at height 1.6, the height the look-at targets use.
        head->transform().SetLocalPosition({0, 0.6f, 0});
        auto* a = fig->AddComponent<Animator>();
        a->SetController(Resources::Load<AnimatorController>(controller));
        a->SetApplyRootMotion(rootMotion);
        fig->SetActive(true);
        return a;
    }
    fs::path root;
    std::unique_ptr<Engine> engine;
};

TEST_F(AnimatorComponents, RootMotionMovesTheBodyUnlessAHookTakesIt) {
    Animator* a = MakeFigure();
    Transform& body = a->transform();
    Frames(60);  // one second
    EXPECT_NEAR(body.position().z, 1.2f, 1e-3f);
    EXPECT_NEAR(body.position().x, 0.0f, 1e-4f);
    // The floor root stays under the body; the hips still bob.
    EXPECT_NEAR(body.Find("Armature")->localPosition().z, 0.0f, 1e-5f);
    EXPECT_NEAR(a->deltaPosition().z, 1.2f / 60, 1e-4f);

    // The switch to the turn takes its frame; a second of turning follows.
    a->SetFloat("turn", 1);
    Frames(61);
    EXPECT_NEAR(body.eulerAngles().y, 90.0f, 0.5f);

    // With a hook the body is left alone; the hook sees the same deltas.
    Animator* b = MakeFigure();
    auto* mover = b->gameObject().AddComponent<Mover>();
    Frames(60);
    EXPECT_EQ(b->transform().position(), Vector3::zero());
    EXPECT_EQ(mover->moves, 60);
    EXPECT_NEAR(mover->travelled.z, 1.2f, 1e-3f);
    b->SetFloat("turn", 1);
    Frames(61);
    EXPECT_NEAR(mover->turned, 90.0f, 0.5f);
    EXPECT_NEAR(b->transform().eulerAngles().y, 0.0f, 1e-3f);
}

TEST_F(AnimatorComponents, EventsReachTheObjectOrElseTheNearestParentThatHandlesThem) {
    Animator* a = MakeFigure();
    a->gameObject().AddComponent<Listener>();
    Frames(40);  // 0.667 s: Step at 0.1, Say at 0.3, Step at 0.6
    EXPECT_EQ(Journal(), (std::vector<std::string>{"Figure:Step", "Figure:Say hello", "Figure:Step"}));

    // The handle's clip calls Open; nothing on the figure has it, so the door above does.
    Journal().clear();
    a->Play("Open");
    // Half a second runs Open to its end and passes its mark once. Walk is left behind at 0.667 s,
    // so its next Step must not show up.
    Frames(30);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"Door:Open"}));

    // Nobody handles Step on a bare figure: one warning for the animator, not one per frame.
    LogCapture log;
    // The first figure has a Listener, so a complaint about Step can come just from this one,
    // which is then cut off from its parent.
    Animator* bare = MakeFigure();
    bare->gameObject().transform().SetParent(nullptr);
    // Two seconds pass the Step marks four times, at 0.1, 0.6, 1.1 and 1.6 s, and the log may
    // still hold one complaint.
    Frames(120);
    int complaints = 0;
    for (const std::string& line : log.lines()) complaints += line.find("handles event 'Step'") != std::string::npos;
    EXPECT_EQ(complaints, 1);
}

TEST_F(AnimatorComponents, PlayPosesTheBonesAtOnceAndStopPlaybackHolds) {
    Animator* a = MakeFigure();
    Transform* head = a->transform().Find("Armature/Hips/Head");
    Journal().clear();
    // The last argument is a normalized time: 1 starts at the clip's end, beyond its mark at 0.5.
    a->Play("Open", 0, 1.0f);
    EXPECT_NEAR(head->localEulerAngles().z, 60.0f, 1e-2f);  // before any frame
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("Open"));
    Frames(5);
    EXPECT_TRUE(Journal().empty());  // the end mark does not fire again

    a->Play("Walk");
    Frames(10);
    a->StopPlayback();
    Vector3 p = a->transform().position();
    float t = a->GetCurrentAnimatorStateInfo(0).normalizedTime;
    Frames(10);
    EXPECT_EQ(a->transform().position(), p);
    EXPECT_FLOAT_EQ(a->GetCurrentAnimatorStateInfo(0).normalizedTime, t);
    // Play lifts the hold and goes on from the saved time, so a single frame is enough to carry
    // the body past p.
    a->Play("Walk", 0, t);
    Frames(1);
    EXPECT_GT(a->transform().position().z, p.z);
}

TEST_F(AnimatorComponents, ZeroTimeScaleFreezesPoseMotionAndEvents) {
    Animator* a = MakeFigure();
    a->gameObject().AddComponent<Listener>();
    // Three frames end at 0.05 s, short of the first mark at 0.1, so the 60 frozen frames would
    // pass all of Walk's marks if time ran.
    Frames(3);
    Journal().clear();
    Vector3 p = a->transform().position();
    Vector3 hips = a->transform().Find("Armature/Hips")->localPosition();
    Time::SetTimeScale(0);
    Frames(60);
    Time::SetTimeScale(1);
    EXPECT_EQ(a->transform().position(), p);
    EXPECT_EQ(a->transform().Find("Armature/Hips")->localPosition(), hips);
    EXPECT_TRUE(Journal().empty());
    // The delta has to be zero too, not the value of the last moving frame: a hook that reads it
    // would otherwise keep walking.
    EXPECT_EQ(a->deltaPosition(), Vector3::zero());
}

TEST_F(AnimatorComponents, IkPassRunsPerLayerAndLookAtTurnsTheHeadToTheTarget) {
    Animator* a = MakeFigure("animators/Test", false);
    auto* look = a->gameObject().AddComponent<Looker>();
    look->target = Vector3(5, 1.6f, 0);  // off to the right at head height
    Frames(2);
    EXPECT_EQ(look->layers, (std::vector<int>{0, 1, 0, 1}));
    Transform* head = a->transform().Find("Armature/Hips/Head");
    Vector3 facing = head->rotation() * Vector3::forward();
    Vector3 want = (look->target - head->position()).normalized();
    // Clamp 0.5 allows 90 degrees; the target is 90 degrees off, so the head gets there.
    EXPECT_LT(Vector3::Angle(facing, want), 1.0f);
    // The next evaluation starts from the clip again: look-at never accumulates.
    look->target = Vector3(0, 1.6f, 5);
    Frames(1);
    EXPECT_LT(Vector3::Angle(head->rotation() * Vector3::forward(), Vector3::forward()), 1.0f);
    // An owner that stops setting goals (a dead zombie) lets the head go back to the clip.
    look->target = Vector3(5, 1.6f, 0);
    Frames(1);
    // The head must be turned away at this point, or the check after the release could pass
    // without proving anything.
    EXPECT_GT(Vector3::Angle(head->rotation() * Vector3::forward(), Vector3::forward()), 45.0f);
    look->looking = false;
    // The hook still runs but sets no goal, so the weight and target of the frame before must not
    // carry over.
    Frames(1);
    EXPECT_LT(Vector3::Angle(head->rotation() * Vector3::forward(), Vector3::forward()), 1.0f);
}

TEST_F(AnimatorComponents, BadNamesAndMissingAssetsAreLoggedWithTheirNamesAndPlayGoesOn) {
    // Capture starts before the assets are written and loaded, because the first two errors are
    // logged during loading.
    LogCapture log;
    Write("animators/Holes.json", R"({ "layers": [ { "states": [ {"name": "A", "clip": "test/Nowhere"} ] } ] })");
    Animator* a = MakeFigure("animators/Holes");
    EXPECT_TRUE(log.Contains(LogLevel::Error, "clips/test/Nowhere: clip file not found"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "animators/Holes: layer 'Base Layer' state 'A': clip 'test/Nowhere' is missing"));
    a->SetFloat("speed", 1);
    a->SetFloat("speed", 2);
    a->Play("Missing");
    Frames(3);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Animator on 'Door/Figure' (animators/Holes): has no parameter 'speed'"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "(animators/Holes): no state 'Missing'"));
    int speedErrors = 0;
    for (const std::string& l : log.lines()) speedErrors += l.find("'speed'") != std::string::npos;
    EXPECT_EQ(speedErrors, 1);

    EXPECT_FALSE(Resources::Load<AnimatorController>("animators/Absent"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "animators/Absent: animator controller file not found"));
    // An animator without a controller is silent and inert.
    GameObject* go = GameObject::Create("Empty");
    auto* e = go->AddComponent<Animator>();
    e->SetFloat("x", 1);
    e->Play("y");
    Frames(2);
    // Messages carry the object's path, as in 'Door/Figure', so a complaint about this animator
    // would contain its name.
    EXPECT_FALSE(log.Contains("Empty"));
}

TEST_F(AnimatorComponents, LegacyAnimationPlaysByNameFiresItsEventsAndStops) {
    GameObject* door = GameObject::Create("Door");
    door->AddComponent<Door>();
    GameObject* handle = GameObject::Create("Handle", &door->transform());
    GameObject* arm = GameObject::Create("Armature", &handle->transform());
    GameObject* hips = GameObject::Create("Hips", &arm->transform());
    // Open addresses its bone as Armature/Hips/Head below the handle, so this chain of names has
    // to match the track's path.
    GameObject::Create("Head", &hips->transform());
    auto* anim = handle->AddComponent<Animation>();
    anim->playAutomatically = false;
    anim->AddClip(Resources::Load<AnimationClip>("clips/test/Open"));
    // Load accepts a clip path with or without the leading clips/. Play and IsPlaying accept the
    // last part of the name, and IsPlaying the longer test/Open as well.
    anim->AddClip(Resources::Load<AnimationClip>("test/Walk"));
    EXPECT_FALSE(anim->isPlaying());
    LogCapture log;
    EXPECT_FALSE(anim->Play("Nope"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Animation on 'Door/Handle': no clip 'Nope'"));

    ASSERT_TRUE(anim->Play("Open"));
    EXPECT_TRUE(anim->IsPlaying("Open"));
    EXPECT_TRUE(anim->IsPlaying("test/Open"));
    Frames(10);  // 0.17 s: before the mark at 0.25 s
    EXPECT_TRUE(anim->isPlaying());
    EXPECT_TRUE(Journal().empty());
    // With the first 10 frames that makes 0.667 s, longer than the 0.5 s clip, so it has stopped
    // by itself and its last pose stays on the head.
    Frames(30);
    EXPECT_FALSE(anim->isPlaying());
    EXPECT_EQ(Journal(), (std::vector<std::string>{"Door:Open"}));
    Transform* head = handle->transform().Find("Armature/Hips/Head");
    EXPECT_NEAR(head->localEulerAngles().z, 60.0f, 1e-2f);

    ASSERT_TRUE(anim->Play("Walk"));
    Frames(90);
    EXPECT_TRUE(anim->isPlaying());  // a loop goes on
    anim->Stop();
    EXPECT_FALSE(anim->isPlaying());
}

TEST(AnimTestScene, LoadsCleanlyAndTheHumanoidWalksThenTurns) {
    Resources::SetContentRoot(fs::path(BW_SOURCE_DIR) / "content");
    RegisterAnimComponents();
    RegisterRenderComponents();
    LogCapture log;
    {
        // The inner block destroys the engine before the animation system is shut down. The log is
        // declared outside it, so errors raised during the shutdown are checked as well.
        EngineConfig cfg;
        cfg.virtualClock = true;
        Engine engine(cfg);
        SceneManager::SetBuildList({"AnimTest"});
        ASSERT_TRUE(SceneManager::LoadScene("AnimTest"));
        engine.Step();
        Animator* zombie = Object::FindObjectOfType<Animator>();
        ASSERT_TRUE(zombie);
        EXPECT_GE(zombie->boneCount(), 18);  // every bone a zombie clip moves
        Vector3 start = zombie->transform().position();
        float yaw0 = zombie->transform().eulerAngles().y;
        engine.RunFrames(4 * 60);
        Vector3 walked = zombie->transform().position() - start;
        walked.y = 0;
        EXPECT_GT(walked.magnitude(), 2.5f);
        float yaw1 = zombie->transform().eulerAngles().y;
        engine.RunFrames(3 * 60);
        // DeltaAngle takes the short way round: from 350 to 100 degrees it gives 110, where plain
        // subtraction gives -250.
        EXPECT_GT(std::fabs(Mathf::DeltaAngle(yaw1, zombie->transform().eulerAngles().y)), 90.0f);
        (void)yaw0;
    }
    AnimationSystem::Terminate();
    for (const LogCapture::Entry& e : log.entries())
        EXPECT_NE(e.level, LogLevel::Error) << e.message;
}

}  // namespace
}  // namespace bw::test
