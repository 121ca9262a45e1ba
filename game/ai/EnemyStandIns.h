// Stand-ins for pieces the zombie calls that other parts of the game will provide, each with only the
// operations the zombie uses. They are to be replaced by the real ones (and this file removed):
// - Doors: a door leaf the zombie batters open; Breach opens it at once and logs it, and counts as opening.
// - Trap: a spear stuck in the body; ResetPhysics only logs.
// - MovingPlatform: Use only counts and logs.
// - EnemySound: the sound manager's effect call that answers the effect's length.
#pragma once

#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/core/Reflection.h"
#include "engine/core/Transform.h"
#include "game/presentation/SoundManager.h"

namespace bw {

class Collider;

class Doors : public Behaviour {
    BW_COMPONENT(Doors, Behaviour)
public:
    bool AreOpened() const { return _opened; }
    // A breach counts as opening: a door being battered open is not a target any more.
    bool AreOpening() const { return _breaching; }
    bool WasDestroyed() const { return _destroyed; }
    Vector3 GetDoorsCenterPoint() const;
    void Breach(const Vector3& direction, float force, Transform* breacher);
    // Shuts and mends the door (tests, a fresh zone).
    void ResetDoors();
    int breachCount() const { return _breachCount; }

    static void DescribeFields(FieldTable& t) {
        t.Editor("_leaf", &Doors::_leaf);
        t.Editor("_center", &Doors::_center);
        t.Editor("_hitsToBreak", &Doors::_hitsToBreak);
    }

private:
    Ref<GameObject> _leaf;     // the leaf's object: switched off when the door opens
    Vector3 _center;           // local point the zombie aims at
    int _hitsToBreak = 1;
    int _breachCount = 0;
    bool _opened = false, _breaching = false, _destroyed = false;
};

class Trap : public Behaviour {
    BW_COMPONENT(Trap, Behaviour)
public:
    void ResetPhysics();
    int resetCount() const { return _resets; }

private:
    int _resets = 0;
};

class MovingPlatform : public Behaviour {
    BW_COMPONENT(MovingPlatform, Behaviour)
public:
    void Use();
    int useCount() const { return _uses; }

private:
    int _uses = 0;
};

// The blows the zombie deals, counted, on their way to the player's own Hit.
struct PlayerHits {
    static void Hit(const Vector3& direction, float force);
    static int hitsTaken();
};

struct EnemySound {
    // Plays the effect at `where` and answers its length in seconds (0 when nothing could be played).
    static float SpawnEffect(SoundManager::SFX sfx, Transform* where);
    // How many times each effect was asked for since the last reset (checks of what a zombie sounds like).
    static int Count(SoundManager::SFX sfx);
    static void ResetCounts();
};

}  // namespace bw
