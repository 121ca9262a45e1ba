// The GL renderer underneath the components: targets, uploads, programs, draws, read-back, stats.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/math/Bounds.h"
#include "engine/math/Color.h"
#include "engine/math/Matrix4x4.h"
#include "engine/render/Mesh.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture.h"

namespace bw {

class Material;

struct RenderStats {
    int drawCalls = 0;
    int triangles = 0;
    int vertices = 0;
    int cameras = 0;
    // The custom light's shadow pass, once a frame for every eye: cube faces drawn, their draws and triangles.
    int shadowFaces = 0;
    int shadowDrawCalls = 0;
    int shadowTriangles = 0;
    // Bone palettes sent to the GPU (once a frame per figure that moved).
    int skinUploads = 0;
};

struct RectInt {
    int x = 0, y = 0, width = 0, height = 0;
};

// One camera's view of the world for a frame (or one eye of it).
struct CameraView {
    Matrix4x4 view = Matrix4x4::identity();
    Matrix4x4 projection = Matrix4x4::identity();
    Vector3 position;
    RectInt viewport;  // in pixels of the target
};

// A skinned figure's bone matrices for one frame, in its mesh's space (the bone's pose times its bind
// pose). Fixed size, so a figure never allocates while it moves; uploaded to the GPU once a frame,
// whatever the number of eyes and shadow faces that draw it.
struct SkinPalette {
    SkinPalette() = default;
    SkinPalette(const SkinPalette&) = delete;
    SkinPalette& operator=(const SkinPalette&) = delete;
    ~SkinPalette();
    Matrix4x4 bones[Mesh::kMaxBones];
    int count = 0;
    uint64_t version = 1;  // bumped whenever the matrices change
    struct Gpu {
        uint32_t ubo = 0;
        uint32_t generation = 0;
        uint64_t version = 0;
    };
    mutable Gpu gpu;
};

struct DrawItem {
    const Mesh* mesh = nullptr;
    const SkinPalette* skin = nullptr;  // set for a skinned mesh: its vertices move with these bones
    const Material* material = nullptr;
    Matrix4x4 model = Matrix4x4::identity();
    float distance = 0;  // filled by SortForView
    int queue = 0;       // filled by SortForView
    int order = 0;       // submission order, the last tie-break (filled by SortForView)
    int sortingOrder = 0;  // transparent draws: higher draws later, before distance is looked at
};

// The six clip planes of a view-projection matrix (Gribb and Hartmann), normals pointing in.
struct Frustum {
    Vector4 planes[6];
    explicit Frustum(const Matrix4x4& vp) {
        Vector4 r0 = vp.GetRow(0), r1 = vp.GetRow(1), r2 = vp.GetRow(2), r3 = vp.GetRow(3);
        planes[0] = r3 + r0;
        planes[1] = r3 - r0;
        planes[2] = r3 + r1;
        planes[3] = r3 - r1;
        planes[4] = r3 + r2;
        planes[5] = r3 - r2;
    }
    bool Visible(const Bounds& b) const {
        for (const Vector4& p : planes) {
            float d = p.x * b.center.x + p.y * b.center.y + p.z * b.center.z + p.w;
            float r = std::fabs(p.x) * b.extents.x + std::fabs(p.y) * b.extents.y + std::fabs(p.z) * b.extents.z;
            if (d + r < 0) return false;
        }
        return true;
    }
};

// A mesh that casts the custom light's shadow, with its world bounds for culling against the cube's faces.
struct ShadowCaster {
    const Mesh* mesh = nullptr;
    Matrix4x4 model = Matrix4x4::identity();
    Bounds bounds;
    const SkinPalette* skin = nullptr;
};

// The one moving light whose shadow is drawn: a point light, or a spot whose cone opens to `cosOuter`
// around `forward` (-1 or less: every direction, a point light).
struct ShadowLight {
    Vector3 position;
    float range = 0;
    Vector3 forward = Vector3::forward();
    float cosOuter = -2;
};

// Scene-wide values every shader reads: ambient light and exp² fog.
struct Environment {
    Color ambient{0.05f, 0.05f, 0.06f, 1};
    bool fog = false;
    Color fogColor = Color::gray();
    float fogDensity = 0.01f;
    // The fixed lamps nearest the view: position with 1 / range², linear colour × intensity.
    static constexpr int kMaxLamps = 8;
    int lampCount = 0;
    Vector4 lampPos[kMaxLamps];
    Vector4 lampColor[kMaxLamps];
};

class RenderDevice {
public:
    RenderDevice();
    ~RenderDevice();
    RenderDevice(const RenderDevice&) = delete;
    RenderDevice& operator=(const RenderDevice&) = delete;

    // The device that owns the current GL context's objects, or nullptr when nothing draws.
    static RenderDevice* current();
    // An authored (screen) colour as linear light, alpha unchanged.
    static Color Linear(Color c);
    // Makes this device the current one again (several devices on one context, as in tests).
    void MakeCurrent();

    // GL functions must be loaded (LoadGLFunctions) and the context current.
    // `samples` > 1 multisamples the screen target (clamped to what the driver offers).
    bool Init(int screenWidth, int screenHeight, std::string* error, int samples = 1);
    int samples() const { return _samples; }
    float anisotropy() const { return _anisotropy; }
    // The image's last steps, applied by every scene shader: an exposure the player sets, then the
    // tone curve that rolls highlights off instead of clipping them.
    void SetBrightness(float b) { _brightness = b; }
    float brightness() const { return _brightness; }
    void SetToneCurve(bool on) { _toneCurve = on; }
    // Screen overlays (the fader) blend in display values, so a fade to black looks even to the
    // eye rather than holding bright and dropping late as a blend of light would.
    void SetDisplaySpaceBlending(bool on);
    void ResizeScreen(int w, int h);
    int screenWidth() const { return _screenW; }
    int screenHeight() const { return _screenH; }
    uint32_t generation() const { return _generation; }

    // nullptr = the screen (an off-screen target presented to the window, read back for shots).
    void BindTarget(RenderTexture* rt);
    void SetViewport(const RectInt& r);
    void Clear(bool color, bool depth, Color c);
    void SetEnvironment(const Environment& e);
    const Environment& environment() const { return _env; }

    // The custom light's shadow: a depth cube around the light (only the faces its cone reaches, each
    // drawn with the casters inside that face's frustum and the light's range), which every lit shader
    // then compares against with a few filtered taps. Returns the faces drawn: 0 when neither the light
    // nor any caster (its mesh, its version, its place) changed since the last drawing, which the cube
    // still holds. Leaves no target bound: bind one before drawing.
    static constexpr int kShadowResolution = 256;
    int RenderShadowMap(const ShadowLight& light, const std::vector<ShadowCaster>& casters);
    // Lit shaders stop taking the shadow into account (no light, or the preference is off).
    void DisableShadows() { _shadowOn = false; }
    bool shadowsOn() const { return _shadowOn; }

    // Sorts opaque front to back by queue/shader/material, transparent back to front.
    static void SortForView(std::vector<DrawItem>& items, const Vector3& eye);
    void Draw(const DrawItem& item, const CameraView& view);
    void DrawAll(const std::vector<DrawItem>& items, const CameraView& view);
    // Copies src into dst (nullptr = screen) through `material` (Hidden/Blit when null).
    void Blit(const Texture* src, RenderTexture* dst, const Material* material, const RectInt* dstRect = nullptr);
    // A full-viewport quad in the current target: the fader and other screen overlays.
    void DrawFullscreen(const Material& material);

    // The screen's pixels, RGBA8, bottom row first.
    bool ReadScreen(std::vector<uint8_t>& rgba);
    bool SaveScreenshot(const std::string& path, std::string* error);
    // Copies the screen target into the window's default framebuffer (before the swap).
    void PresentToWindow(int windowW, int windowH);

    // Waits until the GPU (or llvmpipe's threads) finished every command so far.
    void Finish();
    // Logs pending GL errors (with `where`) and returns how many there were.
    int CheckErrors(const char* where);

    RenderStats& stats() { return _stats; }
    void ResetStats() { _stats = {}; }

    bool PrepareProgram(const Shader& s);
    bool ReadTarget(RenderTexture& rt, std::vector<uint8_t>& out);
    // Folds a multisampled target's samples into its texture (no-op otherwise or when done).
    void Resolve(RenderTexture& rt);
    void ClearTarget(RenderTexture& rt, Color c);
    RenderTexture* screenTarget() { return _screen.get(); }

    // Called by the resources' destructors; safe when no device exists or it is another one.
    static void ReleaseMesh(Mesh::Gpu& g);
    static void ReleaseTexture(Texture::Gpu& g);
    static void ReleaseTarget(RenderTexture::Target& t);
    static void ReleaseProgram(Shader::Gpu& g);
    static void ReleaseSkin(SkinPalette::Gpu& g);
    // The uniform block binding the bone palette of the skinned draw is read from.
    static constexpr int kSkinBinding = 1;

private:
    bool UploadMesh(const Mesh& m);
    void BindSkin(const SkinPalette* skin);
    uint32_t TextureId(const Texture* t);
    bool EnsureTarget(RenderTexture& rt);
    void ApplyState(const Shader& s);
    void BindMaterial(const Shader& s, const Material& m);

    uint32_t _generation = 0;
    bool _ready = false;
    int _screenW = 0, _screenH = 0;
    std::unique_ptr<RenderTexture> _screen;
    RenderTexture* _boundTarget = nullptr;
    std::shared_ptr<Mesh> _quad;  // the full-screen triangle pair in clip space
    std::unique_ptr<Material> _blitMaterial;
    std::unique_ptr<Material> _blitScratch;  // reused so a blit per frame does not allocate
    Environment _env;
    Color _linearAmbient, _linearFog;
    int _samples = 1;
    float _anisotropy = 1;
    float _brightness = 1;
    bool _toneCurve = true;
    bool _displaySpace = false;
    RenderStats _stats;
    // Cached GL state so consecutive draws with the same shader skip redundant calls.
    const Shader* _stateShader = nullptr;
    uint32_t _program = 0;
    std::vector<uint8_t> _readback;
    // The shadow cube (depth, compared when sampled), one frame buffer per face, the depth-only program.
    uint32_t _shadowCube = 0, _shadowDummy = 0;
    uint32_t _shadowFbo[6] = {};
    uint32_t _shadowProgram = 0;
    int _shadowModelLoc = -1, _shadowViewProjLoc = -1, _shadowSkinnedLoc = -1;
    // Backs the bone block of unskinned draws (they never read it, but GL wants every active block backed).
    uint32_t _skinDummy = 0;
    const SkinPalette* _boundSkin = nullptr;
    bool _shadowOn = false;
    bool _shadowDrawn = false;        // the cube holds the shadow of the light and casters signed below
    uint64_t _shadowSignature = 0;
    float _shadowParams[4] = {0, 0, 0, 0};
};

}  // namespace bw
