// Cameras, renderers and the render system on small headless frames.
#include <gtest/gtest.h>

#include "SceneFixture.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/UI.h"
#include "engine/render/gl/GL.h"

namespace bw::test {

// A GL error reaches the engine log in the frame it happens, without --stats, so a scenario's
// `expect no-log` and the log file see it.
TEST_F(RenderSceneTest, AGLErrorIsLoggedByTheNextFrame) {
    MakeCamera({0, 0, -5});
    Frame();
    // The capture opens after the first frame, so messages from setting up the scene and drawing
    // it once are not searched.
    LogCapture cap;
    glf::glEnable(0xFFFF);  // not a capability: GL_INVALID_ENUM
    // GL keeps an error flag set until it is read, so the error raised between two frames is still
    // there for this frame to pick up and log.
    Frame();
    EXPECT_TRUE(cap.Contains("GL error 0x0500")) << "GL errors are only checked with --stats";
}

TEST_F(RenderSceneTest, MainCameraIsTheEnabledOneTaggedMainCamera) {
    EXPECT_EQ(Camera::main(), nullptr);
    // The untagged camera is made first and stays enabled throughout, so a lookup that merely took
    // the first enabled camera would return it instead of null or the tagged one.
    Camera* other = MakeCamera({0, 0, 0}, {}, "Untagged");
    Camera* main = MakeCamera({0, 0, 0});
    EXPECT_EQ(Camera::main(), main);
    main->SetEnabled(false);
    EXPECT_EQ(Camera::main(), nullptr);
    main->SetEnabled(true);
    // The component is enabled again before its object is switched off, so the last check depends
    // on the object's active state alone.
    main->gameObject().SetActive(false);
    EXPECT_EQ(Camera::main(), nullptr);
    (void)other;
}

TEST_F(RenderSceneTest, CamerasDrawInDepthOrderIntoTheirRects) {
    // The full-screen camera clears red; the deeper one clears its right half green afterwards.
    Camera* later = MakeCamera({0, 0, 0}, {}, "Untagged");
    // This camera was created first but must draw last. In creation order, the full-screen red
    // clear would come second and wipe out the green half.
    later->depth = 1;
    later->rect = {0.5f, 0, 0.5f, 1};
    later->backgroundColor = Color::green();
    Camera* first = MakeCamera({0, 0, 0});
    first->backgroundColor = Color::red();
    Frame();
    EXPECT_EQ(Pixel(8, 32), Color::red());
    EXPECT_EQ(Pixel(56, 32), Color::green());
    EXPECT_EQ(rs->lastFrameStats().cameras, 2);
}

TEST_F(RenderSceneTest, CullingMaskHidesLayers) {
    Camera* cam = MakeCamera({0, 0, -3});
    MeshRenderer* box = MakeBox({0, 0, 0}, Flat(Color::white()));
    box->gameObject().SetLayer(5);
    Frame();
    EXPECT_GT(Pixel(32, 32).r, 0.9f);
    // The mask has one bit per layer. Clearing bit 5 leaves every other layer visible, so the box
    // on layer 5 is what disappears.
    cam->cullingMask = LayerMask(~(1 << 5));
    Frame();
    EXPECT_LT(Pixel(32, 32).r, 0.1f);
    box->SetEnabled(false);
    // All bits are set again, so the mask can no longer be what hides the box and the dark pixel
    // must come from the disabled renderer.
    cam->cullingMask = LayerMask(-1);
    Frame();
    EXPECT_LT(Pixel(32, 32).r, 0.1f) << "a disabled renderer draws nothing";
}

TEST_F(RenderSceneTest, MaterialInstanceIsPerRendererAndSharedMaterialIsShared) {
    MakeCamera({0, 0, -4});
    auto shared = Flat(Color::white());
    MeshRenderer* a = MakeBox({-1, 0, 0}, shared);
    MeshRenderer* b = MakeBox({1, 0, 0}, shared);
    // Asking for material() gives this renderer a copy of its own and swaps it in. The colour is
    // written to that copy, which is why the shared asset still reads white below and the two
    // sharedMaterial() results differ.
    a->material()->SetColor(Color::red());  // highlighting one leaves the other alone
    Frame();
    int ax = 32 - 11, bx = 32 + 11;
    EXPECT_EQ(Pixel(ax, 32), Color::red());
    EXPECT_EQ(Pixel(bx, 32), Color::white());
    EXPECT_EQ(shared->color(), Color::white());
    EXPECT_TRUE(a->hasMaterialInstance());
    EXPECT_NE(a->sharedMaterial(), b->sharedMaterial());
    // Writes through the shared asset reach every renderer still using it.
    shared->SetColor(Color::blue());
    Frame();
    // The second box never asked for its own material, so it follows the shared asset to blue,
    // while the first keeps the red of its detached copy.
    EXPECT_EQ(Pixel(bx, 32), Color::blue());
    EXPECT_EQ(Pixel(ax, 32), Color::red());
}

TEST_F(RenderSceneTest, StaticBoxesSharingAMaterialAreBatched) {
    MakeCamera({0, 1.6f, -1}, {10, 0, 0});
    auto stone = Flat(Color(0.5f, 0.5f, 0.5f, 1), "Lit");
    auto wood = Flat(Color(0.6f, 0.4f, 0.2f, 1), "Lit");
    // A room of 2,000 boxes in a few materials: well within the 20 draw-call budget.
    for (int i = 0; i < 2000; ++i)
        MakeBox({float(i % 50) * 0.5f - 12, float(i / 50 % 4) * 0.5f, float(i / 200) * 0.5f + 2},
                i % 3 == 0 ? wood : stone, Vector3(0.4f, 0.4f, 0.4f), true);
    // The loop fills a grid of 50 by 4 by 10 places, 0.5 apart with boxes 0.4 wide, so no two
    // boxes overlap or share a position. The position lookup further down relies on that.
    Frame();
    EXPECT_LE(rs->lastFrameStats().drawCalls, 20);
    // A box is 12 triangles, so the full 24,000 must be submitted. A low draw-call count reached
    // by dropping boxes would fail here.
    EXPECT_EQ(rs->lastFrameStats().triangles, 2000 * 12);
    // One batch per material: wood and stone.
    EXPECT_EQ(rs->staticBatchCount(), 2);
    // One box taking its own material leaves its batch and draws alone.
    std::vector<MeshRenderer*> all;
    Object::FindObjectsOfType<MeshRenderer>(all);
    MeshRenderer* front = nullptr;
    // The box at (0, 0, 2) is number 24: 24 * 0.5 - 12 = 0 across, row 0 and depth 0 + 2.
    // Multiples of 0.5 are exact in a float, so comparing with == works.
    for (MeshRenderer* r : all)
        if (r->transform().position() == Vector3(0, 0, 2)) front = r;
    ASSERT_NE(front, nullptr);
    front->material()->SetColor(Color::red());
    Frame();
    // The two batches remain and the box with its own material adds a third call. The triangle
    // total stays the same because the box has moved between draws, not vanished.
    EXPECT_EQ(rs->lastFrameStats().drawCalls, 3);
    EXPECT_EQ(rs->lastFrameStats().triangles, 2000 * 12);
    // Moving (non-static) boxes are drawn one by one, and only when in view.
    for (int i = 0; i < 10; ++i) MakeBox({0, 0, 5}, stone);
    // The camera stands at z = -1 and looks towards +z, so these ten are behind it and must be
    // culled.
    for (int i = 0; i < 10; ++i) MakeBox({0, 0, -5}, stone);
    Frame();
    // Three calls from before plus the ten boxes in view. Those ten use the same stone material as
    // a batch and still cost one call each, because they are not static.
    EXPECT_EQ(rs->lastFrameStats().drawCalls, 13);
}

TEST_F(RenderSceneTest, AStaticObjectThatMovesIsDrawnWhereItIs) {
    MakeCamera({0, 0, -4});
    auto white = Flat(Color::white());
    MeshRenderer* a = MakeBox({-1.5f, 0, 0}, white, Vector3::one(), true);
    MakeBox({1.5f, 0, 0}, white, Vector3::one(), true);
    Frame();
    EXPECT_EQ(rs->staticBatchCount(), 1);
    EXPECT_GT(Pixel(32 - 16, 32).r, 0.9f);
    // A door marked static by mistake still opens on screen.
    a->transform().SetPosition({0, 0, 0});
    Frame();
    EXPECT_GT(Pixel(32, 32).r, 0.9f);
    // The old place must be empty too. A batch still holding the box's earlier vertices would
    // leave a second image of it here.
    EXPECT_LT(Pixel(32 - 16, 32).r, 0.1f);
    // Once one of its two boxes has moved, the batch is given up altogether, and both boxes are
    // drawn singly, hence two calls.
    EXPECT_EQ(rs->staticBatchCount(), 0);
    EXPECT_EQ(rs->lastFrameStats().drawCalls, 2);
}

TEST_F(RenderSceneTest, StereoDrawsBothEyesSideBySide) {
    MakeSystem(true);
    MakeCamera({0, 0, -3});
    MakeBox({0, 0, 0}, Flat(Color::white()), {0.5f, 0.5f, 0.5f});
    Frame();
    // Each half shows the box near its own centre, shifted a little by the eye offset.
    EXPECT_GT(Pixel(16, 32).r, 0.9f);
    EXPECT_GT(Pixel(48, 32).r, 0.9f);
    // The columns beside the seam stay dark. A single picture spanning the whole width would put
    // the box right there.
    EXPECT_LT(Pixel(31, 32).r + Pixel(33, 32).r, 0.2f);
    // There is one camera in the scene, counted once for each eye it is drawn for.
    EXPECT_EQ(rs->lastFrameStats().cameras, 2);
    // With eye cameras present, those are used instead (and skipped in mono).
    Camera* l = MakeCamera({-0.5f, 0, -3}, {}, "LeftEye");
    Camera* r = MakeCamera({0.5f, 0, -3}, {}, "RightEye");
    l->backgroundColor = Color::red();
    r->backgroundColor = Color::green();
    Frame();
    // The corners show background colour and no box, so they tell which camera filled which half.
    EXPECT_EQ(Pixel(2, 2), Color::red());
    EXPECT_EQ(Pixel(62, 2), Color::green());
    // The eye cameras still exist after the switch to mono, so the black corner comes from the
    // main camera, not from their absence.
    MakeSystem(false);
    Frame();
    EXPECT_EQ(Pixel(2, 2), Color::black()) << "mono ignores the eye cameras";
}

namespace {
// An image effect that darkens the picture through the brightness pass.
class DarkenEffect : public Behaviour {
    BW_COMPONENT(DarkenEffect, Behaviour)
public:
    // When set, the hook passes the picture on unchanged, which separates the cost of running the
    // hook from the effect itself.
    bool copyOnly = false;
    int calls = 0;
    void OnRenderImage(RenderTexture* src, RenderTexture* dst) override {
        ++calls;
        if (copyOnly) {
            Graphics::Blit(src, dst);
            return;
        }
        // The material is needed for this one blit, so it lives on the stack and is gone when the
        // hook returns.
        Material m(Shader::Find("Hidden/BrightnessContrast"));
        m.SetFloat("_Brightness", 0.5f);
        Graphics::Blit(src, dst, &m);
    }
};
// Does not override OnRenderImage, so it stands for an ordinary script sitting among image
// effects.
class Bystander : public Behaviour {
    BW_COMPONENT(Bystander, Behaviour)
};
}  // namespace

TEST_F(RenderSceneTest, ImageEffectHookRunsOnTheCameraObject) {
    Camera* cam = MakeCamera({0, 0, -3});
    cam->backgroundColor = Color(0.8f, 0.8f, 0.8f, 1);
    auto* fx = cam->gameObject().AddComponent<DarkenEffect>();
    Frame();
    EXPECT_EQ(fx->calls, 1);
    // The background of 0.8 times a brightness of 0.5 gives 0.4.
    EXPECT_NEAR(Pixel(5, 5).r, 0.4f, 0.02f);
    fx->copyOnly = true;
    Frame();
    EXPECT_NEAR(Pixel(5, 5).r, 0.8f, 0.02f);
    fx->SetEnabled(false);
    Frame();
    // Two calls from the two earlier frames. The count not rising shows that a disabled effect is
    // skipped, not run with its result thrown away.
    EXPECT_EQ(fx->calls, 2);
    // A behaviour without the hook leaves the picture as it was.
    cam->gameObject().AddComponent<Bystander>();
    Frame();
    EXPECT_NEAR(Pixel(5, 5).r, 0.8f, 0.02f);
}

TEST_F(RenderSceneTest, ImageEffectsChainInComponentOrder) {
    Camera* cam = MakeCamera({0, 0, -3});
    cam->backgroundColor = Color(0.8f, 0.8f, 0.8f, 1);
    auto* a = cam->gameObject().AddComponent<DarkenEffect>();
    auto* b = cam->gameObject().AddComponent<DarkenEffect>();
    Frame();
    // Both hooks run once in the frame, the second on the output of the first: 0.8 * 0.5 * 0.5 =
    // 0.2.
    EXPECT_EQ(a->calls, 1);
    EXPECT_EQ(b->calls, 1);
    EXPECT_NEAR(Pixel(5, 5).r, 0.2f, 0.02f) << "each pass halves the brightness of the one before";
    a->copyOnly = true;
    Frame();
    EXPECT_NEAR(Pixel(5, 5).r, 0.4f, 0.02f);
    // A middle hook that writes nothing hands its source on.
    auto* silent = cam->gameObject().AddComponent<Bystander>();
    (void)silent;
    // This effect comes after the bystander and copies what it is given. It can show 0.4 only if
    // the result of the effect before the bystander gets through.
    auto* c = cam->gameObject().AddComponent<DarkenEffect>();
    c->copyOnly = true;
    Frame();
    EXPECT_NEAR(Pixel(5, 5).r, 0.4f, 0.02f);
}

TEST_F(RenderSceneTest, FullScreenImageFadesTheView) {
    MakeCamera({0, 0, -3})->backgroundColor = Color::white();
    GameObject* fader = GameObject::Create("Fader");
    Image* img = fader->AddComponent<Image>();
    img->fullScreen = true;
    img->SetColor(Color(0, 0, 0, 1));
    Frame();
    EXPECT_EQ(Pixel(32, 32), Color::black());
    img->SetColor(Color(0, 0, 0, 0.5f));
    Frame();
    // The fade is even to the eye: half way is half the display value.
    EXPECT_NEAR(Pixel(32, 32).r, 0.5f, 0.02f);
    img->SetColor(Color(0, 0, 0, 0));
    Frame();
    EXPECT_EQ(Pixel(32, 32), Color::white());
    // Both eyes are covered in stereo.
    MakeSystem(true);
    // The image outlives the change of render system, so the same object now has to cover both
    // halves.
    img->SetColor(Color(0, 0, 0, 1));
    Frame();
    EXPECT_EQ(Pixel(5, 32), Color::black());
    EXPECT_EQ(Pixel(60, 32), Color::black());
}

TEST_F(RenderSceneTest, FogFromTheSceneSettingsDarkensDistance) {
    MakeCamera({0, 0, -3});
    MakeBox({-0.6f, 0, 0}, Flat(Color::white()), {0.5f, 0.5f, 0.5f});
    MakeBox({6, 0, 40}, Flat(Color::white()), {7, 7, 7});
    GameObject* settings = GameObject::Create("Settings");
    auto* s = settings->AddComponent<SceneRenderSettings>();
    s->fog = true;
    // With black fog, what reaches the screen is just the share of the box's own light that the
    // fog lets through. Any other colour would add light of its own to the far pixel.
    s->fogColor = Color::black();
    s->fogDensity = 0.05f;
    s->Apply();
    Frame();
    float nearL = Pixel(32 - 8, 32).r;
    float farL = Pixel(32 + 9, 32).r;
    // At about 3 units the same formula leaves exp(-(0.05 * 3)^2), roughly 0.98 of the light, so
    // the near box stays almost white.
    EXPECT_GT(nearL, 0.8f);
    // exp(-(0.05 * 40)^2) of the light is left: 0.018 linear, 0.14 on screen.
    EXPECT_LT(farL, 0.2f);
    EXPECT_GT(farL + 1, 1.0f - 1e-6f);
}

TEST_F(RenderSceneTest, SkyIsDrawnBehindEverythingWithItsExposure) {
    MakeCamera({0, 0, -3})->farClipPlane = 50;
    MakeBox({0, 0, 0}, Flat(Color::red()), {0.5f, 0.5f, 0.5f});
    auto sky = Flat(Color(0.2f, 0.4f, 0.8f, 1), "Sky");
    RenderSettings::skybox = sky;
    Frame();
    EXPECT_NEAR(Pixel(3, 60).b, 0.8f, 0.02f);
    EXPECT_EQ(Pixel(32, 32), Color::red()) << "the sky stays behind the world";
    sky->SetFloat("_Exposure", 0.5f);
    Frame();
    // Exposure scales light: half of 0.8's light (0.604 linear) shows as 0.58.
    EXPECT_NEAR(Pixel(3, 60).b, 0.58f, 0.02f);
    // The skybox is static state that is not tied to this scene. Left set, it would show up behind
    // the scenes of tests that run later.
    RenderSettings::skybox.reset();
}

TEST_F(RenderSceneTest, TextSpritesLinesAndParticlesDraw) {
    MakeCamera({0, 0, -2});
    struct Case { const char* what; std::function<void()> make; };
    // The makers below record what they create here. The loop destroys it and empties the list
    // after each case, so no case is measured with another's objects on screen.
    std::vector<GameObject*> made;
    auto text = [&] {
        GameObject* go = GameObject::Create("Text");
        auto* t = go->AddComponent<TextMesh>();
        t->SetText("EXIT?");
        t->characterSize = 0.5f;
        made.push_back(go);
    };
    auto sprite = [&] {
        GameObject* go = GameObject::Create("Sprite");
        auto* s = go->AddComponent<SpriteRenderer>();
        s->sprite = Texture::CreateProcedural("white", 64, 0, Color::white(), Color::white());
        // 64 pixels at 64 pixels per unit make the sprite one unit wide.
        s->pixelsPerUnit = 64;
        made.push_back(go);
    };
    auto line = [&] {
        GameObject* go = GameObject::Create("Laser");
        go->transform().SetPosition({0, -0.1f, -1});
        auto* l = go->AddComponent<LineRenderer>();
        // The two points differ only in z, the direction the camera looks in, so the line is seen
        // nearly end on, the hardest view for a flat strip.
        l->positions = {{0, 0, 0}, {0, 0, 5}};
        l->startWidth = l->endWidth = 0.2f;
        made.push_back(go);
    };
    auto particles = [&] {
        GameObject* go = GameObject::Create("Smoke");
        auto* p = go->AddComponent<ParticleSystem>();
        p->main.rateOverTime = 200;
        p->main.startSpeed = 0.2f;
        p->main.startSize = 0.3f;
        made.push_back(go);
    };
    auto uiText = [&] {
        GameObject* go = GameObject::Create("Subtitle");
        auto* t = go->AddComponent<Text>();
        t->SetText("Where am I?");
        t->fontSize = 40;
        made.push_back(go);
    };
    auto image = [&] {
        GameObject* go = GameObject::Create("Cross");
        auto* i = go->AddComponent<Image>();
        i->sprite = Texture::CreateProcedural("radial", 32, 0, Color::white(), Color::white());
        i->size = {0.5f, 0.5f};
        made.push_back(go);
    };
    for (Case c : {Case{"text", text}, Case{"sprite", sprite}, Case{"line", line}, Case{"particles", particles},
                   Case{"ui text", uiText}, Case{"image", image}}) {
        c.make();
        // Several frames, because particles appear over time: at 60 steps a second, a rate of 200
        // gives about 16 of them in five frames, but barely three in one.
        Frame(5);
        EXPECT_GT(Coverage(), 0.005f) << c.what;
        EXPECT_GE(rs->lastFrameStats().drawCalls, 1) << c.what;
        // Immediate destruction matters here, as the very next frame must already be blank. The
        // pointers are dropped right after, since they no longer refer to live objects.
        for (GameObject* g : made) Object::DestroyImmediate(g);
        made.clear();
        Frame();
        EXPECT_EQ(Coverage(), 0.0f) << c.what << " leaves nothing behind";
    }
}

TEST_F(RenderSceneTest, ParticleSystemPlaysOnActivationAndStops) {
    MakeCamera({0, 0, -3});
    GameObject* go = GameObject::Create("Steam");
    // The object is inactive while the system is added and set up, so playing starts with these
    // settings and not with the defaults.
    go->SetActive(false);
    auto* ps = go->AddComponent<ParticleSystem>();
    ps->main.rateOverTime = 60;
    ps->main.startLifetime = 0.5f;
    EXPECT_FALSE(ps->isPlaying());
    go->SetActive(true);
    EXPECT_TRUE(ps->isPlaying());
    Frame(30);
    // With 60 particles a second living half a second each, about 30 are alive once the system has
    // filled up.
    EXPECT_GT(ps->particleCount(), 20);
    ps->SetRateOverTime(0);
    // The system is still playing but emits nothing. At 60 steps a second this is twice a
    // particle's lifetime, so those already in the air run out.
    Frame(60);
    EXPECT_EQ(ps->particleCount(), 0);
    // The rate is restored before stopping. Otherwise the zero count below could come from the
    // rate of 0 and would say nothing about Stop().
    ps->SetRateOverTime(60);
    ps->Stop();
    Frame(10);
    EXPECT_EQ(ps->particleCount(), 0);
    go->SetActive(false);
    go->SetActive(true);
    Frame(10);
    EXPECT_GT(ps->particleCount(), 0) << "re-activation plays from the beginning";
}

TEST_F(RenderSceneTest, StatsReadOutSitsInTheCornerOutsideTheBudget) {
    MakeSystem(false, false, 256, 64, true);
    MakeCamera({0, 0, -3});
    Frame(2);
    EXPECT_EQ(rs->lastFrameStats().drawCalls, 0) << "the read-out is not counted";
    rs->device()->ReadScreen(_px);
    // The read-back has four bytes per pixel, and the first one is tested. Rows run from the
    // bottom of the screen upwards, so y from 32 on is the top half.
    int top = 0, bottom = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x)
            if (_px[(size_t(y) * 256 + size_t(x)) * 4] > 60) (y >= 32 ? top : bottom)++;
    EXPECT_GT(top, 20);
    EXPECT_EQ(bottom, 0);
}

TEST_F(RenderSceneTest, NoRenderKeepsComponentsWorkingWithoutGL) {
    MakeSystem(false, true);
    EXPECT_FALSE(rs->rendering());
    MakeCamera({0, 0, -3});
    MeshRenderer* box = MakeBox({0, 0, 0}, Flat(Color::white()));
    box->material()->SetFloat("_Cutoff", 0.3f);
    Frame(3);
    // The value survives three frames and a second call to material(), so that call returns the
    // existing copy instead of making a new one.
    EXPECT_FLOAT_EQ(box->material()->GetFloat("_Cutoff"), 0.3f);
    EXPECT_EQ(rs->lastFrameStats().drawCalls, 0);
    std::string err;
    EXPECT_FALSE(rs->SaveScreenshot("/tmp/never.png", &err));
    EXPECT_FALSE(Graphics::supportsImageEffects());
}

TEST_F(RenderSceneTest, CameraRendersIntoItsTargetTexture) {
    Camera* cam = MakeCamera({0, 0, -3}, {}, "Untagged");
    cam->backgroundColor = Color::blue();
    cam->targetTexture = std::make_shared<RenderTexture>(32, 32);
    MakeBox({0, 0, 0}, Flat(Color::yellow()));
    Frame();
    // GetPixel works on the pixels fetched by ReadPixels, so the read-back has to come after the
    // drawing and before the checks.
    ASSERT_TRUE(cam->targetTexture->ReadPixels());
    EXPECT_EQ(cam->targetTexture->GetPixel(1, 1), Color::blue());
    Color centre = cam->targetTexture->GetPixel(16, 16);
    EXPECT_GT(centre.r, 0.9f);
    EXPECT_EQ(Pixel(32, 32), Color::black()) << "a camera with a target texture stays off the screen";
    // The trailer camera's path: render on demand, read back, write a PNG.
    cam->backgroundColor = Color::green();
    // Draws at once, outside the frame loop. The pixels are then fetched again, because the
    // earlier read-back holds the blue picture.
    cam->Render();
    ASSERT_TRUE(cam->targetTexture->ReadPixels());
    std::string path = ::testing::TempDir() + "bw_target_shot.png";
    ASSERT_TRUE(cam->targetTexture->SavePNG(path));
    auto back = Texture::LoadFile(path, nullptr);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetPixel(1, 1), Color::green());
    EXPECT_GT(back->GetPixel(16, 16).r, 0.9f);
    std::remove(path.c_str());
}

}  // namespace bw::test

namespace bw::test {
namespace {
// The floor y = 0 as the world; the object it reports is set by the test.
GameObject* g_floor = nullptr;
bool FloorRaycast(const Vector3& a, const Vector3& b, int, ParticleHit& hit) {
    // Only a downward crossing counts. A segment that ends exactly on the floor is no hit yet; the
    // next one starts at y = 0, passes this test and hits as soon as it goes below.
    if (a.y < 0 || b.y >= 0) return false;
    // The share of the segment above the floor. From y = 0.2 to y = -0.1 it is 0.2 / 0.3, two
    // thirds of the way, where y is 0. The check above keeps the divisor positive.
    float t = a.y / (a.y - b.y);
    hit.point = Vector3::Lerp(a, b, t);
    hit.normal = Vector3::up();
    hit.other = g_floor;
    return true;
}
class SplashCounter : public Behaviour {
    BW_COMPONENT(SplashCounter, Behaviour)
public:
    int hits = 0;
    // Borrowed from the collision message and used just for comparison.
    GameObject* last = nullptr;
    void OnParticleCollision(GameObject& other) override {
        ++hits;
        last = &other;
    }
};
}  // namespace

TEST_F(RenderSceneTest, ParticlesHitCollidersAndTellTheirObject) {
    g_floor = GameObject::Create("Floor");
    // The raycast is static and serves every particle system, so it is taken out again at the end
    // of the test.
    ParticleSystem::SetCollisionRaycast(&FloorRaycast);
    GameObject* go = GameObject::Create("Drips");
    go->transform().SetPosition({0, 1, 0});
    // The counter sits on the object that emits the drops, while the object passed to it is the
    // one that was hit.
    auto* counter = go->AddComponent<SplashCounter>();
    auto* ps = go->AddComponent<ParticleSystem>();
    ps->main.shape = ParticleShape::Point;
    ps->main.startSpeed = 0;
    ps->main.gravityModifier = 1;
    ps->main.rateOverTime = 30;
    // Much longer than the test's first 60 frames, so a drop that vanishes there was killed by the
    // floor and did not simply expire.
    ps->main.startLifetime = 5;
    ps->main.collision = true;
    Frame(60);  // a drop falls 1 m in about 0.45 s
    // At 60 steps a second, the drops born in the first 0.55 s have had time to land, about 16 of
    // the 30 emitted.
    EXPECT_GT(counter->hits, 10);
    EXPECT_EQ(counter->last, g_floor);
    for (const auto& p : ps->simulation().particles()) EXPECT_GE(p.position.y, 0) << "killed at the floor";
    // Bouncing keeps them above the floor too.
    ps->main.killOnCollision = false;
    Frame(60);
    // A bounce puts the drop back at the contact point, so a millimetre is allowed for rounding.
    for (const auto& p : ps->simulation().particles()) EXPECT_GE(p.position.y, -1e-3f);
    // Without collisions they fall through.
    ps->main.collision = false;
    // Removes the drops that have already met the floor, so the ones measured below have fallen
    // freely from the start.
    ps->Clear();
    Frame(60);
    // Starts at the height of the emitter, so a system with no particles at all fails the check
    // instead of passing it.
    float lowest = 1;
    for (const auto& p : ps->simulation().particles()) lowest = std::min(lowest, p.position.y);
    EXPECT_LT(lowest, -0.5f);
    ParticleSystem::SetCollisionRaycast(nullptr);
}

}  // namespace bw::test

namespace bw::test {

TEST_F(RenderSceneTest, OnTopMaterialsDrawOverTheWorldButAreDepthTestedAmongThemselves) {
    MakeCamera({0, 0, -3});
    // A red wall 1 m ahead hides everything behind it ...
    MakeBox({0, 0, -2}, Flat(Color::red()), {4, 4, 0.1f});
    auto onTop = [](Color c) {
        auto m = Flat(c);
        // The queue is set on a material made afresh for each call, so the wall's own material
        // stays in the normal queue.
        m->SetRenderQueue(RenderQueue::OnTop);
        return m;
    };
    // ... but not the panel behind it; and of the panel's two layers the nearer one wins, whatever the order.
    MakeBox({0, 0, 0.5f}, onTop(Color::blue()), {1, 1, 0.1f});
    MakeBox({0, 0, 0}, onTop(Color::green()), {0.5f, 0.5f, 0.1f});
    // Made last and lying farthest back. Without a depth test among the on-top boxes it would be
    // painted over the green one.
    MakeBox({0, 0, 1}, onTop(Color::white()), {0.4f, 0.4f, 0.1f});
    Frame();
    // The rim point lies between the two panel layers: outside the green box, whose half size over
    // distance is 0.25 / 3, but inside the blue one, at 0.5 / 3.5.
    const Color centre = Pixel(32, 32), rim = Pixel(32, 32 + 6), outside = Pixel(2, 2);
    EXPECT_GT(centre.g, 0.9f);
    EXPECT_LT(centre.r, 0.1f) << "the white one lies behind the green one";
    EXPECT_GT(rim.b, 0.9f);
    EXPECT_GT(outside.r, 0.9f) << "the wall still stands where no panel is";
}

TEST_F(RenderSceneTest, TheContourRimsItsMeshWithoutCoveringIt) {
    MakeCamera({0, 0, -3});
    MeshRenderer* item = MakeBox({0, 0, 0}, Flat(Color::white()), {1, 1, 1});
    auto hull = std::make_shared<Material>(Shader::Find("Hidden/Contour"));
    hull->SetColor("_ContourColor", Color::red());
    // The hull is the same box in the same place as the item, so the visible rim comes entirely
    // from this enlargement in the shader.
    hull->SetFloat("_ContourScale", 0.15f);
    MeshRenderer* contour = MakeBox({0, 0, 0}, hull, {1, 1, 1});
    (void)item;
    (void)contour;
    Frame();
    // The box's half width is about 9 pixels at this distance; the rim reaches a few pixels beyond.
    const Color centre = Pixel(32, 32), rim = Pixel(32 + 11, 32), beyond = Pixel(32 + 20, 32);
    // Green is the channel to test, since white and red both have full red. A hull drawn over the
    // front of the item would bring it down to 0.
    EXPECT_GT(centre.g, 0.9f) << "the hull is seen from inside only";
    EXPECT_GT(rim.r, 0.9f);
    // Full red alone would also fit the white box, so low green is what proves that this pixel
    // belongs to the hull.
    EXPECT_LT(rim.g, 0.1f);
    EXPECT_LT(beyond.r, 0.1f);
}

}  // namespace bw::test
