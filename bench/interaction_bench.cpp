// The player's interaction frame against the raw queries it issues, and the layout and facing of a room's
// worth of visible buttons, in a zone of 200 interaction points of four buttons each.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "engine/core/Core.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Register.h"
#include "engine/render/Camera.h"
#include "game/core/LayerManager.h"
#include "game/player/InteractionButton.h"
#include "game/player/InteractionPoint.h"
#include "game/player/PlayerInteraction.h"

namespace bw {
namespace {

constexpr int kPoints = 200;

// A zone: 200 points of four buttons, `inReach` of them around the player's body, the rest spread over a
// 40 x 40 m floor; walls between some of them, as rooms have.
struct Zone {
    std::unique_ptr<Engine> engine;
    Transform* camera = nullptr;
    std::vector<InteractionPoint*> points;
    PlayerInteraction::View view;
    Vector3 gazeTarget;

    explicit Zone(int inReach) {
        Resources::SetContentRoot(std::filesystem::path(BW_SOURCE_DIR) / "content");
        RegisterPhysicsComponents();
        EngineConfig cfg;
        cfg.virtualClock = true;
        engine = std::make_unique<Engine>(cfg);
        SceneManager::CreateScene("Zone");
        GameObject* cam = GameObject::Create("MainCamera");
        cam->SetTag("MainCamera");
        cam->AddComponent<Camera>();
        camera = &cam->transform();
        view.bodyPosition = {0, 0.9f, 0};
        view.eyePosition = {0, 1.6f, 0};
        const int blocking = 1 << LayerManager::DefaultLayer();
        for (int i = 0; i < kPoints; ++i) {
            Vector3 at;
            if (i < inReach) {
                // In front of the body, within the 0.85 sphere plus the point's own 0.5.
                float a = float(i) / float(inReach) * 3.1f - 1.55f;
                float r = 0.6f + 0.6f * float(i % 3) / 3.0f;
                at = Vector3(std::sin(a) * r, 1.0f + 0.1f * float(i % 4), std::cos(a) * r);
            } else {
                at = Vector3(float(i % 20) * 2 - 20, 1.1f, float(i / 20) * 4 + 3);
            }
            GameObject* go = GameObject::Create("Point");
            go->transform().SetPosition(at);
            auto* p = go->AddComponent<InteractionPoint>();
            p->SetBlockingLayers(LayerMask(blocking));
            for (int b = 0; b < 4; ++b) {
                GameObject* button = GameObject::Create("Button", &go->transform());
                button->AddComponent<BoxCollider>()->SetSize({0.25f, 0.25f, 0.05f});
                button->AddComponent<InteractionButton>();
            }
            points.push_back(p);
        }
        for (int w = 0; w < 30; ++w) {
            GameObject* wall = GameObject::Create("Wall");
            wall->transform().SetPosition({float(w % 6) * 7 - 18, 1.5f, float(w / 6) * 8 + 5});
            wall->AddComponent<BoxCollider>()->SetSize({4, 3, 0.2f});
        }
        GameObject* floor = GameObject::Create("Floor");
        floor->transform().SetPosition({0, -0.1f, 20});
        floor->AddComponent<BoxCollider>()->SetSize({60, 0.2f, 60});
        camera->SetPosition(view.eyePosition);
        engine->StepWith(1.0 / 60.0);  // starts: layers, spheres, buttons adopted
        // The gaze rests on the first point's top button.
        PlayerInteraction warm;
        view.gazeForward = Vector3(0, 0, 1);
        warm.Step(view, {});
        engine->StepWith(1.0 / 60.0);
        gazeTarget = points[0]->InteractionButtons()[0]->transform().position();
        view.gazeForward = (gazeTarget - view.eyePosition).normalized();
        camera->SetForward(view.gazeForward);
        warm.Clear();
    }
};

void BM_InteractionStep(benchmark::State& state) {
    Zone zone(int(state.range(0)));
    PlayerInteraction interaction;
    PlayerInteraction::Settings settings;
    for (int i = 0; i < 10; ++i) interaction.Step(zone.view, settings);
    for (auto _ : state) {
        interaction.Step(zone.view, settings);
        benchmark::DoNotOptimize(interaction.CurrentButton());
    }
    state.counters["shown"] = double(interaction.CurrentPoints().size());
    state.counters["current"] = interaction.CurrentButton() ? 1 : 0;
}
BENCHMARK(BM_InteractionStep)->Arg(10)->Arg(200)->Unit(benchmark::kMicrosecond);

// What the step asks of physics, issued alone: the overlap, one obscured ray per point found, the gaze ray.
void BM_InteractionRawQueries(benchmark::State& state) {
    Zone zone(int(state.range(0)));
    std::vector<Collider*> found(256);
    std::array<RaycastHit, 8> hits;
    const int pointMask = 1 << LayerManager::InteractionPointLayer();
    const int buttonMask = 1 << LayerManager::InteractionButtonLayer();
    const int blocking = 1 << LayerManager::DefaultLayer();
    // The buttons shown, as the step leaves them.
    PlayerInteraction shower;
    shower.Step(zone.view, {});
    for (auto _ : state) {
        int n = Physics::OverlapSphereNonAlloc(zone.view.bodyPosition, 0.85f, std::span<Collider*>(found), pointMask,
                                               QueryTriggerInteraction::Collide);
        for (int i = 0; i < n; ++i) {
            Vector3 from = found[size_t(i)]->transform().position();
            Vector3 to = zone.view.eyePosition - from;
            float d = to.magnitude();
            benchmark::DoNotOptimize(Physics::RaycastNonAlloc(from, to / d, hits, d, blocking,
                                                              QueryTriggerInteraction::Ignore));
        }
        RaycastHit hit;
        benchmark::DoNotOptimize(Physics::Raycast(zone.view.eyePosition, zone.view.gazeForward, hit, 5, buttonMask));
    }
    state.counters["found"] = double(Physics::OverlapSphereNonAlloc(zone.view.bodyPosition, 0.85f,
                                                                    std::span<Collider*>(found), pointMask,
                                                                    QueryTriggerInteraction::Collide));
}
BENCHMARK(BM_InteractionRawQueries)->Arg(10)->Arg(200)->Unit(benchmark::kMicrosecond);

// What the step issues now that a point's ray is cast only when a solid collider near the body could cut its
// segment to the eye: the points' overlap, one overlap for those colliders with their boxes read, the gaze ray.
// Here the only solid thing near the body is the floor, below every segment, so no point's ray is cast.
void BM_InteractionCulledQueries(benchmark::State& state) {
    Zone zone(int(state.range(0)));
    std::vector<Collider*> found(256), blockers(64);
    const int pointMask = 1 << LayerManager::InteractionPointLayer();
    const int buttonMask = 1 << LayerManager::InteractionButtonLayer();
    const int blocking = 1 << LayerManager::DefaultLayer();
    PlayerInteraction shower;
    shower.Step(zone.view, {});
    int solid = 0;
    for (auto _ : state) {
        int n = Physics::OverlapSphereNonAlloc(zone.view.bodyPosition, 0.85f, std::span<Collider*>(found), pointMask,
                                               QueryTriggerInteraction::Collide);
        float reach = (zone.view.eyePosition - zone.view.bodyPosition).magnitude();
        for (int i = 0; i < n; ++i)
            reach = std::max(reach, (found[size_t(i)]->transform().position() - zone.view.bodyPosition).magnitude());
        solid = Physics::OverlapSphereNonAlloc(zone.view.bodyPosition, reach, std::span<Collider*>(blockers), blocking,
                                               QueryTriggerInteraction::Ignore);
        for (int k = 0; k < solid; ++k) benchmark::DoNotOptimize(blockers[size_t(k)]->bounds());
        RaycastHit hit;
        benchmark::DoNotOptimize(Physics::Raycast(zone.view.eyePosition, zone.view.gazeForward, hit, 5, buttonMask));
    }
    state.counters["solid"] = double(solid);
}
BENCHMARK(BM_InteractionCulledQueries)->Arg(10)->Arg(200)->Unit(benchmark::kMicrosecond);

// The ring and the facing of 40 visible buttons (ten points of four) as the camera moves, and the poses
// reaching the physics world for the next query.
void BM_ButtonLayoutAndFacing40(benchmark::State& state) {
    Zone zone(10);
    std::vector<InteractionButton*> buttons;
    for (int i = 0; i < 10; ++i) {
        zone.points[size_t(i)]->ShowButtons();
        for (const auto& b : zone.points[size_t(i)]->InteractionButtons()) buttons.push_back(b.get());
    }
    float t = 0;
    for (auto _ : state) {
        t += 0.01f;
        Vector3 eye(std::sin(t) * 0.1f, 1.6f, std::cos(t) * 0.1f);
        for (int i = 0; i < 10; ++i) zone.points[size_t(i)]->LayOutButtons(eye);
        for (InteractionButton* b : buttons) b->FaceCamera(eye);
        Physics::SyncTransforms();
    }
    state.counters["buttons"] = double(buttons.size());
}
BENCHMARK(BM_ButtonLayoutAndFacing40)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace bw

BENCHMARK_MAIN();
