// Behaviour: the enabled flag, routines and delayed calls.
#include "engine/core/Behaviour.h"

#include "engine/base/Log.h"
#include "engine/core/Engine.h"

namespace bw {

// Thin front over the engine: every operation here looks up the current Engine, which holds the
// routines and delayed calls and finds them again by this behaviour's address or a routine id.
// With no engine alive, starting gives an empty handle, queries answer false and the rest do
// nothing beyond storing the flag or clearing a handle. Enabling goes through the engine too,
// since it pairs OnEnable with OnDisable and keeps the per-frame lists.
void Behaviour::DescribeFields(FieldTable& t) {
    (void)t;  // "enabled" is written by the scene format itself and by saved states
}

void Behaviour::SetEnabled(bool value) {
    if (_behaviourEnabled == value) return;
    _behaviourEnabled = value;
    Engine* e = Engine::Instance();
    // On an inactive object only the flag changes; OnComponentActivated reads it through
    // enabledForHooks when it is next called.
    if (!e || !_gameObject || !_gameObject->activeInHierarchy()) return;
    if (value) e->OnComponentActivated(this);
    else e->OnComponentDeactivated(this);
}

bool Behaviour::isActiveAndEnabled() const { return _behaviourEnabled && _gameObject && _gameObject->activeInHierarchy(); }

Coroutine Behaviour::StartCoroutine(Routine routine) {
    Engine* e = Engine::Instance();
    if (!e) return {};
    if (!_gameObject->activeInHierarchy()) {
        Debug::LogErrorWithContext(_gameObject->path(),
                                   "Coroutine couldn't be started because the game object is inactive");
        return {};
    }
    return Coroutine(e->StartRoutine(this, std::move(routine)));
}

void Behaviour::StopCoroutine(Coroutine& c) {
    if (Engine* e = Engine::Instance(); e && c) e->StopRoutine(c.id());
    c = Coroutine();
}

void Behaviour::StopCoroutine(const Coroutine& c) {
    if (Engine* e = Engine::Instance(); e && c) e->StopRoutine(c.id());
}

void Behaviour::StopAllCoroutines() {
    if (Engine* e = Engine::Instance()) e->StopRoutinesOf(this);
}

void Behaviour::Invoke(std::string_view method, float delay) {
    Engine* e = Engine::Instance();
    if (!e) return;
    // An unknown name is refused here, where the caller's mistake is, and not only when the call
    // falls due.
    if (!GetTypeInfo().FindMethod(method)) {
        Debug::LogErrorWithContext(_gameObject->path(), "Invoke: no method '{0}' on {1}", std::string(method),
                                   GetTypeInfo().name);
        return;
    }
    e->AddInvoke(this, std::string(method), Clock::Current().time + delay);
}

void Behaviour::CancelInvoke() {
    // An empty name matches every pending call of this behaviour.
    if (Engine* e = Engine::Instance()) e->CancelInvokes(this, {});
}

void Behaviour::CancelInvoke(std::string_view method) {
    if (Engine* e = Engine::Instance()) e->CancelInvokes(this, method);
}

bool Behaviour::IsInvoking(std::string_view method) const {
    Engine* e = Engine::Instance();
    return e && e->IsInvoking(this, method);
}

bool Coroutine::IsRunning() const {
    Engine* e = Engine::Instance();
    return e && _id && e->IsRoutineRunning(_id);
}

}  // namespace bw
