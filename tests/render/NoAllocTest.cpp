// The render phase allocates nothing once the scene is warm: counted with a replaced operator new.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>

#include "SceneFixture.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/render/SkinnedMeshRenderer.h"
#include "engine/render/UI.h"

#include "support/CountingAllocator.h"

using bw::test::gAllocations;
using bw::test::gCounting;

namespace bw::test {

TEST_F(RenderSceneTest, WarmRenderTestFramesDoNotAllocate) {
    for (bool stereo : {false, true}) {
        MakeSystem(stereo, false, 128, 72);
        RegisterRenderComponents();
        Resources::SetContentRoot(std::filesystem::path(BW_SOURCE_DIR) / "content");
        SceneManager::SetBuildList({"RenderTest"});
        ASSERT_TRUE(SceneManager::LoadScene("RenderTest"));
        // A hint fading in and out, as hints and menu labels do.
        GameObject* hint = GameObject::Create("Hint");
        hint->transform().SetPosition({0, 1.5f, 0});
        auto* label = hint->AddComponent<TextMesh>();
        label->SetText("Pull the lever");
        auto* sub = hint->AddComponent<Text>();
        sub->SetText("Subtitles wrap inside their rectangle");
        // Warm up: particles reach their steady count, buffers their size.
        Frame(240);
        Shader::SetGlobalVector("_LightAngleScaleOffset", Vector4(1, 2, 0, 0));
        Material icon(Shader::Find("Unlit/Cutout"));
        icon.SetFloat("_Cutoff", 1);  // the first write adds the entry; later writes overwrite it
        gAllocations = 0;
        gCounting = true;
        for (int i = 0; i < 60; ++i) {
            // What game code writes every frame: the custom light's globals, a button's cut-off.
            Shader::SetGlobalVector("_LightPositionRadius", Vector4(1, 2, 3, 0.01f));
            Shader::SetGlobalVector("_LightAngleScaleOffset", Vector4(1, 2, 0, 0));
            icon.SetFloat("_Cutoff", 1.0f - float(i) / 60.0f);
            label->SetColor(Color(1, 1, 1, 0.2f + float(i) / 100.0f));
            sub->SetColor(Color(1, 1, 1, 0.2f + float(i) / 100.0f));
            rs->PreRender(1.0f / 60.0f);
            rs->Render();
        }
        gCounting = false;
        EXPECT_EQ(gAllocations.load(), 0) << (stereo ? "stereo" : "mono");
        EXPECT_GT(rs->lastFrameStats().drawCalls, 5);
    }
}

// Figures walking through a lit room, seen in stereo with the light's shadow: the frames allocate nothing,
// and each figure that moved sends its palette once a frame (not per eye or shadow face); one standing still
// sends nothing.
TEST_F(RenderSceneTest, SkinnedFiguresUploadTheirBonesOnceAFrameAndDoNotAllocate) {
    PlayerPrefs::OpenInMemory();
    PlayerPrefs::SetInt("Shadows", 1);  // off by default in stereo
    MakeSystem(true, false, 128, 72);
    MakeCamera({0, 1, -4});
    MakeBox({0, -0.05f, 0}, Flat(Color::white(), "Lit"), {8, 0.1f, 8});
    auto box = Mesh::CreateBox({0.3f, 0.3f, 0.3f});
    std::vector<Transform*> arms;
    for (int i = 0; i < 4; ++i) {
        GameObject* go = GameObject::Create("Figure");
        go->transform().SetPosition({float(i) - 1.5f, 0, 0});
        GameObject* root = GameObject::Create("Root");
        root->transform().SetParent(&go->transform(), false);
        GameObject* arm = GameObject::Create("Arm");
        arm->transform().SetParent(&root->transform(), false);
        arm->transform().SetLocalPosition({0, 1, 0});
        auto mesh = std::make_shared<Mesh>();
        mesh->Append(*box, Matrix4x4::TRS({0, 1, 0}, Quaternion::identity(), Vector3::one()));
        mesh->SetBoneWeights(std::vector<BoneWeight>(size_t(mesh->vertexCount()), BoneWeight{}));
        mesh->SetBindPoses({Matrix4x4::TRS({0, 1, 0}, Quaternion::identity(), Vector3::one()).inverse()});
        auto* r = go->AddComponent<SkinnedMeshRenderer>();
        r->mesh = mesh;
        r->rootBone = "Root";
        r->bones = {"Arm"};
        r->SetSharedMaterial(Flat(Color::white(), "Lit"));
        arms.push_back(&arm->transform());
    }
    Shader::SetGlobalVector("_LightPositionRadius", Vector4(0, 2.5f, -1, 1.0f / 64));
    Shader::SetGlobalVector("_LightColorIntensity", Vector4(1, 1, 1, 4));
    Shader::SetGlobalVector("_LightAngleScaleOffset", Vector4(1, 2, 0, 0));
    Shader::SetGlobalVector("_LightForward", Vector4(0, -1, 0, 0));
    auto step = [&](int i) {
        for (size_t k = 0; k + 1 < arms.size(); ++k)  // the last figure stands still
            arms[k]->SetLocalRotation(Quaternion::Euler(0, 0, 20 * std::sin(float(i) * 0.1f + float(k))));
        rs->PreRender(1.0f / 60.0f);
        rs->Render();
    };
    for (int i = 0; i < 30; ++i) step(i);
    gAllocations = 0;
    gCounting = true;
    int uploads = 0, frames = 0, shadowFrames = 0;
    for (int i = 30; i < 90; ++i) {
        step(i);
        uploads += rs->lastFrameStats().skinUploads;
        shadowFrames += rs->lastFrameStats().shadowFaces > 0;
        ++frames;
    }
    gCounting = false;
    EXPECT_EQ(gAllocations.load(), 0);
    EXPECT_EQ(uploads, 3 * frames) << "three moving figures, one upload each a frame";
    EXPECT_EQ(shadowFrames, frames) << "their shadow is drawn anew as they move";
    PlayerPrefs::DeleteKey("Shadows");
    PlayerPrefs::Close();
}

}  // namespace bw::test
