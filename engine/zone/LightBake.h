// The static light bake: a built zone's fixed lamps, shadowed by the zone's own geometry, and ambient
// occlusion, computed per vertex when the zone is built. The surfaces are cut into cells first (cut lines
// on a world grid, so neighbouring pieces of one wall share their vertices), then every vertex casts rays
// against the zone's triangles: one to each lamp in range (shadows), one to each lamp from a point a hand's
// width in front of the surface (the light that bounced around the lamp's room, which a wall between
// rooms stops), and a fixed fan of short rays for the occlusion. The result goes to BuiltSurface::light,
// which the lit shaders use in place of the run-time lamps. Same content, same bytes: the rays follow a
// fixed pattern, every vertex is computed on its own, and the thread count changes nothing.
// Bakes are kept in a cache folder keyed by a hash of everything they read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/zone/ZoneBuilder.h"

namespace bw {

struct LightBakeSettings {
    int threads = 0;           // 0: the machine's cores, at most 4
    float cell = 0.5f;         // metres between baked vertices on a surface
    int occlusionRays = 24;    // per vertex
    float occlusionDistance = 1.2f;  // metres: geometry farther than this does not darken a vertex
    std::string cacheDir;      // empty: no cache
};

struct LightBakeStats {
    bool fromCache = false;
    int vertices = 0;
    int64_t rays = 0;
};

// Bakes `zone.lamps` into the zone's surfaces (retessellated). Returns false, leaving the zone as it was,
// when there is nothing to bake on.
bool BakeStaticLight(BuiltZone& zone, const LightBakeSettings& settings, LightBakeStats* stats = nullptr);

// The baked surfaces as bytes: what the cache stores after its header, and what "same content, same
// bytes" compares.
std::vector<uint8_t> BakedSurfaceBytes(const BuiltZone& zone);

// $XDG_CACHE_HOME/brasswick/light, or ~/.cache/brasswick/light; created on demand. Empty when neither is known.
std::string DefaultLightCacheDir();

// Installs the bake as the zone builder's static light baker (the default cache folder, all cores up to 4).
void InstallStaticLightBake();

}  // namespace bw
