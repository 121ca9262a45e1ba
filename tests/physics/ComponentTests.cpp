// Physics components inside a running engine: hooks, transform sync, policies, queries and scene fields.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

#include "engine/core/Core.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsSystem.h"
#include "engine/physics/Register.h"
#include "engine/physics/Rigidbody.h"

namespace bw {

// Counts every physics hook it receives; optional callbacks let a test act from inside a hook.
class PhysRecorder : public Behaviour {
    BW_COMPONENT(PhysRecorder, Behaviour)
public:
    // Tests read these counters directly. A hook raises its own counter by one per call, so with
    // two recorders on one object each keeps a separate count.
    int triggerEnter = 0, triggerStay = 0, triggerExit = 0;
    int collisionEnter = 0, collisionStay = 0, collisionExit = 0;
    int controllerHits = 0;
    // Filled by both the trigger and the collision Enter hooks, in order of arrival. The names are
    // kept as strings, so they stay readable after the other object is destroyed.
    std::vector<std::string> others;  // names of the other objects, on enter
    // Holds the first contact's normal of the latest Enter that had contacts, so a test expecting
    // a single impact must also check that collisionEnter is 1.
    Vector3 firstNormal;
    Vector3 relativeVelocity;
    std::vector<ControllerColliderHit> hits;
    // Left empty by default, in which case OnTriggerEnter only counts.
    std::function<void(Collider&)> onTriggerEnter;

    void OnTriggerEnter(Collider& c) override {
        ++triggerEnter;
        others.push_back(c.gameObject().name());
        // The callback runs last because it may destroy the collider's object. The count and the
        // name are already stored by then, and nothing touches c afterwards.
        if (onTriggerEnter) onTriggerEnter(c);
    }
    void OnTriggerStay(Collider&) override { ++triggerStay; }
    void OnTriggerExit(Collider&) override { ++triggerExit; }
    void OnCollisionEnter(const Collision& c) override {
        ++collisionEnter;
        others.push_back(c.gameObject->name());
        // GetContact(0) is only valid with at least one contact. Without one, the normal from an
        // earlier Enter stays in place.
        if (c.contactCount() > 0) firstNormal = c.GetContact(0).normal;
        relativeVelocity = c.relativeVelocity;
    }
    void OnCollisionStay(const Collision& c) override {
        ++collisionStay;
        // This check sits in the hook, so it applies to each Stay in each test that attaches a
        // recorder: a pair that is still touching must bring its contact points.
        EXPECT_GT(c.contactCount(), 0);
    }
    void OnCollisionExit(const Collision& c) override {
        ++collisionExit;
        // The opposite rule to Stay: once a pair has ended there are no points left to report.
        EXPECT_EQ(c.contactCount(), 0);
    }
    void OnControllerColliderHit(const ControllerColliderHit& h) override {
        ++controllerHits;
        // The hit is stored whole so that tests can examine normal, direction and partner after
        // the loop of moves has finished.
        hits.push_back(h);
    }
};

namespace {

// Serves as both the frame time and the fixed step, which makes counting easy: Frames(50) is one
// second of simulation, and a speed of 4 m/s is 0.08 m per frame.
constexpr float kStep = 0.02f;

class PhysicsComponents : public ::testing::Test {
protected:
    void SetUp() override {
        // The content root and the component types are set up before the engine is built. The
        // scene file test, which swaps the root, keeps the same order.
        Resources::SetContentRoot(std::filesystem::path(BW_SOURCE_DIR) / "content");
        RegisterPhysicsComponents();
        EngineConfig cfg;
        cfg.virtualClock = true;
        cfg.fixedFrameTime = kStep;  // one physics step per frame
        engine = std::make_unique<Engine>(cfg);
        // Set after the engine exists and equal to its frame time. If the two differed, a frame
        // could hold no step or several, and the exact Stay counts in these tests would no longer
        // hold.
        Time::SetFixedDeltaTime(kStep);
        SceneManager::CreateScene("Main");
        player = LayerMask::NameToLayer("Player");
        door = LayerMask::NameToLayer("Door");
        // A negative index means the name was not found. A fatal failure in SetUp makes gtest skip
        // the test body, so no object is created on a bad layer.
        ASSERT_GE(player, 0);
    }
    // Resetting an empty pointer does nothing, so a test may already have shut the engine down
    // itself, as the scene file test does.
    void TearDown() override { engine.reset(); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine->Step();
    }

    // The position is the box's centre and the size its full extent: a floor of height 1 at y -0.5
    // has its top at y 0. No Rigidbody is added; a test that wants the box to fall adds one to the
    // returned object.
    GameObject* Box(const char* name, Vector3 pos, Vector3 size, bool trigger = false, int layer = 0) {
        GameObject* go = GameObject::Create(name);
        go->SetLayer(layer);
        go->transform().SetPosition(pos);
        auto* b = go->AddComponent<BoxCollider>();
        b->SetSize(size);
        b->SetIsTrigger(trigger);
        return go;
    }
    // The capsule's centre is 0.9 above its feet, and it rests a skin gap of 0.08 above the
    // ground. That is why callers place it at y 0.98 over a floor whose top is at 0.
    GameObject* Player(Vector3 pos) {
        GameObject* go = GameObject::Create("Player");
        go->SetLayer(player);
        go->transform().SetPosition(pos);
        auto* cc = go->AddComponent<CharacterController>();
        cc->SetHeight(1.8f);
        cc->SetRadius(0.3f);
        return go;
    }

    // The scene file test replaces this engine halfway, so tests should reach it through this
    // member and not keep a reference to it.
    std::unique_ptr<Engine> engine;
    int player = -1, door = -1;
};

// The capsule is driven into a wall by repeated Move calls. Height and vertical speed are compared
// exactly, since even a tiny drift per move would show up as jitter or as sinking over time.
TEST_F(PhysicsComponents, ControllerWalksGroundedIntoAWallAndTellsEveryComponent) {
    Box("Floor", {0, -0.5f, 0}, {40, 1, 40});
    // Centre z 3 and thickness 0.2 put the face the capsule meets at z 2.9.
    GameObject* wall = Box("Wall", {0, 1, 3}, {10, 2, 0.2f});
    GameObject* p = Player({0, 0.98f, 0});
    auto* a = p->AddComponent<PhysRecorder>();
    auto* b = p->AddComponent<PhysRecorder>();
    b->SetEnabled(false);  // disabled components hear it too
    auto* cc = p->GetComponent<CharacterController>();
    // Taken before the first move. The capsule starts at its resting height, so no landing has to
    // be allowed for.
    float y = p->transform().position().y;
    // 60 moves of 0.08 ask for 4.8 m, while only 2.52 m are free. The wall is reached at about
    // move 32 and the remaining moves press against it.
    for (int i = 0; i < 60; ++i) {
        engine->Step();
        // The downward part gives the capsule a floor to find on each move. Without it the loop
        // would test walking with no fall displacement, which the world tests cover separately.
        cc->Move(Vector3(0, -0.1f, 0.08f));
        ASSERT_TRUE(cc->isGrounded()) << i;
        ASSERT_EQ(cc->velocity().y, 0.0f) << i;
        ASSERT_EQ(p->transform().position().y, y) << i;
    }
    // Wall face 2.9 minus radius 0.3 minus skin 0.08 gives 2.52 for the capsule's centre.
    EXPECT_NEAR(p->transform().position().z, 2.9f - 0.3f - 0.08f, 0.02f);
    // The flags describe the last Move, which was still pushing into the wall.
    EXPECT_TRUE(Any(cc->collisionFlags() & CollisionFlags::Sides));
    EXPECT_EQ(cc->velocity().z, 0.0f);  // pressed against the wall
    EXPECT_GT(a->controllerHits, 0);
    EXPECT_EQ(a->controllerHits, b->controllerHits);
    int wallHits = 0;
    for (const ControllerColliderHit& h : a->hits) {
        EXPECT_EQ(h.controller.get(), cc);
        // Neither the floor nor the wall has a Rigidbody, so the hit has none to report.
        EXPECT_FALSE(h.rigidbody);
        // Floor hits may be in the same list; the checks below hold only for the wall.
        if (h.gameObject.get() != wall) continue;
        ++wallHits;
        // The normal points out of the wall toward the capsule, against the direction of walking.
        EXPECT_NEAR(h.normal.z, -1, 1e-3f);
        // The requested move (0, -0.1, 0.08) has length 0.128, so its unit direction has z of
        // about 0.62. The bound of 0.5 accepts that as well as a purely level sweep.
        EXPECT_GT(h.moveDirection.z, 0.5f);
        EXPECT_EQ(h.collider.get(), wall->GetComponent<BoxCollider>());
    }
    EXPECT_GT(wallHits, 0);
    // Resting on the floor reports persistent contacts with an upward normal (slope handling needs them).
    EXPECT_GT(a->collisionStay, 0);
}

// Counts are followed through one enter, two quiet frames and two separate exits. The totals are
// exact, so a pair reported twice or merged with its sibling would fail here.
TEST_F(PhysicsComponents, TriggerCountsPerColliderPairAndTeleportsGiveExitEnter) {
    // The zone spans x and z from -2 to 2 and y from 0 to 2. In the shipped layer table this layer
    // meets the player but not, for example, the zombies, so the visitors below go on the player
    // layer.
    GameObject* zone = Box("Zone", {0, 1, 0}, {4, 2, 4}, true, LayerMask::NameToLayer("Ignore Raycast"));
    auto* zr = zone->AddComponent<PhysRecorder>();
    // A body with two colliders counts twice.
    GameObject* twin = GameObject::Create("Twin");
    twin->SetLayer(player);
    twin->transform().SetPosition({10, 1, 0});
    // Kinematic, so gravity does not move it and its position changes only when the test sets it.
    twin->AddComponent<Rigidbody>()->SetIsKinematic(true);
    twin->AddComponent<SphereCollider>()->SetRadius(0.2f);
    GameObject* child = GameObject::Create("TwinHead", &twin->transform());
    child->SetLayer(player);
    // The head ends up at y 1.5 with radius 0.2, well below the zone's top at 2, so both spheres
    // are inside once the twin is moved in.
    child->transform().SetLocalPosition({0, 0.5f, 0});
    child->AddComponent<SphereCollider>()->SetRadius(0.2f);
    auto* twinRec = twin->AddComponent<PhysRecorder>();
    GameObject* p = Player({-10, 0.98f, 0});
    auto* pr = p->AddComponent<PhysRecorder>();
    // Lets the world take in the far positions first, so that the change below is a real jump from
    // outside to inside.
    Frames(2);
    EXPECT_EQ(zr->triggerEnter, 0);

    twin->transform().SetPosition({0, 1, 0});
    p->transform().SetPosition({1, 0.98f, 1});  // a teleport, no sweep
    Frames(1);
    // Two spheres of the twin plus one player capsule. Twin and player stand about 1.4 m apart and
    // do not touch each other.
    EXPECT_EQ(zr->triggerEnter, 3);
    EXPECT_EQ(pr->triggerEnter, 1);
    // The head sits on a child of the body: the body's object hears both pairs.
    EXPECT_EQ(twinRec->triggerEnter, 2);
    Frames(2);
    // Three pairs over two frames. The frame of the Enter adds no Stay, otherwise this would be 9.
    EXPECT_EQ(zr->triggerStay, 6);

    twin->transform().SetPosition({10, 1, 0});
    Frames(1);
    // Both of the twin's pairs end in the same frame, one Exit per collider.
    EXPECT_EQ(zr->triggerExit, 2);
    EXPECT_EQ(zr->triggerStay, 7);  // the player is still inside
    p->transform().SetPosition({-10, 0.98f, 0});
    Frames(1);
    EXPECT_EQ(zr->triggerExit, 3);
    EXPECT_EQ(pr->triggerExit, 1);
    // Leaving produced no stray Enter; the total is still the three from the teleport.
    EXPECT_EQ(zr->triggerEnter, 3);
}

// A zone volume's bookkeeping: enters minus exits of the colliders on the player layer.
class EnterExitCounter : public Behaviour {
    BW_COMPONENT(EnterExitCounter, Behaviour)
public:
    // inside is enters minus exits. The hooks do not look at the layer, so it counts whatever
    // pairs the object is told about. A missed Exit leaves it too high and an extra one too low,
    // which is how the tests below notice either.
    int inside = 0, enters = 0, exits = 0;
    void OnTriggerEnter(Collider&) override {
        ++enters;
        ++inside;
    }
    void OnTriggerExit(Collider&) override {
        ++exits;
        --inside;
    }
};

// The same overlap is ended in five ways, and the zone must hear exactly one Exit for each. Where
// the player can come back, it must be counted in again without the old visit still being open.
TEST_F(PhysicsComponents, APairEndedByDisablingDeactivatingOrDestroyingTellsTheLiveSide) {
    enum How { DisableCollider, Deactivate, DeactivateParent, Destroy, DestroyImmediate };
    for (How how : {DisableCollider, Deactivate, DeactivateParent, Destroy, DestroyImmediate}) {
        SCOPED_TRACE("way " + std::to_string(int(how)));
        GameObject* zone = Box("Zone", {0, 1, 0}, {4, 2, 4}, true);
        auto* zc = zone->AddComponent<EnterExitCounter>();
        GameObject* rig = GameObject::Create("Rig");
        GameObject* p = Player({0, 0.98f, 0});
        // The rig gives the player an ancestor, so DeactivateParent can switch it off without
        // touching the player object itself.
        p->transform().SetParent(&rig->transform());
        auto* pc = p->AddComponent<EnterExitCounter>();
        Frames(1);
        ASSERT_EQ(zc->inside, 1);
        switch (how) {
            // The CharacterController is the player's only collider, so disabling that one
            // component is enough to end the pair.
            case DisableCollider: p->GetComponent<CharacterController>()->SetEnabled(false); break;
            case Deactivate: p->SetActive(false); break;
            case DeactivateParent: rig->SetActive(false); break;
            case Destroy: Object::Destroy(p); break;
            case DestroyImmediate: Object::DestroyImmediate(p); break;
        }
        // Told when it goes (a deferred destroy goes at the end of the frame), and only once.
        if (how == Destroy) {
            EXPECT_EQ(zc->exits, 0);
            Frames(1);
        }
        // Except for the deferred Destroy, no frame has run since the change. The Exit must have
        // been delivered inside the call that removed the player.
        EXPECT_EQ(zc->exits, 1);
        EXPECT_EQ(zc->inside, 0);
        // Two more steps would reveal a second Exit, from a step that found the pair gone and
        // reported it again.
        Frames(2);
        EXPECT_EQ(zc->exits, 1);
        // Back inside: a fresh Enter, and the count stays honest.
        if (how == DisableCollider) p->GetComponent<CharacterController>()->SetEnabled(true);
        if (how == Deactivate) p->SetActive(true);
        if (how == DeactivateParent) rig->SetActive(true);
        // Only these three ways leave the player alive. After the two destroying ones, p and pc
        // point to dead objects and must not be touched.
        if (how == DisableCollider || how == Deactivate || how == DeactivateParent) {
            Frames(1);
            // The first visit plus the return. With one Exit in between, inside is 2 - 1 = 1.
            EXPECT_EQ(zc->enters, 2);
            EXPECT_EQ(zc->inside, 1);
            // The player's side heard nothing while it was the one that went.
            EXPECT_EQ(pc->exits, 0);
            // With two Enters and no Exit, the player's own inside would read 2 here. A component
            // that counts this way has to reset itself when it is switched off.
            EXPECT_EQ(pc->enters, 2);
        }
        // The next way starts from an empty scene. A player left over from this round would stand
        // in the next zone and make inside 2.
        Object::DestroyImmediate(zone);
        Object::DestroyImmediate(rig);
        Frames(1);
    }
}

// The mirror image of the test above: here the volume goes and the visitor stays. The side that is
// switched off hears nothing, the other side is told at once.
TEST_F(PhysicsComponents, ATriggerSwitchedOffTellsTheOtherSideButNotItself) {
    // The lift cabin switches its own volume off to keep the player inside: the cabin hears nothing,
    // the player hears that he is out of that volume.
    GameObject* cabin = Box("Cabin", {0, 1, 0}, {4, 2, 4}, true);
    // In this test cc is the cabin's counter, not a CharacterController.
    auto* cc = cabin->AddComponent<EnterExitCounter>();
    GameObject* p = Player({0, 0.98f, 0});
    auto* pc = p->AddComponent<EnterExitCounter>();
    Frames(1);
    ASSERT_EQ(cc->inside, 1);
    ASSERT_EQ(pc->inside, 1);
    cabin->GetComponent<BoxCollider>()->SetEnabled(false);
    // Checked before a frame runs: the player's Exit comes from the SetEnabled call itself.
    EXPECT_EQ(cc->exits, 0);
    EXPECT_EQ(pc->exits, 1);
    Frames(2);
    EXPECT_EQ(cc->exits, 0);
    EXPECT_EQ(pc->inside, 0);
    // Neither object has moved, yet switching the volume on must start the pair anew, taking the
    // player's count from 0 back to 1.
    cabin->GetComponent<BoxCollider>()->SetEnabled(true);
    Frames(1);
    EXPECT_EQ(pc->inside, 1);
    // Stays and no more exits once things settle.
    int stays = 0;
    // Added while the overlap is already running, so three frames give exactly three Stays.
    auto* rec = p->AddComponent<PhysRecorder>();
    Frames(3);
    stays = rec->triggerStay;
    EXPECT_EQ(stays, 3);
    EXPECT_EQ(pc->exits, 1);
}

// The plate either just touches the floor or sits 2 cm inside it. Which of the two it is must not
// change while it slides, since a flickering pair would show up as extra Enters or an Exit.
TEST_F(PhysicsComponents, AKinematicTriggerSlidingOnTheFloorIsSteadilyInOrOut) {
    struct Case {
        float sunk;  // how far its bottom sits below the floor's top
        int enters;
    };
    // With sunk 0 the faces only touch, which does not count as overlap. With 0.02 they overlap
    // from the first step, so there is one Enter for the whole slide.
    for (Case k : {Case{0.0f, 0}, Case{0.02f, 1}}) {
        SCOPED_TRACE("sunk " + std::to_string(k.sunk));
        GameObject* floor = Box("Floor", {0, -0.5f, 0}, {40, 1, 40});
        GameObject* plate = GameObject::Create("Plate");
        // The box is 0.5 high, so a centre at 0.25 - sunk puts its bottom at -sunk: for 0.02 the
        // centre is 0.23 and the bottom is at -0.02.
        plate->transform().SetPosition({0, 0.25f - k.sunk, 0});
        auto* rb = plate->AddComponent<Rigidbody>();
        rb->SetIsKinematic(true);
        auto* box = plate->AddComponent<BoxCollider>();
        box->SetSize({1, 0.5f, 1});
        box->SetIsTrigger(true);
        auto* rec = plate->AddComponent<PhysRecorder>();
        for (int i = 0; i < 40; ++i) {
            // The x and z steps differ, so the plate is tested at a new spot each frame. It ends
            // at about (1.95, 0.51), far from the edge of the 40 m floor.
            rb->MovePosition({0.05f * float(i), 0.25f - k.sunk, 0.013f * float(i)});
            engine->Step();
        }
        EXPECT_EQ(rec->triggerEnter, k.enters);
        EXPECT_EQ(rec->triggerExit, 0);
        // The next case must not find this plate or a second floor.
        Object::DestroyImmediate(plate);
        Object::DestroyImmediate(floor);
    }
}

// Changes made from code are queried with no engine step in between. Queries therefore may not
// wait for the next step to learn of a new collider, layer, enabled state or pose.
TEST_F(PhysicsComponents, RunTimeLayersCollidersAndPosesReachTheNextQuery) {
    int pointLayer = LayerMask::NameToLayer("InteractionPoint");
    int buttonLayer = LayerMask::NameToLayer("InteractionButton");
    ASSERT_GE(pointLayer, 0);
    ASSERT_GE(buttonLayer, 0);
    // The world has already stepped once when the objects appear, as it would for something
    // created in the middle of play.
    Frames(1);
    // An interaction point's start: a trigger sphere added, then the layer set; the player's overlap runs
    // in the same frame. These layers collide with nothing.
    GameObject* point = GameObject::Create("Point");
    point->transform().SetPosition({2, 1, 0});
    auto* sphere = point->AddComponent<SphereCollider>();
    sphere->SetIsTrigger(true);
    sphere->SetRadius(0.5f);
    point->SetLayer(pointLayer);
    // The centres are 0.2 apart and the radii add up to 1.35, so the spheres overlap throughout.
    // The checks that follow vary only the layer and the enabled state.
    EXPECT_EQ(Physics::OverlapSphere({2, 1, 0.2f}, 0.85f, 1 << pointLayer).size(), 1u);
    // The sphere has not moved, but its layer bit is no longer in the mask.
    point->SetLayer(0);
    EXPECT_TRUE(Physics::OverlapSphere({2, 1, 0.2f}, 0.85f, 1 << pointLayer).empty());
    point->SetLayer(pointLayer);
    sphere->SetEnabled(false);
    EXPECT_TRUE(Physics::OverlapSphere({2, 1, 0.2f}, 0.85f, 1 << pointLayer).empty());
    sphere->SetEnabled(true);
    EXPECT_EQ(Physics::OverlapSphere({2, 1, 0.2f}, 0.85f, 1 << pointLayer).size(), 1u);

    // A button on a ring that moves and shows this frame is where the gaze ray finds it.
    GameObject* ring = GameObject::Create("Ring");
    GameObject* button = GameObject::Create("Button", &ring->transform());
    button->SetLayer(buttonLayer);
    button->transform().SetLocalPosition({0, 0.25f, 0});
    button->AddComponent<BoxCollider>()->SetSize({0.2f, 0.2f, 0.02f});
    // The button goes through a frame switched off while its ring is still at the origin. The pose
    // used later must be the one at the time it is shown again.
    button->SetActive(false);
    Frames(1);
    ring->transform().SetPosition({0, 1, 3});
    button->SetActive(true);
    RaycastHit hit;
    // The ring at y 1 plus the local 0.25 puts the button at y 1.25 and z 3, straight ahead of the
    // ray.
    ASSERT_TRUE(Physics::Raycast({0, 1.25f, 0}, {0, 0, 1}, hit, 5, 1 << buttonLayer));
    EXPECT_EQ(hit.collider->gameObject().name(), "Button");
    // The button is 0.02 thick, so the face toward the ray is at z 2.99.
    EXPECT_NEAR(hit.distance, 3 - 0.01f, 0.02f);
    // Turned with its ring: the old spot is empty at once.
    ring->transform().SetRotation(Quaternion::Euler(0, 0, 90));
    // A quarter turn about z carries the local offset (0, 0.25, 0) to (-0.25, 0, 0). The button is
    // now centred at (-0.25, 1, 3), where the next ray finds it.
    EXPECT_FALSE(Physics::Raycast({0, 1.25f, 0}, {0, 0, 1}, hit, 5, 1 << buttonLayer));
    EXPECT_TRUE(Physics::Raycast({-0.25f, 1, 0}, {0, 0, 1}, hit, 5, 1 << buttonLayer));
}

// Each case changes one thing while the box is inactive, then expects a ray to hit the box in its
// new state as soon as it is active again. A collider rebuilt from remembered values would fail
// one of them.
TEST_F(PhysicsComponents, AColliderSwitchedOffAndOnComesBackAsItNowStands) {
    // What changed while it was off is what the world holds once it is on again.
    struct Case {
        const char* name;
        // Called between switching the box off and on. It gets both objects because some changes
        // are made to the parent, whose movement carries the box along.
        std::function<void(GameObject& parent, GameObject& box)> whileOff;
        Vector3 rayFrom;  // a ray along +z that must hit it once it is back (and miss it while off)
        int mask;
    };
    const int doorMask = 1 << door;
    // The rays are chosen so that stale data would miss. In the case where the box grows to a
    // width of 4, the ray runs at x 1.8: inside the new half width of 2, outside the old one of
    // 0.25.
    const Case cases[] = {
        {"nothing", [](GameObject&, GameObject&) {}, {0, 1, 0}, 1},
        {"its parent moved", [](GameObject& p, GameObject&) { p.transform().SetPosition({3, 0, 0}); }, {3, 1, 0}, 1},
        {"its layer changed", [this](GameObject&, GameObject& b) { b.SetLayer(door); }, {0, 1, 0}, doorMask},
        {"it grew", [](GameObject&, GameObject& b) { b.GetComponent<BoxCollider>()->SetSize({4, 0.5f, 0.5f}); },
         {1.8f, 1, 0}, 1},
        {"its body went", [](GameObject& p, GameObject&) { Object::DestroyImmediate(p.GetComponent<Rigidbody>()); },
         {0, 1, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject* parent = GameObject::Create("Parent");
        auto* rb = parent->AddComponent<Rigidbody>();
        rb->SetIsKinematic(true);
        GameObject* box = GameObject::Create("Box", &parent->transform());
        box->transform().SetLocalPosition({0, 1, 3});
        box->AddComponent<BoxCollider>()->SetSize({0.5f, 0.5f, 0.5f});
        // Puts the box into the world first, so that switching it off removes something that was
        // really there.
        Frames(1);
        RaycastHit hit;
        box->SetActive(false);
        c.whileOff(*parent, *box);
        Frames(1);
        EXPECT_FALSE(Physics::Raycast(c.rayFrom, {0, 0, 1}, hit, 10, c.mask));
        // While the box is inactive the component holds no collider in the world, so code using
        // physCollider() must be ready for null.
        EXPECT_EQ(box->GetComponent<BoxCollider>()->physCollider(), nullptr);
        box->SetActive(true);
        // No frame has run since SetActive, so the box must be back in the world by the time this
        // query is answered.
        ASSERT_TRUE(Physics::Raycast(c.rayFrom, {0, 0, 1}, hit, 10, c.mask));
        EXPECT_EQ(&hit.collider->gameObject(), box);
        // The centre is at z 3 and the depth of 0.5 is the same in each case, so the near face is
        // at 2.75.
        EXPECT_NEAR(hit.distance, 2.75f, 0.02f);
        // And it still follows what it is attached to.
        parent->transform().SetPosition(parent->transform().position() + Vector3(0, 5, 0));
        Frames(1);
        // Raised by 5 m the box is at y 6, far above the ray. In the case that removed the
        // Rigidbody, it has to follow the bare transform.
        EXPECT_FALSE(Physics::Raycast(c.rayFrom, {0, 0, 1}, hit, 10, c.mask));
        Object::DestroyImmediate(parent);
        Frames(1);
    }
}

// A kinematic bridge turns under a standing player. Position and facing must both follow, whether
// or not the controller is being moved.
TEST_F(PhysicsComponents, ARiderTurnsWithATurningBridge) {
    // Walking (Move every frame, even of nothing) or blocked (no Move at all): it rides either way.
    for (bool moves : {true, false}) {
        SCOPED_TRACE(moves ? "moving" : "blocked");
        GameObject* bridge = GameObject::Create("Bridge");
        bridge->transform().SetPosition({0, 1, 0});
        auto* rb = bridge->AddComponent<Rigidbody>();
        rb->SetIsKinematic(true);
        bridge->AddComponent<BoxCollider>()->SetSize({6, 0.2f, 2});
        // The deck's top is at 1 + 0.1 = 1.1, so the capsule starts at its resting height. At x 2
        // it stands well out from the pivot but within the half length of 3.
        GameObject* p = Player({2, 1.1f + 0.98f, 0});
        p->transform().SetRotation(Quaternion::Euler(0, 30, 0));
        auto* cc = p->GetComponent<CharacterController>();
        Frames(1);
        // One empty Move before the turning starts. In the blocked run it is the only Move the
        // controller gets.
        cc->Move({});
        for (int i = 1; i <= 50; ++i) {
            // 50 steps of 1.8 degrees add up to 90, given as an absolute angle so that rounding
            // does not build up.
            rb->MoveRotation(Quaternion::Euler(0, 1.8f * float(i), 0));  // 90 degrees a second
            engine->Step();
            if (moves) cc->Move({});
        }
        // A quarter turn about the bridge's centre: from +x to -z, facing 30 + 90.
        Vector3 at = p->transform().position();
        EXPECT_NEAR(at.x, 0, 0.01f);
        EXPECT_NEAR(at.z, -2, 0.01f);
        EXPECT_NEAR(Quaternion::Angle(p->transform().rotation(), Quaternion::Euler(0, 120, 0)), 0, 0.1f);
        // The player goes before the bridge, and both are gone when the second run creates its
        // own.
        Object::DestroyImmediate(p);
        Object::DestroyImmediate(bridge);
    }
}

// A receiver destroys the visitor while the Enter is still being handed round. The remaining
// receivers must be skipped, and the dispatch must not go on using the dead collider.
TEST_F(PhysicsComponents, HooksMayDestroyTheOtherSideMidDispatch) {
    GameObject* zone = Box("Zone", {0, 1, 0}, {4, 2, 4}, true);
    auto* zr = zone->AddComponent<PhysRecorder>();
    zr->onTriggerEnter = [](Collider& other) { Object::DestroyImmediate(&other.gameObject()); };
    // On the same object as zr and added after it, so its turn comes when the visitor is already
    // gone.
    auto* second = zone->AddComponent<PhysRecorder>();
    GameObject* a = Box("A", {0, 5, 0}, {0.5f, 0.5f, 0.5f});
    a->AddComponent<Rigidbody>();
    // One metre from A and half a metre wide, so the two fall side by side without touching and
    // make two separate pairs.
    GameObject* b = Box("B", {1, 5, 0}, {0.5f, 0.5f, 0.5f});
    b->AddComponent<Rigidbody>();
    Frames(60);
    // Both fell in; each was destroyed by the first receiver, so later receivers heard no Enter of it, and
    // the zone heard the pair end with it.
    EXPECT_EQ(zr->triggerEnter, 2);
    // PhysRecorder counts before it does anything else, so 0 means that the hook was not called.
    EXPECT_EQ(second->triggerEnter, 0);
    EXPECT_EQ(zr->triggerExit, 2);
}

// Follows one dynamic body through landing, a teleport and the force modes. The steps build on
// each other: the later velocities start from the state that the earlier ones left behind.
TEST_F(PhysicsComponents, FallingBrickWritesItsTransformAndReportsTheImpact) {
    GameObject* floor = Box("Floor", {0, -0.5f, 0}, {20, 1, 20});
    auto* fr = floor->AddComponent<PhysRecorder>();
    GameObject* brick = GameObject::Create("Brick");
    brick->transform().SetPosition({0, 3, 0});
    auto* rb = brick->AddComponent<Rigidbody>();
    // The mass matters further down, where an impulse of 2 must change the speed by 1.
    rb->SetMass(2);
    // The collider sits on a child: the brick's own object still hears the collision.
    GameObject* shape = GameObject::Create("Shape", &brick->transform());
    shape->AddComponent<BoxCollider>()->SetSize({0.4f, 0.2f, 0.2f});
    auto* br = brick->AddComponent<PhysRecorder>();
    // The collider finds its body on the parent object, and already before the first frame.
    EXPECT_EQ(shape->GetComponent<BoxCollider>()->attachedRigidbody(), rb);
    // 2.4 seconds: enough to fall about 3 m, settle, and collect resting contacts for the Stay
    // check.
    Frames(120);
    EXPECT_EQ(br->collisionEnter, 1);
    EXPECT_EQ(fr->collisionEnter, 1);
    EXPECT_GT(br->firstNormal.y, 0.9f);  // away from the floor, toward the brick
    // Both sides see the same contact, each with the normal pointing toward itself, so the signs
    // are opposite.
    EXPECT_LT(fr->firstNormal.y, -0.9f);
    EXPECT_GT(br->relativeVelocity.y, 3.0f);  // the floor relative to the falling brick: upward
    // The brick is 0.2 high and lies flat, so its centre rests at 0.1.
    EXPECT_NEAR(brick->transform().position().y, 0.1f, 0.03f);
    EXPECT_GT(br->collisionStay, 10);

    // Teleport by transform, then forces and velocity change.
    brick->transform().SetPosition({5, 2, 0});
    Frames(1);
    // The step after the teleport must start from the new position. If the body wrote its old pose
    // back over the transform, x would be near 0 again.
    EXPECT_NEAR(brick->transform().position().x, 5, 1e-3f);
    rb->SetUseGravity(false);
    // Clears the speed gained by falling in the frame before, so the checks below start from rest.
    rb->SetVelocity(Vector3());
    rb->AddForce({0, 0, 4}, ForceMode::VelocityChange);
    Frames(1);
    // VelocityChange ignores the mass: 4 goes in and 4 m/s comes out, although the brick weighs 2.
    EXPECT_NEAR(rb->velocity().z, 4, 1e-3f);
    rb->AddForce({0, 0, 2}, ForceMode::Impulse);  // mass 2: +1 m/s
    // Read without a frame in between, so the impulse shows in the velocity at once: 4 + 2 / 2 =
    // 5.
    EXPECT_NEAR(rb->velocity().z, 5, 1e-3f);
    rb->SetConstraints(RigidbodyConstraints::FreezePositionZ);
    rb->AddForce({0, 0, 10}, ForceMode::VelocityChange);
    float z = brick->transform().position().z;
    // Without the freeze, a speed of 15 m/s would carry the brick 0.9 m in these three frames, far
    // beyond the tolerance.
    Frames(3);
    EXPECT_NEAR(brick->transform().position().z, z, 1e-4f);
}

// The body has no solid collider at all. It must still fall under gravity, and its trigger must
// move along with it.
TEST_F(PhysicsComponents, ABodyWithOnlyATriggerFallsAndCarriesItsTrigger) {
    Box("Floor", {0, -0.5f, 0}, {20, 1, 20});
    GameObject* p = Player({0, 0.98f, 0});
    auto* pr = p->AddComponent<PhysRecorder>();
    GameObject* drop = GameObject::Create("Drop");
    drop->transform().SetPosition({0, 4, 0});
    drop->AddComponent<Rigidbody>();
    drop->AddComponent<SphereCollider>()->SetIsTrigger(true);
    Frames(60);
    // Triggers do not collide: it fell through the player and the floor, telling the player on the way.
    EXPECT_LT(drop->transform().position().y, -2.0f);
    // One Enter and one Exit for the whole passage, so the pair did not break up while the sphere
    // fell through the capsule.
    EXPECT_EQ(pr->triggerEnter, 1);
    EXPECT_EQ(pr->triggerExit, 1);
}

// A leaf that is turned through its transform sweeps into a standing player. Both sides must hear
// one clean start and then Stays.
TEST_F(PhysicsComponents, KinematicDoorLeafClosingOnTheControllerGivesEnterThenStay) {
    Box("Floor", {0, -0.5f, 0}, {20, 1, 20});
    GameObject* p = Player({0, 0.98f, 0});
    auto* pr = p->AddComponent<PhysRecorder>();
    GameObject* hinge = GameObject::Create("Door");
    hinge->SetLayer(door);
    // The leaf is 2 high and centred at 1.1, so it hangs 0.1 above the floor and touches nothing
    // but the player.
    hinge->transform().SetPosition({0, 1.1f, -1});
    hinge->transform().SetRotation(Quaternion::Euler(0, -90, 0));
    // The body and the recorder are on the hinge while the collider is on the child leaf, so the
    // leaf's collisions reach the hinge object.
    hinge->AddComponent<Rigidbody>()->SetIsKinematic(true);
    auto* dr = hinge->AddComponent<PhysRecorder>();
    GameObject* leaf = GameObject::Create("Leaf", &hinge->transform());
    leaf->SetLayer(door);
    // With a length of 1.4 and an offset of 0.7, the leaf runs from the hinge outward and turns
    // about its edge, not its middle.
    leaf->transform().SetLocalPosition({0, 0, 0.7f});
    leaf->AddComponent<BoxCollider>()->SetSize({0.05f, 2, 1.4f});
    Frames(2);
    // The player has been standing on the floor for two frames. This is the count that the loop
    // has to raise.
    int floorStays = pr->collisionStay;
    for (int i = 1; i <= 30; ++i) {
        // From -90, where the leaf points along -x and is clear of the player, to 0, where it
        // reaches from z -1 to 0.4 through the spot where he stands.
        hinge->transform().SetRotation(Quaternion::Euler(0, -90 + 3.0f * float(i), 0));
        engine->Step();
    }
    EXPECT_EQ(dr->collisionEnter, 1);
    EXPECT_GT(dr->collisionStay, 0);
    EXPECT_EQ(dr->others.front(), "Player");
    EXPECT_GE(pr->collisionEnter, 2);  // the floor, then the leaf
    EXPECT_GT(pr->collisionStay, floorStays);
}

// Checks that queries give back engine components and that a caller's buffer limits the result.
// Zone, target and body stand one behind the other along z, so distance order and filtering can be
// read off directly.
TEST_F(PhysicsComponents, QueriesReturnComponentsAndNonAllocFillsTheCallersBuffer) {
    GameObject* target = Box("Target", {0, 0, 5}, {1, 1, 1});
    GameObject* body = GameObject::Create("Body");
    body->transform().SetPosition({0, 0, 9});
    auto* rb = body->AddComponent<Rigidbody>();
    rb->SetIsKinematic(true);
    body->AddComponent<SphereCollider>();
    Box("Zone", {0, 0, 0}, {3, 3, 3}, true, LayerMask::NameToLayer("Ignore Raycast"));
    Frames(1);
    RaycastHit hit;
    // The ray meets the zone first, at z -1.5. It must pass on to the target, whose near face is
    // at 4.5.
    ASSERT_TRUE(Physics::Raycast({0, 0, -10}, Vector3::forward(), hit));  // default mask skips Ignore Raycast
    EXPECT_EQ(hit.collider.get(), target->GetComponent<BoxCollider>());
    EXPECT_EQ(hit.transform(), &target->transform());
    EXPECT_FALSE(hit.rigidbody);
    auto all = Physics::RaycastAll({0, 0, -10}, Vector3::forward(), Physics::Infinity, Physics::AllLayers);
    // With the mask open to all layers the order is zone, target, body, nearest first; index 2
    // below relies on that.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[2].rigidbody.get(), rb);
    RaycastHit buf[2];
    // Three colliders lie on the ray but the buffer holds two. The nearest two are kept, so buf[1]
    // is the target and the body is dropped.
    EXPECT_EQ(Physics::RaycastNonAlloc({0, 0, -10}, Vector3::forward(), buf, 100, Physics::AllLayers), 2);
    EXPECT_EQ(buf[1].collider.get(), target->GetComponent<BoxCollider>());
    // Zone lookup by a zero-distance box cast, as checkpoints do.
    auto zones = Physics::BoxCastAll({0.5f, 0, 0}, {0.5f, 0.5f, 0.5f}, Vector3::forward(), Quaternion::identity(), 0,
                                     1 << LayerMask::NameToLayer("Ignore Raycast"));
    ASSERT_EQ(zones.size(), 1u);
    EXPECT_EQ(zones[0].collider->gameObject().name(), "Zone");
    Collider* over[4];
    // The sphere reaches from z 4.5 to 9.5 and so takes in the target and the body, while the zone
    // ends at 1.5. The result is the number of entries written, here fewer than the four there is
    // room for.
    EXPECT_EQ(Physics::OverlapSphereNonAlloc({0, 0, 7}, 2.5f, over), 2);
    // Debug geometry: line pairs around every collider, the zone's box among them.
    std::vector<Vector3> lines;
    Physics::DebugLines(lines);
    // Two boxes with 12 edges each and 2 points per edge make at least 48 points. The sphere's
    // lines come on top of that.
    EXPECT_GE(lines.size(), 2u * 12 * 2);
    EXPECT_EQ(lines.size() % 2, 0u);
    // Moving a static collider by code shows up in queries after a sync.
    target->transform().SetPosition({0, 50, 5});
    // No frame runs here, so this call is what hands the target's new position to the world. The
    // next ray then passes below it and reaches the body.
    Physics::SyncTransforms();
    ASSERT_TRUE(Physics::Raycast({0, 0, -10}, Vector3::forward(), hit));
    EXPECT_EQ(hit.collider->gameObject().name(), "Body");
}

// Six bad values set at run time and one box without height must give at least seven errors, and
// none of them may leave a non-finite position behind.
TEST_F(PhysicsComponents, BadValuesAreRefusedWithAnErrorNamingTheObject) {
    // Started before the objects are made, so that an error raised while FlatBox is being set up
    // is captured too.
    LogCapture log;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    GameObject* floor = Box("Floor", {0, -0.5f, 0}, {20, 1, 20});
    GameObject* flat = Box("FlatBox", {0, 3, 0}, {1, 0, 1});
    GameObject* brick = GameObject::Create("Brick");
    brick->transform().SetPosition({0, 1, 0});
    auto* rb = brick->AddComponent<Rigidbody>();
    brick->AddComponent<SphereCollider>()->SetRadius(0.25f);
    GameObject* p = Player({5, 0.98f, 0});
    Frames(1);
    // From here on come a velocity, a force, a mass, a move, a size and a position. Each goes in
    // through a different setter, so each needs its own check.
    rb->SetVelocity({nan, 0, 0});
    rb->AddForce({0, std::numeric_limits<float>::infinity(), 0});
    rb->SetMass(-1);
    p->GetComponent<CharacterController>()->Move({nan, 0, 0});
    floor->GetComponent<BoxCollider>()->SetSize({nan, 1, 1});
    brick->transform().SetPosition({nan, 0, 0});  // reaches the world through the sync
    Frames(5);
    int errors = 0;
    bool namedFlat = false;
    for (auto& e : log.entries()) {
        if (e.level != LogLevel::Error) continue;
        ++errors;
        namedFlat |= e.message.find("FlatBox") != std::string::npos;
    }
    // Six refused values plus FlatBox. This is a lower bound, because a value that stays wrong may
    // be reported again in later frames.
    EXPECT_GE(errors, 7);
    EXPECT_TRUE(namedFlat);
    EXPECT_TRUE(std::isfinite(rb->position().x));
    EXPECT_TRUE(std::isfinite(p->transform().position().x));
    RaycastHit hit;
    // FlatBox would be the first thing below y 10 if it had got into the world. The ray must reach
    // something further down.
    ASSERT_TRUE(Physics::Raycast({0, 10, 0}, Vector3::down(), hit));
    EXPECT_NE(hit.collider->gameObject().name(), "FlatBox");
    (void)flat;
}

// Loads a small scene from a folder of its own and checks that the fields in the JSON end up in
// the components and take effect in the simulation.
TEST_F(PhysicsComponents, SceneFilesSetColliderBodyAndControllerFields) {
    namespace fs = std::filesystem;
    // The process id keeps test processes that run at the same time out of each other's folder. A
    // leftover from an earlier process with the same id is removed first.
    fs::path root = fs::temp_directory_path() / ("bw_physics_scene_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "scenes");
    // The new content root needs its own layer table, since the scene refers to layers by name.
    fs::copy_file(fs::path(BW_SOURCE_DIR) / "content/physics.json", root / "physics.json");
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // the scene is loaded.
    std::ofstream(root / "scenes/Room.scene.json") << R"({ "scene": "Room", "objects": [
      { "id": "floor", "name": "Floor", "transform": { "position": [0, -0.5, 0] },
        "components": [ { "type": "BoxCollider", "fields": { "size": [20, 1, 20] } } ] },
      { "id": "zone", "name": "Zone", "layer": "Ignore Raycast", "transform": { "position": [0, 1, 0] },
        "components": [ { "type": "BoxCollider", "fields": { "isTrigger": true, "size": [6, 2, 6], "center": [0, 0.5, 0] } } ] },
      { "id": "crate", "name": "Crate", "transform": { "position": [3, 2, 0] },
        "components": [ { "type": "Rigidbody", "fields": { "mass": 4, "isKinematic": true, "constraints": 63 } },
                        { "type": "SphereCollider", "fields": { "radius": 0.3 } } ] },
      { "id": "player", "name": "Player", "layer": "Player", "transform": { "position": [0, 1.5, 0] },
        "components": [ { "type": "CharacterController", "fields": { "height": 1.8, "radius": 0.3, "stepOffset": 0.2, "skinWidth": 0.05 } } ] }
    ] })";
    // The old engine goes first, then the root changes, then a new engine is built, so no single
    // engine sees two content roots.
    engine.reset();
    Resources::SetContentRoot(root);
    EngineConfig cfg;
    cfg.virtualClock = true;
    cfg.fixedFrameTime = kStep;
    engine = std::make_unique<Engine>(cfg);
    SceneManager::SetBuildList({"Room"});
    ASSERT_TRUE(SceneManager::LoadScene("Room"));
    Frames(1);
    GameObject* zone = GameObject::Find("Zone");
    GameObject* crate = GameObject::Find("Crate");
    GameObject* pl = GameObject::Find("Player");
    ASSERT_TRUE(zone && crate && pl);
    auto* box = zone->GetComponent<BoxCollider>();
    EXPECT_TRUE(box->isTrigger());
    EXPECT_NEAR(box->bounds().size().x, 6, 0.1f);
    // The object stands at y 1 and the collider's centre is offset by 0.5, so the bounds are
    // centred at 1.5.
    EXPECT_NEAR(box->bounds().center.y, 1.5f, 0.05f);
    auto* rb = crate->GetComponent<Rigidbody>();
    EXPECT_EQ(rb->mass(), 4);
    EXPECT_TRUE(rb->isKinematic());
    // The file gives the constraints as the number 63, which must read back as the combination of
    // all freezes.
    EXPECT_EQ(rb->constraints(), RigidbodyConstraints::FreezeAll);
    EXPECT_EQ(crate->GetComponent<SphereCollider>()->attachedRigidbody(), rb);
    auto* cc = pl->GetComponent<CharacterController>();
    EXPECT_EQ(cc->stepOffset(), 0.2f);
    EXPECT_EQ(cc->skinWidth(), 0.05f);
    // The capsule starts at 1.5 and has 0.55 m to come down; 30 moves of 0.2 are more than enough.
    // The zone it stands in is a trigger and does not hold it up.
    for (int i = 0; i < 30; ++i) {
        engine->Step();
        cc->Move({0, -0.2f, 0});
    }
    // Half the height plus the skin of 0.05 from the file. With the usual 0.08 it would rest at
    // 0.98, outside the tolerance, so this also shows that the loaded skin width is in use.
    EXPECT_NEAR(pl->transform().position().y, 0.9f + 0.05f, 0.01f);
    EXPECT_TRUE(cc->isGrounded());
    // The engine is shut down before its content folder is deleted; TearDown then finds an empty
    // pointer.
    engine.reset();
    fs::remove_all(root);
}

}  // namespace
}  // namespace bw
