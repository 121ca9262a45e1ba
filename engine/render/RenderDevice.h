// The GL renderer underneath the components: targets, uploads, programs, draws, read-back, stats.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

struct DrawItem {
    const Mesh* mesh = nullptr;
    const Material* material = nullptr;
    Matrix4x4 model = Matrix4x4::identity();
    float distance = 0;  // filled by SortForView
    int queue = 0;       // filled by SortForView
    int order = 0;       // submission order, the last tie-break (filled by SortForView)
    int sortingOrder = 0;  // transparent draws: higher draws later, before distance is looked at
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

private:
    bool UploadMesh(const Mesh& m);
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
};

}  // namespace bw
