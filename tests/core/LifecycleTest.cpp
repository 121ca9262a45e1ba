// Lifecycle order, activation inside the call, deferred destruction, handles and execution order.
#include <algorithm>

#include "CoreFixture.h"

namespace bw {
namespace {
using test::Journal;

class Probe : public Behaviour {
    BW_COMPONENT(Probe, Behaviour)
public:
    std::string label = "P";
    int updates = 0;
    std::function<void(Probe&)> onStart, onUpdate, onAwake, onDestroy;
    void Awake() override {
        Journal().push_back(label + ":Awake");
        if (onAwake) onAwake(*this);
    }
    void OnEnable() override { Journal().push_back(label + ":OnEnable"); }
    void Start() override {
        Journal().push_back(label + ":Start");
        if (onStart) onStart(*this);
    }
    void Update() override {
        ++updates;
        Journal().push_back(label + ":Update");
        if (onUpdate) onUpdate(*this);
    }
    void LateUpdate() override { Journal().push_back(label + ":LateUpdate"); }
    void OnDisable() override { Journal().push_back(label + ":OnDisable"); }
    void OnDestroy() override {
        Journal().push_back(label + ":OnDestroy");
        if (onDestroy) onDestroy(*this);
    }
    void OnApplicationQuit() override { Journal().push_back(label + ":Quit"); }
};

class Early : public Behaviour {
    BW_COMPONENT(Early, Behaviour)
public:
    static constexpr int ExecutionOrder = -100;
    void Update() override { Journal().push_back("Early:Update"); }
};

class Plain : public Behaviour {  // no per-frame hooks: never enters the update list
    BW_COMPONENT(Plain, Behaviour)
};

// Runs every per-frame hook; a type derived from it without a record of its own shares its record.
class Ticker : public Behaviour {
    BW_COMPONENT(Ticker, Behaviour)
public:
    std::string label = "T";
    std::function<void()> onUpdate;
    void Update() override {
        Journal().push_back(label + ":Update");
        if (onUpdate) onUpdate();
    }
    void LateUpdate() override { Journal().push_back(label + ":LateUpdate"); }
    void FixedUpdate() override { Journal().push_back(label + ":FixedUpdate"); }
};
class OwnTicker : public Ticker {
public:
    void Update() override { Journal().push_back(label + ":OwnUpdate"); }
    void LateUpdate() override { Journal().push_back(label + ":OwnLateUpdate"); }
    void FixedUpdate() override { Journal().push_back(label + ":OwnFixedUpdate"); }
};

using Lifecycle = test::CoreTest;

TEST_F(Lifecycle, AwakeAndEnableInsideTheCallStartBeforeFirstUpdate) {
    GameObject* go = GameObject::Create("A");
    auto* p = go->AddComponent<Probe>();
    EXPECT_EQ(Journal(), (std::vector<std::string>{"P:Awake", "P:OnEnable"}));
    Frames(1);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"P:Awake", "P:OnEnable", "P:Start", "P:Update", "P:LateUpdate"}));
    Journal().clear();
    go->SetActive(false);
    EXPECT_EQ(Journal(), std::vector<std::string>{"P:OnDisable"});
    Frames(1);
    EXPECT_EQ(p->updates, 1);
    go->SetActive(true);  // re-activation: enable again, no second Awake or Start
    Frames(1);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"P:OnDisable", "P:OnEnable", "P:Update", "P:LateUpdate"}));
}

TEST_F(Lifecycle, InactiveObjectDefersAwakeUntilActivated) {
    GameObject* parent = GameObject::Create("Parent");
    parent->SetActive(false);
    GameObject* child = GameObject::Create("Child", &parent->transform());
    child->AddComponent<Probe>()->label = "C";
    EXPECT_TRUE(Journal().empty());
    EXPECT_TRUE(child->activeSelf());
    EXPECT_FALSE(child->activeInHierarchy());
    parent->SetActive(true);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"C:Awake", "C:OnEnable"}));
}

TEST_F(Lifecycle, DisabledComponentGetsAwakeButNoEnableOrStart) {
    GameObject* go = GameObject::CreateTemplate("T");
    auto* p = go->AddComponent<Probe>();
    p->SetEnabled(false);
    GameObject* copy = Object::Instantiate(*go);
    Frames(2);
    EXPECT_EQ(Journal(), std::vector<std::string>{"P:Awake"});
    copy->GetComponent<Probe>()->SetEnabled(true);
    Frames(1);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"P:Awake", "P:OnEnable", "P:Start", "P:Update", "P:LateUpdate"}));
    Object::DestroyImmediate(go);
}

TEST_F(Lifecycle, ComponentCreatedDuringUpdateStartsNextFrame) {
    GameObject* go = GameObject::Create("A");
    auto* p = go->AddComponent<Probe>();
    p->onUpdate = [](Probe& self) {
        if (self.updates == 1) self.gameObject().AddComponent<Probe>()->label = "N";
    };
    Frames(1);
    EXPECT_EQ(std::count(Journal().begin(), Journal().end(), "N:Update"), 0);
    EXPECT_EQ(std::count(Journal().begin(), Journal().end(), "N:Start"), 0);
    Journal().clear();
    Frames(1);
    auto pos = [&](const std::string& s) { return std::find(Journal().begin(), Journal().end(), s) - Journal().begin(); };
    EXPECT_LT(pos("N:Start"), pos("N:Update"));
    EXPECT_LT(pos("N:Start"), pos("P:Update"));  // starts run before any update of the frame
}

TEST_F(Lifecycle, DestroyIsDeferredToTheEndOfTheFrameAndRefsReadMissing) {
    GameObject* go = GameObject::Create("A");
    GameObject* child = GameObject::Create("B", &go->transform());
    auto* p = child->AddComponent<Probe>();
    Ref<Probe> ref = p;
    Ref<GameObject> goRef = go;
    Frames(1);
    Journal().clear();
    p->onUpdate = [&](Probe&) { Object::Destroy(go); };
    Frames(1);
    // Still updated and late-updated in the frame it was destroyed, then disabled and destroyed.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"P:Update", "P:LateUpdate", "P:OnDisable", "P:OnDestroy"}));
    EXPECT_FALSE(ref);
    EXPECT_FALSE(goRef);
    EXPECT_EQ(ref.get(), nullptr);
    Frames(1);  // nothing dangles
}

TEST_F(Lifecycle, DestroyInsideOnDestroyAndDestroyImmediateAreSafe) {
    GameObject* a = GameObject::Create("A");
    GameObject* b = GameObject::Create("B");
    auto* pa = a->AddComponent<Probe>();
    pa->label = "A";
    b->AddComponent<Probe>()->label = "B";
    pa->onDestroy = [&](Probe& self) {
        Object::Destroy(b);
        Object::DestroyImmediate(&self.gameObject());  // re-entrant: ignored
    };
    Object::Destroy(a);
    Frames(1);
    EXPECT_NE(std::find(Journal().begin(), Journal().end(), "B:OnDestroy"), Journal().end());
    EXPECT_EQ(std::count(Journal().begin(), Journal().end(), "A:OnDestroy"), 1);
}

TEST_F(Lifecycle, ExecutionOrderAndComponentsWithoutHooks) {
    GameObject* go = GameObject::Create("A");
    go->AddComponent<Probe>();
    go->AddComponent<Plain>();
    go->AddComponent<Early>();
    Frames(1);
    auto first = std::find_if(Journal().begin(), Journal().end(), [](auto& s) { return s.find(":Update") != std::string::npos; });
    ASSERT_NE(first, Journal().end());
    EXPECT_EQ(*first, "Early:Update");
    EXPECT_FALSE(TypeInfo::Of<Plain>().hasUpdate);
    EXPECT_TRUE(TypeInfo::Of<Probe>().hasUpdate);
}

// The frame walks runs of one type at a time: the order across types stays the order of enabling, an object of
// a derived type without its own record still gets its own overrides, and an entry disabled or destroyed by an
// earlier hook of the same frame is skipped whether it sits in the same run or a later one.
TEST_F(Lifecycle, HooksRunInEnablingOrderAcrossTypesAndEachObjectGetsItsOwnOverride) {
    auto add = [](const char* name, auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        T* c = GameObject::Create(name)->AddComponent<T>();
        c->label = name;
        return c;
    };
    Ticker* t1 = add("T1", (Ticker*)nullptr);
    Ticker* t2 = add("T2", (Ticker*)nullptr);
    add("O1", (OwnTicker*)nullptr);
    add("P1", (Probe*)nullptr);
    Ticker* t3 = add("T3", (Ticker*)nullptr);
    Probe* p2 = add("P2", (Probe*)nullptr);
    add("T4", (Ticker*)nullptr);
    Clock::Current().fixedDeltaTime = 1.0f / 120.0f;  // one fixed step or more in every frame
    Frames(1);
    // The journal's lines of one hook (the part after the colon), first fixed step only.
    auto hooks = [](std::initializer_list<std::string_view> names) {
        std::vector<std::string> out;
        for (const std::string& line : Journal()) {
            const std::string_view hook = std::string_view(line).substr(line.find(':') + 1);
            if (std::find(names.begin(), names.end(), hook) == names.end()) continue;
            if (std::find(out.begin(), out.end(), line) != out.end()) break;
            out.push_back(line);
        }
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(hooks({"Update", "OwnUpdate"}), (V{"T1:Update", "T2:Update", "O1:OwnUpdate", "P1:Update", "T3:Update", "P2:Update",
                                  "T4:Update"}));
    EXPECT_EQ(hooks({"LateUpdate", "OwnLateUpdate"}), (V{"T1:LateUpdate", "T2:LateUpdate", "O1:OwnLateUpdate", "P1:LateUpdate",
                                      "T3:LateUpdate", "P2:LateUpdate", "T4:LateUpdate"}));
    EXPECT_EQ(hooks({"FixedUpdate", "OwnFixedUpdate"}), (V{"T1:FixedUpdate", "T2:FixedUpdate", "O1:OwnFixedUpdate", "T3:FixedUpdate",
                                       "T4:FixedUpdate"}));

    Journal().clear();
    t1->onUpdate = [&] {
        t2->SetEnabled(false);                      // same run, next entry
        p2->gameObject().SetActive(false);          // a later run of another type
        Object::DestroyImmediate(&t3->gameObject());  // a later run of the first type
    };
    Frames(1);
    EXPECT_EQ(hooks({"Update", "OwnUpdate"}), (V{"T1:Update", "O1:OwnUpdate", "P1:Update", "T4:Update"}));
}

TEST_F(Lifecycle, QuitHooksAllRunBeforeAnyTeardownDestroy) {
    for (const char* n : {"A", "B", "C"}) GameObject::Create(n)->AddComponent<Probe>()->label = n;
    Frames(1);
    Journal().clear();
    engine->Quit();
    auto lastQuit = std::find(Journal().rbegin(), Journal().rend(), "C:Quit");
    auto firstDestroy = std::find_if(Journal().begin(), Journal().end(), [](auto& s) { return s.find("OnDestroy") != std::string::npos; });
    ASSERT_NE(firstDestroy, Journal().end());
    EXPECT_LT(Journal().rend() - lastQuit - 1, firstDestroy - Journal().begin());
    EXPECT_EQ(std::count(Journal().begin(), Journal().end(), "A:OnDestroy"), 1);
}

TEST_F(Lifecycle, AwakeThatDeactivatesItsObjectStopsTheActivation) {
    GameObject* live = GameObject::Create("Live");
    live->SetActive(false);
    auto* a = live->AddComponent<Probe>();
    a->label = "A";
    a->onAwake = [](Probe& self) { self.gameObject().SetActive(false); };
    live->AddComponent<Probe>()->label = "B";
    Journal().clear();
    live->SetActive(true);
    EXPECT_FALSE(live->activeInHierarchy());
    EXPECT_EQ(Journal(), std::vector<std::string>{"A:Awake"});
}

TEST_F(Lifecycle, RefsToDifferentGenerationsNeverAlias) {
    GameObject* a = GameObject::Create("A");
    Ref<GameObject> ra = a;
    Object::DestroyImmediate(a);
    GameObject* b = GameObject::Create("B");  // likely reuses the slot
    EXPECT_FALSE(ra);
    Ref<GameObject> rb = b;
    EXPECT_TRUE(rb);
    EXPECT_FALSE(ra == rb);
}

// Systems run in the order of the SystemOrder table within every phase, whichever was added first
// (modules add theirs lazily, on first use, so the order they are asked for varies between programs).
TEST_F(Lifecycle, SystemsRunInTheirTableOrderNotTheOrderTheyWereAdded) {
    struct Probe : EngineSystem {
        SystemOrder slot;
        const char* label;
        Probe(SystemOrder s, const char* l) : slot(s), label(l) {}
        SystemOrder order() const override { return slot; }
        void BeginFrame() override { Journal().push_back(std::string(label) + ":begin"); }
        void Render() override { Journal().push_back(std::string(label) + ":render"); }
    };
    Probe game(SystemOrder::Game, "game"), render(SystemOrder::Render, "render"), input(SystemOrder::Input, "input"),
        game2(SystemOrder::Game, "game2");
    for (Probe* p : {&game, &render, &input, &game2}) engine->AddSystem(p);
    Journal().clear();
    engine->Step();
    EXPECT_EQ(Journal(), (std::vector<std::string>{"input:begin", "render:begin", "game:begin", "game2:begin",
                                                   "input:render", "render:render", "game:render", "game2:render"}));
    // With drawing off a frame runs every other phase and draws nothing; on again, it draws.
    engine->SetDrawing(false);
    Journal().clear();
    engine->Step();
    EXPECT_EQ(Journal(), (std::vector<std::string>{"input:begin", "render:begin", "game:begin", "game2:begin"}));
    engine->SetDrawing(true);
    Journal().clear();
    engine->Step();
    EXPECT_EQ(Journal().size(), 8u);
    for (Probe* p : {&game, &render, &input, &game2}) engine->RemoveSystem(p);
}

}  // namespace
}  // namespace bw
