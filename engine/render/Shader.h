// Shaders (built in, found by name), named properties with defaults, and global shader values.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Vector4.h"

namespace bw {

class Texture;

enum class BlendMode { Opaque, Alpha, Additive };
enum class CullMode { Back, Off, Front };

namespace RenderQueue {
constexpr int Background = 1000;
constexpr int Geometry = 2000;
constexpr int AlphaTest = 2450;
constexpr int Transparent = 3000;
constexpr int Overlay = 4000;
// Drawn after everything else on a cleared depth buffer: near the eye whatever stands between (panels
// that open inside a wall), yet depth-tested among themselves, lit or blended as their shaders are.
constexpr int OnTop = 4500;
}  // namespace RenderQueue

// One property value: a float, a colour or vector (4 floats), or a texture.
struct ShaderValue {
    enum class Kind : uint8_t { None, Float, Vector, Color, Texture };
    Kind kind = Kind::None;
    Vector4 v;
    std::shared_ptr<Texture> texture;

    static ShaderValue Float(float f) { ShaderValue s; s.kind = Kind::Float; s.v = {f, 0, 0, 0}; return s; }
    static ShaderValue Vec(Vector4 x) { ShaderValue s; s.kind = Kind::Vector; s.v = x; return s; }
    static ShaderValue Col(Color c) { ShaderValue s; s.kind = Kind::Color; s.v = {c.r, c.g, c.b, c.a}; return s; }
    static ShaderValue Tex(std::shared_ptr<Texture> t) {
        ShaderValue s; s.kind = Kind::Texture; s.texture = std::move(t); return s;
    }
};

class Shader {
public:
    struct Property {
        int id;
        ShaderValue defaultValue;
    };

    const std::string& name() const { return _name; }
    BlendMode blend() const { return _blend; }
    CullMode cull() const { return _cull; }
    bool depthWrite() const { return _depthWrite; }
    bool depthTest() const { return _depthTest; }
    int renderQueue() const { return _queue; }
    const std::vector<Property>& properties() const { return _props; }
    const ShaderValue* FindDefault(int id) const;
    bool HasProperty(int id) const { return FindDefault(id) != nullptr; }
    // The preprocessor switches its GL program is compiled with.
    const std::string& defines() const { return _defines; }
    // Lit by the custom light, opaque and solid (no cut-outs, no waves): its meshes cast the light's shadow.
    bool castsShadows() const { return _castsShadows; }
    // False only when the program failed to compile on the current device (logged once).
    bool isSupported() const;

    // Built-in shaders: "Lit", "Lit/Cutout", "Lit/Transparent", "Lit/Blink", "Lit/Robals", "Water", "Unlit",
    // "Unlit/Cutout", "Unlit/Transparent", "Particles/Alpha", "Particles/Additive", "UI",
    // "Sky", "Hidden/BrightnessContrast", "Hidden/Blit", "Hidden/Progress", "UI/Fill".
    // "Standard" is an alias of "Lit". Unknown names give nullptr.
    static std::shared_ptr<Shader> Find(std::string_view name);
    static const std::vector<std::shared_ptr<Shader>>& all();

    // Names become small integers once; hot code keeps the integer.
    static int PropertyToID(std::string_view name);
    static const std::string& IDToName(int id);

    // Global values, read by every shader that has a uniform of that name. A material's own
    // value of the same name wins over the global.
    static void SetGlobalFloat(std::string_view name, float v);
    static void SetGlobalVector(std::string_view name, Vector4 v);
    static void SetGlobalColor(std::string_view name, Color c);
    static void SetGlobalTexture(std::string_view name, std::shared_ptr<Texture> t);
    static void SetGlobal(int id, const ShaderValue& v);
    static float GetGlobalFloat(std::string_view name);
    static Vector4 GetGlobalVector(std::string_view name);
    static Color GetGlobalColor(std::string_view name);
    static const ShaderValue* GetGlobal(int id);
    // Forgets every global (tests, new game).
    static void ClearGlobals();

    // Device-side data: the compiled program.
    struct Gpu {
        uint32_t program = 0;
        uint32_t generation = 0;
        bool failed = false;
        struct Uniform { int location; int id; uint32_t type; int unit; };
        std::vector<Uniform> uniforms;  // material or global properties
        int model = -1, viewProj = -1, view = -1, fogColor = -1, fogParams = -1, ambient = -1, cameraPos = -1, post = -1, lampPos = -1, lampColor = -1,
            lampCount = -1, shadowMap = -1, shadowParams = -1, skinned = -1;
    };
    Gpu& gpu() const { return _gpu; }

    Shader(std::string name, std::string defines, BlendMode blend, int queue, std::vector<Property> props,
           bool depthWrite = true, CullMode cull = CullMode::Back, bool depthTest = true);
    ~Shader();

private:
    std::string _name;
    std::string _defines;
    BlendMode _blend;
    int _queue;
    std::vector<Property> _props;
    bool _depthWrite;
    CullMode _cull;
    bool _depthTest;
    bool _castsShadows = false;
    mutable Gpu _gpu;
};

}  // namespace bw
