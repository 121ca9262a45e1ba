// A seated enemy: it sits until its sight volume sees the player, then stands up, and at the end of the
// stand-up clip (its "StandUp" event) hands the body to its enemy controller and stops.
#pragma once
#include <string>

#include "engine/anim/Animator.h"
#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/core/Reflection.h"

namespace bw {

// The seated body's enemy controller. The creatures' folder sits above this one, so the controller is held
// as the Behaviour it is, taken from the referenced object by its registered type name; a scene naming an
// object without one is told so, as for any typed reference.
struct SeatedEnemyRef {
    static constexpr const char* kTypeName = "EnemyController";
    Ref<Behaviour> behaviour;
};

template <>
struct FieldCodec<SeatedEnemyRef> {
    static bool Read(const Json& j, SeatedEnemyRef& v, FieldReadContext& ctx);
    static void Write(Json& o, const SeatedEnemyRef& v);
    static void Remap(SeatedEnemyRef& v, const RemapTable& t);
};

class SittingController : public Behaviour {
    BW_COMPONENT(SittingController, Behaviour)
public:
    static constexpr const char* _sittingKey = "sitting";

    // The sight volume saw the player: the figure starts to stand up (the animator leaves its seated pose).
    void PlayerSeen();
    // Called by the stand-up clip's event once the figure is on its feet: the enemy controller takes over.
    void StandUp();

    Behaviour* Enemy() const { return _enemy.behaviour.get(); }
    Animator* GetAnimator() const { return _animator.get(); }

    static void DescribeFields(FieldTable& t);
    static void CheckContent(const SittingController& s, ContentCheck& check);

protected:
    void Start() override;

private:
    SeatedEnemyRef _enemy;
    Ref<Animator> _animator;
};

}  // namespace bw
