// The torch: lighting and putting out, carrying, the gust that knocks it away; the torch lying in the world
// and the gust's volume.
#include "game/player/TorchPlayer.h"

#include <cmath>

#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/math/Mathf.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "game/core/LayerManager.h"
#include "game/player/InteractionHelper.h"
#include "game/player/Player.h"
#include "game/presentation/SoundManager.h"
#include "game/vr/MxDebugMenu.h"
#include "game/vr/MxRemoteController.h"
#include "game/vr/VRController.h"

namespace bw {

void TorchPlayer::Awake() {
    SaveableSingleton<TorchPlayer>::Awake();
    _homeParent = transform().parent();
    _homeLocalPosition = transform().localPosition();
    _homeLocalRotation = transform().localRotation();
    _homeLayer = gameObject().layer();
    // A load puts the torch straight into its saved state, without a fade or a sound.
    AddOnPostLoad([this] {
        StopRoutines();
        if (_active) Ignite(false, true);
        else Extinguish(false, false, true);
    });
}

void TorchPlayer::Start() {
    SaveableSingleton<TorchPlayer>::Start();
    _started = true;
    _handXOffset = std::fabs(_handXOffset);
    _currentHandOffset = _handXOffset;
    if (CustomLight* l = _torchLight.get()) {
        _lightIntensity = l->_LightIntensity;
        l->_LightIntensity = 0;
    }
    // The flame's size runs from 0 to FlameSize; the particles' authored size is what FlameSize shows.
    if (ParticleSystem* p = _torchParticle.get()) _authoredFlameSize = p->startSize();
    SetLight(CurrentIntensity(), 0);
    // Putting the torch into the state it starts in is no change of the play-through: nothing is saved.
    _quiet = true;
    if (_active) Ignite(false, false);
    else Extinguish(false, false, false);
    _quiet = false;
}

void TorchPlayer::OnDestroy() {
    MxDebugMenu::RemoveCommand(IgnitePath());
    MxDebugMenu::RemoveCommand(ExtinguishPath());
    if (InstanceExists() && Instance() == this) SaveableSingleton<TorchPlayer>::OnDestroy();
}

void TorchPlayer::Offer(bool lit) {
    const int want = lit ? 2 : 1;
    if (_offered == want) return;
    MxDebugMenu::RemoveCommand(lit ? IgnitePath() : ExtinguishPath());
    Ref<TorchPlayer> self = this;
    if (lit)
        MxDebugMenu::AddCommand(ExtinguishPath(), [self] {
            if (self) self->Extinguish(true, false, false);
        });
    else
        MxDebugMenu::AddCommand(IgnitePath(), [self] {
            if (self) self->Ignite(true, false);
        });
    _offered = want;
}

void TorchPlayer::StopRoutines() {
    StopCoroutine(_igniteRoutine);
    StopCoroutine(_extinguishRoutine);
}

float TorchPlayer::CurrentIntensity() const { return _torchLight ? _torchLight->_LightIntensity : 0.0f; }

void TorchPlayer::SetLight(float intensity, float flame) {
    if (CustomLight* l = _torchLight.get()) l->_LightIntensity = intensity;
    _flame = flame;
    if (ParticleSystem* p = _torchParticle.get()) p->SetStartSize(_authoredFlameSize * flame / FlameSize);
}

Transform* TorchPlayer::SoundPlace() {
    // The torch object may be off (about to be lit, or put out at once): its sound plays at the hand.
    if (Player* p = Player::Instance())
        if (Transform* head = p->HeadTransform()) return head;
    return transform().parent() ? transform().parent() : &transform();
}

void TorchPlayer::Ignite(bool spawnSound, bool instant) {
    if (spawnSound) SpawnSound(SoundManager::SFX::EquipmentOpen, SoundPlace());
    if (!_active && !_quiet) Debug::Log("Torch lit");
    _active = true;
    Offer(true);
    // Whichever way it is lit, a fade-out still running would put it out again.
    StopRoutines();
    if (_thrownOff) TakeBack();
    gameObject().SetActive(true);
    if (CustomLight* l = _torchLight.get()) l->SetEnabled(true);
    if (!_quiet) SaveState();
    // A torch whose carrier is switched off cannot fade: it is simply lit.
    if (instant || !gameObject().activeInHierarchy()) SetLight(_lightIntensity, FlameSize);
    else _igniteRoutine = StartCoroutine(IgniteRoutine());
    Carry();
}

void TorchPlayer::Extinguish(bool spawnSound, bool throwOff, bool instant) {
    if (spawnSound) SpawnSound(SoundManager::SFX::EquipmentClose, SoundPlace());
    if (_active && !_quiet) Debug::Log(throwOff ? "Torch knocked away" : "Torch put out");
    Offer(false);
    _active = false;
    StopRoutines();
    if (instant) {
        SetLight(0, 0);
        gameObject().SetActive(false);
    } else if (gameObject().activeInHierarchy()) {
        _extinguishRoutine = StartCoroutine(ExtinguishRoutine(throwOff));
    }
    if (!_quiet) SaveState();
}

Routine TorchPlayer::IgniteRoutine() {
    float flame = _flame;
    while (std::fabs(_lightIntensity - CurrentIntensity()) > LitEpsilon) {
        // The engine's own frame time: the flame takes its time in slow motion too.
        const float k = Time::deltaTime();
        flame = Mathf::Lerp(flame, FlameSize, k);
        SetLight(Mathf::Lerp(CurrentIntensity(), _lightIntensity, k), flame);
        co_await NextFrame();
    }
    SetLight(_lightIntensity, FlameSize);
}

Routine TorchPlayer::ExtinguishRoutine(bool throwOff) {
    if (throwOff) ThrowOff();
    float flame = _flame;
    while (CurrentIntensity() > OutEpsilon) {
        const float k = Time::deltaTime();
        flame = Mathf::Lerp(flame, 0.0f, k);
        SetLight(Mathf::Lerp(CurrentIntensity(), 0.0f, k), flame);
        co_await NextFrame();
    }
    SetLight(0, 0);
    if (_thrownOff) {
        // It lies where it fell, dark: its light must not hold the room's lighting at nothing.
        if (CustomLight* l = _torchLight.get()) l->SetEnabled(false);
    } else {
        gameObject().SetActive(false);
    }
}

void TorchPlayer::ThrowOff() {
    transform().SetParent(nullptr, true);
    _thrownOff = true;
    Rigidbody* body = GetComponent<Rigidbody>();
    if (!body) body = gameObject().AddComponent<Rigidbody>();
    body->SetMass(ThrownMass);
    body->SetIsKinematic(false);
    body->SetUseGravity(true);
    // Something to land on: a torch without a collider would fall through the floor for ever.
    Collider* c = GetComponent<Collider>();
    if (!c) {
        auto* box = gameObject().AddComponent<BoxCollider>();
        box->SetSize({0.06f, 0.06f, 0.45f});
        c = box;
    }
    c->SetEnabled(true);
    gameObject().SetLayer(LayerManager::DefaultLayer());
}

void TorchPlayer::TakeBack() {
    _thrownOff = false;
    if (Rigidbody* body = GetComponent<Rigidbody>()) {
        body->SetUseGravity(false);
        body->SetIsKinematic(true);
        body->SetVelocity(Vector3::zero());
        body->SetAngularVelocity(Vector3::zero());
    }
    // Carried, it must not shove the body that carries it.
    if (Collider* c = GetComponent<Collider>()) c->SetEnabled(false);
    if (Transform* home = _homeParent.get()) {
        transform().SetParent(home, false);
    }
    transform().SetLocalPosition(_homeLocalPosition);
    transform().SetLocalRotation(_homeLocalRotation);
    gameObject().SetLayer(_homeLayer);
}

void TorchPlayer::LateUpdate() {
    if (!_thrownOff && (_active || _extinguishRoutine.IsRunning())) Carry();
}

void TorchPlayer::Carry() {
    if (_thrownOff) return;
    MxRemoteController* remote = MxRemoteController::InstanceExists() ? MxRemoteController::Instance() : nullptr;
    if (_pointer && remote && remote->IsConnected()) {
        transform().SetPositionAndRotation(_pointer->position(),
                                           _pointer->rotation() * Quaternion::Euler(PointerPitch, 0, 0));
        return;
    }
    VRController* vr = VRController::InstanceExists() ? VRController::Instance() : nullptr;
    Transform* camera = vr ? vr->CameraTransform() : nullptr;
    if (!camera) {
        transform().SetRotation(Quaternion::identity());
        return;
    }
    const Vector3 forward = vr->Forward();
    Vector3 s = Vector3::Cross(Vector3::up(), forward);
    s.y = 0;
    if (s.magnitude() > 0.01f) {
        s = s.normalized();
        Vector3 f = forward;
        f.y = 0;
        f = f.normalized();
        transform().SetPosition(camera->position() + s * _currentHandOffset + Vector3::up() * _handYOffset +
                                f * _handZOffset);
    }
    const Vector3 e = camera->eulerAngles();
    transform().SetRotation(Quaternion::Euler(HandPitch, e.y, e.z));
}

// ---- the torch lying in the world ----

void TorchPickable::Awake() {
    SaveItem::Awake();
    AddOnPostLoad([this] {
        if (_collected) Collect();
    });
}

void TorchPickable::Start() {
    if (!_interactionPoint) _interactionPoint = gameObject().GetComponentInChildren<InteractionPoint>();
    if (InteractionPoint* point = _interactionPoint.get()) {
        point->SetEnabled(true);
        Ref<TorchPickable> self = this;
        _buttonTakeItem = InteractionHelper::AddButtonToInteractionPoint(_buttonTakeItem.get(), point, [self] {
            if (self) self->PickUp(true);
        }, 0.5f);
    }
    SaveItem::Start();
}

void TorchPickable::OnEnable() {
    Ref<TorchPickable> self = this;
    MxDebugMenu::AddCommand(CommandPath(), [self] {
        if (self) self->PickUp(true);
    });
}

void TorchPickable::OnDisable() { MxDebugMenu::RemoveCommand(CommandPath()); }

void TorchPickable::PickUp(bool spawnSound) {
    if (spawnSound) SpawnSound(SoundManager::SFX::GrabItem, &transform());
    Collect();
    if (Player* p = Player::Instance())
        if (TorchPlayer* torch = p->Torch()) torch->Ignite(true, true);
}

void TorchPickable::Collect() {
    if (InteractionPoint* point = _interactionPoint.get()) point->SetEnabled(false);
    if (CustomLight* l = _torchLight.get()) l->SetEnabled(false);
    _collected = true;
    gameObject().SetActive(false);
    SaveState();
}

void TorchOffTrigger::OnTriggerEnter(Collider& other) {
    if (other.gameObject().layer() != LayerManager::PlayerLayer()) return;
    Player* p = Player::Instance();
    TorchPlayer* torch = p ? p->Torch() : nullptr;
    if (torch && torch->IsActive()) torch->Extinguish(true, true, false);
}

}  // namespace bw
