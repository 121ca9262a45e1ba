// The stand-ins' few operations (see the header for what each stands in for).
#include "game/ai/EnemyStandIns.h"

#include "engine/audio/AudioClip.h"
#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "engine/core/Resources.h"
#include "engine/core/Time.h"
#include "engine/physics/CharacterController.h"
#include "game/player/Player.h"
#include "game/vr/VRController.h"

namespace bw {

// _center is a local point, so the result follows the door when it is moved or turned.
Vector3 Doors::GetDoorsCenterPoint() const { return transform().TransformPoint(_center); }

void Doors::Breach(const Vector3& direction, float force, Transform* breacher) {
    // Blows after the opening are ignored, so the count stops at the blow that broke the door
    // until ResetDoors.
    if (_opened || _destroyed) return;
    ++_breachCount;
    Debug::LogWithContext(gameObject().path(), "doors hit {0} of {1} (force {2})", _breachCount, _hitsToBreak, force);
    // With _hitsToBreak at 3, blows one and two are only counted and logged; the third sets all
    // three flags and hides the leaf.
    if (_breachCount < _hitsToBreak) return;
    _breaching = true;
    _opened = true;
    _destroyed = true;
    if (GameObject* leaf = _leaf.get()) leaf->SetActive(false);
    Debug::LogWithContext(gameObject().path(), "doors breached open");
}

void Doors::ResetDoors() {
    // The count goes back to zero too, so a mended door needs its full number of blows again.
    _breachCount = 0;
    _opened = _breaching = _destroyed = false;
    if (GameObject* leaf = _leaf.get()) leaf->SetActive(true);
}

void Trap::ResetPhysics() {
    ++_resets;
    Debug::LogWithContext(gameObject().path(), "trap physics reset");
}

void MovingPlatform::Use() {
    ++_uses;
    Debug::LogWithContext(gameObject().path(), "moving platform used");
}

namespace {
int g_hits = 0;
}  // namespace

void PlayerHits::Hit(const Vector3& direction, float force) {
    Player* player = Player::Instance();
    if (!player || player->IsDead()) return;
    // Counted before the player reacts, so the blow that kills is included; blows on a dead or
    // absent player are not.
    ++g_hits;
    if (player->Hit(direction, force)) Debug::Log("player hit: pushed back");
    else Debug::Log("player hit again inside the cooldown: dies");
}

int PlayerHits::hitsTaken() { return g_hits; }

namespace {
int g_soundCounts[int(SoundManager::SFX::Count)] = {};
}  // namespace

int EnemySound::Count(SoundManager::SFX sfx) { return g_soundCounts[int(sfx)]; }
void EnemySound::ResetCounts() {
    for (int& c : g_soundCounts) c = 0;
}

float EnemySound::SpawnEffect(SoundManager::SFX sfx, Transform* where) {
    // Counted before anything is played, so a request is recorded even when there is no manager
    // and no clip.
    if (int(sfx) >= 0 && sfx < SoundManager::SFX::Count) ++g_soundCounts[int(sfx)];
    if (SoundManager* sound = SoundManager::Instance()) return sound->SpawnEffect(sfx, where);
    // Without a manager (the creature tests) the length still paces the roars and groans.
    if (!Resources::HasLoader<AudioClip>() || int(sfx) < 0 || sfx >= SoundManager::SFX::Count) return 0.0f;
    // Each length is looked up once: the recipes do not change while the game runs.
    static float lengths[int(SoundManager::SFX::Count)];
    static bool known[int(SoundManager::SFX::Count)];
    if (!known[int(sfx)]) {
        // Marked before the load, so a clip that fails to load is remembered as length 0 and not
        // looked up again on each call.
        known[int(sfx)] = true;
        auto clip = Resources::Load<AudioClip>(std::string("audio/") + SoundManager::Name(sfx));
        lengths[int(sfx)] = clip ? clip->length() : 0.0f;
    }
    return lengths[int(sfx)];
}

}  // namespace bw
