// Hierarchy poses, re-parenting in both modes, sibling order and scene membership by root.
#include "CoreFixture.h"

namespace bw {
namespace {

using TransformTest = test::CoreTest;

// Compares each component within 1e-4, since rotated poses carry float rounding. EXPECT rather
// than ASSERT lets the calling test run on after a mismatch.
void ExpectNear(const Vector3& a, const Vector3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

TEST_F(TransformTest, WorldPoseComposesParentRotationScaleAndPosition) {
    GameObject* p = GameObject::Create("P");
    p->transform().SetPosition({10, 0, 0});
    p->transform().SetRotation(Quaternion::Euler(0, 90, 0));  // +z turns toward +x
    p->transform().SetLocalScale({2, 2, 2});
    GameObject* c = GameObject::Create("C", &p->transform());
    c->transform().SetLocalPosition({0, 0, 1});
    // Scale applies first, then rotation, then position: (0,0,1) doubles to (0,0,2), turns to
    // (2,0,0), and adding (10,0,0) gives (12,0,0).
    ExpectNear(c->transform().position(), {12, 0, 0});
    ExpectNear(c->transform().forward(), {1, 0, 0});
    ExpectNear(p->transform().InverseTransformPoint({12, 0, 0}), {0, 0, 1});
    // A direction takes the rotation only: the parent's scale of 2 and its position leave the
    // length at 1.
    ExpectNear(p->transform().TransformDirection({0, 0, 1}), {1, 0, 0});
    // Moving the parent moves the cached child pose too.
    p->transform().SetPosition({0, 5, 0});
    ExpectNear(c->transform().position(), {2, 5, 0});
    // A world position set on a child is stored as local: less the parent's (0,5,0) it is (0,0,4),
    // turned back (-4,0,0), halved (-2,0,0).
    c->transform().SetPosition({0, 5, 4});
    ExpectNear(c->transform().localPosition(), {-2, 0, 0});
}

TEST_F(TransformTest, SetParentKeepsWorldPoseOrLocalValues) {
    GameObject* p = GameObject::Create("P");
    p->transform().SetPosition({1, 2, 3});
    p->transform().SetRotation(Quaternion::Euler(0, 45, 0));
    GameObject* a = GameObject::Create("A");
    a->transform().SetPosition({5, 0, 0});
    a->transform().SetParent(&p->transform(), true);
    ExpectNear(a->transform().position(), {5, 0, 0});
    GameObject* b = GameObject::Create("B");
    b->transform().SetPosition({5, 0, 0});
    // With false the local numbers stay as they were, so b's world position shifts by the parent's
    // pose, unlike a's above.
    b->transform().SetParent(&p->transform(), false);
    ExpectNear(b->transform().localPosition(), {5, 0, 0});
    EXPECT_EQ(p->transform().childCount(), 2);
    // A new child goes after the existing ones, so b follows a until it is moved to the front.
    EXPECT_EQ(b->transform().GetSiblingIndex(), 1);
    b->transform().SetAsFirstSibling();
    EXPECT_EQ(p->transform().GetChild(0), &b->transform());
    EXPECT_EQ(p->transform().Find("A"), &a->transform());
    // A parent cannot go under its own child.
    p->transform().SetParent(&a->transform());
    EXPECT_EQ(p->transform().parent(), nullptr);
}

TEST_F(TransformTest, MembershipFollowsTheRootAndDetachKeepsTheFormerScene) {
    Scene other = SceneManager::CreateScene("A");
    Scene main = SceneManager::GetSceneByName("Main");
    GameObject* torch = GameObject::Create("Torch");
    // Creating another scene does not redirect new objects: they still land in Main.
    EXPECT_EQ(torch->scene(), main);
    GameObject* holder = GameObject::Create("Holder");
    SceneManager::MoveGameObjectToScene(holder, other);
    torch->transform().SetParent(&holder->transform());
    EXPECT_EQ(torch->scene(), other);
    torch->transform().SetParent(nullptr);
    EXPECT_EQ(torch->scene(), other);  // stays where it is in the world, in the former root's scene
    // Once detached, torch is a root beside holder, so both count.
    EXPECT_EQ(other.rootCount(), 2);
}

TEST_F(TransformTest, RotateAroundAndTranslateInSelfSpace) {
    GameObject* g = GameObject::Create("G");
    g->transform().SetPosition({1, 0, 0});
    // The orbit turns the object as well as its position: 90 degrees about +y takes +x to -z and
    // its forward from +z to +x.
    g->transform().RotateAround({0, 0, 0}, {0, 1, 0}, 90);
    ExpectNear(g->transform().position(), {0, 0, -1});
    ExpectNear(g->transform().forward(), {1, 0, 0});
    // The offset is read in the object's own axes, so 2 along local z moves it 2 along world +x.
    g->transform().Translate({0, 0, 2});
    ExpectNear(g->transform().position(), {2, 0, -1});
    g->transform().SetForward(Vector3::zero());  // leaves the rotation alone
    ExpectNear(g->transform().forward(), {1, 0, 0});
}

}  // namespace
}  // namespace bw
