// GyroscopeChecker: switches the phone's gyroscope on, or tells the player there is none until a tap.
#pragma once
#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"

namespace bw {

class GyroscopeChecker : public Behaviour {
    BW_COMPONENT(GyroscopeChecker, Behaviour)
public:
    static void DescribeFields(FieldTable& t) { t.Editor("_noGyroscopeText", &GyroscopeChecker::_noGyroscopeText); }

protected:
    void Start() override;

private:
    void OnTap();
    Ref<GameObject> _noGyroscopeText;
};

}  // namespace bw
