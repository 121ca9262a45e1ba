// Destroys or deactivates its object a set time after it was enabled (one-shot effects, reused pool objects).
#pragma once
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/core/Reflection.h"
#include "engine/core/Transform.h"

namespace bw {

class DestroyInTime : public Behaviour {
    BW_COMPONENT(DestroyInTime, Behaviour)
public:
    float Time = 1.0f;  // seconds of physics steps
    bool ShouldDestroy = true;
    bool RestoreParent = false;
    Ref<Transform> ParentToRestore;

    static void DescribeFields(FieldTable& t) {
        t.Public("Time", &DestroyInTime::Time);
        t.Public("ShouldDestroy", &DestroyInTime::ShouldDestroy);
        t.Public("RestoreParent", &DestroyInTime::RestoreParent);
        t.Public("ParentToRestore", &DestroyInTime::ParentToRestore);
    }

protected:
    void OnEnable() override { _timer = 0.0f; }
    void OnDisable() override { _timer = 0.0f; }
    void FixedUpdate() override;

private:
    float _timer = 0.0f;
    bool _destroyRequested = false;
};

}  // namespace bw
