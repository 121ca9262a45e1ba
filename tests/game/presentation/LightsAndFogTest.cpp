// The custom light's values and lifecycle, rooms handing the one light over, the fog volumes'
// depth, and the manager's choice of fog and camera background.
#include <gtest/gtest.h>

#include <cmath>

#include "game/support/ClockFixture.h"
#include "game/support/RigFixture.h"

#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/Shader.h"
#include "game/presentation/CustomLight.h"
#include "game/presentation/FogVolume.h"
#include "game/vr/VRController.h"

namespace bw::test {

namespace {
Vector4 Global(const char* name) { return Shader::GetGlobalVector(name); }

template <class T, class V>
void SetField(T* c, const char* name, V value) {
    const FieldInfo* f = c->GetTypeInfo().FindField(name);
    ASSERT_NE(f, nullptr) << name;
    *static_cast<V*>(f->Addr(static_cast<Component*>(c))) = value;
}
}  // namespace

class LightsTest : public ClockTest {
protected:
    void SetUp() override {
        ClockTest::SetUp();
        Shader::ClearGlobals();
        RenderSettings::Reset();
    }
    CustomLight* MakeLight(Vector3 at, float radius = 10, Color c = Color(1, 0.5f, 0.25f, 1)) {
        GameObject* go = GameObject::Create("Light");
        go->transform().SetPosition(at);
        go->SetActive(false);
        auto* l = go->AddComponent<CustomLight>();
        l->_LightRadius = radius;
        l->_LightColor = c;
        go->SetActive(true);
        return l;
    }
    // The player's body: the rig as the player scene builds it.
    GameObject* MakePlayer(Vector3 at) {
        Rig r = MakeRig(at);
        r.body->SetLayer(LayerMask::NameToLayer("Player"));
        camera = r.camera->gameObject().GetComponent<Camera>();
        Frames(1);
        r.body->transform().SetPosition(at);
        return r.body;
    }
    Camera* camera = nullptr;
};

TEST_F(LightsTest, ConeValuesOfPointAndSpotLights) {
    const float c45 = std::cos(45 * Mathf::Deg2Rad);
    struct Case { bool spot; float angle, inner, scale, offset; const char* what; };
    const Case cases[] = {
        {false, 90, 100, 1, 2, "a point light passes every direction"},
        {true, 90, 100, 1000, -c45 * 1000, "inner 100 %: the narrowest rim, a hard edge"},
        {true, 90, 150, 1000, -c45 * 1000, "inner above 100 % is clamped"},
        {true, 180, 0, 1, 0, "a half-space with the softest edge"},
        {true, 90, 50, 1 / (std::cos(22.5f * Mathf::Deg2Rad) - c45),
         -c45 / (std::cos(22.5f * Mathf::Deg2Rad) - c45), "inner half of the half angle"},
    };
    for (const Case& c : cases) {
        Vector2 so = CustomLight::ConeScaleOffset(c.spot, c.angle, c.inner);
        EXPECT_NEAR(so.x, c.scale, std::fabs(c.scale) * 1e-3f + 1e-4f) << c.what;
        EXPECT_NEAR(so.y, c.offset, std::fabs(c.offset) * 1e-3f + 1e-4f) << c.what;
    }
    // A spot light publishes its cone; the shader's test then cuts at the outer angle.
    CustomLight* l = MakeLight({0, 2, 0});
    l->isSpot = true;
    l->spotAngle = 60;
    l->innerSpotPercent = 50;
    Frames(2);
    Vector2 expect = CustomLight::ConeScaleOffset(true, 60, 50);
    EXPECT_NEAR(Global("_LightAngleScaleOffset").x, expect.x, 1e-3f);
    EXPECT_NEAR(Global("_LightAngleScaleOffset").y, expect.y, 1e-3f);
    float edge = std::cos(30 * Mathf::Deg2Rad) * expect.x + expect.y;
    EXPECT_NEAR(edge, 0, 1e-3f);
}

TEST_F(LightsTest, EnablingPublishesDisablingAndDestroyingZeroAtOnce) {
    CustomLight* l = MakeLight({1, 2, 3}, 4);
    // Enabled: the node's position and 1/r², the colour and full intensity, a point light's cone.
    EXPECT_EQ(Global("_LightPositionRadius"), Vector4(1, 2, 3, 1.0f / 16));
    EXPECT_EQ(Global("_LightColorIntensity"), Vector4(1, 0.5f, 0.25f, 8));
    EXPECT_EQ(Global("_LightAngleScaleOffset"), Vector4(1, 2, 0, 0));
    EXPECT_EQ(Global("_LightForward"), Vector4(0, 0, 1, 0));
    Frames(3);
    // Disabling the only light: no light in the very same frame, not the next one.
    l->SetEnabled(false);
    EXPECT_EQ(Global("_LightPositionRadius"), Vector4(0, 0, 0, 0));
    EXPECT_EQ(Global("_LightColorIntensity"), Vector4(0, 0, 0, 0));
    EXPECT_EQ(Global("_LightAngleScaleOffset"), Vector4(1, 2, 0, 0));
    l->SetEnabled(true);
    EXPECT_EQ(Global("_LightColorIntensity").w, 8) << "re-enabled at full intensity";
    Object::Destroy(&l->gameObject());
    Frames(1);
    EXPECT_EQ(Global("_LightColorIntensity"), Vector4(0, 0, 0, 0));
    // A scene without a light of its own starts dark whatever was left before.
    Shader::SetGlobalVector("_LightColorIntensity", Vector4(1, 1, 1, 5));
    GameObject::Create("Reset")->AddComponent<CustomLightReset>();
    Frames(1);
    EXPECT_EQ(Global("_LightColorIntensity"), Vector4(0, 0, 0, 0));
}

TEST_F(LightsTest, FlickerStaysCloseToTheNodeAndItsIntensity) {
    CustomLight* l = MakeLight({5, 2, 0});
    float lo = 100, hi = -100, far = 0;
    for (int i = 0; i < 600; ++i) {
        Frames(1);
        Vector4 p = Global("_LightPositionRadius");
        float w = Global("_LightColorIntensity").w;
        lo = std::min(lo, w);
        hi = std::max(hi, w);
        far = std::max(far, (Vector3(p.x, p.y, p.z) - Vector3(5, 2, 0)).magnitude());
    }
    EXPECT_GE(lo, 7.0f);
    EXPECT_LE(hi, 9.0f);
    EXPECT_GT(hi - lo, 0.3f) << "it flickers";
    EXPECT_LE(far, 0.05f * std::sqrt(3.0f) + 1e-4f);
    EXPECT_GT(far, 0.005f) << "it wavers";
    // Bullet time does not slow the flame: the light runs on the engine's frame time.
    (void)l;
}

TEST_F(LightsTest, RoomLightFollowsThePlayerAcrossRoomsWithoutADarkFrame) {
    // Two rooms side by side, as two zones loaded together; each has its own lamp and box.
    auto room = [&](float x, Color c) {
        CustomLight* l = MakeLight({x, 2.8f, 0}, 14, c);
        l->SetEnabled(false);
        GameObject* sw = GameObject::Create("Switch");
        sw->transform().SetPosition({x, 2, 0});
        auto* box = sw->AddComponent<BoxCollider>();
        box->SetIsTrigger(true);
        box->SetSize({10, 6, 10});
        auto* s = sw->AddComponent<RoomLightSwitch>();
        SetField(s, "_light", Ref<CustomLight>(l));
        return l;
    };
    CustomLight* a = room(0, Color(1, 0, 0, 1));
    CustomLight* b = room(10, Color(0, 0, 1, 1));
    GameObject* p = MakePlayer({1, 0.9f, 0});
    Frames(2);
    EXPECT_TRUE(a->enabled());
    EXPECT_FALSE(b->enabled());
    EXPECT_EQ(Global("_LightColorIntensity").x, 1);
    // Into the second room: its light, not the reset of the first, is what the frame ends with.
    p->transform().SetPosition({9, 0.9f, 0});
    Frames(1);
    EXPECT_FALSE(a->enabled());
    EXPECT_TRUE(b->enabled());
    EXPECT_EQ(Global("_LightColorIntensity").z, 1);
    EXPECT_GT(Global("_LightColorIntensity").w, 0);
    EXPECT_NEAR(Global("_LightPositionRadius").x, 10, 0.2f);
    // And back, against the order the switches run in.
    p->transform().SetPosition({1, 0.9f, 0});
    Frames(1);
    EXPECT_TRUE(a->enabled());
    EXPECT_EQ(Global("_LightColorIntensity").x, 1);
    EXPECT_GT(Global("_LightColorIntensity").w, 0);
}

class FogTest : public LightsTest {
protected:
    FogVolume* MakeVolume(Vector3 at, Vector3 size, float density, Color colour, float scale = 0.5f) {
        GameObject* go = GameObject::Create("Fog");
        go->SetActive(false);
        go->transform().SetPosition(at);
        auto* box = go->AddComponent<BoxCollider>();
        box->SetSize(size);
        auto* v = go->AddComponent<FogVolume>();
        SetField(v, "_fogDensity", density);
        SetField(v, "_fogColor", colour);
        SetField(v, "_scale", scale);
        go->SetActive(true);
        return v;
    }
    FogVolumeManager* MakeManager() { return GameObject::Create("FogManager")->AddComponent<FogVolumeManager>(); }
};

TEST_F(FogTest, DepthIsFullInTheInnerBoxAndFallsWithSquaredDistanceToTheEdge) {
    // Outer box 20 x 20 around the origin, inner box half of it (x and z from -5 to 5).
    FogVolume* v = MakeVolume({0, 0, 0}, {20, 4, 20}, 0.2f, Color::gray());
    Frames(1);
    const float half = 5 + 5 / std::sqrt(2.0f);  // half way in squared distance to the edge
    struct Case { Vector3 p; float factor; const char* what; };
    const Case cases[] = {
        {{0, 0, 0}, 1, "centre"},
        {{5, 0, 0}, 1, "on the inner box's face"},
        {{half, 0, 0}, 0.5f, "half way in squared distance (+x)"},
        {{0, 1.9f, -half}, 0.5f, "half way (-z), height ignored"},
        {{10, 0, 0}, 0, "the outer edge"},
        {{7.5f, 0, 7.5f}, 0.75f, "diagonal from the inner corner, a quarter of the way squared"},
        {{10, 0, 10}, 0, "the outer corner"},
    };
    for (const Case& c : cases) EXPECT_NEAR(v->DepthFactor(c.p), c.factor, 1e-4f) << c.what;
    // The exit point of a ray straight along an axis, and along the diagonal through the corner.
    EXPECT_EQ(FogVolume::HorizontalExitPoint({5, 0, 2}, {1, 0, 0}, {0, 0, 0}, {10, 2, 10}), Vector3(10, 0, 2));
    EXPECT_EQ(FogVolume::HorizontalExitPoint({5, 0, 5}, {1, 0, 1}, {0, 0, 0}, {10, 2, 10}), Vector3(10, 0, 10));
    EXPECT_EQ(FogVolume::HorizontalExitPoint({0, 0, -5}, {0, 0, -1}, {0, 0, 0}, {10, 2, 10}), Vector3(0, 0, -10));
}

TEST_F(FogTest, DensestVolumeSetsTheFogAndTheBackgroundTurnsBlackWhenThin) {
    FogVolumeManager* m = MakeManager();
    FogVolume* thin = MakeVolume({0, 0, 0}, {20, 4, 20}, 0.05f, Color(0, 1, 0, 1));
    FogVolume* thick = MakeVolume({0, 0, 0}, {20, 4, 20}, 0.3f, Color(1, 0, 0, 1));
    GameObject* p = MakePlayer({0, 0.9f, 0});
    ASSERT_EQ(m->volumes().size(), 2u);
    // Standing in both (the trigger path is physics'; the volumes are told directly here).
    Collider* body = p->AddComponent<BoxCollider>();
    for (FogVolume* v : {thin, thick}) static_cast<Component*>(v)->OnTriggerEnter(*body);
    Frames(2);
    EXPECT_TRUE(RenderSettings::fog);
    EXPECT_EQ(RenderSettings::fogMode, FogMode::ExponentialSquared);
    // Still thin (first frames): the background stays black while the density is at most 0.01.
    ASSERT_LE(thick->currentDensity(), 0.01f);
    EXPECT_EQ(camera->backgroundColor, Color::black());
    Frames(240);
    ASSERT_GT(thick->currentDensity(), 0.01f);
    EXPECT_GT(thick->currentDensity(), thin->currentDensity());
    // The densest volume's density (a frame behind at most, whichever of them updates first).
    EXPECT_NEAR(RenderSettings::fogDensity, thick->currentDensity(), thick->currentDensity() * 0.02f);
    Color bg = camera->backgroundColor;
    EXPECT_GT(bg.r, 0.1f) << "the background shows the densest volume's colour";
    EXPECT_LT(bg.g, bg.r * 0.1f) << "not the thin one's green";
    EXPECT_EQ(bg, RenderSettings::fogColor);
    EXPECT_EQ(camera->clearFlags, CameraClearFlags::SolidColor);

    // Leaving: each frame loses the frame's fraction of what is left; fog stays on meanwhile.
    for (FogVolume* v : {thin, thick}) static_cast<Component*>(v)->OnTriggerExit(*body);
    float before = thick->currentDensity();
    Frames(1);
    EXPECT_NEAR(thick->currentDensity(), before * (1 - 1 / 60.0f), before * 1e-3f);
    EXPECT_TRUE(RenderSettings::fog);
    // A disabled volume drops to nothing at once; with none left the fog goes off.
    thin->SetEnabled(false);
    thick->SetEnabled(false);
    EXPECT_EQ(thick->currentDensity(), 0);
    Frames(1);
    EXPECT_FALSE(RenderSettings::fog);
    EXPECT_EQ(camera->backgroundColor, Color::black());
}

TEST_F(FogTest, ASecondManagerRemovesItself) {
    FogVolumeManager* first = MakeManager();
    Ref<FogVolumeManager> second = MakeManager();
    Frames(1);
    EXPECT_EQ(FogVolumeManager::OneAndOnly(), first);
    EXPECT_FALSE(second) << "the duplicate is destroyed";
}

}  // namespace bw::test
