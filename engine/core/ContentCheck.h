// What a component's own content check can ask of the content checker, which has built every scene of the
// build and every template without running any hook. A type opts in with, beside its DescribeFields:
//     static void CheckContent(const MyType& self, ContentCheck& check);
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace bw {

class Component;
class GameObject;

class ContentCheck {
public:
    // A collider's box in world space (spheres and capsules as their bounding boxes).
    struct Box {
        Vector3 center;
        Vector3 halfExtents;
        Quaternion rotation = Quaternion::identity();
        bool isTrigger = false;

        bool Contains(const Vector3& p, float slack = 1e-4f) const {
            Vector3 l = Quaternion::Inverse(rotation) * (p - center);
            return std::abs(l.x) <= halfExtents.x + slack && std::abs(l.y) <= halfExtents.y + slack &&
                   std::abs(l.z) <= halfExtents.z + slack;
        }
    };

    virtual ~ContentCheck() = default;
    // A fault of `c`: the checker adds its file and object path. `field` may be empty.
    virtual void Fail(const Component& c, std::string_view field, std::string_view message) = 0;
    // Something that plays but is likely a mistake: reported, and the check still passes.
    virtual void Warn(const Component& c, std::string_view field, std::string_view message) = 0;
    // The content file `c` was built from ("scenes/TheBeginning.scene.json").
    virtual std::string FileOf(const Component& c) const = 0;
    // Every collider of the object as a world box, triggers included.
    virtual std::vector<Box> ColliderBoxes(const GameObject& go) const = 0;
    // How far below `point` the nearest solid surface facing up lies, in any checked scene; empty when
    // there is none within `maxDrop`.
    virtual std::optional<float> FloorBelow(const Vector3& point, float maxDrop) const = 0;
    // Components of the type (or derived from it), in every checked scene.
    virtual std::vector<const Component*> AllOfType(std::string_view type) const = 0;
};

}  // namespace bw
