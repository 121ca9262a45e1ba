// Small presentation helpers: a billboard that turns its face to the viewer, and an object's scale
// published to the shaders (the water's wave pattern follows it).
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/core/Reflection.h"
#include "engine/core/Transform.h"

namespace bw {

class Moon : public Behaviour {
    BW_COMPONENT(Moon, Behaviour)
public:
    static void DescribeFields(FieldTable& t);

protected:
    void Start() override;
    void Update() override;

private:
    Ref<Transform> _mainCameraTransform;
};

class SetGlobalScaleShader : public Behaviour {
    BW_COMPONENT(SetGlobalScaleShader, Behaviour)
public:
    static void DescribeFields(FieldTable&) {}

protected:
    void Update() override;
};

}  // namespace bw
