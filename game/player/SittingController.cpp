/*
 * Holds an enemy in its seated pose until it is told to rise, then hands over to a separate enemy
 * behaviour. Start sets the animator's bool, PlayerSeen clears it, and StandUp enables the enemy
 * behaviour and disables this one; without an animator, PlayerSeen calls StandUp directly. The
 * codec functions read, write and remap the reference to that behaviour, which is written as its
 * game object and looked up again by type name on reading.
 */
#include "game/player/SittingController.h"

#include "engine/anim/Animator.h"
#include "engine/base/Log.h"
#include "engine/core/ContentCheck.h"

namespace bw {

bool FieldCodec<SeatedEnemyRef>::Read(const Json& j, SeatedEnemyRef& v, FieldReadContext& ctx) {
    GameObject* go = nullptr;
    bool isNull = false;
    if (!detail::ReadRefTarget(j, go, ctx, isNull)) return false;
    if (isNull) {
        v.behaviour = nullptr;
        return true;
    }
    // The lookup goes by name, so the cast checks the result: a missing component and one that is
    // no Behaviour both end in the error below.
    auto* target = dynamic_cast<Behaviour*>(go->GetComponent(std::string_view(SeatedEnemyRef::kTypeName)));
    if (!target) {
        ctx.Error(std::string("the referenced object '") + go->name() + "' has no " + SeatedEnemyRef::kTypeName);
        return false;
    }
    v.behaviour = target;
    return true;
}

void FieldCodec<SeatedEnemyRef>::Write(Json& o, const SeatedEnemyRef& v) {
    Behaviour* b = v.behaviour.get();
    detail::WriteRefTarget(o, b ? &b->gameObject() : nullptr);
}

void FieldCodec<SeatedEnemyRef>::Remap(SeatedEnemyRef& v, const RemapTable& t) {
    Behaviour* cur = v.behaviour.get();
    if (!cur) return;
    // A target without an entry in the table keeps its old reference. The casts are unchecked, so
    // the table must map a behaviour to another behaviour.
    if (Object* copy = t.Find(cur)) v.behaviour = static_cast<Behaviour*>(static_cast<Component*>(copy));
}

void SittingController::DescribeFields(FieldTable& t) {
    t.Editor("_enemy", &SittingController::_enemy);
    t.Method("PlayerSeen", &SittingController::PlayerSeen);
    t.Method("StandUp", &SittingController::StandUp);
}

void SittingController::CheckContent(const SittingController& s, ContentCheck& check) {
    if (!s._enemy.behaviour.get()) check.Fail(s, "_enemy", "a seated enemy needs the EnemyController that takes over when it stands up");
    if (!s.gameObject().GetComponentInChildren<Animator>())
        check.Fail(s, "", "a seated enemy needs an Animator on its object or below it (the stand-up clip ends the sitting)");
}

void SittingController::Start() {
    _animator = GetComponent<Animator>();
    // An animator on the object itself wins over one further down.
    if (!_animator) _animator = GetComponentInChildren<Animator>();
    if (Animator* a = _animator.get()) a->SetBool(_sittingKey, true);
}

void SittingController::PlayerSeen() {
    Animator* a = _animator.get();
    if (!a) {
        // Nothing would ever play the stand-up clip, so its event would never come: up at once.
        Debug::LogWarningWithContext(gameObject().path(), "a seated enemy without an animator stands up at once");
        StandUp();
        return;
    }
    a->SetBool(_sittingKey, false);
}

void SittingController::StandUp() {
    Debug::LogWithContext(gameObject().path(), "seated enemy stood up");
    // Without an enemy reference the sitting still ends; nothing takes over.
    if (Behaviour* enemy = _enemy.behaviour.get()) enemy->SetEnabled(true);
    SetEnabled(false);
}

}  // namespace bw
