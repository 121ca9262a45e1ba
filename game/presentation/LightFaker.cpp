// LightFaker: the lit and unlit looks of a lamp.
#include "game/presentation/LightFaker.h"

#include "engine/base/Log.h"
#include "engine/core/GameObject.h"

namespace bw {

// Switches a lamp between two materials. LightOn and LightOff both go through Set, which needs the
// renderer that Assign has stored; all three are registered by name beside the fields, so they can
// be called through the field table.
void LightFaker::DescribeFields(FieldTable& t) {
    t.Editor("_lightOffMaterial", &LightFaker::_lightOffMaterial);
    t.Editor("_lightOnMaterial", &LightFaker::_lightOnMaterial);
    t.Serialized("_meshRenderer", &LightFaker::_meshRenderer);
    t.Method("Assign", &LightFaker::Assign);
    t.Method("LightOff", &LightFaker::LightOff);
    t.Method("LightOn", &LightFaker::LightOn);
}

void LightFaker::Assign() { _meshRenderer = GetComponent<MeshRenderer>(); }

void LightFaker::Set(const std::shared_ptr<Material>& m) {
    MeshRenderer* r = _meshRenderer.get();
    if (!r) {
        Debug::LogWarning("LightFaker on {0} has no mesh renderer (Assign first)", gameObject().name());
        return;
    }
    // A missing material leaves the lamp looking as it did, instead of handing the renderer an
    // empty one.
    if (!m) {
        Debug::LogWarning("LightFaker on {0} has no material for that state", gameObject().name());
        return;
    }
    r->SetSharedMaterial(m);
}

void LightFaker::LightOff() { Set(_lightOffMaterial); }
void LightFaker::LightOn() { Set(_lightOnMaterial); }

}  // namespace bw
