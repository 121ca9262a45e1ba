// The render phase: draws every camera in depth order (stereo pairs side by side), static batches,
// the post-process hook, full-screen overlays, stats and periodic screenshots.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/RenderOptions.h"
#include "engine/render/Stereo.h"

namespace bw {

class Camera;
class Component;
class Renderer;
class Image;
class MeshRenderer;

class RenderSystem final : public EngineSystem {
public:
    SystemOrder order() const override { return SystemOrder::Render; }
    explicit RenderSystem(RenderOptions options);
    ~RenderSystem() override;

    // The installed system, or nullptr (components then keep their state and draw nothing).
    static RenderSystem* Instance();

    // Creates the GL device when options ask for rendering; GL must be loaded and current.
    // On failure rendering is off (no-op) and the message says why.
    bool Init(std::string* error);
    // Sets the drawable size of a window to present into; 0 x 0 = headless (no present).
    void SetWindowSize(int w, int h) { _windowW = w; _windowH = h; }
    // The window's drawable changed size: frames are made at the new size from now on.
    void Resize(int w, int h);

    void PreRender(float dt) override;
    void Render() override;
    void Shutdown() override;

    RenderDevice* device() { return _device.get(); }
    bool rendering() const { return _device != nullptr; }
    const RenderOptions& options() const { return _options; }
    // Side by side this frame: the display offers two eyes and the game asks for them (Stereo.h).
    bool stereo() const { return Stereo::active(); }
    float eyeSeparation = 0.064f;  // metres between the eyes when the main camera is doubled
    // The custom light's shadow this frame: the "Shadows" preference (1 on, 0 off; on by default on a
    // desktop, off on a headset's display, where the frame budget is a phone's).
    bool shadowsEnabled() const { return _shadows; }

    // Counts of the last finished frame.
    const RenderStats& lastFrameStats() const { return _lastStats; }
    int staticBatchCount() const { return static_cast<int>(_batches.size()); }
    int frameCount() const { return _frame; }

    bool SaveScreenshot(const std::string& path, std::string* error = nullptr);
    // Renders one camera immediately into its target texture (or the screen).
    void RenderCameraNow(Camera& cam);
    // Where Graphics::Blit with a null destination writes during OnRenderImage.
    void BlitToCurrentOutput(const Texture* src, RenderTexture* dst, const Material* m);

    // Component registries (work without a system installed).
    static void AddRenderer(Renderer* r);
    static void RemoveRenderer(Renderer* r);
    static void AddCamera(Camera* c);
    static void RemoveCamera(Camera* c);
    static const std::vector<Camera*>& cameras();
    static void AddOverlay(Image* i);
    static void RemoveOverlay(Image* i);
    // Static geometry changed (a renderer joined or left, or took its own material).
    static void MarkStaticDirty();

private:
    struct Batch;
    struct Output { RenderTexture* target; RectInt rect; };
    void RebuildBatches();
    void CollectLamps(Environment& env);
    void RenderShadows();
    void RenderView(Camera& cam, const RectInt& rect, float eyeOffset, RenderTexture* target);
    void DrawOverlays(const RectInt& rect);
    RenderTexture* TempTarget(int w, int h);
    void DrawStatsOverlay();
    void RunImageEffects(Camera& cam, RenderTexture* rendered, RenderTexture* target, const RectInt& rect);

    RenderOptions _options;
    std::unique_ptr<RenderDevice> _device;
    int _windowW = 0, _windowH = 0;
    int _frame = 0;
    RenderStats _lastStats;
    std::vector<std::unique_ptr<Batch>> _batches;
    std::vector<DrawItem> _items;
    std::vector<ShadowCaster> _casters;
    bool _shadows = false;
    std::vector<Camera*> _sorted;
    std::unique_ptr<RenderTexture> _temp, _temp2;
    std::vector<Component*> _effects;
    Output _currentOutput{nullptr, {}};
    bool _blitted = false;
    RenderTexture* _blittedInto = nullptr;
    // --stats: the counters drawn in the top-left corner, refreshed twice a second.
    std::unique_ptr<Mesh> _statsMesh;
    std::unique_ptr<Material> _statsMaterial;
    double _statsClock = 0;
    int _statsFrames = 0;
    float _fps = 0;
    RenderStats _statsShown;  // the counts the read-out mesh currently spells
};

// Image-effect helper for OnRenderImage: copies src to dst (nullptr = the camera's output)
// through a material (plain copy when null).
class Graphics {
public:
    static void Blit(const Texture* src, RenderTexture* dst, const Material* material = nullptr);
    // Whether image effects work (false when nothing is rendered).
    static bool supportsImageEffects();
};

void RegisterRenderComponents();
// Resources loaders: materials ("materials/x" -> content/materials/x.material.json), meshes
// ("box", "sphere", ... or "meshes/x" -> content/meshes/x.mesh), textures ("textures/x.png" or
// "procedural/brick"), fonts ("fonts/x.ttf").
void RegisterRenderAssetLoaders();

}  // namespace bw
