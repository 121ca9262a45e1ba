// Interaction points and buttons: the ring, the start clean-up, showing and hiding, use and arming, the
// highlight on the icon's material, buttons made from a template, destruction, and the obscured test.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Core.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Register.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Renderers.h"
#include "game/core/LayerManager.h"
#include "game/player/InteractionButton.h"
#include "game/player/InteractionHelper.h"
#include "game/player/InteractionPoint.h"
#include "game/support/ClockFixture.h"

namespace bw::test {
namespace {

// Exercises points and buttons directly, without the player's code: the helpers build them, a
// stepped frame lets a point start, and the tests then call show, use or highlight themselves.
// Starting is what gathers child buttons, sets their owner and hides them, so most tests step a
// frame before they check anything. All buttons share one icon material, which lets a test see
// whether a change stays with one button. The camera's position, set by hand, decides where the
// rings lie.
class InteractionTest : public ClockTest {
protected:
    // The base fixture goes first because it sets up the engine that the objects below are created
    // in. The camera carries the MainCamera tag so it can be found as the viewer.
    void SetUp() override {
        ClockTest::SetUp();
        Resources::SetContentRoot(std::filesystem::path(BW_SOURCE_DIR) / "content");
        RegisterPhysicsComponents();
        GameObject* cam = GameObject::Create("MainCamera");
        cam->SetTag("MainCamera");
        cam->AddComponent<Camera>();
        camera = &cam->transform();
    }

    // A button icon as the templates make it: a quad with its own cutout material and a thin box.
    InteractionButton* Button(const char* name, Transform* parent = nullptr) {
        // The renderer and the box are added before the button component, so they are already
        // there when it looks for them.
        GameObject* go = GameObject::Create(name, parent);
        auto* r = go->AddComponent<MeshRenderer>();
        r->SetSharedMaterial(sharedIcon);
        go->AddComponent<BoxCollider>()->SetSize({1, 1, 0.05f});
        return go->AddComponent<InteractionButton>();
    }
    // The position is in world space and set after parenting, so a scaled or moved parent does not
    // shift the point.
    InteractionPoint* Point(const char* name, Vector3 at, Transform* parent = nullptr) {
        GameObject* go = GameObject::Create(name, parent);
        go->transform().SetPosition(at);
        return go->AddComponent<InteractionPoint>();
    }
    // Reads the material the renderer holds at the moment, so a button that has been given its own
    // shows that one's value and not the shared icon's.
    static float Cutoff(InteractionButton* b) {
        return b->gameObject().GetComponent<Renderer>()->sharedMaterial()->GetFloat("_Cutoff");
    }

    Transform* camera = nullptr;
    std::shared_ptr<Material> sharedIcon = std::make_shared<Material>(Shader::Find("Unlit/Cutout"));
};

TEST_F(InteractionTest, ButtonsRingTheirPointInThePlaneFacingTheViewerFirstAtTheTop) {
    // The camera off every axis, so a ring laid out in a fixed plane would show.
    camera->SetPosition({2.5f, 2.2f, -3});
    const Vector3 centre{0, 1.2f, 0};
    for (int n : {1, 2, 3, 4}) {
        InteractionPoint* p = Point("Point", centre);
        for (int i = 0; i < n; ++i) Button("Button", &p->transform());
        Frames(1);
        p->ShowButtons();
        Frames(1);
        const auto& buttons = p->InteractionButtons();
        ASSERT_EQ(int(buttons.size()), n);
        // A single button sits closer, at 0.25; two or more ring the point at 0.5.
        float radius = n == 1 ? 0.25f : 0.5f;
        Vector3 view = (centre - camera->position()).normalized();
        Vector3 first = buttons[0]->transform().position() - centre;
        // The first button stands straight above the point in world terms, even though the camera
        // looks down on it at a slant.
        EXPECT_NEAR((first - Vector3(0, radius, 0)).magnitude(), 0, 1e-4f) << n;
        for (int i = 0; i < n; ++i) {
            Transform& t = buttons[size_t(i)]->transform();
            Vector3 off = t.position() - centre;
            EXPECT_NEAR(off.magnitude(), radius, 1e-4f) << n << " " << i;
            // On a ring about the line of sight: each is the top turned about that line.
            float along = Vector3::Dot(off, view) - Vector3::Dot(first, view);
            EXPECT_NEAR(along, 0, 1e-4f) << n << " " << i;
            // The part along the view is projected away first; otherwise the measured angle would
            // be smaller than the turn about the line.
            float angle = Vector3::Angle(Vector3::ProjectOnPlane(first, view), Vector3::ProjectOnPlane(off, view));
            float expected = 360.0f / float(n) * float(i);
            // Angle reports at most 180 degrees, so larger turns are folded back: the fourth of
            // four buttons stands at 270 and is expected to read 90.
            EXPECT_NEAR(angle, expected > 180 ? 360 - expected : expected, 0.05f) << n << " " << i;
            // Each icon looks at the camera.
            Vector3 toCamera = (camera->position() - t.position()).normalized();
            // A dot product above 0.9999 allows less than one degree of error.
            EXPECT_GT(Vector3::Dot(t.forward(), toCamera), 0.9999f) << n << " " << i;
        }
        // The ring follows the viewer while shown.
        camera->SetPosition({-3, 1.2f, 0.5f});
        Frames(1);
        // From the new camera position the buttons must again share one depth along the view,
        // which a ring left in its old plane would not give.
        Vector3 moved = (centre - camera->position()).normalized();
        for (const auto& b : buttons)
            EXPECT_NEAR(Vector3::Dot(b->transform().position() - centre, moved),
                        Vector3::Dot(buttons[0]->transform().position() - centre, moved), 1e-4f);
        // Something turns an icon after the layout: the late facing turns it back, from the same camera.
        Transform& first0 = buttons[0]->transform();
        first0.SetRotation(Quaternion::Euler(0, 90, 0));
        buttons[0]->FaceCamera(camera->position());
        EXPECT_GT(Vector3::Dot(first0.forward(), (camera->position() - first0.position()).normalized()), 0.9999f) << n;
        // Back to the first position, because the next count of buttons is checked against that
        // view again.
        camera->SetPosition({2.5f, 2.2f, -3});
        Object::DestroyImmediate(&p->gameObject());
    }
}

TEST_F(InteractionTest, StartKeepsEachListedButtonOnceAndAddsChildrenSphereAndLayer) {
    InteractionPoint* p = Point("Point", {0, 1, 0});
    // Switched off before any frame is stepped, so the point has not started and its list can
    // still be prepared.
    p->gameObject().SetActive(false);
    InteractionButton* a = Button("A");
    InteractionButton* b = Button("B");
    InteractionButton* gone = Button("Gone");
    InteractionButton* child = Button("Child", &p->transform());
    InteractionButton* listedChild = Button("ListedChild", &p->transform());
    // Writes the list directly, as scene data would fill it, since AddButton would already sort
    // out duplicates and nulls.
    auto& list = const_cast<std::vector<Ref<InteractionButton>>&>(p->InteractionButtons());
    list = {a, gone, b, a, nullptr, listedChild, b};
    // Destroyed while the point is inactive, so the point meets a dead reference in its list when
    // it starts.
    Object::DestroyImmediate(&gone->gameObject());
    p->gameObject().SetActive(true);
    Frames(1);

    // From a, gone, b, a, null, listedChild, b the start keeps a, b and listedChild in the order
    // they first appear, then appends the child that was not listed: four in all.
    ASSERT_EQ(p->InteractionButtons().size(), 4u);
    EXPECT_EQ(p->InteractionButtons()[0].get(), a);
    EXPECT_EQ(p->InteractionButtons()[1].get(), b);
    EXPECT_EQ(p->InteractionButtons()[2].get(), listedChild);
    EXPECT_EQ(p->InteractionButtons()[3].get(), child);
    for (const auto& r : p->InteractionButtons()) {
        EXPECT_FALSE(r->gameObject().activeSelf());
        EXPECT_EQ(r->GetOwningInteractionPoint(), p);
    }
    EXPECT_EQ(p->gameObject().layer(), LayerManager::InteractionPointLayer());
    // The point had no collider, so it made a trigger sphere of radius 0.5 for itself.
    auto* sphere = p->gameObject().GetComponent<SphereCollider>();
    ASSERT_NE(sphere, nullptr);
    EXPECT_TRUE(sphere->isTrigger());
    EXPECT_FLOAT_EQ(sphere->radius(), 0.5f);
    EXPECT_TRUE(sphere->enabled());

    // An authored sphere is kept (and switched on), not doubled.
    InteractionPoint* q = Point("Authored", {5, 1, 0});
    q->gameObject().SetActive(false);
    auto* own = q->gameObject().AddComponent<SphereCollider>();
    own->SetRadius(0.8f);
    own->SetEnabled(false);
    q->gameObject().SetActive(true);
    Frames(1);
    std::vector<SphereCollider*> spheres;
    q->gameObject().GetComponents<SphereCollider>(spheres);
    // The authored sphere keeps its radius of 0.8 and is only switched on; a second one would make
    // two here.
    EXPECT_EQ(spheres.size(), 1u);
    EXPECT_TRUE(own->enabled());
    EXPECT_FLOAT_EQ(own->radius(), 0.8f);
}

TEST_F(InteractionTest, ShowHideAndReAddingFollowTheVisibleFlag) {
    InteractionPoint* p = Point("Point", {0, 1, 2});
    InteractionButton* b = Button("B", &p->transform());
    int shows = 0, hides = 0;
    p->OnShowButtons.AddListener([&] { ++shows; });
    p->OnHideButtons.AddListener([&] { ++hides; });
    Frames(1);
    EXPECT_FALSE(b->gameObject().activeSelf());

    // A listed button added again stays hidden while the point is.
    p->AddButton(b);
    EXPECT_FALSE(b->gameObject().activeSelf());
    EXPECT_EQ(p->InteractionButtons().size(), 1u);

    // Progress left over from before must be gone once the button is shown, which the check for 0
    // below relies on.
    b->SetProgress(1);
    p->ShowButtons();
    p->ShowButtons();
    // The second call finds the point already visible and does nothing, so listeners hear one
    // event for each real change.
    EXPECT_EQ(shows, 1);
    EXPECT_TRUE(b->gameObject().activeSelf());
    EXPECT_EQ(b->GetProgress(), 0);

    // ... and is shown again once the point is visible, still only once in the list.
    b->gameObject().SetActive(false);
    p->AddButton(b);
    EXPECT_TRUE(b->gameObject().activeSelf());
    EXPECT_EQ(p->InteractionButtons().size(), 1u);
    // A new button joins a visible point shown.
    InteractionButton* late = Button("Late");
    p->AddButton(late);
    EXPECT_TRUE(late->gameObject().activeSelf());
    EXPECT_EQ(late->GetOwningInteractionPoint(), p);

    // Hiding follows the same rule as showing: both buttons go, including the one added late, and
    // the event is sent once.
    p->HideButtons();
    p->HideButtons();
    EXPECT_EQ(hides, 1);
    EXPECT_FALSE(b->gameObject().activeSelf());
    EXPECT_FALSE(late->gameObject().activeSelf());

    p->RemoveButton(late);
    EXPECT_FALSE(p->HasButton(late));
    // Removal also clears the owner, so the button no longer refers to a point that does not list
    // it.
    EXPECT_EQ(late->GetOwningInteractionPoint(), nullptr);
    EXPECT_FALSE(p->HasButton(nullptr));
    // A null button is ignored when added and when removed; the list keeps its one entry.
    p->AddButton(nullptr);
    p->RemoveButton(nullptr);
    EXPECT_EQ(p->InteractionButtons().size(), 1u);
}

TEST_F(InteractionTest, UseNeedsTheGazeOnceForEachUseUnlessForced) {
    InteractionPoint* p = Point("Point", {0, 1, 2});
    InteractionButton* b = Button("B", &p->transform());
    int used = 0;
    b->AddListener([&] { ++used; });
    Frames(1);

    // Nobody has looked at the button yet, so an unforced use does nothing.
    b->Use(false);
    EXPECT_EQ(used, 0);
    // A forced use needs no gaze, and it leaves the progress full.
    b->Use(true);
    EXPECT_EQ(used, 1);
    EXPECT_EQ(b->GetProgress(), 1);

    // One look arms one use: of the two calls below only the first counts, taking the total from 1
    // to 2. Looking again arms it once more.
    b->StartedLookingAtButton();
    b->Use(false);
    b->Use(false);
    EXPECT_EQ(used, 2);
    b->StartedLookingAtButton();
    b->Use(false);
    EXPECT_EQ(used, 3);

    // Listeners come off by id; a missing one is ignored.
    int id = b->AddListener([&] { used += 100; });
    b->RemoveListener(id);
    b->RemoveListener(12345);
    b->Use(true);
    EXPECT_EQ(used, 4);
}

TEST_F(InteractionTest, AUseOnceButtonLeavesItsPointAndTheScene) {
    InteractionPoint* p = Point("Point", {0, 1, 2});
    InteractionButton* b = Button("B", &p->transform());
    b->SetCanBeUsedOnlyOnce(true);
    int used = 0;
    b->AddListener([&] { ++used; });
    Frames(1);
    p->ShowButtons();
    // The raw pointer says nothing about destruction; this reference turns false when the button
    // goes.
    Ref<InteractionButton> handle = b;
    b->StartedLookingAtButton();
    b->Use(false);
    EXPECT_EQ(used, 1);
    // The button leaves the list inside Use, while its object lives until the end of the frame, so
    // code still holding it during that frame can read it.
    EXPECT_FALSE(p->HasButton(b));
    EXPECT_EQ(b->GetProgress(), 1);  // still answering until the frame ends
    Frames(1);
    EXPECT_FALSE(handle);
    EXPECT_TRUE(p->InteractionButtons().empty());
}

TEST_F(InteractionTest, AListenerThatDestroysThePointMidUseTakesTheButtonsWithIt) {
    // Runs once with the deferred destruction and once with the immediate one, where the button is
    // gone before its own Use has returned.
    for (bool immediate : {false, true}) {
        InteractionPoint* p = Point("Point", {0, 1, 2});
        InteractionButton* b = Button("B", &p->transform());
        InteractionButton* elsewhere = Button("Elsewhere");
        b->SetCanBeUsedOnlyOnce(true);
        Frames(1);
        // Added after the start and not parented to the point, so only ownership can take it
        // along.
        p->AddButton(elsewhere);
        Ref<InteractionPoint> point = p;
        Ref<InteractionButton> button = b, other = elsewhere;
        // The point is captured by value, because the listener needs this pass's pointer.
        b->AddListener([&, p, immediate] {
            immediate ? Object::DestroyImmediate(&p->gameObject()) : Object::Destroy(&p->gameObject());
        });
        b->Use(true);
        Frames(1);
        EXPECT_FALSE(point) << immediate;
        EXPECT_FALSE(button) << immediate;
        EXPECT_FALSE(other) << immediate;  // not a child, but it belonged to the point
    }
}

TEST_F(InteractionTest, ADestroyedButtonLeavesItsPoint) {
    InteractionPoint* p = Point("Point", {0, 1, 2});
    InteractionButton* a = Button("A", &p->transform());
    InteractionButton* b = Button("B", &p->transform());
    Frames(1);
    // The button is destroyed behind the point's back, without RemoveButton, and the list must
    // still drop it and keep the other.
    Object::Destroy(&a->gameObject());
    Frames(1);
    ASSERT_EQ(p->InteractionButtons().size(), 1u);
    EXPECT_EQ(p->InteractionButtons()[0].get(), b);
}

TEST_F(InteractionTest, TheHighlightOpensTheCutoutOnTheButtonsOwnMaterial) {
    InteractionPoint* p = Point("Point", {0, 1, 2});
    InteractionButton* a = Button("A", &p->transform());
    InteractionButton* b = Button("B", &p->transform());
    Frames(1);
    p->ShowButtons();
    Frames(1);
    EXPECT_FLOAT_EQ(Cutoff(a), 1);  // only the opaque glyph
    a->StartedLookingAtButton();
    // A step of 1.5 is enough to carry the highlight all the way in one call.
    a->UpdateHighlight(1.5f);
    Frames(1);
    EXPECT_FLOAT_EQ(Cutoff(a), 0);  // the whole icon, rim included
    EXPECT_FLOAT_EQ(Cutoff(b), 1);  // its neighbour from the same material stays unlit
    // The shared material has not followed the highlighted button to 0, so the change was made on
    // a material of the button's own.
    EXPECT_NE(sharedIcon->GetFloat("_Cutoff"), 0);
    // Progress is clamped, so 7 is stored as 1.
    a->SetProgress(7);
    Frames(1);
    EXPECT_FLOAT_EQ(a->GetProgress(), 1);
    a->DisableHighlight();
    Frames(1);
    EXPECT_FLOAT_EQ(Cutoff(a), 1);
    EXPECT_EQ(a->gameObject().layer(), LayerManager::InteractionButtonLayer());
}

TEST_F(InteractionTest, AButtonFromATemplateHasTheAskedWorldScaleWhateverItsParents) {
    GameObject* templ = GameObject::Create("Template");
    templ->SetActive(false);
    templ->AddComponent<MeshRenderer>()->SetSharedMaterial(sharedIcon);
    auto* templButton = templ->AddComponent<InteractionButton>();

    struct Case { Vector3 parentScale; Vector3 local; };
    // The local scale is the asked 0.5 divided by the parent's scale on each axis: under (1, 4,
    // 0.5) that gives 0.5, 0.125 and 1. A parent with a zero axis cannot be divided by, and the
    // scale is then 1 on all three.
    for (const Case& c : {Case{{2, 2, 2}, {0.25f, 0.25f, 0.25f}}, Case{{1, 4, 0.5f}, {0.5f, 0.125f, 1}},
                          Case{{1, 0, 1}, {1, 1, 1}}}) {
        GameObject* parent = GameObject::Create("Parent");
        parent->transform().SetLocalScale(c.parentScale);
        InteractionPoint* p = Point("Point", {1, 1, 1}, &parent->transform());
        Frames(1);
        int used = 0;
        InteractionButton* b =
            InteractionHelper::AddButtonToInteractionPoint(templButton, p, [&] { ++used; }, 0.5f);
        ASSERT_NE(b, nullptr);
        EXPECT_NE(b, templButton);
        EXPECT_EQ(b->transform().parent(), &p->transform());
        EXPECT_NEAR((b->transform().localScale() - c.local).magnitude(), 0, 1e-5f) << c.parentScale.y;
        // Under a parent flattened to zero no local scale can bring the world size back, so that
        // case is left out of this check.
        if (c.parentScale.y != 0) {
            EXPECT_NEAR(b->transform().lossyScale().y, 0.5f, 1e-5f);
        }
        EXPECT_TRUE(p->HasButton(b));
        // The point has not been shown, so a button added to it stays hidden, though a forced use
        // still reaches its listener.
        EXPECT_FALSE(b->gameObject().activeSelf());
        b->Use(true);
        EXPECT_EQ(used, 1);
        Object::DestroyImmediate(parent);
    }
    InteractionPoint* p = Point("Point", {0, 1, 0});
    // Without a template there is no button and the point's list is left untouched.
    EXPECT_EQ(InteractionHelper::AddButtonToInteractionPoint(nullptr, p, [] {}, 0.5f), nullptr);
    EXPECT_TRUE(p->InteractionButtons().empty());
}

TEST_F(InteractionTest, OnlyAnotherObjectsSolidColliderHidesThePoint) {
    const int wallLayer = LayerManager::DefaultLayer();
    const Vector3 eye{0, 1.5f, -3};
    InteractionPoint* p = Point("Point", {0, 1.5f, 0});
    // Only the default layer blocks here, which is what lets the last check free the point by
    // moving the wall to another layer.
    p->SetBlockingLayers(LayerMask(1 << wallLayer));
    // The point's own solid collider, which the line to the eye starts inside and leaves through.
    p->gameObject().AddComponent<BoxCollider>()->SetSize({0.4f, 0.4f, 0.4f});
    Frames(1);
    // The line to the eye crosses the point's own box, which must not count as something in the
    // way.
    EXPECT_FALSE(p->IsObscured(eye));

    // A trigger volume across the line of sight: it blocks no view, although it lies on a blocking
    // layer.
    GameObject* volume = GameObject::Create("HintVolume");
    volume->transform().SetPosition({0, 1.5f, -1.5f});
    auto* tv = volume->AddComponent<BoxCollider>();
    tv->SetSize({3, 3, 0.5f});
    tv->SetIsTrigger(true);
    EXPECT_FALSE(p->IsObscured(eye));

    // A solid wall at z = -1, between the eye at -3 and the point at 0. From an eye at -0.5 the
    // same wall is behind the viewer and hides nothing.
    GameObject* partition = GameObject::Create("Partition");
    partition->transform().SetPosition({0, 1.5f, -1});
    partition->AddComponent<BoxCollider>()->SetSize({2, 2, 0.1f});
    EXPECT_TRUE(p->IsObscured(eye));
    // Beyond the eye, or on a layer that does not block, it hides nothing.
    EXPECT_FALSE(p->IsObscured({0, 1.5f, -0.5f}));
    // Same wall, same place: only its layer changes, so the different answer comes from the
    // blocking mask.
    partition->SetLayer(LayerManager::InteractionButtonLayer());
    EXPECT_FALSE(p->IsObscured(eye));
}

}  // namespace
}  // namespace bw::test
