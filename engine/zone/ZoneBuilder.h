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
#include "engine/math/Vector4.h"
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
    // Baked static light per vertex (engine/render/Mesh.h's bakedLight); empty when nothing baked it.
    std::vector<Vector4> light;
};

// A room's fixed lamp as the scene file places it (a StaticLamp of an active object), in world space.
struct ZoneLamp {
    Vector3 position;
    Color color = Color(1, 0.8f, 0.55f, 1);  // as authored: display values
    float range = 10;
    float intensity = 4;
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
    std::vector<ZoneLamp> lamps;  // the scene's lamps, for the light bake (filled when a scene is expanded)
    std::vector<ContentError> errors;
};

// Builds the description. `file` names it in errors (object paths read "building/rooms/<name>").
BuiltZone BuildZone(const Json& description, const std::string& file);

// Where a static light bake plugs in: it may retessellate the surfaces and fill their `light` from
// `zone.lamps` before the meshes are made. Runs on the thread that parses the scene, when a scene's
// building is expanded (not for a zone volume, which only needs the bounds).
using StaticLightBaker = std::function<void(BuiltZone&)>;
void SetStaticLightBaker(StaticLightBaker baker);
// Runs the installed baker, if any.
void BakeZone(BuiltZone& zone);

// The StaticLamps of a scene file's objects (children under their parents' transforms; inactive objects
// and disabled lamps left out). Lamps inside templates are not seen.
std::vector<ZoneLamp> CollectZoneLamps(const Json& objects);

// The scene objects of a built zone: "Building" with one renderer per material (meshes provided to
// Resources as "built/<scene>/<key>"), and "Building/Colliders" with a box collider and a navigation
// source per piece. The meshes are also kept in `keep` (the parsed scene holds them until it is built).
Json ZoneObjects(const BuiltZone& zone, const std::string& sceneName, std::vector<std::shared_ptr<void>>& keep);

// Registers the scene expanders: "building" (a zone's own rooms) and "zoneVolumes" (in the persistent
// scene: [{"zone": "<Scene>", "object": {...}}], the object given a trigger box around that zone's volume).
void RegisterZoneBuilder();

}  // namespace bw
