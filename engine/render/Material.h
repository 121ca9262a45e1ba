// Materials: a shader plus named float, colour, vector and texture values.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/Shader.h"

namespace bw {

class Material {
public:
    explicit Material(std::shared_ptr<Shader> shader);
    Material(const Material& other);  // the per-renderer instance copy
    Material& operator=(const Material& other);

    std::string name;

    Shader* shader() const { return _shader.get(); }
    const std::shared_ptr<Shader>& shaderPtr() const { return _shader; }
    // A null shader is refused (the material keeps its old one).
    void SetShader(std::shared_ptr<Shader> s);

    // A property exists when the material holds a value for it or its shader declares it.
    bool HasProperty(std::string_view name) const { return HasProperty(Shader::PropertyToID(name)); }
    bool HasProperty(int id) const;

    void SetFloat(std::string_view name, float v) { Set(Shader::PropertyToID(name), ShaderValue::Float(v)); }
    void SetColor(std::string_view name, Color c) { Set(Shader::PropertyToID(name), ShaderValue::Col(c)); }
    void SetVector(std::string_view name, Vector4 v) { Set(Shader::PropertyToID(name), ShaderValue::Vec(v)); }
    void SetTexture(std::string_view name, std::shared_ptr<Texture> t) {
        Set(Shader::PropertyToID(name), ShaderValue::Tex(std::move(t)));
    }
    // Missing values read as the shader's default, then as 0 (or white for colours).
    float GetFloat(std::string_view name) const;
    Color GetColor(std::string_view name) const;
    Vector4 GetVector(std::string_view name) const;
    std::shared_ptr<Texture> GetTexture(std::string_view name) const;

    // The main colour ("_Color", alpha included) and texture ("_MainTex").
    Color color() const { return GetColor("_Color"); }
    void SetColor(Color c) { SetColor("_Color", c); }
    std::shared_ptr<Texture> mainTexture() const { return GetTexture("_MainTex"); }
    void SetMainTexture(std::shared_ptr<Texture> t) { SetTexture("_MainTex", std::move(t)); }

    // Defaults to the shader's queue.
    int renderQueue() const { return _queue >= 0 ? _queue : (_shader ? _shader->renderQueue() : RenderQueue::Geometry); }
    void SetRenderQueue(int q) { _queue = q; }

    void Set(int id, const ShaderValue& v);
    const ShaderValue* Find(int id) const;
    struct Entry { int id; ShaderValue value; };
    const std::vector<Entry>& values() const { return _values; }

private:
    std::shared_ptr<Shader> _shader;
    std::vector<Entry> _values;
    int _queue = -1;
};

}  // namespace bw
