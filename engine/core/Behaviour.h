// Behaviour: a component with an enabled flag, routines and delayed calls by method name.
#pragma once
#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Routine.h"

namespace bw {

class Behaviour : public Component {
    BW_COMPONENT(Behaviour, Component)
public:
    bool enabled() const { return _behaviourEnabled; }
    // Runs OnEnable or OnDisable inside the call when the object is active.
    void SetEnabled(bool value);
    bool isActiveAndEnabled() const;
    bool enabledForHooks() const override { return _behaviourEnabled; }

    // The body runs to its first wait inside this call. Refused (logged, empty handle) on an inactive object.
    Coroutine StartCoroutine(Routine routine);
    void StopCoroutine(Coroutine& c);
    void StopCoroutine(const Coroutine& c);
    void StopAllCoroutines();

    // Calls the method registered under `method` after `delay` seconds of game time.
    void Invoke(std::string_view method, float delay);
    void CancelInvoke();
    void CancelInvoke(std::string_view method);
    bool IsInvoking(std::string_view method) const;

    static void DescribeFields(FieldTable& t);

private:
    friend class GameObject;
    friend class Engine;
};

}  // namespace bw
