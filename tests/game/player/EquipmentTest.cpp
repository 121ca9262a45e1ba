// The equipment panel played through the rig's input: opening, aiming by gaze and pointer, the judged use and
// the flight, closing; and the held items with their id lists across loads.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "engine/base/Log.h"
#include "engine/core/JsonUtility.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/input/Input.h"
#include "engine/input/InputSystem.h"
#include "engine/render/Stereo.h"
#include "game/core/GameFlow.h"
#include "game/player/EquippableObject.h"
#include "game/player/InteractionButton.h"
#include "game/player/InteractionPoint.h"
#include "game/player/Player.h"
#include "game/presentation/HintSystem.h"
#include "game/presentation/SoundManager.h"
#include "game/support/ClockFixture.h"
#include "game/support/EquipmentFixture.h"
#include "game/support/MemoryFlow.h"
#include "game/vr/MxInput.h"
#include "game/vr/MxPointerRemoteController.h"

// The replaced allocator itself lives in this program's InteractionNoAllocTest.cpp.
#define BW_COUNTING_ALLOCATOR_ELSEWHERE
#include "support/CountingAllocator.h"

namespace bw::test {
namespace {

using R = EquipmentOnUseReturn;
using ID = Equipment_ID;

// Plays the equipment panel the way a player would: head poses turn the gaze, mouse presses make
// taps, and stepped frames let the rig and the panel react. SetUp builds the scene and zeroes the
// recorders; Open then passes Show a judge and callbacks that write into those recorders, and the
// tests compare them with the panel's own state. The usual order is Hold, Open, a look, then Tap,
// because the panel opens along the head's heading and a tap acts on what is aimed at by then.
// Tests that need a fresh scene for each case call engine.reset() and SetUp() again.
class EquipmentTest : public RigFixture {
protected:
    // Runs again in the middle of some tests after engine.reset(), so the recorders are cleared
    // here and not left to their initialisers.
    void SetUp() override {
        RigFixture::SetUp();
        GameObject::Create("Sound")->AddComponent<SoundManager>();
        hints = GameObject::Create("Hints")->AddComponent<HintSystem>();
        rig = MakeRig({0, 0, 0});
        player = rig.body->AddComponent<Player>();
        FieldOf<Ref<Transform>>(player, "_headTransform") = rig.head;
        p = MakePanel();
        target = &GameObject::Create("Target")->transform();
        target->SetPosition({1, 0.5f, 2});
        Input::SetCursorLocked(true);
        judged.clear();
        postAnimations = hides = empties = 0;
        // A place no flight ends at, so a landing check fails if the mechanism's step never
        // recorded a position.
        landedAt = Vector3(-99, -99, -99);
        Frames(2);
    }
    Equipment& eq() { return *p.equipment; }

    // Items of these ids, in order.
    void Hold(std::initializer_list<ID> ids) {
        for (ID id : ids) eq().AddToEquipment(MakeItem(id));
    }
    // Opens with a judge that answers `answer` for `accepted` and WRONG_ITEM for the rest.
    void Open(ID accepted, R answer, Transform* to) {
        // The callables go in Show's order: the judge, the target, the step after the flight, the
        // hide notice and the empty notice. OpeningAndClosingAllocateNothingAfterTheFirstTime
        // counts this call too, so their captures have to stay small enough to be stored without
        // the heap.
        eq().Show(
            [this, accepted, answer](ID id) {
                // Refused ids are recorded as well, so a test can tell that the judge was asked
                // even when nothing was used.
                judged.push_back(id);
                return id == accepted ? answer : R::WRONG_ITEM;
            },
            to,
            [this] {
                ++postAnimations;
                // The position is read inside the callback because the model has to be at the
                // target at that very moment; afterwards the slot may be hidden or refilled. With
                // no flyingSlot set, landedAt keeps its impossible value.
                if (EquipmentUIObject* s = flyingSlot) landedAt = s->GetMeshObject()->transform().position();
            },
            [this] { ++hides; }, [this] { ++empties; }, false);
    }
    // Turns the head (through the input) so the gaze runs through `at`, and lets the rig publish it.
    void Look(const Vector3& at) {
        // The direction runs from the eye's present position, so a test that moves the body has to
        // step frames before it looks.
        const Vector3 eye = rig.camera->position();
        script().SetHeadPose(Quaternion::LookRotation((at - eye).normalized()));
        Frames(2);
    }
    void LookAtSlot(int i) { Look(p.slots[size_t(i)]->transform().position()); }
    // Press and release fall in different frames so the input sees both edges, and the two frames
    // after the release give the tap time to reach the panel.
    void Tap() {
        script().PressMouse(0);
        Frames(1);
        script().ReleaseMouse(0);
        Frames(2);
    }
    // Keeps the equipment's own order and any duplicates, so comparing with a list checks both.
    std::vector<ID> Held() const {
        std::vector<ID> out;
        for (const auto& o : p.equipment->objects()) out.push_back(o.ID);
        return out;
    }
    // Reads the active slots from first to last. During a flight that is only the slot of the
    // flying item, whatever is still held.
    std::vector<ID> Shown() const {
        std::vector<ID> out;
        for (auto* s : p.slots)
            if (s->gameObject().activeSelf()) out.push_back(s->Object.ID);
        return out;
    }
    // Counts every request for the key, so a hint asked for twice shows up as 2.
    int Count(const std::string& key) const {
        return int(std::count(hints->requestedKeys().begin(), hints->requestedKeys().end(), key));
    }

    Player* player = nullptr;
    HintSystem* hints = nullptr;
    Panel p;
    Transform* target = nullptr;
    std::vector<ID> judged;
    int postAnimations = 0, hides = 0, empties = 0;
    EquipmentUIObject* flyingSlot = nullptr;  // where the model stands when the mechanism's step runs
    Vector3 landedAt;
};

TEST_F(EquipmentTest, OpeningEmptyHintsAndStaysClosed) {
    LogCapture log;
    Open(ID::EID_Key, R::USED_AND_HIDE, target);
    Frames(2);
    EXPECT_FALSE(eq().IsShown);
    EXPECT_FALSE(p.panel->activeSelf());
    EXPECT_EQ(Count("equipment-empty"), 1);
    // Opening with nothing held reports both that it was empty and that it is hidden, once each,
    // so a caller waiting for the panel to close is not left waiting.
    EXPECT_EQ(empties, 1);
    EXPECT_EQ(hides, 1);
    EXPECT_FALSE(log.Contains("EquipmentClose")) << "nothing held, no close sound";
}

TEST_F(EquipmentTest, OpensFourUnitsAheadFacingThePlayerEvenLookingStraightDown) {
    Hold({ID::EID_Key});
    // A yaw of 90 degrees turns the heading to +X, so four units ahead of a body at the origin is
    // (4, 0, 0).
    script().SetHeadPose(Quaternion::Euler(0, 90, 0));
    Frames(2);
    // Straight down: no heading of its own, the last one stands.
    script().SetHeadPose(Quaternion::Euler(90, 90, 0));
    // Looking straight down leaves a horizontal part of zero length, which gives no direction to
    // place the panel in; the +X heading from before must still be in use.
    Frames(2);
    Open(ID::EID_Key, R::USED_AND_HIDE, target);
    const Vector3 at = p.panel->transform().position();
    EXPECT_NEAR(at.x, 4, 1e-3);
    EXPECT_NEAR(at.y, 0, 1e-3);
    EXPECT_NEAR(at.z, 0, 1e-3);
    // Two unit vectors have a dot product of 1 only when they point the same way, so the panel's
    // forward must run from the panel back towards the player.
    EXPECT_NEAR(Vector3::Dot(p.panel->transform().forward(), Vector3(-1, 0, 0)), 1, 1e-3);
    EXPECT_TRUE(eq().IsShown);
}

TEST_F(EquipmentTest, SevenItemsInSixSlotsShowTheSeventhOnceOneIsUsed) {
    Hold({ID::EID_Key, ID::EID_Lid, ID::EID_Picklock, ID::EID_ButtonPipe, ID::EID_GramophoneDisk, ID::EID_Coal,
          ID::EID_KeroseneLamp});
    // With no target there is no flight, and the answer keeps the panel open, so the refilled
    // slots can be read right after the tap.
    Open(ID::EID_Lid, R::USED_BUT_NO_HIDE, nullptr);
    Frames(1);
    EXPECT_EQ(Shown(), (std::vector<ID>{ID::EID_Key, ID::EID_Lid, ID::EID_Picklock, ID::EID_ButtonPipe,
                                        ID::EID_GramophoneDisk, ID::EID_Coal}));
    LookAtSlot(1);
    Tap();
    EXPECT_EQ(judged, std::vector<ID>{ID::EID_Lid});
    EXPECT_TRUE(eq().IsShown);
    // The lid leaves slot 1, the four items behind it move up one, and the lamp, seventh until
    // now, takes the freed last slot.
    EXPECT_EQ(Shown(), (std::vector<ID>{ID::EID_Key, ID::EID_Picklock, ID::EID_ButtonPipe, ID::EID_GramophoneDisk,
                                        ID::EID_Coal, ID::EID_KeroseneLamp}));
    // Using an item also takes its id off the collected list.
    EXPECT_FALSE(eq().WasCollected(ID::EID_Lid));
}

TEST_F(EquipmentTest, AimingByGazeAndPointer) {
    // The pointer remote, connected, with its model where a hand would hold it.
    script().ConnectRemote(RemoteKind::Pointer);
    // Any controller already registered is destroyed first, and a frame is stepped so the deferred
    // destruction is done before the pointer's own controller is added.
    if (MxRemoteController::InstanceExists()) Object::Destroy(&MxRemoteController::Instance()->gameObject());
    Frames(1);
    GameObject* remote = GameObject::Create("Remote");
    remote->AddComponent<PointerRemoteService>();
    remote->AddComponent<MxPointerRemoteController>();
    Transform* pointer = &GameObject::Create("Pointer")->transform();
    FieldOf<Ref<Transform>>(p.equipment, "_pointer") = pointer;
    Frames(1);
    // Puts the pointer at a hand's place, to the side of the eye and below it, and turns it so its
    // forward runs through the given spot.
    auto aimPointer = [&](const Vector3& at) {
        pointer->SetPosition({0.25f, 0.45f, 0.35f});
        pointer->SetRotation(Quaternion::LookRotation((at - pointer->position()).normalized()));
    };
    const Vector3 away(0, 5, 4);  // over the panel's top
    struct Case {
        const char* name;
        int gazeSlot;     // -1 the backdrop, -2 off the panel
        int pointerSlot;  // -1 the backdrop, -2 off the panel
        int current;      // -1 none
        bool exitMode;
    };
    // Every row but the third keeps the pointer on slot 4, so what changes the result there is the
    // gaze alone.
    const Case cases[] = {
        {"gaze on a slot wins over the pointer", 0, 4, 0, false},
        {"gaze on the backdrop lets the pointer pick", -1, 4, 4, false},
        {"pointer off the panel never exits", -1, -2, -1, false},
        {"gaze off the panel exits whatever the pointer", -2, 4, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the items would pile up: after the first case uses the key, four old items
        // would come first and slot 4 would hold the new key instead of the cog.
        eq().Clear();
        Hold({ID::EID_Key, ID::EID_Lid, ID::EID_Picklock, ID::EID_Coal, ID::EID_SteamDoorCog});
        // The case before may have left the head turned up, and the panel opens along the head's
        // heading, so the head goes straight before Open.
        script().SetHeadPose(Quaternion::identity());
        Frames(2);
        Open(ID::EID_Key, R::USED_AND_HIDE, target);
        auto spot = [&](int i) {
            // The backdrop spot lies 0.6 below its centre, clear of the slots; the third case
            // relies on that by expecting nothing to be aimed at there.
            return i >= 0 ? p.slots[size_t(i)]->transform().position()
                          : (i == -1 ? p.background->transform().position() + Vector3(0, -0.6f, 0) : away);
        };
        // The pointer is set before Look because Look steps the frames in which the panel weighs
        // gaze and pointer together.
        aimPointer(spot(c.pointerSlot));
        Look(spot(c.gazeSlot));
        EquipmentUIObject* want = c.current >= 0 ? p.slots[size_t(c.current)] : nullptr;
        EXPECT_EQ(eq().currentUIObject(), want);
        EXPECT_EQ(eq().shouldExit(), c.exitMode);
        EXPECT_EQ(eq().exitImage()->gameObject().activeSelf(), c.exitMode);
        if (want) {
            // The highlight is already at its full length after the two frames of Look.
            EXPECT_FLOAT_EQ(want->highlight(), EquipmentUIObject::highlightLength);
        }
        for (auto* s : p.slots)
            if (s != want) {
                EXPECT_EQ(s->highlight(), 0);
            }
        Tap();
        // A tap in exit mode closes; on a slot it hands that item to the judge.
        if (c.exitMode) {
            EXPECT_FALSE(eq().IsShown);
        }
        if (want) {
            // Slot 0 holds the key and slot 4 the fifth item held, the cog. The judge accepts one
            // and refuses the other, but it is asked about both.
            EXPECT_EQ(judged.back(), want == p.slots[0] ? ID::EID_Key : ID::EID_SteamDoorCog);
        }
        // Closing also ends a flight the tap may have started. The record is emptied afterwards,
        // so the next case's judged.back() can only come from its own tap.
        eq().Hide();
        judged.clear();
    }
}

TEST_F(EquipmentTest, TheExitImagePulsesAndTheAimedItemSpins) {
    Hold({ID::EID_Key});
    Open(ID::EID_Key, R::USED_AND_HIDE, target);
    LookAtSlot(0);
    Transform& model = p.slots[0]->GetMeshObject()->transform();
    const Quaternion before = model.rotation();
    // Sixty frames make one second, so the turn in degrees is the speed itself.
    Frames(60);
    EXPECT_NEAR(Quaternion::Angle(before, model.rotation()), 15, 0.5) << "15 degrees a second about the vertical";
    Look({0, 8, 1});
    ASSERT_TRUE(eq().shouldExit());
    float lowest = 1;
    // sin^2(3t) repeats every pi/3, about 1.05 seconds, so one second of frames passes the low
    // point or comes very near it, whatever phase the pulse starts in.
    for (int i = 0; i < 60; ++i) {
        Frames(1);
        lowest = std::min(lowest, eq().exitImage()->color().a);
    }
    EXPECT_LT(lowest, 0.05f) << "1 - sin^2(3t) reaches 0 at t = pi/6";
}

TEST_F(EquipmentTest, OpeningAndClosingAllocateNothingAfterTheFirstTime) {
    // As the player scene has it: materials on the slots' renderers and on the items, the item's name.
    auto shared = [](const char* shader, const char* name) {
        auto m = std::make_shared<Material>(Shader::Find(shader));
        m->name = name;
        return m;
    };
    for (EquipmentUIObject* s : p.slots) {
        s->backgroundRenderer()->SetSharedMaterial(shared("Unlit", "materials/equipment_slot"));
        s->contourRenderer()->SetSharedMaterial(shared("Hidden/Contour", "materials/equipment_contour"));
    }
    auto* name = GameObject::Create("ItemName", &p.panel->transform())->AddComponent<TextMesh>();
    FieldOf<Ref<TextMesh>>(p.equipment, "_itemName") = name;
    // One material shared by all four items, so that what the slots make for themselves is what
    // gets counted.
    const auto itemMaterial = shared("Unlit", "materials/equipment_item");
    for (ID id : {ID::EID_Key, ID::EID_Lid, ID::EID_Coal, ID::EID_SteamDoorCog}) {
        EquipmentObject o = MakeItem(id);
        o.Material = itemMaterial;
        eq().AddToEquipment(o);
    }
    // Open, look at a slot and away, close: a player's glance into the panel.
    auto glance = [&] {
        // No tap follows, so the judge is never asked and the judged vector cannot grow, and
        // allocate, during the count.
        Open(ID::EID_Key, R::WRONG_ITEM, target);
        Frames(1);
        LookAtSlot(1);
        Look({0, 8, 1});
        eq().Hide();
        script().SetHeadPose(Quaternion::identity());
        Frames(2);
    };
    {
        // This count must be above zero: it proves the counter works, without which the zero at
        // the end would mean nothing.
        AllocationCounter first;  // the counter is live: the first opening makes the slots' instances
        glance();
        ASSERT_GT(first.count(), 0);
    }
    // A second glance outside both counters lets anything still made on a reopening settle before
    // the strict count begins.
    glance();
    AllocationCounter count;
    for (int i = 0; i < 5; ++i) {
        rig.body->transform().SetPosition({float(i), 0, 0});  // the panel opens somewhere else each time
        glance();
    }
    EXPECT_EQ(count.count(), 0);
    // Glancing uses nothing, so all four items are still held after seven openings.
    EXPECT_EQ(Held().size(), 4u);
}

TEST_F(EquipmentTest, WalkingAwayCloses) {
    struct Case {
        float distance;
        bool closes;
    };
    // The two distances sit on either side of the limit, so a change to it that passes 1.4 or 1.6
    // fails one of the cases.
    for (Case c : {Case{1.4f, false}, Case{1.6f, true}}) {
        Hold({ID::EID_Key});
        // The case before walked the body away. It goes back to the origin before Open, so the
        // distance is measured from where the panel was opened.
        rig.body->transform().SetPosition(Vector3::zero());
        script().SetHeadPose(Quaternion::identity());
        Frames(2);
        Open(ID::EID_Key, R::USED_AND_HIDE, target);
        // Capturing starts after Open, so a close sound in the log can only come from walking
        // away.
        LogCapture log;
        rig.body->transform().SetPosition({0, 0, -c.distance});
        Frames(2);
        EXPECT_EQ(!eq().IsShown, c.closes) << c.distance;
        EXPECT_EQ(log.Contains("EquipmentClose"), c.closes);
        // Closes the panel in the case that left it open; Clear then lets the next Hold start
        // again from a single key.
        eq().Hide();
        eq().Clear();
    }
}

TEST_F(EquipmentTest, UsingAnItemAsTheJudgeAnswers) {
    struct Case {
        const char* name;
        R answer;
        bool withTarget;
        ID aimed;
        bool flies;
        bool staysOpen;
        std::vector<ID> held;  // after the use
        bool used;             // listed as used
    };
    // The last row is the odd one: an item used with no target by a judge that keeps the panel
    // open leaves the equipment but is not listed as used, while the same answer with a target
    // does list it.
    const Case cases[] = {
        {"wrong item",
         R::USED_AND_HIDE,
         true,
         ID::EID_SteamDoorCog,
         false,
         true,
         {ID::EID_Key, ID::EID_SteamDoorCog},
         false},
        {"used and hidden, with a target",
         R::USED_AND_HIDE,
         true,
         ID::EID_Key,
         true,
         false,
         {ID::EID_SteamDoorCog},
         true},
        {"used, kept open, with a target",
         R::USED_BUT_NO_HIDE,
         true,
         ID::EID_Key,
         true,
         true,
         {ID::EID_SteamDoorCog},
         true},
        {"used and hidden, no target",
         R::USED_AND_HIDE,
         false,
         ID::EID_Key,
         false,
         false,
         {ID::EID_SteamDoorCog},
         true},
        {"used, kept open, no target",
         R::USED_BUT_NO_HIDE,
         false,
         ID::EID_Key,
         false,
         true,
         {ID::EID_SteamDoorCog},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The used list and the hint requests would otherwise carry over and spoil the later
        // cases, so the whole scene is built anew.
        engine.reset();
        SetUp();
        Hold({ID::EID_Key, ID::EID_SteamDoorCog});
        Open(ID::EID_Key, c.answer, c.withTarget ? target : nullptr);
        LookAtSlot(c.aimed == ID::EID_Key ? 0 : 1);
        // Taken before the tap, because the checks further down need this slot even when the aim
        // has moved on or the panel has closed.
        EquipmentUIObject* slot = eq().currentUIObject();
        ASSERT_NE(slot, nullptr);
        flyingSlot = slot;
        Tap();
        if (c.aimed != ID::EID_Key) {
            EXPECT_TRUE(slot->isWrong());
            EXPECT_EQ(Count("equipment-wrongItem"), 1);
        }
        if (c.flies) {
            EXPECT_TRUE(eq().IsAnimation);
            EXPECT_EQ(Shown(), std::vector<ID>{ID::EID_Key}) << "only the flying item";
            EXPECT_FALSE(p.background->activeSelf());
            // The bound of 200 frames keeps a flight that never lands from hanging the test; the
            // time check below then fails at about 3.3 seconds.
            int frames = 0;
            while (postAnimations == 0 && frames < 200) {
                Frames(1);
                ++frames;
            }
            EXPECT_NEAR(frames / 60.0f, 1.0f, 0.1f) << "a flight of about a second";
            EXPECT_LT(Vector3::Distance(landedAt, target->position()), 1e-3f);
            EXPECT_TRUE(eq().IsAnimation) << "input stays off a moment after the flight";
            // The pause after landing is bracketed: 16 frames, about 0.27 seconds, are still
            // inside it, and 20 frames, about 0.33 seconds, are past it.
            Frames(16);
            EXPECT_TRUE(eq().IsAnimation);
            Frames(4);
            EXPECT_FALSE(eq().IsAnimation);
            EXPECT_EQ(postAnimations, 1);
        } else {
            EXPECT_FALSE(eq().IsAnimation);
            EXPECT_EQ(postAnimations, 0);
        }
        EXPECT_EQ(eq().IsShown, c.staysOpen);
        EXPECT_EQ(Held(), c.held);
        EXPECT_EQ(eq().WasUsed(ID::EID_Key), c.used);
        if (c.staysOpen) {
            // When the panel stays open, the slots hidden for the flight must be back and must
            // match the held items one for one.
            EXPECT_EQ(Shown(), c.held);
        }
    }
}

TEST_F(EquipmentTest, AWrongItemShakesRedAndComesBack) {
    Hold({ID::EID_Key, ID::EID_SteamDoorCog});
    Open(ID::EID_Key, R::USED_AND_HIDE, target);
    LookAtSlot(1);
    EquipmentUIObject* cog = p.slots[1];
    // The rest position is local to the parent and saved before the tap, because the shake moves
    // the slot itself.
    const Vector3 rest = cog->transform().localPosition();
    Tap();
    float furthest = 0;
    for (int i = 0; i < 60; ++i) {
        Frames(1);
        furthest = std::max(furthest, Vector3::Distance(cog->transform().localPosition(), rest));
    }
    EXPECT_GT(furthest, 0.02f) << "it shakes";
    Frames(57);  // two seconds after the tap
    const Color red = cog->contourColor();
    EXPECT_NEAR(red.r, 1, 0.05);
    EXPECT_NEAR(red.g, 0, 0.05);
    // 119 and 62 make 181 frames, one past the 180 of three seconds, so the mark, the colour and
    // the position must all be back to normal.
    Frames(62);  // past three seconds
    EXPECT_FALSE(cog->isWrong());
    // Red is full in both states, so green is the channel that tells the normal contour from the
    // wrong one.
    EXPECT_NEAR(cog->contourColor().g, 1, 1e-3);
    EXPECT_LT(Vector3::Distance(cog->transform().localPosition(), rest), 1e-5f);
    EXPECT_TRUE(eq().IsShown);
    EXPECT_TRUE(eq().Contains(ID::EID_SteamDoorCog));
}

TEST_F(EquipmentTest, TheLastItemUsedKeptOpenHintsAndCloses) {
    Hold({ID::EID_Key});
    Open(ID::EID_Key, R::USED_BUT_NO_HIDE, target);
    LookAtSlot(0);
    Tap();
    // Eighty frames cover the flight of about 60 and the pause after it, which ends within 20.
    // With nothing left to show, the panel then closes although the judge asked to keep it open.
    Frames(80);
    EXPECT_FALSE(eq().IsShown);
    EXPECT_EQ(Count("equipment-empty"), 1);
    EXPECT_EQ(postAnimations, 1);
    EXPECT_EQ(hides, 1);
}

TEST_F(EquipmentTest, ClosingMidFlightStillHandsTheItemOver) {
    Hold({ID::EID_Key, ID::EID_Coal});
    Open(ID::EID_Key, R::USED_BUT_NO_HIDE, target);
    LookAtSlot(0);
    Tap();
    // Twenty frames are about a third of the flight, which the assertion below confirms by finding
    // the mechanism's step not yet run.
    Frames(20);
    ASSERT_EQ(postAnimations, 0);
    eq().Hide();
    // Hide does not drop a flight under way: it runs the mechanism's step at once and takes the
    // key out, so the item is neither lost nor kept.
    EXPECT_EQ(postAnimations, 1);
    EXPECT_EQ(hides, 1);
    EXPECT_EQ(Held(), std::vector<ID>{ID::EID_Coal});
    EXPECT_FALSE(eq().IsAnimation);
    // Long enough for the original flight to have landed, had it still been running.
    Frames(80);
    EXPECT_EQ(postAnimations, 1) << "the cut-short flight never finishes a second time";
}

TEST_F(EquipmentTest, ADeathClosesThePanelAndCallsNothing) {
    for (bool midFlight : {false, true}) {
        SCOPED_TRACE(midFlight ? "mid-flight" : "open");
        engine.reset();
        SetUp();
        Hold({ID::EID_Key, ID::EID_Coal});
        Open(ID::EID_Key, R::USED_AND_HIDE, target);
        LookAtSlot(0);
        if (midFlight) {
            Tap();
            Frames(10);
            ASSERT_TRUE(eq().IsAnimation);
        }
        // A death differs from Hide: it closes the panel and drops the flight without telling the
        // mechanism or the hide callback, so neither counter may move.
        player->Die(Vector3(), false);
        // Ninety frames outlast a flight and its pause, so a callback merely put off would still
        // be caught.
        Frames(90);
        EXPECT_FALSE(eq().IsShown);
        EXPECT_FALSE(eq().IsAnimation);
        EXPECT_FALSE(p.panel->activeSelf());
        EXPECT_EQ(postAnimations, 0);
        EXPECT_EQ(hides, 0);
    }
}

TEST_F(EquipmentTest, UseByIdWithNothingAimedRemovesThatItem) {
    for (Transform* to : {target, static_cast<Transform*>(nullptr)}) {
        // The first pass leaves the key behind, and Hold would add a second one to it.
        eq().Clear();
        Hold({ID::EID_Key, ID::EID_Coal});
        Open(ID::EID_Coal, R::USED_AND_HIDE, to);
        // The coal is second in the list, so removing the first item by mistake would leave the
        // wrong id behind.
        eq().Use(ID::EID_Coal);
        Frames(90);
        EXPECT_EQ(Held(), std::vector<ID>{ID::EID_Key}) << (to ? "with a target" : "no target");
        EXPECT_FALSE(eq().IsShown);
    }
}

TEST_F(EquipmentTest, TheNewerEquipmentWinsAndWithoutSlotsTakesNoTaps) {
    // Taken while the older equipment is still listening for taps, as the base for the count
    // below.
    const size_t taps = rig.vr->fastTapEventCount();
    // A Ref turns false once its object is destroyed, so it can be tested safely after the older
    // equipment has gone.
    Ref<Equipment> older = p.equipment;
    LogCapture log;
    Panel newer = MakePanel(0);
    Frames(2);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Max items = 0"));
    EXPECT_FALSE(older) << "the older one's object goes";
    // Its going must not take the newer one's registration with it.
    EXPECT_TRUE(Equipment::InstanceExists());
    EXPECT_EQ(Equipment::Instance(), newer.equipment);
    // The older one takes its tap listener away with it, and the newer one, having no slots, adds
    // none: one fewer than before.
    EXPECT_EQ(rig.vr->fastTapEventCount(), taps - 1);
    newer.equipment->Show([](ID) { return R::USED_AND_HIDE; }, nullptr, nullptr, nullptr, nullptr, false);
    EXPECT_FALSE(newer.equipment->IsShown);
}

// ---- held items and loads ----

class EquipmentLoadTest : public EquipmentTest {
protected:
    // The object stays inactive until its unique id and item id are set, so the component becomes
    // active with both in place.
    EquippableObject* Lying(const char* name, ID id) {
        GameObject* go = GameObject::Create(name);
        go->SetActive(false);
        auto* e = go->AddComponent<EquippableObject>();
        e->UniqueID = std::string("Zone/") + name;
        FieldOf<EquipmentObject>(e, "_equipmentObject").ID = id;
        go->SetActive(true);
        return e;
    }
    // What a respawn or a continue does: the items go, the equipment's lists come back, the objects load.
    void Reload(std::initializer_list<EquippableObject*> items) {
        // The order matters: the equipment's lists have to be back before the objects load, since
        // those lists decide whether an item returns to the hand or stays used.
        eq().Clear();
        eq().LoadState();
        for (auto* i : items) i->LoadState();
    }
    // Keeps saved states in memory under each object's unique id, where the take button's test
    // looks them up.
    MemoryFlow flow;
};

TEST_F(EquipmentLoadTest, ALoadBringsBackWhatWasHeldOnceAndNothingUsed) {
    EquippableObject* key = Lying("Key", ID::EID_Key);
    EquippableObject* cog = Lying("Cog", ID::EID_SteamDoorCog);
    Frames(1);
    key->AddToEquipment(true);
    cog->AddToEquipment(true);
    EXPECT_FALSE(key->gameObject().activeSelf());
    eq().SaveState();  // a checkpoint

    Reload({key, cog});
    EXPECT_EQ(Held(), (std::vector<ID>{ID::EID_Key, ID::EID_SteamDoorCog}));
    EXPECT_EQ(eq().objectsCollected(), (std::vector<ID>{ID::EID_Key, ID::EID_SteamDoorCog}));
    // The zone entered again: its objects load once more, nothing doubles.
    key->LoadState();
    cog->LoadState();
    EXPECT_EQ(Held().size(), 2u);
    EXPECT_EQ(eq().objectsCollected().size(), 2u);

    // The cog used; a checkpoint; a continue.
    Open(ID::EID_SteamDoorCog, R::USED_AND_HIDE, nullptr);
    // With no target the use completes inside the call, so the checkpoint on the next line already
    // records the cog as used.
    eq().Use(ID::EID_SteamDoorCog);
    eq().SaveState();
    Reload({key, cog});
    EXPECT_EQ(Held(), std::vector<ID>{ID::EID_Key});
    // The cog must not return to the scene either: a used item is neither held nor lying about.
    EXPECT_FALSE(cog->gameObject().activeSelf());
    EXPECT_TRUE(eq().WasUsed(ID::EID_SteamDoorCog));
    EXPECT_FALSE(eq().WasCollected(ID::EID_SteamDoorCog));
}

TEST_F(EquipmentLoadTest, OfTwoItemsOfOneIdOnlyTheUnusedComesBack) {
    EquippableObject* a = Lying("KeyA", ID::EID_Key);
    EquippableObject* b = Lying("KeyB", ID::EID_Key);
    Frames(1);
    a->AddToEquipment(false);
    b->AddToEquipment(false);
    // Removal goes by object and not by id, because both keys share the id.
    eq().RemoveFromEquipment(&a->gameObject());
    eq().SaveState();
    Reload({a, b});
    // The saved lists hold ids, so the load has to match one used key and one collected key to two
    // objects: neither both may return nor none.
    EXPECT_EQ(Held(), std::vector<ID>{ID::EID_Key});
}

TEST_F(EquipmentLoadTest, ItsTakeButtonPutsTheItemIntoTheEquipment) {
    GameObject* tmpl = GameObject::CreateTemplate("BTN_Take");
    auto* button = tmpl->AddComponent<InteractionButton>();
    GameObject* go = GameObject::Create("Cog");
    // Inactive while it is assembled, so the item finds its button template and its child point
    // when it starts.
    go->SetActive(false);
    auto* item = go->AddComponent<EquippableObject>();
    item->UniqueID = "Zone/Cog";
    FieldOf<EquipmentObject>(item, "_equipmentObject").ID = ID::EID_SteamDoorCog;
    FieldOf<Ref<InteractionButton>>(item, "_buttonTakeItem") = button;
    GameObject* point = GameObject::Create("Point", &go->transform());
    point->AddComponent<InteractionPoint>();
    go->SetActive(true);
    Frames(2);
    InteractionPoint* ip = item->GetInteractionPoint();
    ASSERT_NE(ip, nullptr);
    ASSERT_EQ(ip->InteractionButtons().size(), 1u);
    InteractionButton* take = ip->InteractionButtons()[0].get();
    EXPECT_NE(take, button) << "a button of its own, made from the template";
    // Half size in world terms, as read through lossyScale, which includes the parents' scales.
    EXPECT_NEAR(take->transform().lossyScale().x, 0.5f, 1e-4f);
    LogCapture log;
    // Forced, since nothing looks at the button in this test.
    take->Use(true);
    EXPECT_TRUE(log.Contains("GrabItem"));
    EXPECT_EQ(Held(), std::vector<ID>{ID::EID_SteamDoorCog});
    EXPECT_FALSE(go->activeSelf());
    // The point is switched off as well, so it cannot offer the button again for an item already
    // taken.
    EXPECT_FALSE(ip->enabled());
    EXPECT_TRUE(flow.states.count("Zone/Cog")) << "taking it is saved at once";
    Object::DestroyImmediate(tmpl);  // a template belongs to no scene, so no unload takes it
}

}  // namespace
}  // namespace bw::test
