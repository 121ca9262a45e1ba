// Material property storage and lookup.
#include "engine/render/Material.h"

#include "engine/render/Texture.h"

namespace bw {

// Stores a material's own values in a small list keyed by property id and falls back to the
// shader's defaults when reading. Named getters turn the name into an id, search the list, then
// ask the shader. A null shader at construction is replaced by "Lit".
Material::Material(std::shared_ptr<Shader> shader) : _shader(shader ? std::move(shader) : Shader::Find("Lit")) {}
Material::Material(const Material& o) = default;
Material& Material::operator=(const Material& o) = default;

void Material::SetShader(std::shared_ptr<Shader> s) {
    if (s) _shader = std::move(s);
}

bool Material::HasProperty(int id) const { return Find(id) || (_shader && _shader->HasProperty(id)); }

// Overwrites in place, so an id appears at most once in the list.
void Material::Set(int id, const ShaderValue& v) {
    for (Entry& e : _values)
        if (e.id == id) {
            e.value = v;
            return;
        }
    _values.push_back({id, v});
}

// The pointer aims into the list, so a later Set that adds an entry can invalidate it.
const ShaderValue* Material::Find(int id) const {
    for (const Entry& e : _values)
        if (e.id == id) return &e.value;
    return nullptr;
}

namespace {
const ShaderValue* Lookup(const Material& m, std::string_view name) {
    int id = Shader::PropertyToID(name);
    if (const ShaderValue* v = m.Find(id)) return v;
    return m.shader() ? m.shader()->FindDefault(id) : nullptr;
}
}  // namespace

float Material::GetFloat(std::string_view name) const {
    const ShaderValue* v = Lookup(*this, name);
    return v ? v->v.x : 0.0f;
}
Color Material::GetColor(std::string_view name) const {
    const ShaderValue* v = Lookup(*this, name);
    // A texture stored under this name has no colour to give, so it reads as white, like a missing
    // value.
    return v && v->kind != ShaderValue::Kind::Texture ? Color(v->v.x, v->v.y, v->v.z, v->v.w) : Color::white();
}
Vector4 Material::GetVector(std::string_view name) const {
    const ShaderValue* v = Lookup(*this, name);
    return v ? v->v : Vector4();
}
std::shared_ptr<Texture> Material::GetTexture(std::string_view name) const {
    const ShaderValue* v = Lookup(*this, name);
    return v ? v->texture : nullptr;
}

}  // namespace bw
