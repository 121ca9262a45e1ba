// The zone builder: a compact description of rooms (walls with doorways and windows, floors at heights,
// pits, blocks and ledges, stairs, ramps, ceilings, trim) built in one step into render meshes joined per
// material, box colliders that match them, navigation sources and the zone volume. The format is written
// up in content/README.md. A scene file carries it as its root member "building"; the scene loader
// expands it when the file is parsed, so the description is the only copy of a room.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/SceneLoader.h"
#include "engine/math/Bounds.h"
#include "engine/math/Quaternion.h"
#include "engine/render/Mesh.h"

namespace bw {

struct BuiltSurface {
    std::string key;       // the material's key in the description
    std::string material;  // its asset path
    // World-space triangles; uv from world size (a texture repeat per `tile` metres). Colours are the
    // static light channel: white as built, for a light bake to fill before the meshes are made.
    std::vector<Vector3> vertices, normals;
    std::vector<Vector2> uv;
    std::vector<Color> colors;
    std::vector<uint32_t> triangles;
};

struct BuiltCollider {
    std::string name;  // "<room>/<piece>"
    Vector3 center, size;
    Quaternion rotation = Quaternion::identity();
};

struct BuiltZone {
    std::vector<BuiltSurface> surfaces;  // one per material used, in the description's material order
    std::vector<BuiltCollider> colliders;
    Bounds bounds{};  // everything built
    Bounds volume{};  // the zone volume: the bounds grown as the description says, or its own box
    std::vector<ContentError> errors;
};

// Builds the description. `file` names it in errors (object paths read "building/rooms/<name>").
BuiltZone BuildZone(const Json& description, const std::string& file);

// Where a static light bake plugs in: it may change the surfaces' colours (or add a second uv set later)
// before the meshes are made. Runs on the thread that parses the scene.
using StaticLightBaker = std::function<void(BuiltZone&)>;
void SetStaticLightBaker(StaticLightBaker baker);

// The scene objects of a built zone: "Building" with one renderer per material (meshes provided to
// Resources as "built/<scene>/<key>"), and "Building/Colliders" with a box collider and a navigation
// source per piece. The meshes are also kept in `keep` (the parsed scene holds them until it is built).
Json ZoneObjects(const BuiltZone& zone, const std::string& sceneName, std::vector<std::shared_ptr<void>>& keep);

// Registers the scene expanders: "building" (a zone's own rooms) and "zoneVolumes" (in the persistent
// scene: [{"zone": "<Scene>", "object": {...}}], the object given a trigger box around that zone's volume).
void RegisterZoneBuilder();

}  // namespace bw
