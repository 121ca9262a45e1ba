// The built-in shader table, property name interning and the global shader values.
#include "engine/render/Shader.h"

#include <deque>
#include <mutex>
#include <unordered_map>

#include "engine/render/RenderDevice.h"
#include "engine/render/Texture.h"

namespace bw {

namespace {

// Scene files load on a worker thread and intern names there too, hence the lock; the deque
// keeps IDToName's references valid while names are added.
struct NameHash {
    using is_transparent = void;  // find by string_view without making a string
    // Strings and string_views both hash through the string_view conversion, so a name gets the
    // same bucket whichever type it arrives in. The transparent equal_to<> in the map is the other
    // half of this: without both, find would need a std::string.
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};
// An id is the index of its name in names, and ids maps the name back to that index. The two grow
// together under the mutex and nothing is removed, so an id stays good for the whole run. Ids
// follow the order of first use, which can differ between runs, so save names rather than ids.
struct PropertyNames {
    std::mutex mutex;
    std::unordered_map<std::string, int, NameHash, std::equal_to<>> ids;
    std::deque<std::string> names;
};
// Built on the first call, so a static initialiser in another source file can intern a name before
// main starts.
PropertyNames& Names() {
    static PropertyNames n;
    return n;
}

// Indexed by property id; an id that was never set has Kind::None or lies past the end. No lock
// guards this vector, unlike the names, so setting and reading globals must not overlap across
// threads.
std::vector<ShaderValue>& Globals() {
    static std::vector<ShaderValue> g;
    return g;
}

using P = Shader::Property;
// F, C, V and T each intern a name and pair its id with a default of the matching kind, so
// building the table also fills the name list.
P F(const char* n, float v) { return {Shader::PropertyToID(n), ShaderValue::Float(v)}; }
P C(const char* n, Color c) { return {Shader::PropertyToID(n), ShaderValue::Col(c)}; }
P V(const char* n, Vector4 v) { return {Shader::PropertyToID(n), ShaderValue::Vec(v)}; }
// White is the neutral factor: the fragment shader multiplies the texel by _Color, so a material
// without a texture shows its plain tint.
P T(const char* n) { return {Shader::PropertyToID(n), ShaderValue::Tex(Texture::white())}; }

// Puts the three properties of every built-in first and the extras after them. FindDefault returns
// the first match, so an extra that repeats a base name would not replace its default. The
// _MainTex_ST default scales uv by 1 and shifts it by 0.
std::vector<P> Base(std::vector<P> extra = {}) {
    std::vector<P> p = {C("_Color", Color::white()), T("_MainTex"), V("_MainTex_ST", {1, 1, 0, 0})};
    p.insert(p.end(), extra.begin(), extra.end());
    return p;
}

// Each switch in a defines string ends in a newline, both for the preprocessor and because the
// constructor searches for the exact text of the LIT line.
std::vector<std::shared_ptr<Shader>> MakeBuiltins() {
    using B = BlendMode;
    std::vector<std::shared_ptr<Shader>> s;
    // The trailing defaults describe a solid surface: it writes depth, hides its back faces and is
    // depth-tested. Entries below spell out only what differs, in the order zwrite, cull, ztest.
    auto add = [&](const char* name, const char* defs, B blend, int queue, std::vector<P> props, bool zwrite = true,
                   CullMode cull = CullMode::Back, bool ztest = true) {
        s.push_back(std::make_shared<Shader>(name, defs, blend, queue, std::move(props), zwrite, cull, ztest));
    };
    // At these defaults the extras change nothing: _Power 0 adds no glow and _DetailStrength 0
    // skips the grime lookup. Once the strength is raised, a scale of 3 repeats the grime every 3
    // metres.
    std::vector<P> lit = {F("_LightningEmission", 0), F("_Power", 0), T("_DetailTex"), F("_DetailStrength", 0),
                          F("_DetailScale", 3)};
    add("Lit", "#define TONEMAP\n#define LIT\n", B::Opaque, RenderQueue::Geometry, Base(lit));
    // The AlphaTest queue keeps this shader out of the shadow casters. With _Cutoff at 0.5, texels
    // with alpha below 0.496 are discarded. Culling is off because the holes let the back faces
    // show.
    add("Lit/Cutout", "#define TONEMAP\n#define LIT\n#define CUTOUT\n", B::Opaque, RenderQueue::AlphaTest,
        Base({F("_Cutoff", 0.5f), F("_LightningEmission", 0)}), true, CullMode::Off);
    // Depth is not written, so a blended surface does not hide another one that is drawn after it
    // from further away.
    add("Lit/Transparent", "#define TONEMAP\n#define LIT\n", B::Alpha, RenderQueue::Transparent, Base(lit), false);
    // The blink adds albedo times _BlinkColor times _Multiplier, so at 0 it looks like a plain lit
    // surface.
    add("Lit/Blink", "#define TONEMAP\n#define LIT\n#define BLINK\n", B::Opaque, RenderQueue::Geometry,
        Base({F("_Multiplier", 0), C("_BlinkColor", Color(1, 0.85f, 0.55f, 1)), F("_LightningEmission", 0)}));
    // At 0 the colour is untouched; at 1 a linear grey of 0.5 becomes (0.58, 0.175, 0.15).
    add("Lit/Robals", "#define TONEMAP\n#define LIT\n#define ROBALS\n", B::Opaque, RenderQueue::Geometry,
        Base({F("_RobalsMultiplier", 0), F("_LightningEmission", 0)}));
    // The two waves add up to at most 1.5 times the amplitude, so 0.05 lifts a vertex by no more
    // than 0.075. The phase comes from _Time, so the water stands still while that remains zero.
    add("Water", "#define TONEMAP\n#define LIT\n#define WATER\n", B::Alpha, RenderQueue::Transparent,
        Base({F("_gWaveFreq", 1), F("_gWaveAmp", 0.05f), F("_gWaveSpeed", 1), F("_gChoppiness", 1),
              V("_Scale", {1, 1, 1, 0}), V("_Time", {0, 0, 0, 0}), F("_LightningEmission", 0)}),
        false, CullMode::Off);
    add("Unlit", "#define TONEMAP\n", B::Opaque, RenderQueue::Geometry, Base());
    add("Unlit/Cutout", "#define TONEMAP\n#define CUTOUT\n", B::Opaque, RenderQueue::AlphaTest, Base({F("_Cutoff", 0.5f)}), true,
        CullMode::Off);
    add("Unlit/Transparent", "#define TONEMAP\n", B::Alpha, RenderQueue::Transparent, Base(), false, CullMode::Off);
    add("Particles/Alpha", "#define TONEMAP\n", B::Alpha, RenderQueue::Transparent, Base(), false, CullMode::Off);
    // ADDITIVE changes the fog: the colour fades to black instead of to the fog colour, which
    // would otherwise be added to the scene over the whole quad.
    add("Particles/Additive", "#define TONEMAP\n#define ADDITIVE\n", B::Additive, RenderQueue::Transparent, Base(), false,
        CullMode::Off);
    // World-space UI draws on top of walls (panels and prompts must not be hidden).
    add("UI", "#define NOFOG\n", B::Alpha, RenderQueue::Overlay, Base(), false, CullMode::Off, false);
    // _Fill is compared with the texture's alpha: at 0.5 a texel of alpha 0.3 shows and one of 0.7
    // is dropped. The default of 1 shows the whole image.
    add("UI/Fill", "#define NOFOG\n#define FILL\n", B::Alpha, RenderQueue::Overlay, Base({F("_Fill", 1)}), false,
        CullMode::Off, false);
    // Takes the lowest queue and writes no depth, so the scene covers it however near the sky mesh
    // lies. NOFOG keeps its distance from the eye from fogging it over.
    add("Sky", "#define TONEMAP\n#define NOFOG\n#define EXPOSURE\n", B::Opaque, RenderQueue::Background,
        Base({F("_Exposure", 1), F("_LightningEmission", 0)}), false, CullMode::Off);
    // At _Progress 0.6 a point at v 0.4 keeps its full colour and one at v 0.8 is dimmed to 35
    // percent. A _ContourScale of 0 draws no rim.
    add("Hidden/Progress", "#define PROGRESS\n", B::Alpha, RenderQueue::Transparent,
        Base({F("_Progress", 0), C("_ContourColor", Color(1, 1, 1, 1)), F("_ContourScale", 0)}), false,
        CullMode::Off);
    // An item's outline: its own mesh drawn inside out, pushed out by _ContourScale, in one flat colour.
    add("Hidden/Contour", "#define NOFOG\n#define CONTOUR\n", B::Opaque, RenderQueue::Geometry,
        Base({C("_ContourColor", Color(1, 1, 1, 1)), F("_ContourScale", 0)}), true, CullMode::Front);
    // Without depth test or write, the draw neither depends on the depth buffer nor changes it.
    // Leaving out TONEMAP keeps the tone curve from being applied to the picture a second time.
    add("Hidden/Blit", "#define NOFOG\n", B::Opaque, RenderQueue::Overlay, Base(), false, CullMode::Off, false);
    // Both values at 1 leave the picture as it is. Contrast pivots on display value 0.5: at
    // contrast 2, 0.6 becomes 0.7 and 0.5 stays put.
    add("Hidden/BrightnessContrast", "#define NOFOG\n#define BRIGHTNESS_CONTRAST\n", B::Opaque,
        RenderQueue::Overlay, Base({F("_Brightness", 1), F("_Contrast", 1)}), false, CullMode::Off, false);
    add("Hidden/Overlay", "#define NOFOG\n", B::Alpha, RenderQueue::Overlay, Base(), false, CullMode::Off, false);
    return s;
}

}  // namespace

// The strings and the list are moved into the members, so the body must read _defines and not the
// emptied parameter.
Shader::Shader(std::string name, std::string defines, BlendMode blend, int queue, std::vector<Property> props,
               bool depthWrite, CullMode cull, bool depthTest)
    : _name(std::move(name)), _defines(std::move(defines)), _blend(blend), _queue(queue), _props(std::move(props)),
      _depthWrite(depthWrite), _cull(cull), _depthTest(depthTest) {
    // The newline in the search text makes it match the whole switch, not a longer name that
    // begins with LIT. The queue test is strict: "Lit" at 2000 casts, while "Lit/Cutout" at
    // exactly 2450 does not. Any new built-in is sorted by the same test.
    _castsShadows = _defines.find("#define LIT\n") != std::string::npos && _blend == BlendMode::Opaque &&
                    _queue < RenderQueue::AlphaTest && _defines.find("WATER") == std::string::npos;
}

// The table in all() holds a reference to each built-in, so theirs are released during static
// destruction at program exit, possibly after other statics are gone.
Shader::~Shader() { RenderDevice::ReleaseProgram(_gpu); }

// A linear scan of the declared properties. The pointer leads into _props, so it must not outlive
// the shader; null means the property is not declared, which is what HasProperty tests.
const ShaderValue* Shader::FindDefault(int id) const {
    for (const Property& p : _props)
        if (p.id == id) return &p.defaultValue;
    return nullptr;
}

// The answer belongs to the current device and may change with it. A const query can still prepare
// the program because the device data in _gpu is mutable.
bool Shader::isSupported() const {
    RenderDevice* d = RenderDevice::current();
    if (!d) return true;  // nothing is drawn; every shader "works"
    return d->PrepareProgram(*this);
}

// The first call builds the table, which interns the property names and fetches the white texture;
// later calls return the same vector, so shaders can be compared by pointer.
const std::vector<std::shared_ptr<Shader>>& Shader::all() {
    static std::vector<std::shared_ptr<Shader>> s = MakeBuiltins();
    return s;
}

// Names must match exactly, case included. The alias is replaced before the scan, so a shader
// found as "Standard" reports "Lit" as its name.
std::shared_ptr<Shader> Shader::Find(std::string_view name) {
    if (name == "Standard") name = "Lit";
    for (const auto& s : all())
        if (s->name() == name) return s;
    return nullptr;
}

int Shader::PropertyToID(std::string_view name) {
    PropertyNames& n = Names();
    // Held from the lookup to the insert; otherwise two threads could both miss the same name and
    // give it two ids.
    std::lock_guard lock(n.mutex);
    auto it = n.ids.find(name);
    if (it != n.ids.end()) return it->second;
    // The size before the append is the index the new name will get: the first name becomes 0, the
    // next new one 1, and a repeat returns its old id above.
    int id = static_cast<int>(n.names.size());
    n.names.emplace_back(name);
    n.ids.emplace(std::string(name), id);
    return id;
}

// An id out of range, negative ones included, gives an empty string. The size check needs the lock
// because another thread may be appending; the returned reference may outlive the lock because
// stored names are never changed or erased.
const std::string& Shader::IDToName(int id) {
    static const std::string empty;
    PropertyNames& n = Names();
    std::lock_guard lock(n.mutex);
    return id >= 0 && id < static_cast<int>(n.names.size()) ? n.names[size_t(id)] : empty;
}

// A negative id is ignored, so a caller may pass on an "absent" id without checking it first.
void Shader::SetGlobal(int id, const ShaderValue& v) {
    if (id < 0) return;
    auto& g = Globals();
    // Slots skipped by the growth stay Kind::None: setting id 7 in a vector of 3 makes it 8 long,
    // and 3 to 6 still read as unset. Growth can move the values, which invalidates pointers from
    // GetGlobal.
    if (g.size() <= size_t(id)) g.resize(size_t(id) + 1);
    g[size_t(id)] = v;
}
// The setters by name take the name lock and do a hash lookup on each call; code that runs often
// should keep the id and call SetGlobal.
void Shader::SetGlobalFloat(std::string_view name, float v) { SetGlobal(PropertyToID(name), ShaderValue::Float(v)); }
void Shader::SetGlobalVector(std::string_view name, Vector4 v) { SetGlobal(PropertyToID(name), ShaderValue::Vec(v)); }
void Shader::SetGlobalColor(std::string_view name, Color c) { SetGlobal(PropertyToID(name), ShaderValue::Col(c)); }
// The global shares ownership, so the texture lives at least until the value is overwritten or
// ClearGlobals runs. A null texture still counts as set, since its kind is Texture.
void Shader::SetGlobalTexture(std::string_view name, std::shared_ptr<Texture> t) {
    SetGlobal(PropertyToID(name), ShaderValue::Tex(std::move(t)));
}

// Null covers a negative id, one past the end and a gap left by growth. Use the pointer at once: a
// later SetGlobal or ClearGlobals can invalidate it.
const ShaderValue* Shader::GetGlobal(int id) {
    auto& g = Globals();
    if (id < 0 || size_t(id) >= g.size() || g[size_t(id)].kind == ShaderValue::Kind::None) return nullptr;
    return &g[size_t(id)];
}
// The kind is not checked, so a global set as a vector or colour gives its first component here.
// Asking for an unknown name also interns it.
float Shader::GetGlobalFloat(std::string_view name) {
    const ShaderValue* v = GetGlobal(PropertyToID(name));
    return v ? v->v.x : 0.0f;
}
// A global set as a float comes back as (f, 0, 0, 0).
Vector4 Shader::GetGlobalVector(std::string_view name) {
    const ShaderValue* v = GetGlobal(PropertyToID(name));
    return v ? v->v : Vector4();
}
Color Shader::GetGlobalColor(std::string_view name) {
    const ShaderValue* v = GetGlobal(PropertyToID(name));
    return v ? Color(v->v.x, v->v.y, v->v.z, v->v.w) : Color::clear();
}
// Drops the values and their texture references but not the interned names, so ids kept elsewhere
// stay valid.
void Shader::ClearGlobals() { Globals().clear(); }

}  // namespace bw
