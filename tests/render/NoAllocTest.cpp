// The render phase allocates nothing once the scene is warm: counted with a replaced operator new.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>

#include "SceneFixture.h"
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

}  // namespace bw::test
