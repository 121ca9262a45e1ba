// A lamp that is dark or lit by swapping its renderer's material (its glow is in the material; the
// light it casts on the room is baked).
#pragma once

#include <memory>

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/core/Reflection.h"
#include "engine/render/Material.h"
#include "engine/render/Renderers.h"

namespace bw {

class LightFaker : public Behaviour {
    BW_COMPONENT(LightFaker, Behaviour)
public:
    // Takes the mesh renderer of this object.
    void Assign();
    void LightOff();
    void LightOn();

    MeshRenderer* meshRenderer() const { return _meshRenderer.get(); }
    static void DescribeFields(FieldTable& t);

private:
    void Set(const std::shared_ptr<Material>& m);

    std::shared_ptr<Material> _lightOffMaterial;
    std::shared_ptr<Material> _lightOnMaterial;
    Ref<MeshRenderer> _meshRenderer;
};

}  // namespace bw
