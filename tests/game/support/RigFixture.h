// A rig as the player scene builds it: the body (with a capsule if asked), the head 0.7 above it, the mono rig
// with the camera and its two eye cameras, the handset rig switched off, and the rig controller wired to
// them. `Movement` is the body's movement component (none for void). RigFixture is the test around it: a
// clock, scripted input reaching the game through the input facade, in-memory preferences, mono view.
#pragma once
#include <type_traits>
#include <vector>

#include "engine/core/Core.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/input/InputSystem.h"
#include "engine/physics/CharacterController.h"
#include "engine/render/Camera.h"
#include "engine/render/Stereo.h"
#include "game/support/ClockFixture.h"
#include "game/vr/MxInput.h"
#include "game/vr/VRController.h"

namespace bw::test {

template <class T, class C>
T& FieldOf(C* c, const char* name) {
    const FieldInfo* f = c->GetTypeInfo().FindField(name);
    EXPECT_NE(f, nullptr) << name;
    return *static_cast<T*>(f->Addr(static_cast<Component*>(c)));
}

struct Rig {
    GameObject* body = nullptr;
    Transform* head = nullptr;
    GameObject* mono = nullptr;
    Transform* camera = nullptr;
    GameObject* handset = nullptr;
    Transform* handsetCamera = nullptr;
    VRController* vr = nullptr;
    Component* movement = nullptr;
    Vector3 position() const { return body->transform().position(); }
};

// `beforeWake` sees the rig with its fields set, before its creation step runs.
template <class Movement = void, class F = void (*)(Rig&)>
Rig MakeRig(Vector3 at, bool capsule = false, F beforeWake = [](Rig&) {}) {
    Rig r;
    r.body = GameObject::Create("Rig");
    r.body->SetActive(false);
    r.body->transform().SetPosition(at);
    if (capsule) {
        auto* cc = r.body->AddComponent<CharacterController>();
        cc->SetHeight(1.8f);
        cc->SetRadius(0.3f);
    }
    GameObject* head = GameObject::Create("Head", &r.body->transform());
    head->transform().SetLocalPosition({0, 0.7f, 0});
    r.head = &head->transform();
    r.mono = GameObject::Create("Rig_Mono", r.head);
    GameObject* cam = GameObject::Create("MainCamera", &r.mono->transform());
    cam->SetTag("MainCamera");
    cam->AddComponent<Camera>();
    for (auto [name, x] : {std::pair{"LeftEye", -0.032f}, std::pair{"RightEye", 0.032f}}) {
        GameObject* eye = GameObject::Create(name, &cam->transform());
        eye->SetTag(name);
        eye->transform().SetLocalPosition({x, 0, 0});
        eye->AddComponent<Camera>();
    }
    r.camera = &cam->transform();
    r.handset = GameObject::Create("Rig_Handset", r.head);
    r.handset->SetActive(false);
    GameObject* hcam = GameObject::Create("HandsetCamera", &r.handset->transform());
    hcam->SetTag("MainCamera");
    hcam->AddComponent<Camera>();
    hcam->transform().SetLocalPosition({0, 0.1f, 0});
    r.handsetCamera = &hcam->transform();
    if constexpr (!std::is_void_v<Movement>) r.movement = r.body->AddComponent<Movement>();
    r.vr = r.body->AddComponent<VRController>();
    using Info = VRController::PlayerTypeInfo;
    auto& infos = FieldOf<std::vector<Info>>(r.vr, "_playerTypeInfos");
    infos = {Info{VRController::VRType::NONE, r.mono, r.camera},
             Info{VRController::VRType::STEREO_POINTER, r.mono, r.camera},
             Info{VRController::VRType::STEREO_HANDSET, r.handset, r.handsetCamera},
             Info{VRController::VRType::STEREO_HANDSET_RIG, r.handset, r.handsetCamera}};
    FieldOf<Ref<Transform>>(r.vr, "_headTransform") = r.head;
    if (r.movement) FieldOf<Ref<Component>>(r.vr, "_movementComponent") = r.movement;
    beforeWake(r);
    r.body->SetActive(true);
    return r;
}

// The rig's tests build their rig (MakeRig) in their own SetUp, after this one's.
class RigFixture : public ClockTest {
protected:
    void SetUp() override {
        ClockTest::SetUp();
        InputManager::Get().Reset();
        PlayerPrefs::OpenInMemory();
        Stereo::Reset();
        engine->AddSystem(&input);
        GameObject::Create("Input")->AddComponent<MxInput>();
    }
    void TearDown() override {
        engine->RemoveSystem(&input);
        engine.reset();
        InputManager::Get().Reset();
        Stereo::Reset();
        PlayerPrefs::Close();
        ClockTest::TearDown();
    }
    ScriptedInput& script() { return input.script(); }

    InputSystem input;
    Rig rig;
};

}  // namespace bw::test
