// Makes the physics components known to scene files.
#include "engine/core/Reflection.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"

namespace bw {

// Hands the five collider and controller types and Rigidbody to ComponentRegistry, one template
// call per type; a new physics component needs its own line here to be registered alongside them.
void RegisterPhysicsComponents() {
    ComponentRegistry::Register<BoxCollider>();
    ComponentRegistry::Register<SphereCollider>();
    ComponentRegistry::Register<CapsuleCollider>();
    ComponentRegistry::Register<MeshCollider>();
    ComponentRegistry::Register<CharacterController>();
    ComponentRegistry::Register<Rigidbody>();
}

}  // namespace bw
