// Asset loaders for scene files (materials, meshes, textures) and the component registration.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/base/Log.h"
#include "engine/core/JsonRead.h"
#include "engine/core/Resources.h"
#include "engine/render/Camera.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/Renderers.h"
#include "engine/render/SkinnedMeshRenderer.h"
#include "engine/render/StaticLamp.h"
#include "engine/render/UI.h"
#include "engine/render/Video.h"

namespace bw {

namespace {

// Limits on what one material file may ask the game to generate: procedural textures cost size^2 * 4 bytes each.
constexpr int kMaxProceduralSize = 1024;          // 4 MB of pixels
// At the largest size, eight textures come to 32 MB of pixels, before any normal and roughness
// maps.
constexpr int kMaxProceduralPerMaterial = 8;

// Three numbers give alpha 1. `c` is written only when every element is a number, so on failure
// the caller's colour, often a default, survives. The size check also keeps the loop inside f[4].
bool ReadColor(const Json& j, Color& c) {
    if (!j.is_array() || j.size() < 3 || j.size() > 4) return false;
    float f[4] = {0, 0, 0, 1};
    for (size_t i = 0; i < j.size(); ++i)
        if (!jsonread::Number(j[i], f[i], jsonread::Place{}, "")) return false;
    c = Color(f[0], f[1], f[2], f[3]);
    return true;
}

// Any kind not listed gets the two greys, even one that does not exist. Unknown kinds are caught
// later, when creating the texture returns null.
void ProceduralDefaults(const std::string& kind, Color& a, Color& b) {
    if (kind == "brick") { a = {0.55f, 0.26f, 0.18f}; b = {0.42f, 0.40f, 0.36f}; }
    else if (kind == "wood") { a = {0.47f, 0.30f, 0.15f}; b = {0.26f, 0.15f, 0.07f}; }
    else if (kind == "metal") { a = {0.62f, 0.62f, 0.64f}; b = {0.36f, 0.36f, 0.38f}; }
    else if (kind == "rust") { a = {0.45f, 0.44f, 0.42f}; b = {0.42f, 0.18f, 0.07f}; }
    else if (kind == "grime") { a = {0.30f, 0.27f, 0.20f}; b = {1, 1, 1}; }
    else { a = {0.65f, 0.65f, 0.65f}; b = {0.30f, 0.30f, 0.30f}; }
}

// With no render device there is nothing to upload to (headless runs without rendering, tools, the fuzz
// targets), so procedural pixels wait for their first read. With one they are made here, on the loading
// worker, since made at first upload they would cost the frame a zone goes live in.
std::shared_ptr<Texture> Procedural(const std::string& kind, int size, uint32_t seed, Color a, Color b) {
    return RenderDevice::current() ? Texture::CreateProcedural(kind, size, seed, a, b)
                                   : Texture::CreateProceduralDeferred(kind, size, seed, a, b);
}
// Chooses between now and later just as Procedural does. Callers recognise an unknown kind by an
// empty albedo.
Texture::SurfaceMaps ProceduralMaps(const std::string& kind, int size, uint32_t seed, Color a, Color b) {
    return RenderDevice::current() ? Texture::CreateProceduralMaps(kind, size, seed, a, b)
                                   : Texture::CreateProceduralMapsDeferred(kind, size, seed, a, b);
}

std::shared_ptr<Texture> LoadTextureAsset(const std::string& path) {
    const std::string proc = "procedural/";
    // rfind with position 0 is a starts-with test. "procedural/brick" gives a 256 pixel brick with
    // seed 1 and the default colours; other sizes, seeds or colours need the object form in a
    // material file.
    if (path.rfind(proc, 0) == 0) {
        std::string kind = path.substr(proc.size());
        Color a, b;
        ProceduralDefaults(kind, a, b);
        auto t = Procedural(kind, 256, 1, a, b);
        if (!t) Debug::LogError("Unknown procedural texture '{0}'", kind);
        return t;
    }
    auto full = Resources::Resolve(path);
    if (!full) {
        // Resolve has already refused the path; this part only picks the message. "a/../../x.png"
        // normalises to "../x.png" and is reported as leaving the folder, while "a/../x.png"
        // becomes "x.png" and is reported as missing.
        std::filesystem::path rel(path);
        std::filesystem::path norm = rel.lexically_normal();
        // norm.empty() has to come before *norm.begin(), which must not be read on an empty path.
        bool escapes = path.empty() || rel.is_absolute() || rel.has_root_name() || norm.empty() || *norm.begin() == "..";
        if (escapes) Debug::LogError("Texture path '{0}' leaves the content folder", path);
        else Debug::LogError("Texture '{0}' is missing (looked for content/{0})", path);
        return nullptr;
    }
    std::string err;
    auto t = Texture::LoadFile(full->string(), &err);
    if (!t) Debug::LogError("{0}", err);
    return t;
}

// A texture entry of a material file: "textures/x.png", "procedural/brick", or
// {"procedural": "brick", "size": 256, "seed": 3, "colorA": [...], "colorB": [...], "maps": true}; with
// "maps" (main textures only) the pattern's normal and roughness maps are made too, into `maps`.
std::shared_ptr<Texture> MaterialTexture(const Json& j, const std::string& where, int& proceduralLeft,
                                         Texture::SurfaceMaps* maps = nullptr) {
    // A plain string goes through the resource system, which comes back to LoadTextureAsset
    // through the loader registered below.
    if (j.is_string()) return Resources::Load<Texture>(j.get<std::string>());
    if (j.is_object() && j.contains("procedural") && j["procedural"].is_string()) {
        std::string kind = j["procedural"].get<std::string>();
        // Counts down across the whole material, main texture included. Starting from 8, eight
        // entries see 8 down to 1 and pass, and the ninth sees 0 and is refused. An entry with an
        // unknown kind uses up its turn too.
        if (proceduralLeft-- <= 0) {
            Debug::LogError("{0}: more than {1} procedural textures in one material; the rest are left out", where,
                            kMaxProceduralPerMaterial);
            return nullptr;
        }
        std::vector<std::string> errors;
        const jsonread::Place at{where, &errors};
        Color a, b;
        // Defaults go in first, so a file may override just one colour; one that is absent or
        // malformed keeps the default of its kind.
        ProceduralDefaults(kind, a, b);
        if (j.contains("colorA")) ReadColor(j["colorA"], a);
        if (j.contains("colorB")) ReadColor(j["colorB"], b);
        int size = 256;
        uint32_t seed = 1;
        jsonread::Integer(j, "size", size, at, 1, kMaxProceduralSize);
        jsonread::Integer(j, "seed", seed, at);
        bool withMaps = false;
        if (auto m = j.find("maps"); m != j.end()) {
            if (!m->is_boolean()) errors.push_back(where + ": 'maps' is true or false");
            else withMaps = m->get<bool>();
            // `maps` is null for entries of "textures", which have nowhere to put the extra maps.
            // They still get their plain texture further down.
            if (withMaps && !maps) errors.push_back(where + ": 'maps' belongs to the main texture");
        }
        // These errors do not stop the texture from being made.
        for (const auto& e : errors) Debug::LogError("{0}", e);
        if (withMaps && maps) {
            *maps = ProceduralMaps(kind, size, seed, a, b);
            if (!maps->albedo) Debug::LogError("{0}: unknown procedural texture '{1}'", where, kind);
            // The albedo serves as the main texture, while the normal and roughness maps reach the
            // caller through `maps`.
            return maps->albedo;
        }
        auto t = Procedural(kind, size, seed, a, b);
        if (!t) Debug::LogError("{0}: unknown procedural texture '{1}'", where, kind);
        return t;
    }
    Debug::LogError("{0}: a texture is a path or {{\"procedural\": kind}}", where);
    return nullptr;
}

}  // namespace

// {"shader": "Lit", "color": [r,g,b,a], "queue": 2000, "mainTexture": ..., "tiling": [x, y],
//  "floats": {"_Cutoff": 1}, "colors": {...}, "vectors": {...}, "textures": {...}}
std::shared_ptr<Material> ParseMaterialJson(const std::string& text, const std::string& where);

// Null is the one sign of failure, whether the text was refused or something threw; the loader
// adds its own message to it.
std::shared_ptr<Material> ParseMaterial(const std::string& text, const std::string& where) {
    // Any type surprise the checks below miss still ends as a named error, never a crash.
    try {
        return ParseMaterialJson(text, where);
    } catch (const std::exception& e) {
        Debug::LogError("{0}: {1}", where, e.what());
        return nullptr;
    }
}

// Only text that does not parse, or whose top level is not an object, gives null. Past that point
// a bad entry is logged and skipped, so one mistake does not cost the rest of the material.
std::shared_ptr<Material> ParseMaterialJson(const std::string& text, const std::string& where) {
    Json j;
    if (std::string err; !jsonread::Parse(text, j, err)) {
        Debug::LogError("{0}: {1}", where, err);
        return nullptr;
    }
    if (!j.is_object()) {
        Debug::LogError("{0}: {1}", where, jsonread::Expected("an object", j));
        return nullptr;
    }
    // Passed by reference to each MaterialTexture call below, so the main texture and the
    // "textures" entries draw on the same allowance.
    int proceduralLeft = kMaxProceduralPerMaterial;
    std::string shaderName = "Lit";
    if (j.contains("shader")) {
        if (j["shader"].is_string()) shaderName = j["shader"].get<std::string>();
        else Debug::LogError("{0}: shader must be a name, using Lit", where);
    }
    auto shader = Shader::Find(shaderName);
    if (!shader) {
        Debug::LogError("{0}: unknown shader '{1}', using Lit", where, shaderName);
        // Relies on Lit being available, as the result goes straight into the material.
        shader = Shader::Find("Lit");
    }
    auto m = std::make_shared<Material>(shader);
    m->name = where;
    Color c;
    if (j.contains("color")) {
        if (ReadColor(j["color"], c)) m->SetColor(c);
        else Debug::LogError("{0}: color must be [r, g, b] or [r, g, b, a]", where);
    }
    {
        std::vector<std::string> errors;
        int queue = 0;
        // The 0 in `queue` is just a starting value; it is handed on only if Integer returns true,
        // so otherwise the material keeps the queue it was built with.
        if (jsonread::Integer(j, "queue", queue, jsonread::Place{where, &errors}, 0, 5000)) m->SetRenderQueue(queue);
        for (const auto& e : errors) Debug::LogError("{0}", e);
    }
    if (j.contains("mainTexture")) {
        Texture::SurfaceMaps maps;
        // A texture that failed to load has already been logged and simply leaves the main texture
        // unset.
        if (auto t = MaterialTexture(j["mainTexture"], where, proceduralLeft, &maps)) m->SetMainTexture(t);
        // Filled only when the main texture asked for "maps": true. The two maps and the
        // _SurfaceMaps switch are set together, so the switch is not turned on here with a map
        // missing.
        if (maps.normal && maps.roughness) {
            m->SetTexture("_BumpMap", maps.normal);
            m->SetTexture("_RoughnessMap", maps.roughness);
            m->SetFloat("_SurfaceMaps", 1);
        }
    }
    if (j.contains("tiling")) {
        // The first two components are the scale and the last two the offset, which this key
        // leaves at zero: [2, 3] becomes (2, 3, 0, 0).
        const Json& t = j["tiling"];
        float x = 0, y = 0;
        if (t.is_array() && t.size() == 2 && jsonread::Number(t[0], x, jsonread::Place{}, "") &&
            jsonread::Number(t[1], y, jsonread::Place{}, ""))
            m->SetVector("_MainTex_ST", Vector4(x, y, 0, 0));
        else
            Debug::LogError("{0}: tiling must be [x, y]", where);
    }
    // The named groups run after the dedicated keys, so they can override them: a "_SurfaceMaps"
    // of 0 here undoes the 1 set above, and "_MainTex_ST" under "vectors" can add an offset to the
    // tiling.
    if (auto it = j.find("floats"); it != j.end() && it->is_object())
        for (auto& [k, v] : it->items()) {
            if (float f = 0; jsonread::Number(v, f, jsonread::Place{}, "")) m->SetFloat(k, f);
            else Debug::LogError("{0}: float '{1}' is not a number", where, k);
        }
    if (auto it = j.find("colors"); it != j.end() && it->is_object())
        for (auto& [k, v] : it->items()) {
            if (ReadColor(v, c)) m->SetColor(k, c);
            else Debug::LogError("{0}: colour '{1}' must be [r, g, b(, a)]", where, k);
        }
    if (auto it = j.find("vectors"); it != j.end() && it->is_object())
        for (auto& [k, v] : it->items()) {
            // ReadColor fills a missing fourth number with 1, which suits alpha but not a vector,
            // so the length of the array decides: [1, 2, 3] becomes (1, 2, 3, 0) and [1, 2, 3, 4]
            // keeps its 4.
            if (ReadColor(v, c)) m->SetVector(k, Vector4(c.r, c.g, c.b, v.size() > 3 ? c.a : 0));
            else Debug::LogError("{0}: vector '{1}' must be 3 or 4 numbers", where, k);
        }
    // Each entry adds its slot name to `where`, so an error tells which texture it concerns.
    // Running last, a "_BumpMap" given here replaces the generated one.
    if (auto it = j.find("textures"); it != j.end() && it->is_object())
        for (auto& [k, v] : it->items())
            if (auto t = MaterialTexture(v, where + ": " + k, proceduralLeft)) m->SetTexture(k, t);
    return m;
}

void RegisterRenderAssetLoaders() {
    Resources::RegisterLoader<Material>([](const std::string& path) -> std::shared_ptr<Material> {
        std::string file = path;
        // The extension is optional: "props/crate" becomes "props/crate.material.json", and a name
        // that already contains it is used as it is.
        if (file.find(".material.json") == std::string::npos) file += ".material.json";
        auto text = Resources::ReadFile(file);
        if (!text) {
            Debug::LogError("Material '{0}' not found (looked for content/{1}); drawn as a magenta checker", path, file);
            return nullptr;
        }
        // `file` also becomes the material's name, so the name includes the extension even when
        // the scene left it out.
        auto m = ParseMaterial(*text, file);
        if (!m) Debug::LogError("Material '{0}' is unreadable; drawn as a magenta checker", path);
        return m;
    });
    Resources::RegisterLoader<Mesh>([](const std::string& path) -> std::shared_ptr<Mesh> {
        // Primitive names win, so a mesh file that shares a primitive's name cannot be reached by
        // the bare name, only with its .mesh extension if that is not a primitive name too.
        if (auto p = Mesh::CreatePrimitive(path)) return p;
        std::string file = path;
        // The length test comes first because size() - 5 is unsigned and would wrap around for a
        // shorter name. "crate" passes it, does not end in .mesh and becomes "crate.mesh".
        if (file.size() < 5 || file.substr(file.size() - 5) != ".mesh") file += ".mesh";
        auto text = Resources::ReadFile(file);
        if (!text) {
            Debug::LogError("Mesh '{0}' is neither a primitive nor a file (content/{1})", path, file);
            return nullptr;
        }
        std::string err;
        auto m = Mesh::ParseText(*text, file, &err);
        if (!m) Debug::LogError("{0}", err);
        return m;
    });
    Resources::RegisterLoader<Texture>(&LoadTextureAsset);
    RegisterVideoAssetLoader();
}

// Sets up the asset loaders as well, so one call covers both. A new render component needs its own
// line here to enter the registry.
void RegisterRenderComponents() {
    RegisterRenderAssetLoaders();
    ComponentRegistry::Register<Camera>();
    ComponentRegistry::Register<MeshFilter>();
    ComponentRegistry::Register<MeshRenderer>();
    ComponentRegistry::Register<SkinnedMeshRenderer>();
    ComponentRegistry::Register<SpriteRenderer>();
    ComponentRegistry::Register<LineRenderer>();
    ComponentRegistry::Register<TextMesh>();
    ComponentRegistry::Register<ParticleSystem>();
    ComponentRegistry::Register<Text>();
    ComponentRegistry::Register<Image>();
    ComponentRegistry::Register<SceneRenderSettings>();
    ComponentRegistry::Register<StaticLamp>();
    ComponentRegistry::Register<VideoPlayer>();
}

}  // namespace bw
