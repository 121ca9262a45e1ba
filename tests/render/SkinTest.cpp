// Skinned meshes: the skin follows its bones (bind poses, weights, the figure's own place), in the picture
// and in the custom light's shadow; a bad skin file or a missing bone is reported, not drawn torn.
#include <gtest/gtest.h>

#include "engine/core/PlayerPrefs.h"
#include "engine/render/SkinnedMeshRenderer.h"
#include "tests/render/SceneFixture.h"

namespace bw::test {

namespace {
// A 0.4 m box around `centre`, every vertex moved by bones `a` and `b` with the weights given.
std::shared_ptr<Mesh> SkinnedBox(Vector3 centre, int a, int b, float wb, std::vector<Matrix4x4> bind) {
    auto box = Mesh::CreateBox({0.4f, 0.4f, 0.4f});
    auto m = std::make_shared<Mesh>();
    m->Append(*box, Matrix4x4::TRS(centre, Quaternion::identity(), Vector3::one()));
    BoneWeight w;
    w.bone[0] = uint8_t(a);
    w.bone[1] = uint8_t(b);
    w.weight[0] = 1 - wb;
    w.weight[1] = wb;
    m->SetBoneWeights(std::vector<BoneWeight>(size_t(m->vertexCount()), w));
    m->SetBindPoses(std::move(bind));
    return m;
}
Matrix4x4 BindAt(Vector3 rest) { return Matrix4x4::TRS(rest, Quaternion::identity(), Vector3::one()).inverse(); }
}  // namespace

class SkinTest : public RenderSceneTest {
protected:
    // A figure at `place` with two bones under "Armature": Base at the figure's origin and Arm 1 m above it.
    SkinnedMeshRenderer* MakeFigure(Vector3 place, std::shared_ptr<Mesh> mesh, std::shared_ptr<Material> mat) {
        GameObject* go = GameObject::Create("Figure");
        go->transform().SetPosition(place);
        GameObject* armature = GameObject::Create("Armature");
        armature->transform().SetParent(&go->transform(), false);
        GameObject* base = GameObject::Create("Base");
        base->transform().SetParent(&armature->transform(), false);
        GameObject* arm = GameObject::Create("Arm");
        arm->transform().SetParent(&base->transform(), false);
        arm->transform().SetLocalPosition({0, 1, 0});
        auto* r = go->AddComponent<SkinnedMeshRenderer>();
        r->mesh = std::move(mesh);
        r->rootBone = "Armature";
        r->bones = {"Base", "Base/Arm"};
        r->SetSharedMaterial(std::move(mat));
        return r;
    }
    static Transform& Arm(SkinnedMeshRenderer* r) { return *r->transform().Find("Armature/Base/Arm"); }
    // Screen column of a point on the plane z = 0 for the camera at (0, 1, -3) looking along +z.
    static int Column(float x) { return int(float(kW) / 2 + x / (3 * std::tan(30 * 3.14159265f / 180)) * float(kH) / 2); }
    bool LitAt(float x) { return Pixel(Column(x), kH / 2).r > 0.5f; }
};

// The box hangs on the arm (bind pose: the arm's rest 1 m up): wherever the arm goes, the box goes, by the
// share of its weight; the figure moved as a whole carries it along. A bind pose left out puts the box a
// metre off; a weight read wrongly puts it at the wrong share of the way.
TEST_F(SkinTest, TheSkinFollowsItsBonesByTheirWeights) {
    MakeCamera({0, 1, -3});
    struct Case {
        const char* what;
        float weightOfArm;
        Vector3 armAt;   // the arm bone's local position (rest: 0, 1, 0)
        Vector3 figure;  // where the figure stands
        float expectX;   // where the box shows
    };
    const Case cases[] = {
        {"at rest", 1, {0, 1, 0}, {0, 0, 0}, 0},
        {"the arm moved right", 1, {0.8f, 1, 0}, {0, 0, 0}, 0.8f},
        {"half on the arm, half on the base", 0.5f, {0.8f, 1, 0}, {0, 0, 0}, 0.4f},
        {"the figure moved left", 1, {0, 1, 0}, {-0.8f, 0, 0}, -0.8f},
    };
    for (const Case& c : cases) {
        auto* fig = MakeFigure(c.figure, SkinnedBox({0, 1, 0}, 0, 1, c.weightOfArm, {BindAt({0, 0, 0}), BindAt({0, 1, 0})}),
                               Flat(Color::white()));
        Arm(fig).SetLocalPosition(c.armAt);
        Frame(1);
        EXPECT_TRUE(LitAt(c.expectX)) << c.what << ": the box is at x = " << c.expectX;
        for (float other : {-0.8f, -0.4f, 0.0f, 0.4f, 0.8f}) {
            if (std::fabs(other - c.expectX) <= 0.3f) continue;
            EXPECT_FALSE(LitAt(other)) << c.what << ": nothing at x = " << other;
        }
        Object::DestroyImmediate(&fig->gameObject());
    }
}

// A rotated bone turns the skin around the bone, not around the figure's origin; and the figure is culled
// by where its bones are, not where its rest pose was.
TEST_F(SkinTest, ARotatedBoneTurnsTheSkinAboutItselfAndCullingFollowsTheBones) {
    MakeCamera({0, 1, -3});
    // The box 0.6 m above the arm's joint; the arm turned 90 degrees to the right lays it along +x.
    auto* fig = MakeFigure({0, 0, 0}, SkinnedBox({0, 1.6f, 0}, 1, 0, 0, {BindAt({0, 0, 0}), BindAt({0, 1, 0})}),
                           Flat(Color::white()));
    Arm(fig).SetLocalRotation(Quaternion::Euler(0, 0, -90));
    Frame(1);
    const bool right = LitAt(0.6f), left = LitAt(-0.6f);
    EXPECT_TRUE(right != left) << "the box lies on one side of the joint, 0.6 m from it";
    EXPECT_FALSE(LitAt(0)) << "not above the joint where it rested";
    // The bones walk 40 m away from where the figure's object stands: out of the view.
    fig->transform().Find("Armature")->SetLocalPosition({40, 0, 0});
    Frame(1);
    EXPECT_EQ(rs->lastFrameStats().drawCalls, 0) << "culled by its bones";
    EXPECT_GT(fig->bounds().center.x, 30.0f);
}

// The shadow pass skins too: the box rests 3 m aside but its bone holds it over the floor, so the floor
// under the bone is dark; the bone moved away, the floor is lit.
TEST_F(SkinTest, TheShadowFollowsTheBonesNotTheRestPose) {
    PlayerPrefs::OpenInMemory();
    MakeCamera({0, 0.6f, -0.2f}, {90, 0, 0});
    MakeBox({0, -0.05f, 0}, Flat(Color::white(), "Lit"), {8, 0.1f, 8});
    auto* fig = MakeFigure({0, 0, 0}, SkinnedBox({3, 1, 0}, 1, 0, 0, {BindAt({0, 0, 0}), BindAt({3, 1, 0})}),
                           Flat(Color::white(), "Lit"));
    Shader::SetGlobalVector("_LightPositionRadius", Vector4(0, 2, 0, 1.0f / 36));
    Shader::SetGlobalVector("_LightColorIntensity", Vector4(1, 1, 1, 8));
    Shader::SetGlobalVector("_LightAngleScaleOffset", Vector4(1, 2, 0, 0));
    Shader::SetGlobalVector("_LightForward", Vector4(0, -1, 0, 0));
    auto middle = [&] { return Pixel(kW / 2, kH / 2).g; };
    Arm(fig).SetLocalPosition({0, 1, 0});  // the box, 3 m off at rest, now over the floor's middle
    Frame(1);
    EXPECT_LT(middle(), 0.1f) << "the skinned box shadows the floor under its bone";
    Arm(fig).SetLocalPosition({3, 1, 0});
    Frame(1);
    EXPECT_GT(middle(), 0.3f) << "the bone moved away: the shadow went with it";
    PlayerPrefs::Close();
}

// A bone the renderer names but the figure lacks holds its rest pose (and the log says which); a skin
// file with bad weights or bind poses is refused with its line.
TEST_F(SkinTest, MissingBonesAndBadSkinFilesAreReported) {
    MakeCamera({0, 1, -3});
    auto* fig = MakeFigure({0, 0, 0}, SkinnedBox({0, 1, 0}, 0, 1, 1, {BindAt({0, 0, 0}), BindAt({0, 1, 0})}),
                           Flat(Color::white()));
    fig->bones = {"Base", "Base/Elbow"};
    Frame(1);
    EXPECT_TRUE(LitAt(0)) << "drawn in its rest pose";
    ASSERT_EQ(fig->boneTransforms().size(), 2u);
    EXPECT_EQ(fig->boneTransforms()[1], nullptr);

    std::string err;
    const std::string tri = "v 0 0 0\nv 0 1 0\nv 1 1 0\nf 0 1 2\n";
    const std::string bp = "bp 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n";
    const std::string w = "vw 0 0 0 0 1 0 0 0\n";
    auto ok = Mesh::ParseText(tri + w + "vw 0 0 0 0 1 0 0 0\nvw 0 0 0 0 2 2 0 0\n" + bp, "meshes/s.mesh", &err);
    ASSERT_TRUE(ok) << err;
    EXPECT_TRUE(ok->skinned());
    EXPECT_FLOAT_EQ(ok->boneWeights()[2].weight[0], 0.5f) << "weights are normalised";
    auto again = Mesh::ParseText(Mesh::ToText(*ok), "copy", &err);
    ASSERT_TRUE(again) << err;
    EXPECT_EQ(again->bindPoses().size(), 1u);
    EXPECT_FLOAT_EQ(again->boneWeights()[2].weight[1], 0.5f);
    struct Bad { std::string text; const char* expect; };
    const Bad bad[] = {
        {tri + w + w + bp, "vw count"},
        {tri + w + w + w, "without bind poses"},
        {tri + w + w + "vw 0 1 0 0 0 1 0 0\n" + bp, "weighs bone 1"},
        {tri + "vw 0 0 0 0 0 0 0 0\n", "all zero"},
        {tri + "vw 0 0 0 0 -1 2 0 0\n", "not negative"},
        {tri + "vw 64 0 0 0 1 0 0 0\n", "out of range"},
        {tri + "bp 1 0 0\n", "sixteen"},
    };
    for (const Bad& b : bad) {
        err.clear();
        EXPECT_EQ(Mesh::ParseText(b.text, "meshes/s.mesh", &err), nullptr) << b.text;
        EXPECT_NE(err.find(b.expect), std::string::npos) << err;
    }
}

}  // namespace bw::test
