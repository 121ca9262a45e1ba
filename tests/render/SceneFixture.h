// An engine with a render system on the shared headless context, for component-level tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "GLFixture.h"
#include "engine/core/Core.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Renderers.h"

namespace bw::test {

// Base fixture that runs an Engine with a headless RenderSystem and lets tests build small scenes
// and read the pixels back. SetUp resets the shared shader and render settings, then MakeSystem
// creates the renderer and registers it; a test may call MakeSystem again for other options. The
// usual path is to place cameras and boxes with the Make helpers, advance with Frame, then look at
// Pixel or Coverage. The fixture owns both engine and renderer, and the engine is given only a raw
// pointer, so the renderer must be removed from it before being destroyed.
class RenderSceneTest : public ::testing::Test {
protected:
    static constexpr int kW = 64, kH = 64;

    void SetUp() override {
        std::string why;
        if (!SharedGL(&why)) GTEST_SKIP() << "no headless GL context (EGL surfaceless on Mesa): " << why;
        EngineConfig cfg;
        cfg.virtualClock = true;
        engine = std::make_unique<Engine>(cfg);
        SceneManager::CreateScene("Main");
        // Shader globals and render settings are static, so values left by an earlier test would
        // change this one's pixels.
        Shader::ClearGlobals();
        RenderSettings::Reset();
        // Darkness reads as zero in pixel checks.
        RenderSettings::ambientLight = Color::black();
        MakeSystem(false);
    }
    void TearDown() override {
        // TearDown also runs after a skipped SetUp, when neither renderer nor engine exists, hence
        // the null checks.
        if (rs && rs->device()) {
            EXPECT_EQ(rs->device()->CheckErrors("the test"), 0) << "GL reported errors";
        }
        if (engine) {
            // The order matters: detach the renderer, destroy the engine with its scene, and only
            // then shut the renderer down.
            engine->RemoveSystem(rs.get());
            engine.reset();
        }
        if (rs) rs->Shutdown();
        rs.reset();
    }
    void MakeSystem(bool stereo, bool noRender = false, int w = kW, int h = kH, bool stats = false) {
        // The old renderer is detached and shut down before the new one starts, so the engine
        // never steps one that is being replaced.
        if (rs) {
            engine->RemoveSystem(rs.get());
            rs->Shutdown();
        }
        RenderOptions o;
        o.headless = true;
        o.width = w;
        o.height = h;
        o.stereo = stereo;
        o.noRender = noRender;
        o.stats = stats;
        rs = std::make_unique<RenderSystem>(o);
        std::string err;
        // A failed Init returns from here before AddSystem, so the engine never gets a renderer
        // that did not start.
        ASSERT_TRUE(rs->Init(&err)) << err;
        // Exact colours below: the tone curve has its own test.
        if (rs->device()) rs->device()->SetToneCurve(false);
        engine->AddSystem(rs.get());
    }

    Camera* MakeCamera(Vector3 pos, Vector3 euler = {}, const char* tag = "MainCamera") {
        GameObject* go = GameObject::Create("Camera");
        go->SetTag(tag);
        go->transform().SetPosition(pos);
        go->transform().SetEulerAngles(euler);
        Camera* c = go->AddComponent<Camera>();
        // A black background keeps pixels that no surface covers out of Coverage.
        c->backgroundColor = Color::black();
        return c;
    }
    MeshRenderer* MakeBox(Vector3 pos, std::shared_ptr<Material> mat, Vector3 scale = Vector3::one(),
                          bool isStatic = false) {
        GameObject* go = GameObject::Create("Box");
        go->SetStatic(isStatic);
        go->transform().SetPosition(pos);
        go->transform().SetLocalScale(scale);
        MeshRenderer* r = go->AddComponent<MeshRenderer>();
        r->mesh = BoxMesh();
        r->SetSharedMaterial(std::move(mat));
        return r;
    }
    static std::shared_ptr<Mesh> BoxMesh() {
        // Created on first use and kept for the whole process, so boxes in all tests share one
        // mesh and a change to it would reach them all.
        static std::shared_ptr<Mesh> m = Mesh::CreateBox();
        return m;
    }
    static std::shared_ptr<Material> Flat(Color c, const char* shader = "Unlit") {
        // Each call makes a new material, so recolouring one box leaves the others alone.
        auto m = std::make_shared<Material>(Shader::Find(shader));
        m->SetColor(c);
        return m;
    }
    void Frame(int n = 1) {
        for (int i = 0; i < n; ++i) engine->Step();
    }
    Color Pixel(int x, int y) {
        // Reads the whole screen on every call. Pixels are four bytes, so at width 64 the pixel x
        // = 2, y = 1 starts at byte 264. The coordinates are not range-checked.
        rs->device()->ReadScreen(_px);
        size_t i = (size_t(y) * size_t(rs->device()->screenWidth()) + size_t(x)) * 4;
        return {_px[i] / 255.0f, _px[i + 1] / 255.0f, _px[i + 2] / 255.0f, _px[i + 3] / 255.0f};
    }
    // Share of pixels brighter than `level`.
    float Coverage(float level = 0.05f) {
        rs->device()->ReadScreen(_px);
        // The three colour channels are summed and compared with level * 3 * 255; the default 0.05
        // gives 38.25, so a sum of 39 counts as bright. Alpha is ignored.
        int n = 0, total = int(_px.size() / 4);
        for (size_t i = 0; i < _px.size(); i += 4)
            if (_px[i] + _px[i + 1] + _px[i + 2] > level * 3 * 255) ++n;
        // An empty readback gives 0 instead of dividing by zero.
        return total ? float(n) / float(total) : 0;
    }

    std::unique_ptr<Engine> engine;
    std::unique_ptr<RenderSystem> rs;
    // Readback buffer shared by Pixel, Coverage and derived tests; each ReadScreen into it
    // replaces the previous picture.
    std::vector<uint8_t> _px;
};

}  // namespace bw::test
