// Routines: synchronous start, waits on both clocks, nesting, owner lifetime; delayed calls by name.
#include "CoreFixture.h"

namespace bw {
namespace {

class Runner : public Behaviour {
    BW_COMPONENT(Runner, Behaviour)
public:
    std::vector<std::string> log;
    bool ready = false;
    int ended = 0;
    void EndPlay() { ++ended; }
    static void DescribeFields(FieldTable& t) { t.Method("EndPlay", &Runner::EndPlay); }

    Routine Steps() {
        log.push_back("begin");
        co_await NextFrame();
        log.push_back("frame " + std::to_string(Time::frameCount()));
        co_await WaitForSeconds(0.5);
        log.push_back("half");
        co_await WaitUntil([this] { return ready; });
        log.push_back("ready");
        co_await Child();
        log.push_back("after child");
    }
    Routine Child() {
        log.push_back("child");
        co_await WaitForSecondsRealtime(0.1);
        log.push_back("child done");
    }
    Routine Forever() {
        for (;;) {
            log.push_back("tick");
            co_await NextFrame();
        }
    }
};

using RoutineTest = test::CoreTest;

TEST_F(RoutineTest, BodyRunsToFirstWaitInsideStartThenResumesOncePerFrame) {
    auto* r = GameObject::Create("R")->AddComponent<Runner>();
    Coroutine c = r->StartCoroutine(r->Steps());
    EXPECT_EQ(r->log, std::vector<std::string>{"begin"});
    Frames(1);
    EXPECT_EQ(r->log.back(), "frame 1");
    Frames(29);  // 0.5 s at 60 Hz has passed on frame 31
    EXPECT_EQ(r->log.back(), "frame 1");
    Frames(1);
    EXPECT_EQ(r->log.back(), "half");
    Frames(3);
    EXPECT_EQ(r->log.back(), "half");
    r->ready = true;
    Frames(1);
    EXPECT_EQ(r->log.back(), "child");
    EXPECT_TRUE(c.IsRunning());
    Frames(4);  // 0.1 s of real time is six frames
    EXPECT_EQ(r->log.back(), "child");
    Frames(3);
    EXPECT_EQ(r->log, (std::vector<std::string>{"begin", "frame 1", "half", "ready", "child", "child done", "after child"}));
    EXPECT_FALSE(c.IsRunning());
}

TEST_F(RoutineTest, ScaledWaitFollowsTimeScaleRealtimeDoesNot) {
    auto* r = GameObject::Create("R")->AddComponent<Runner>();
    Time::SetTimeScale(0.5f);
    r->StartCoroutine([](Runner* self) -> Routine {
        co_await WaitForSeconds(0.5);
        self->log.push_back("scaled");
    }(r));
    r->StartCoroutine([](Runner* self) -> Routine {
        co_await WaitForSecondsRealtime(0.5);
        self->log.push_back("real");
    }(r));
    Frames(31);
    EXPECT_EQ(r->log, std::vector<std::string>{"real"});
    Frames(30);
    EXPECT_EQ(r->log, (std::vector<std::string>{"real", "scaled"}));
    Time::SetTimeScale(1);
}

TEST_F(RoutineTest, StopsWithItsOwnerAndWhenTheObjectIsDeactivatedButNotWhenDisabled) {
    GameObject* go = GameObject::Create("R");
    auto* r = go->AddComponent<Runner>();
    Coroutine c = r->StartCoroutine(r->Forever());
    Frames(2);
    r->SetEnabled(false);
    Frames(1);
    EXPECT_EQ(r->log.size(), 4u);  // disabling a behaviour keeps its routines
    go->SetActive(false);
    Frames(2);
    EXPECT_EQ(r->log.size(), 4u);
    EXPECT_FALSE(c.IsRunning());
    go->SetActive(true);
    r->StopCoroutine(c);  // harmless on a finished handle
    Coroutine refused;
    go->SetActive(false);
    {
        LogCapture cap;
        refused = r->StartCoroutine(r->Forever());
        EXPECT_TRUE(cap.Contains("inactive"));
    }
    EXPECT_FALSE(refused);
}

TEST_F(RoutineTest, DestroyingTheOwnerMidRoutineFreesIt) {
    GameObject* go = GameObject::Create("R");
    auto* r = go->AddComponent<Runner>();
    r->StartCoroutine(r->Steps());
    Frames(1);
    Object::Destroy(go);
    Frames(40);  // would resume into a freed owner if the routine survived
    SUCCEED();
}

// A link in a chain of routines of different components: each awaits the next link's routine.
class Link : public Behaviour {
    BW_COMPONENT(Link, Behaviour)
public:
    Link* next = nullptr;
    int ticks = 0;
    Routine Run() {
        test::Journal().push_back(name() + " begin");
        if (next) {
            co_await next->Run();
        } else {
            // The innermost link waits on its own state, so both its body and its wait read `this`.
            co_await WaitUntil([this] { return ++ticks > 1000000; });
        }
        ++ticks;
        test::Journal().push_back(name() + " after");
        co_await NextFrame();
        test::Journal().push_back(name() + " end");
    }
};

// The waiting routine's rule: when the behaviour of an awaited routine is destroyed or its object
// deactivated, that routine ends and its caller resumes in the next routine phase as if it had finished.
// The innermost link reads its own members every frame, so a resume into a freed link shows under ASan.
TEST_F(RoutineTest, AnAwaitedRoutineEndsWithItsOwnerAndTheCallerGoesOn) {
    struct Case {
        const char* what;
        int link;          // which of A -> B -> C loses its owner
        bool destroy;      // destroyed, or its object deactivated
        std::vector<std::string> journal;
    };
    const std::vector<Case> cases = {
        {"innermost destroyed", 2, true, {"B after", "B end", "A after", "A end"}},
        {"innermost deactivated", 2, false, {"B after", "B end", "A after", "A end"}},
        {"middle destroyed", 1, true, {"A after", "A end"}},
        {"middle deactivated", 1, false, {"A after", "A end"}},
        {"outermost destroyed", 0, true, {}},
        {"outermost deactivated", 0, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Link* links[3];
        Ref<GameObject> objects[3];
        for (int i = 0; i < 3; ++i) {
            objects[i] = GameObject::Create(std::string(1, char('A' + i)));
            links[i] = objects[i]->AddComponent<Link>();
        }
        links[0]->next = links[1];
        links[1]->next = links[2];
        Coroutine co = links[0]->StartCoroutine(links[0]->Run());
        Frames(3);
        EXPECT_EQ(test::Journal(), (std::vector<std::string>{"A begin", "B begin", "C begin"}));
        test::Journal().clear();

        if (c.destroy) Object::Destroy(objects[c.link]);
        else objects[c.link]->SetActive(false);
        Frames(4);
        EXPECT_EQ(test::Journal(), c.journal);
        EXPECT_FALSE(co.IsRunning());
        if (!c.destroy) {
            // Coming back does not revive the cut routine.
            objects[c.link]->SetActive(true);
            Frames(2);
            EXPECT_EQ(test::Journal(), c.journal);
        }
        for (auto& go : objects)
            if (go) Object::Destroy(go.get());
        Frames(1);
        test::Journal().clear();
    }
}

TEST_F(RoutineTest, InvokeCallsTheMethodByNameAfterTheDelayAndCancels) {
    auto* r = GameObject::Create("R")->AddComponent<Runner>();
    r->Invoke("EndPlay", 1.0f);
    EXPECT_TRUE(r->IsInvoking("EndPlay"));
    Frames(59);
    EXPECT_EQ(r->ended, 0);
    Frames(2);
    EXPECT_EQ(r->ended, 1);
    r->Invoke("EndPlay", 0.1f);
    r->CancelInvoke("EndPlay");
    Frames(20);
    EXPECT_EQ(r->ended, 1);
    LogCapture cap;
    r->Invoke("NoSuchMethod", 0.1f);
    EXPECT_TRUE(cap.Contains("NoSuchMethod"));
}

TEST_F(RoutineTest, ClocksAndTheHitchCapOfTheFrameDelta) {
    Frames(60);
    EXPECT_NEAR(Time::time(), 1.0f, 1e-4f);
    EXPECT_NEAR(Time::realtimeSinceStartup(), 1.0f, 1e-4f);
    engine->StepWith(2.0);  // a long stall: the game clock advances by the maximum delta only
    EXPECT_NEAR(Time::deltaTime(), Time::maximumDeltaTime(), 1e-6f);
    EXPECT_NEAR(Time::realtimeSinceStartup(), 3.0f, 1e-4f);
}

}  // namespace
}  // namespace bw
