// The render phase: cameras by depth, stereo, static batches, image effects, overlays, stats, shots.
#include "engine/render/RenderSystem.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <unordered_map>

#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "engine/render/Font.h"
#include "engine/render/Material.h"
#include "engine/render/Renderers.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/SkinnedMeshRenderer.h"
#include "engine/render/StaticLamp.h"
#include "engine/render/UI.h"

namespace bw {

namespace {
// Turns the registered renderers, cameras and overlays into a finished frame. Components add
// themselves to a process-wide registry, PreRender advances them, and Render then rebuilds stale
// batches, sends the environment, draws the shadow cube and runs the cameras by depth before
// overlays, stats, screenshots and the window. RenderView draws one camera for one eye and hands
// the result to RunImageEffects when a component may filter it. Those hooks come back through
// Graphics::Blit, which finds the camera's output in _currentOutput, so that state has meaning
// only while the chain runs.
RenderSystem* g_system = nullptr;

// Raw pointers, none of them owned: an object has to be taken out before it dies, because each
// frame walks these lists. The flag starts true so that the first Render builds the batches.
struct Registry {
    std::vector<Renderer*> renderers;
    std::vector<Camera*> cameras;
    std::vector<Image*> overlays;
    bool staticDirty = true;
};
// A function-local static is built on first use, so components can register before a RenderSystem
// exists, and the lists outlive any one system.
Registry& Reg() {
    static Registry r;
    return r;
}

// Adding twice is harmless. The linear search keeps registration order, which decides ties between
// cameras of equal depth.
template <class T>
void AddUnique(std::vector<T*>& v, T* p) {
    if (std::find(v.begin(), v.end(), p) == v.end()) v.push_back(p);
}
// Entries are unique, so erasing the first match is enough; an absent pointer changes nothing.
template <class T>
void RemoveOne(std::vector<T*>& v, T* p) {
    auto it = std::find(v.begin(), v.end(), p);
    if (it != v.end()) v.erase(it);
}

bool IsEye(const Camera& c) { return c.CompareTag("LeftEye") || c.CompareTag("RightEye"); }

// Components whose OnRenderImage can matter: enabled behaviours that are not engine renderers.
bool MayHaveImageEffect(const Component* c) {
    if (dynamic_cast<const Camera*>(c) || dynamic_cast<const Renderer*>(c)) return false;
    // This accepts any enabled behaviour, whether or not its hook does something. One that writes
    // nothing still sends the camera through the temporary target, and RunImageEffects then copies
    // the image out itself.
    auto* b = dynamic_cast<const Behaviour*>(c);
    return b && b->enabled();
}
}  // namespace

// Static meshes merged into one, with the vertices already in world space, hence drawn with an
// identity matrix. Each member keeps the matrix it was baked with, which Render compares with the
// current one to notice movement.
struct RenderSystem::Batch {
    const Material* material = nullptr;
    int layer = 0;
    bool castShadows = true;
    Mesh mesh;
    Bounds bounds;
    struct Member { MeshRenderer* renderer; Matrix4x4 placed; };
    std::vector<Member> members;
};

RenderSystem::RenderSystem(RenderOptions options) : _options(std::move(options)) {
    Stereo::SetAvailable(_options.stereo);
}

// A newer system may have taken the slot in Init, so only this one's own entry is cleared.
RenderSystem::~RenderSystem() {
    if (g_system == this) g_system = nullptr;
}

RenderSystem* RenderSystem::Instance() { return g_system; }

// The instance is set even with rendering off; from then on a null _device is what tells the other
// methods to draw nothing. A device that fails to start is dropped again, while a screenshot
// folder that can't be made is only logged.
bool RenderSystem::Init(std::string* error) {
    g_system = this;
    if (_options.noRender) return true;
    _device = std::make_unique<RenderDevice>();
    int w = std::max(_options.width, 16), h = std::max(_options.height, 16);
    if (!_device->Init(w, h, error, _options.msaa)) {
        _device.reset();
        return false;
    }
    if (!_options.screenshotDir.empty() && _options.screenshotEvery > 0) {
        std::error_code ec;
        std::filesystem::create_directories(_options.screenshotDir, ec);
        if (ec) Debug::LogError("Cannot create the screenshot folder {0}: {1}", _options.screenshotDir, ec.message());
    }
    return true;
}

void RenderSystem::Resize(int w, int h) {
    // A size of zero or less is ignored, so the targets keep their last usable size.
    if (w <= 0 || h <= 0) return;
    // Without a window _windowW stays at zero, and Render takes that as the sign not to present.
    if (_windowW > 0) SetWindowSize(w, h);
    _options.width = w;
    _options.height = h;
    if (_device) _device->ResizeScreen(w, h);
}

void RenderSystem::Shutdown() {
    _batches.clear();
    _temp.reset();
    _device.reset();
}

void RenderSystem::AddRenderer(Renderer* r) {
    AddUnique(Reg().renderers, r);
    if (r->gameObject().isStatic()) Reg().staticDirty = true;
}
// Batches hold raw pointers to their members, so removing a static renderer has to force a rebuild
// before Render's movement check follows them.
void RenderSystem::RemoveRenderer(Renderer* r) {
    auto& v = Reg().renderers;
    auto it = std::find(v.begin(), v.end(), r);
    if (it == v.end()) return;
    v.erase(it);
    if (r->gameObject().isStatic()) Reg().staticDirty = true;
}
void RenderSystem::AddCamera(Camera* c) { AddUnique(Reg().cameras, c); }
void RenderSystem::RemoveCamera(Camera* c) { RemoveOne(Reg().cameras, c); }
const std::vector<Camera*>& RenderSystem::cameras() { return Reg().cameras; }
void RenderSystem::AddOverlay(Image* i) { AddUnique(Reg().overlays, i); }
void RenderSystem::RemoveOverlay(Image* i) { RemoveOne(Reg().overlays, i); }
void RenderSystem::MarkStaticDirty() { Reg().staticDirty = true; }

void RenderSystem::PreRender(float dt) {
    // Simulation runs even without a device, so renderer state advances the same way when nothing
    // is drawn.
    for (Renderer* r : Reg().renderers) r->Simulate(dt);
    // Animated shaders (water) read the game clock.
    static const int timeId = Shader::PropertyToID("_Time");
    float t = Time::time();
    // The clock comes at four speeds, so shaders need not scale it: at t = 10 the vector is (0.5,
    // 10, 20, 30).
    Shader::SetGlobal(timeId, ShaderValue::Vec(Vector4(t / 20, t, t * 2, t * 3)));
    // Preferences are read each frame, so a changed setting shows at once; a stored brightness of
    // 5 is held to 2.
    if (_device) _device->SetBrightness(std::clamp(PlayerPrefs::GetFloat("Brightness", 1.0f), 0.5f, 2.0f));
    // With no stored preference, shadows are off when stereo is offered and on otherwise.
    _shadows = PlayerPrefs::GetInt("Shadows", _options.stereo ? 0 : 1) != 0;
}

// Starts from nothing each time: the old batches go, the flags are reset, then the groups are
// formed and baked.
void RenderSystem::RebuildBatches() {
    Reg().staticDirty = false;
    _batches.clear();
    // Group static mesh renderers by (material, layer); a group of one draws on its own.
    struct Key {
        const Material* m;
        int layer;
        bool castShadows;
        // Shadow casting is part of the key because a batch enters the shadow pass as a single
        // caster, all or nothing.
        bool operator==(const Key& o) const { return m == o.m && layer == o.layer && castShadows == o.castShadows; }
    };
    struct KeyHash {
        size_t operator()(const Key& k) const {
            // Layer 2 gives 63 with shadows and 62 without, mixed into the pointer's hash.
            // Collisions cost only time, since equality decides the group.
            return std::hash<const void*>()(k.m) ^ (size_t(k.layer) * 31u + size_t(k.castShadows));
        }
    };
    std::unordered_map<Key, std::vector<MeshRenderer*>, KeyHash> groups;
    for (Renderer* r : Reg().renderers) {
        auto* mr = dynamic_cast<MeshRenderer*>(r);
        // Reset for each mesh renderer, batchable or not, so that one which drops out of its group
        // is drawn on its own again.
        if (mr) mr->_inBatch = false;
        if (!mr || !mr->batchable()) continue;
        groups[{mr->sharedMaterial(), mr->gameObject().layer(), mr->castShadows}].push_back(mr);
    }
    for (auto& [key, members] : groups) {
        if (members.size() < 2) continue;
        auto b = std::make_unique<Batch>();
        b->material = key.m;
        b->layer = key.layer;
        b->castShadows = key.castShadows;
        b->mesh.name = "static batch";
        for (MeshRenderer* mr : members) {
            const Matrix4x4& m = mr->transform().localToWorldMatrix();
            // The mesh is dereferenced unchecked, so batchable() must accept only renderers that
            // have one.
            b->mesh.Append(*mr->drawMesh(), m);
            b->members.push_back({mr, m});
            mr->_inBatch = true;
        }
        // The vertices are in world space, so these bounds can be tested against frustum and light
        // without a transform.
        b->bounds = b->mesh.bounds();
        _batches.push_back(std::move(b));
    }
}

// There is one slot, reused while the size stays the same. Asking for another size destroys the
// previous target, so don't hold the pointer across calls.
RenderTexture* RenderSystem::TempTarget(int w, int h) {
    if (!_temp || _temp->width() != w || _temp->height() != h) {
        // Cameras with image effects keep the screen's anti-aliasing.
        _temp = std::make_unique<RenderTexture>(w, h, 24, _device ? _device->samples() : 1);
        _temp->name = "image effect source";
    }
    return _temp.get();
}

// Draws one camera into `rect` of `target`, null being the screen. `eyeOffset` moves the eye along
// the camera's own right axis, in world units, and is zero for a single view or a dedicated eye
// camera.
void RenderSystem::RenderView(Camera& cam, const RectInt& rect, float eyeOffset, RenderTexture* target) {
    RenderDevice& dev = *_device;
    Transform& t = cam.transform();
    Vector3 right = t.right();
    CameraView view;
    view.position = t.position() + right * eyeOffset;
    // Built with a scale of one, so a scaled camera object doesn't stretch the world.
    view.view = Matrix4x4::TRS(view.position, t.rotation(), Vector3::one()).inverse();
    float aspect = rect.height > 0 ? float(rect.width) / float(rect.height) : 1.0f;
    // Equal planes, or a near plane at zero, would break the perspective division. With both set
    // to 0 the planes become 0.001 and 0.01.
    view.projection = Matrix4x4::Perspective(cam.fieldOfView, aspect, std::max(cam.nearClipPlane, 0.001f),
                                             std::max(cam.farClipPlane, cam.nearClipPlane + 0.01f));

    // Image effects render the camera into a temporary texture first, then the hook copies it out.
    bool effects = false;
    for (Component* c : cam.gameObject().components())
        if (MayHaveImageEffect(c)) {
            effects = true;
            break;
        }
    RenderTexture* drawTarget = target;
    RectInt drawRect = rect;
    if (effects) {
        drawTarget = TempTarget(rect.width, rect.height);
        // The temporary is only as large as the camera's rectangle, so drawing starts at its
        // corner; the offset within the target returns when the last effect writes to `rect`.
        drawRect = {0, 0, rect.width, rect.height};
    }
    view.viewport = drawRect;
    dev.BindTarget(drawTarget);
    dev.SetViewport(drawRect);
    // Any other clear flag keeps both colour and depth of the target.
    if (cam.clearFlags == CameraClearFlags::SolidColor) dev.Clear(true, true, cam.backgroundColor);
    else if (cam.clearFlags == CameraClearFlags::Depth) dev.Clear(false, true, Color::black());

    DrawContext ctx;
    ctx.cameraPosition = view.position;
    ctx.cameraRight = right;
    ctx.cameraUp = t.up();
    ctx.cameraForward = t.forward();
    ctx.out = &_items;
    _items.clear();
    LayerMask mask = cam.cullingMask;
    if (RenderSettings::skybox) {
        // Made once and shared by each view; the scale below fits it to the camera.
        static std::shared_ptr<Mesh> sky = Mesh::CreateSphere(1, 24, 12);
        // A big sphere centred on the eye, seen from inside (culling off in the sky shader).
        float r = std::max(cam.farClipPlane * 0.9f, 1.0f);
        // The scale stays short of the far plane, 900 for a plane at 1000, so the sky isn't
        // clipped away. It is added before the renderers and skips the layer mask and frustum
        // test.
        ctx.Add(sky.get(), RenderSettings::skybox.get(), Matrix4x4::TRS(view.position, Quaternion::identity(), {r, r, r}));
    }
    // Built from the shifted eye, so each eye culls for itself.
    Frustum frustum(view.projection * view.view);
    for (Renderer* r : Reg().renderers) {
        if (!mask.Contains(r->gameObject().layer())) continue;
        if (auto* mr = dynamic_cast<MeshRenderer*>(r)) {
            // Meshes are culled against the view; the dynamic kinds are few and cheap.
            if (mr->_inBatch || !frustum.Visible(mr->bounds())) continue;
        } else if (auto* sr = dynamic_cast<SkinnedMeshRenderer*>(r)) {
            // A skinned mesh is tested by its own bounds; renderers of other kinds go on to
            // Collect untested.
            if (!frustum.Visible(sr->bounds())) continue;
        }
        // Draws added by Collect take their order from the context, so it must be set first.
        ctx.sortingOrder = r->sortingOrder;
        r->Collect(ctx);
    }
    // Back to zero, or the batches and whatever follows would inherit the order of the last
    // renderer collected.
    ctx.sortingOrder = 0;
    for (const auto& b : _batches)
        if (mask.Contains(b->layer) && frustum.Visible(b->bounds)) ctx.Add(&b->mesh, b->material, Matrix4x4::identity());
    // Distances are measured from this eye, so the list is sorted anew for each view.
    RenderDevice::SortForView(_items, view.position);
    dev.DrawAll(_items, view);

    if (effects) RunImageEffects(cam, drawTarget, target, rect);
}

void RenderSystem::RunImageEffects(Camera& cam, RenderTexture* rendered, RenderTexture* target, const RectInt& rect) {
    // Effects chain in component order: each one's output is the next one's source; the last
    // writes to the camera's output. Components added or removed by a hook are seen next frame.
    _effects.clear();
    for (Component* c : cam.gameObject().components())
        if (MayHaveImageEffect(c)) _effects.push_back(c);
    RenderTexture* src = rendered;
    for (size_t i = 0; i < _effects.size(); ++i) {
        bool last = i + 1 == _effects.size();
        RenderTexture* dst = nullptr;
        if (!last) {
            // Ping-pong between the two temporaries, never reading and writing the same one.
            if (!_temp2 || _temp2->width() != rendered->width() || _temp2->height() != rendered->height()) {
                _temp2 = std::make_unique<RenderTexture>(rendered->width(), rendered->height());
                _temp2->name = "image effect chain";
            }
            // With three effects the image goes from `rendered` to _temp2, back to `rendered`,
            // then to the camera's output.
            dst = src == _temp2.get() ? rendered : _temp2.get();
        }
        // Set before each hook, because a blit to null inside it has to land in this camera's
        // target and rectangle. The two marks after it are cleared so that they speak for this
        // hook alone.
        _currentOutput = {target, rect};
        _blitted = false;
        _blittedInto = nullptr;
        // The last hook gets a null destination, which BlitToCurrentOutput reads as the camera's
        // output.
        _effects[i]->OnRenderImage(src, dst);
        if (last) {
            // No hook wrote the output: show the image as it was rather than nothing.
            if (!_blitted) _device->Blit(src, target, nullptr, &rect);
        } else if (_blittedInto == dst) {
            src = dst;  // a hook that wrote nothing passes its source on unchanged
        }
    }
    // Outside the chain there is no camera output, so the pointer to the target isn't kept.
    _currentOutput = {nullptr, {}};
}

// Does the copy and notes where it went, which is how RunImageEffects learns whether a hook wrote
// anything. An explicit destination is filled whole; null means the current camera's rectangle.
void RenderSystem::BlitToCurrentOutput(const Texture* src, RenderTexture* dst, const Material* m) {
    if (!_device) return;
    if (dst) {
        _device->Blit(src, dst, m, nullptr);
        _blittedInto = dst;
        return;
    }
    _device->Blit(src, _currentOutput.target, m, &_currentOutput.rect);
    _blitted = true;
}

// Draws the overlays over one eye's area, or over the whole screen. Display-space blending is
// switched on for them alone and off again, so later draws blend as before.
void RenderSystem::DrawOverlays(const RectInt& rect) {
    if (Reg().overlays.empty()) return;
    _device->BindTarget(nullptr);
    _device->SetViewport(rect);
    _device->SetDisplaySpaceBlending(true);
    for (Image* i : Reg().overlays) i->DrawOverlay(*_device);
    _device->SetDisplaySpaceBlending(false);
}

void RenderSystem::CollectLamps(Environment& env) {
    // The lamps nearest the main view, nearest first; a fixed-size selection, no allocation.
    Camera* main = Camera::main();
    // With no main camera, distances are taken from the world origin.
    Vector3 eye = main ? main->transform().position() : Vector3();
    const StaticLamp* chosen[Environment::kMaxLamps];
    float dist[Environment::kMaxLamps];
    int n = 0;
    for (const StaticLamp* l : StaticLamp::all()) {
        if (l->intensity <= 0 || l->range <= 0) continue;
        // Squared distances sort the same way as real ones and save the root.
        float d = (l->transform().position() - eye).sqrMagnitude();
        // Walks back from the end past the lamps that are farther away. Lamps at equal distance
        // keep the order in which they were found.
        int at = n;
        while (at > 0 && dist[at - 1] > d) --at;
        // The table is full and this lamp is no nearer than the ones in it.
        if (at >= Environment::kMaxLamps) continue;
        // In a full table of eight, a lamp going in at index 2 moves entries 2 to 6 up by one and
        // overwrites the farthest, at 7.
        int last = std::min(n, Environment::kMaxLamps - 1);
        for (int k = last; k > at; --k) {
            chosen[k] = chosen[k - 1];
            dist[k] = dist[k - 1];
        }
        chosen[at] = l;
        dist[at] = d;
        n = std::min(n + 1, Environment::kMaxLamps);
    }
    env.lampCount = n;
    for (int i = 0; i < n; ++i) {
        const StaticLamp& l = *chosen[i];
        Color c = RenderDevice::Linear(l.color);
        // The fourth component is the inverse squared range: a range of 5 gives 0.04.
        env.lampPos[i] = Vector4(l.transform().position(), 1.0f / (l.range * l.range));
        env.lampColor[i] = Vector4(c.r * l.intensity, c.g * l.intensity, c.b * l.intensity, 0);
    }
}

// Takes the light from the shader globals, gathers the casters within its range and has the device
// draw the cube. It runs once per frame, before any camera, and the views share the result.
void RenderSystem::RenderShadows() {
    RenderDevice& dev = *_device;
    static const int posId = Shader::PropertyToID("_LightPositionRadius");
    static const int colorId = Shader::PropertyToID("_LightColorIntensity");
    static const int coneId = Shader::PropertyToID("_LightAngleScaleOffset");
    static const int fwdId = Shader::PropertyToID("_LightForward");
    const ShaderValue* pos = Shader::GetGlobal(posId);
    const ShaderValue* color = Shader::GetGlobal(colorId);
    // Off first, so that each early return below leaves the lit shaders without a stale shadow.
    dev.DisableShadows();
    // No light published, or one switched off: nothing to shadow.
    if (!_shadows || !pos || !color || color->v.w <= 0 || pos->v.w <= 0) return;
    ShadowLight light;
    light.position = Vector3(pos->v.x, pos->v.y, pos->v.z);
    // Undoes the inverse squared range: 0.04 gives back 5.
    light.range = 1.0f / std::sqrt(pos->v.w);
    if (const ShaderValue* f = Shader::GetGlobal(fwdId)) light.forward = Vector3(f->v.x, f->v.y, f->v.z);
    // Finds the cosine at which scale times cosine plus offset reaches zero, the edge of the cone.
    // Scale 4 and offset -2 give 0.5, a half-angle of 60 degrees. Without a positive scale the
    // default stays, which means a point light.
    if (const ShaderValue* c = Shader::GetGlobal(coneId); c && c->v.x > 0) light.cosOuter = -c->v.y / c->v.x;
    // A NaN in the globals slips through the comparisons above, since each of them is false for
    // it.
    if (!std::isfinite(light.range) || !std::isfinite(light.cosOuter)) return;

    // What the cameras show casts: the layers of the cameras drawing to the screen.
    LayerMask seen(0);
    // A union of masks, so one camera showing a layer is enough. Cameras that draw to a texture
    // don't count.
    for (Camera* c : Reg().cameras)
        if (!c->targetTexture) seen = LayerMask(seen.value | c->cullingMask.value);
    const float r2 = light.range * light.range;
    _casters.clear();
    for (Renderer* r : Reg().renderers) {
        if (!r->castShadows || !seen.Contains(r->gameObject().layer())) continue;
        if (auto* sr = dynamic_cast<SkinnedMeshRenderer*>(r)) {
            const Material* m = sr->sharedMaterial();
            if (!m || !m->shader() || !m->shader()->castsShadows() || !sr->drawMesh()) continue;
            // The shadow pass comes before the cameras collect their draws, so a figure may have
            // no bone matrices yet.
            if (sr->palette().count == 0) sr->UpdatePalette();
            Bounds b = sr->bounds();
            if (b.SqrDistance(light.position) > r2) continue;
            // A null palette is passed if there are still no bones after the update.
            _casters.push_back({sr->drawMesh(), sr->transform().localToWorldMatrix(), b,
                                sr->palette().count > 0 ? &sr->palette() : nullptr});
            continue;
        }
        auto* mr = dynamic_cast<MeshRenderer*>(r);
        // Batched meshes are skipped here because their batch casts for them below; renderers of
        // other kinds cast nothing.
        if (!mr || mr->_inBatch) continue;
        const Material* m = mr->sharedMaterial();
        const Mesh* mesh = mr->drawMesh();
        if (!m || !m->shader() || !m->shader()->castsShadows() || !mesh) continue;
        Bounds b = mr->bounds();
        if (b.SqrDistance(light.position) > r2) continue;
        _casters.push_back({mesh, mr->transform().localToWorldMatrix(), b});
    }
    for (const auto& b : _batches) {
        if (!b->castShadows || !seen.Contains(b->layer) || !b->material || !b->material->shader() || !b->material->shader()->castsShadows())
            continue;
        // The batch is tested as a whole: if the light reaches any part of its bounds, the whole
        // mesh goes in as a caster.
        if (b->bounds.SqrDistance(light.position) > r2) continue;
        _casters.push_back({&b->mesh, Matrix4x4::identity(), b->bounds});
    }
    // This leaves no target bound; Render binds the screen again before the first camera.
    dev.RenderShadowMap(light, _casters);
}

// Draws one camera at once into its texture or the screen, with no eye shift or overlays. The
// environment and shadow are whatever the device last received.
void RenderSystem::RenderCameraNow(Camera& cam) {
    if (!_device) return;
    RenderTexture* target = cam.targetTexture.get();
    int w = target ? target->width() : _device->screenWidth(), h = target ? target->height() : _device->screenHeight();
    // Fractions become whole pixels by cutting off, so half of 1281 is 640. At least one pixel is
    // kept, so the target is never empty.
    RectInt r{int(cam.rect.x * float(w)), int(cam.rect.y * float(h)), std::max(1, int(cam.rect.z * float(w))),
              std::max(1, int(cam.rect.w * float(h)))};
    RenderView(cam, r, 0, target);
}

void RenderSystem::Render() {
    // Frames are counted even when nothing is drawn.
    ++_frame;
    if (!_device) return;
    RenderDevice& dev = *_device;
    dev.MakeCurrent();
    if (Reg().staticDirty) RebuildBatches();
    // "Static" is a promise, not a lock: a batched object that moved anyway leaves batching for
    // good and is drawn where it is.
    bool moved = false;
    for (const auto& b : _batches)
        for (const Batch::Member& m : b->members)
            if (m.renderer->transform().localToWorldMatrix() != m.placed) {
                m.renderer->_movedWhileStatic = true;
                moved = true;
            }
    // Waits until the loop is done, because rebuilding clears the list being walked.
    if (moved) RebuildBatches();
    // Reset before the shadow pass, so its counters belong to this frame as well.
    dev.ResetStats();
    Environment env;
    env.ambient = RenderSettings::ambientLight;
    env.fog = RenderSettings::fog;
    env.fogColor = RenderSettings::fogColor;
    env.fogDensity = RenderSettings::fogDensity;
    CollectLamps(env);
    dev.SetEnvironment(env);
    RenderShadows();

    // Sorts a copy, leaving the registry in registration order; the vector is reused from frame to
    // frame.
    _sorted.assign(Reg().cameras.begin(), Reg().cameras.end());
    // Insertion sort: stable, allocation-free, and there are only a handful of cameras.
    for (size_t i = 1; i < _sorted.size(); ++i)
        for (size_t j = i; j > 0 && _sorted[j]->depth < _sorted[j - 1]->depth; --j) std::swap(_sorted[j], _sorted[j - 1]);

    int W = dev.screenWidth(), H = dev.screenHeight();
    dev.BindTarget(nullptr);
    dev.SetViewport({0, 0, W, H});
    // Areas that no camera covers stay black instead of showing the previous frame.
    dev.Clear(true, true, Color::black());

    // Cameras with their own target texture render there, whatever the eye mode.
    for (Camera* c : _sorted)
        if (c->targetTexture) RenderCameraNow(*c);

    // Places a camera's fractional rectangle within an eye's area: x = 0.5 in an area 640 wide
    // starting at 640 gives 960.
    auto camRect = [](const Camera& c, const RectInt& area) {
        return RectInt{area.x + int(c.rect.x * float(area.width)), area.y + int(c.rect.y * float(area.height)),
                       std::max(1, int(c.rect.z * float(area.width))), std::max(1, int(c.rect.w * float(area.height)))};
    };
    int cameraPasses = 0;
    if (stereo()) {
        // The right half takes the remainder, so an odd width loses no column: 1281 splits into
        // 640 and 641.
        RectInt left{0, 0, W / 2, H}, right{W / 2, 0, W - W / 2, H};
        Camera *lc = nullptr, *rc = nullptr;
        for (Camera* c : _sorted) {
            if (c->targetTexture) continue;
            if (!lc && c->CompareTag("LeftEye")) lc = c;
            if (!rc && c->CompareTag("RightEye")) rc = c;
        }
        // Both eyes are needed. With a full pair, the other cameras that draw to the screen are
        // left out.
        if (lc && rc) {
            RenderView(*lc, camRect(*lc, left), 0, nullptr);
            RenderView(*rc, camRect(*rc, right), 0, nullptr);
            cameraPasses = 2;
        } else {
            // No eye cameras: the other cameras are doubled, shifted by half the eye distance.
            for (Camera* c : _sorted) {
                if (c->targetTexture || IsEye(*c)) continue;
                RenderView(*c, camRect(*c, left), -eyeSeparation * 0.5f, nullptr);
                RenderView(*c, camRect(*c, right), eyeSeparation * 0.5f, nullptr);
                cameraPasses += 2;
            }
        }
        DrawOverlays(left);
        DrawOverlays(right);
    } else {
        RectInt full{0, 0, W, H};
        for (Camera* c : _sorted) {
            // Eye cameras belong to stereo alone; here they would draw over the normal view.
            if (c->targetTexture || IsEye(*c)) continue;
            RenderView(*c, camRect(*c, full), 0, nullptr);
            ++cameraPasses;
        }
        DrawOverlays(full);
    }
    // Cameras that draw to a texture aren't counted as passes, though their draws are in the
    // totals.
    dev.stats().cameras = cameraPasses;
    // Copied before the read-out is drawn, which shows these numbers.
    _lastStats = dev.stats();
    if (_options.stats) DrawStatsOverlay();

    // One glGetError a frame: errors reach the log (and a scenario's expect no-log) in every run.
    dev.CheckErrors("the frame");
    // Logs on frames 1, 61, 121 and so on, so the first frame reports too.
    if (_options.stats && (_frame % 60 == 1)) {
        Debug::Log("Render frame {0}: {1} draw calls, {2} triangles, {3} camera passes, {4} static batches", _frame,
                   _lastStats.drawCalls, _lastStats.triangles, _lastStats.cameras, staticBatchCount());
        if (Engine* e = Engine::Instance()) {
            const FrameTimes& t = e->lastFrameTimes();
            std::string line;
            for (int p = 0; p < int(FramePhase::Count); ++p)
                line += Format(" {0} {1:0.000}", FramePhaseName(FramePhase(p)), t.ms[p]);
            Debug::Log("Frame phases (ms):{0}; total {1:0.000}", line, t.total());
        }
    }
    // The test for a positive interval also guards the remainder against zero. An interval of 10
    // saves frames 10, 20 and so on.
    if (_options.screenshotEvery > 0 && !_options.screenshotDir.empty() && _frame % _options.screenshotEvery == 0) {
        char name[64];
        std::snprintf(name, sizeof name, "frame_%06d.png", _frame);
        std::string err;
        std::string path = (std::filesystem::path(_options.screenshotDir) / name).string();
        if (!dev.SaveScreenshot(path, &err)) Debug::LogError("Screenshot failed: {0}", err);
    }
    if (_windowW > 0 && _windowH > 0) dev.PresentToWindow(_windowW, _windowH);
}

// Keeps the text mesh between frames and rebuilds it only when a count changed or the frame rate
// is due.
void RenderSystem::DrawStatsOverlay() {
    auto font = Font::Default();
    if (!font) return;
    double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    ++_statsFrames;
    // The counts drawn are always this frame's; only the frame rate is averaged over half a second.
    bool fpsDue = !_statsMesh || now - _statsClock >= 0.5;
    bool countsChanged = _lastStats.drawCalls != _statsShown.drawCalls || _lastStats.triangles != _statsShown.triangles ||
                         _lastStats.cameras != _statsShown.cameras;
    if (fpsDue || countsChanged) {
        if (fpsDue) {
            // The first call has no earlier clock reading, so the rate stays unset and is left out
            // of the text. After that, 30 frames in 0.5 seconds give 60.
            if (_statsMesh && now > _statsClock) _fps = float(_statsFrames / (now - _statsClock));
            _statsClock = now;
            _statsFrames = 0;
        }
        _statsShown = _lastStats;
        if (!_statsMesh) {
            _statsMesh = std::make_unique<Mesh>();
            _statsMesh->dynamic = true;
            _statsMaterial = std::make_unique<Material>(Shader::Find("UI"));
            _statsMaterial->SetMainTexture(font->atlas());
            _statsMaterial->SetColor(Color(1, 1, 0.6f, 0.9f));
        }
        char text[160];
        int n = std::snprintf(text, sizeof text, "%d draw calls  %d triangles  %d passes", _lastStats.drawCalls,
                              _lastStats.triangles, _lastStats.cameras);
        // snprintf returns the length it wanted, not what fitted, so `n` has to be checked before
        // it serves as an offset into the buffer.
        if (_fps > 0 && n > 0 && size_t(n) < sizeof text)
            std::snprintf(text + n, sizeof text - size_t(n), "  %.0f fps", double(_fps));
        Font::Layout l;
        l.characterSize = 15;  // an em of 15 pixels
        l.anchor = TextAnchor::UpperLeft;
        l.alignment = TextAlignment::Left;
        font->BuildMesh(text, l, *_statsMesh);
    }
    int W = _device->screenWidth(), H = _device->screenHeight();
    CameraView v;
    // One unit is one pixel, with the origin at the bottom left, so the text sits 8 pixels in and
    // 6 below the top edge.
    v.projection = Matrix4x4::Ortho(0, float(W), 0, float(H), -1, 1);
    v.viewport = {0, 0, W, H};
    _device->BindTarget(nullptr);
    _device->SetViewport(v.viewport);
    DrawItem d;
    d.mesh = _statsMesh.get();
    d.material = _statsMaterial.get();
    d.model = Matrix4x4::Translate({8, float(H) - 6, 0});
    // Like the fader, the read-out is not part of the scene's budget.
    RenderStats keep = _device->stats();
    _device->Draw(d, v);
    _device->stats() = keep;
}

bool RenderSystem::SaveScreenshot(const std::string& path, std::string* error) {
    if (!_device) {
        if (error) *error = "rendering is off";
        return false;
    }
    return _device->SaveScreenshot(path, error);
}

// The call image effect hooks use to write their result; it does nothing while no system exists.
void Graphics::Blit(const Texture* src, RenderTexture* dst, const Material* material) {
    if (RenderSystem* rs = RenderSystem::Instance()) rs->BlitToCurrentOutput(src, dst, material);
}

bool Graphics::supportsImageEffects() {
    RenderSystem* rs = RenderSystem::Instance();
    return rs && rs->rendering();
}

}  // namespace bw
