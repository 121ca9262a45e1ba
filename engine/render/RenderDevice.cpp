// The GL 3.3 core renderer: uploads, program cache, state, draws, blits, read-back and PNG shots.
#include "engine/render/RenderDevice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "engine/base/Log.h"
#include "engine/render/Material.h"
#include "engine/render/ShaderSource.h"
#include "engine/render/gl/GL.h"

namespace bw {

using namespace glf;

namespace {
// Keeps the low 16 bits and pads to four digits, so 0x502 reads 0502; with the terminator that
// fits the buffer.
std::string Hex4(unsigned v) {
    char b[8];
    std::snprintf(b, sizeof b, "%04x", v & 0xffffu);
    return b;
}
// The device whose context is current. The static Release functions go through it to tell whether
// GL names may still be deleted.
RenderDevice* g_device = nullptr;
// Each Init takes the next number. GL names stored in meshes, textures and shaders carry the
// number they were made under, so names of another device are recognised and not used or deleted
// here.
uint32_t g_nextGeneration = 1;

// The layout is repeated by hand in UploadMesh: position at byte 0, normal 12, uv 24, colour 32,
// baked light 48, 64 bytes in all. Reordering or adding a field means changing those offsets too.
struct Vertex {
    float px, py, pz, nx, ny, nz, u, v, r, g, b, a, lr, lg, lb, la;
};

// Texture parameters of GL_EXT_texture_filter_anisotropic (core only from GL 4.6).
constexpr GLenum kMaxAnisotropy = 0x84FF;
constexpr GLenum kTextureMaxAnisotropy = 0x84FE;

// The texture unit of the shadow cube: above any unit a material's samplers take, so a frame binds it once.
constexpr int kShadowUnit = 15;
// Nearer than this to the light nothing casts: the light's own fixture would black out a whole face.
constexpr float kShadowNear = 0.05f;

// Depth-only program for the shadow cube. Its bw_Skin block has to match the palette buffers: a
// bound buffer must cover the whole block, so the array length here and kPaletteBytes change
// together.
constexpr const char* kShadowVertex = R"GLSL(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 5) in vec4 aBones;
layout(location = 6) in vec4 aWeights;
layout(std140) uniform bw_Skin { mat4 bw_Bones[64]; };
uniform int bw_Skinned;
uniform mat4 bw_Model;
uniform mat4 bw_ViewProj;
void main() {
    vec4 p = vec4(aPos, 1.0);
    // A figure's shadow moves with its bones, as its picture does.
    if (bw_Skinned != 0)
        p = (bw_Bones[int(aBones.x)] * aWeights.x + bw_Bones[int(aBones.y)] * aWeights.y +
             bw_Bones[int(aBones.z)] * aWeights.z + bw_Bones[int(aBones.w)] * aWeights.w) * p;
    gl_Position = bw_ViewProj * (bw_Model * p);
}
)GLSL";

// A skinned vertex's bones and weights, in a buffer of their own beside the common vertex.
struct SkinVertex {
    // Read by the shader as plain numbers, not normalized, because they are indices: byte 3
    // arrives as 3.0 and is cast back to int.
    uint8_t bone[4];
    // Starts at byte 4, the offset UploadMesh passes for attribute 6.
    float weight[4];
};
// Size of every palette buffer, however few bones a figure has, so the buffer covers the shader's
// full array.
constexpr size_t kPaletteBytes = sizeof(Matrix4x4) * size_t(Mesh::kMaxBones);

// Points the program's bone block at the palette binding; false when it has none (nothing reads bones).
bool BindSkinBlock(uint32_t prog) {
    // The index is per program and a uniform block's binding is program state, so this runs once
    // after linking and not for each draw.
    GLuint block = glGetUniformBlockIndex(prog, "bw_Skin");
    if (block == GL_INVALID_INDEX) return false;
    glUniformBlockBinding(prog, block, GLuint(RenderDevice::kSkinBinding));
    return true;
}
// Writes no colour; the depth that rasterization stores is the whole result.
constexpr const char* kShadowFragment = R"GLSL(#version 330 core
void main() {}
)GLSL";

// The six faces of a GL cube map as the sampler addresses them: a direction d picks the face of its
// largest component `ma` and reads texel ((sc / |ma| + 1) / 2, (tc / |ma| + 1) / 2).
struct CubeFace {
    // Right, up and forward of the face's own view in world axes, in the order CubeFaceMatrix
    // turns them into rows.
    Vector3 sc, tc, ma;
};
// The order is that of GL_TEXTURE_CUBE_MAP_POSITIVE_X and its successors: +X, -X, +Y, -Y, +Z, -Z.
// RenderShadowMap uses the same index for the face's frame buffer, so the two must stay in step.
constexpr CubeFace kCubeFaces[6] = {
    {{0, 0, -1}, {0, -1, 0}, {1, 0, 0}},  {{0, 0, 1}, {0, -1, 0}, {-1, 0, 0}}, {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
    {{1, 0, 0}, {0, 0, -1}, {0, -1, 0}}, {{1, 0, 0}, {0, -1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
};

// Clip coordinates of one face seen from `eye`: x, y as the sampler reads the face, w the distance along
// its axis and depth the usual perspective mapping of that distance between near and far.
Matrix4x4 CubeFaceMatrix(const CubeFace& f, const Vector3& eye, float n, float fr) {
    Matrix4x4 m;
    // Each row is a dot product with (position - eye): the translation goes into the fourth column
    // as -dot(c, eye), scaled like the rest, plus the constant that the depth row needs.
    auto row = [&](int r, const Vector3& c, float scale, float add) {
        m(r, 0) = c.x * scale;
        m(r, 1) = c.y * scale;
        m(r, 2) = c.z * scale;
        m(r, 3) = -Vector3::Dot(c, eye) * scale + add;
    };
    row(0, f.sc, 1, 0);
    row(1, f.tc, 1, 0);
    // At distance n this gives -n and at distance fr it gives fr; divided by w, which is the
    // distance, they become -1 and 1, the ends of GL's clip range.
    row(2, f.ma, (fr + n) / (fr - n), -2 * fr * n / (fr - n));
    row(3, f.ma, 1, 0);
    return m;
}

float ToLinear(float c) {
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// Returns 0 on failure, with the driver's message (cut at 2048 bytes) in log and the shader object
// deleted. On success the caller owns the shader and log is left alone.
uint32_t Compile(GLenum type, const std::string& src, std::string& log) {
    uint32_t sh = glCreateShader(type);
    const char* p = src.c_str();
    glShaderSource(sh, 1, &p, nullptr);
    glCompileShader(sh);
    GLint ok = 0;
    glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char buf[2048];
        GLsizei n = 0;
        glGetShaderInfoLog(sh, sizeof buf, &n, buf);
        log.assign(buf, size_t(n));
        glDeleteShader(sh);
        return 0;
    }
    return sh;
}
}  // namespace

RenderDevice::RenderDevice() = default;

// The Release functions compare against g_device, so everything held is released while it still
// points here and the pointer is cleared last.
RenderDevice::~RenderDevice() {
    if (g_device == this) {
        // Resources that outlive the device must not touch its (soon dead) GL objects.
        _screen.reset();
        _quad.reset();
        _blitMaterial.reset();
        _blitScratch.reset();
        // Shaders are shared and live on after the device, so their programs are deleted here and
        // their records reset for the next one.
        for (const auto& s : Shader::all()) ReleaseProgram(s->gpu());
        if (_ready) {
            if (_shadowProgram) glDeleteProgram(_shadowProgram);
            for (uint32_t& fb : _shadowFbo)
                if (fb) glDeleteFramebuffers(1, &fb);
            if (_shadowCube) glDeleteTextures(1, &_shadowCube);
            if (_shadowDummy) glDeleteTextures(1, &_shadowDummy);
            if (_skinDummy) glDeleteBuffers(1, &_skinDummy);
        }
        g_device = nullptr;
    }
}

RenderDevice* RenderDevice::current() { return g_device; }

Color RenderDevice::Linear(Color c) { return {ToLinear(c.r), ToLinear(c.g), ToLinear(c.b), c.a}; }

// Call it after switching the GL context. The cached bindings describe the context that was
// current before; forgetting them makes the next draw set its program, state and palette again.
void RenderDevice::MakeCurrent() {
    if (_ready) {
        g_device = this;
        glBindBufferBase(GL_UNIFORM_BUFFER, GLuint(kSkinBinding), _skinDummy);
    }
    _stateShader = nullptr;
    _program = 0;
    _boundTarget = nullptr;
    _boundSkin = nullptr;
}

namespace {
// Alpha is coverage and not light, so it passes through without the curve.
Color LinearColor(Color c) { return {ToLinear(c.r), ToLinear(c.g), ToLinear(c.b), c.a}; }
}  // namespace

// The function table must be loaded with the context current. Order matters: the generation and
// g_device are set before the screen target is made, since EnsureTarget stamps its names with that
// generation.
bool RenderDevice::Init(int w, int h, std::string* error, int samples) {
    if (!GLFunctionsLoaded()) {
        if (error) *error = "OpenGL functions are not loaded";
        return false;
    }
    _generation = g_nextGeneration++;
    g_device = this;
    GLuint vao = 0;  // core profile needs a bound VAO even for attribute-less state queries
    (void)vao;
    _samples = std::clamp(samples, 1, 16);
    if (_samples > 1) {
        GLint maxSamples = 1;
        glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
        // The driver's limit wins over the request: asking for 8 where 4 is the most gives 4. A
        // driver reporting 0 still ends at one sample.
        _samples = std::min(_samples, std::max(1, int(maxSamples)));
    }
    _anisotropy = 1;
    GLint extCount = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &extCount);
    for (GLint i = 0; i < extCount; ++i) {
        const GLubyte* e = glGetStringi(GL_EXTENSIONS, GLuint(i));
        if (e && (std::strcmp(reinterpret_cast<const char*>(e), "GL_EXT_texture_filter_anisotropic") == 0 ||
                  std::strcmp(reinterpret_cast<const char*>(e), "GL_ARB_texture_filter_anisotropic") == 0)) {
            GLfloat maxA = 1;
            glGetFloatv(kMaxAnisotropy, &maxA);
            // Capped at 8 even when the driver offers more; 1 means the extension is absent and
            // TextureId leaves anisotropy alone.
            _anisotropy = std::clamp(float(maxA), 1.0f, 8.0f);
        }
    }
    glGetError();  // a driver without the query leaves an error behind; it is not ours
    // A window that is minimized or not sized yet may report 0, which would make an incomplete
    // frame buffer, so each side is at least 1.
    _screen = std::make_unique<RenderTexture>(std::max(w, 1), std::max(h, 1), 24, _samples);
    _screen->name = "screen";
    _screenW = _screen->width();
    _screenH = _screen->height();
    if (!EnsureTarget(*_screen)) {
        if (error) *error = "cannot create the off-screen frame buffer";
        g_device = nullptr;
        return false;
    }
    _quad = std::make_shared<Mesh>();
    // Already in clip space, so DrawFullscreen needs only identity matrices. The corners run
    // bottom left, bottom right, top left, top right, and the uv put the texture's first row at
    // the bottom as GL does.
    _quad->SetVertices({{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}, {1, 1, 0}});
    _quad->SetUV({{0, 0}, {1, 0}, {0, 1}, {1, 1}});
    _quad->SetNormals({{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}});
    // Clockwise on screen, to match glFrontFace below.
    _quad->SetTriangles({0, 2, 1, 1, 2, 3});
    _blitMaterial = std::make_unique<Material>(Shader::Find("Hidden/Blit"));
    glEnable(GL_DEPTH_TEST);
    // Every colour target is sRGB: shaders write linear light, GL encodes it (and blends linearly).
    glEnable(GL_FRAMEBUFFER_SRGB);
    glFrontFace(GL_CW);  // left-handed world: clockwise seen from the front
    glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);  // the shadow's taps filter across a cube's face edges
    // Until the first shadow is drawn the lit shaders' cube sampler reads a 1x1 stand-in.
    glGenTextures(1, &_shadowDummy);
    // Bound on the unit reserved for the shadow, where it stays until RenderShadowMap binds the
    // real cube there. The active unit goes back to 0 afterwards because uploads bind to whichever
    // unit is active.
    glActiveTexture(GL_TEXTURE0 + kShadowUnit);
    glBindTexture(GL_TEXTURE_CUBE_MAP, _shadowDummy);
    for (int f = 0; f < 6; ++f)
        glTexImage2D(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f), 0, GL_DEPTH_COMPONENT16, 1, 1, 0, GL_DEPTH_COMPONENT,
                     GL_UNSIGNED_SHORT, nullptr);
    // A single level without mipmaps: the default minifying filter expects a mip chain and would
    // leave the texture incomplete.
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Comparison mode makes a fetch return the result of the depth test, not the depth itself.
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glActiveTexture(GL_TEXTURE0);
    glGenBuffers(1, &_skinDummy);
    glBindBuffer(GL_UNIFORM_BUFFER, _skinDummy);
    // Full palette size without contents. Programs with a bone block need a buffer of that size at
    // the binding even when bw_Skinned is 0 and the bones go unread.
    glBufferData(GL_UNIFORM_BUFFER, GLsizeiptr(kPaletteBytes), nullptr, GL_STATIC_DRAW);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    glBindBufferBase(GL_UNIFORM_BUFFER, GLuint(kSkinBinding), _skinDummy);
    _boundSkin = nullptr;
    _ready = true;
    // All known shaders are compiled up front, so a broken one fails here and not in the middle of
    // a frame; later ones are compiled at their first Draw.
    for (const auto& s : Shader::all())
        if (!PrepareProgram(*s)) {
            if (error) *error = "built-in shader " + s->name() + " failed to compile";
            return false;
        }
    return true;
}

// The linear ambient and fog colours are worked out once here, since Draw sends them with every
// item.
void RenderDevice::SetEnvironment(const Environment& e) {
    _env = e;
    _linearAmbient = LinearColor(e.ambient);
    _linearFog = LinearColor(e.fogColor);
}

// With the encoding off, GL stores and blends the shader's output as it stands. Draw passes the
// same switch in bw_Post.z, so shaders can tell which space they write for.
void RenderDevice::SetDisplaySpaceBlending(bool on) {
    if (!_ready || on == _displaySpace) return;
    _displaySpace = on;
    if (on) glDisable(GL_FRAMEBUFFER_SRGB);
    else glEnable(GL_FRAMEBUFFER_SRGB);
}

void RenderDevice::ResizeScreen(int w, int h) {
    // A zero size, as from a minimized window, keeps the old target; an unchanged size costs
    // nothing, so this may be called every frame.
    if (!_ready || (w == _screenW && h == _screenH) || w <= 0 || h <= 0) return;
    ReleaseTarget(_screen->target());
    ReleaseTexture(_screen->gpu());
    // Takes the sample count settled in Init, so a resize does not change the antialiasing.
    _screen = std::make_unique<RenderTexture>(w, h, 24, _samples);
    _screen->name = "screen";
    _screenW = w;
    _screenH = h;
    EnsureTarget(*_screen);
}

// Creates the GL side of a render texture on first use: a texture with its frame buffer and, when
// multisampled, a second frame buffer that draws go to. Resolve copies the second into the first
// before anything reads it.
bool RenderDevice::EnsureTarget(RenderTexture& rt) {
    RenderTexture::Target& t = rt.target();
    Texture::Gpu& tg = rt.gpu();
    if (t.generation == _generation && t.fbo) return true;
    // Names left from another generation are forgotten and not deleted: in this context the same
    // numbers may belong to other objects.
    t = {};
    tg = {};
    glGenTextures(1, &tg.id);
    glBindTexture(GL_TEXTURE_2D, tg.id);
    // The sRGB format has GL decode on sampling and encode on writing; linear targets keep their
    // values as stored.
    glTexImage2D(GL_TEXTURE_2D, 0, rt.linear ? GL_RGBA8 : GL_SRGB8_ALPHA8, rt.width(), rt.height(), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
    // There is no mip chain, so the minifying filter must be one that does without.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    tg.generation = _generation;
    tg.version = rt.version();
    glGenFramebuffers(1, &t.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tg.id, 0);
    // A texture may ask for more samples than the device settled on in Init; the smaller number
    // counts.
    int samples = std::min(rt.samples(), std::max(_samples, 1));
    // With multisampling the depth buffer belongs to the second frame buffer, as this one only
    // receives the resolved colour.
    if (rt.depth() > 0 && samples <= 1) {
        glGenRenderbuffers(1, &t.depthRb);
        glBindRenderbuffer(GL_RENDERBUFFER, t.depthRb);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, rt.width(), rt.height());
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depthRb);
    }
    bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (ok && samples > 1) {
        glGenFramebuffers(1, &t.msFbo);
        glBindFramebuffer(GL_FRAMEBUFFER, t.msFbo);
        glGenRenderbuffers(1, &t.msColorRb);
        glBindRenderbuffer(GL_RENDERBUFFER, t.msColorRb);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, rt.linear ? GL_RGBA8 : GL_SRGB8_ALPHA8, rt.width(),
                                         rt.height());
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, t.msColorRb);
        if (rt.depth() > 0) {
            glGenRenderbuffers(1, &t.msDepthRb);
            glBindRenderbuffer(GL_RENDERBUFFER, t.msDepthRb);
            // All attachments of one frame buffer must have the same sample count, so the depth
            // uses the colour's.
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, rt.width(), rt.height());
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.msDepthRb);
        }
        ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    t.generation = _generation;
    // This can run in the middle of a draw, when BindMaterial meets a render texture for the first
    // time, so the target being drawn to is bound again.
    glBindFramebuffer(GL_FRAMEBUFFER, _boundTarget ? _boundTarget->target().drawFbo() : 0);
    if (!ok) Debug::LogError("Render texture {0} ({1}x{2}) is incomplete", rt.name, rt.width(), rt.height());
    return ok;
}

// Null means the screen, and so does a target that cannot be made. The viewport is reset to the
// whole target, so SetViewport has to come after this.
void RenderDevice::BindTarget(RenderTexture* rt) {
    if (!_ready) return;
    RenderTexture* t = rt ? rt : _screen.get();
    if (!EnsureTarget(*t)) t = _screen.get();
    glBindFramebuffer(GL_FRAMEBUFFER, t->target().drawFbo());
    // Marked on binding and not on drawing: whatever is drawn from now on makes the resolved copy
    // out of date.
    if (t->target().msFbo) t->target().unresolved = true;
    _boundTarget = t;
    // The scissor too: Clear() honours it, and a fresh surfaceless context starts with an empty one.
    glViewport(0, 0, t->width(), t->height());
    glScissor(0, 0, t->width(), t->height());
}

// Does nothing for targets with one sample or without new drawing, so readers may call it each
// time.
void RenderDevice::Resolve(RenderTexture& rt) {
    RenderTexture::Target& t = rt.target();
    if (!_ready || !t.msFbo || !t.unresolved) return;
    t.unresolved = _boundTarget == &rt;  // still the draw target: later draws need another resolve
    glBindFramebuffer(GL_READ_FRAMEBUFFER, t.msFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, t.fbo);
    // A blit from a multisampled buffer needs source and destination of equal size; averaging the
    // samples is what the blit does here, so the filter plays no part.
    glBlitFramebuffer(0, 0, rt.width(), rt.height(), 0, 0, rt.width(), rt.height(), GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, _boundTarget ? _boundTarget->target().drawFbo() : 0);
}

// The rectangle counts from the bottom left corner, as GL does. The scissor follows it because
// Clear is limited by the scissor and not by the viewport.
void RenderDevice::SetViewport(const RectInt& r) {
    if (!_ready) return;
    glViewport(r.x, r.y, r.width, r.height);
    glScissor(r.x, r.y, r.width, r.height);
}

void RenderDevice::Clear(bool color, bool depth, Color c) {
    if (!_ready) return;
    // The scissor keeps a clear inside the current viewport (one eye of a stereo pair).
    glEnable(GL_SCISSOR_TEST);
    // glClear obeys the write masks, and a shader without depth writes may have left the depth
    // mask off; the clear would then do nothing to the depth.
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // The depth mask has changed behind ApplyState's cache, so the next draw must set its state
    // again.
    _stateShader = nullptr;
    // Colours are given as they look on screen; the sRGB target stores linear light encoded.
    Color l = LinearColor(c);
    glClearColor(l.r, l.g, l.b, l.a);
    glClearDepth(1.0);
    glClear((color ? GL_COLOR_BUFFER_BIT : 0) | (depth ? GL_DEPTH_BUFFER_BIT : 0));
    // Left on, the test would also cut later draws and the blits in Resolve to this rectangle.
    glDisable(GL_SCISSOR_TEST);
}

// Brings the GL buffers up to the mesh's version and returns true when they can be drawn. An empty
// mesh returns false, so Draw and the shadow pass skip it. Changes to mesh data show up only if
// they raise the version.
bool RenderDevice::UploadMesh(const Mesh& m) {
    Mesh::Gpu& g = m.gpu();
    // Must come before the version test: buffers of another device could carry the right version.
    if (g.generation != _generation) g = {};
    if (g.vao && g.version == m.version()) return true;
    size_t nv = m.vertices().size();
    if (nv == 0 || m.triangles().empty()) return false;
    // Staging storage reused between uploads; it keeps the size of the largest mesh seen on this
    // thread.
    static thread_local std::vector<Vertex> verts;
    verts.resize(nv);
    const auto& p = m.vertices();
    const auto& n = m.normals();
    const auto& uv = m.uv();
    const auto& c = m.colors();
    const auto& baked = m.bakedLight();
    for (size_t i = 0; i < nv; ++i) {
        Vertex& v = verts[i];
        v.px = p[i].x; v.py = p[i].y; v.pz = p[i].z;
        // Optional arrays may be shorter than the vertices or empty. The gaps get an up normal, uv
        // 0, white and no baked light, so every mesh fits one vertex layout.
        Vector3 nn = i < n.size() ? n[i] : Vector3::up();
        v.nx = nn.x; v.ny = nn.y; v.nz = nn.z;
        Vector2 t = i < uv.size() ? uv[i] : Vector2::zero();
        v.u = t.x; v.v = t.y;
        Color cc = i < c.size() ? c[i] : Color::white();
        v.r = cc.r; v.g = cc.g; v.b = cc.b; v.a = cc.a;
        Vector4 l = i < baked.size() ? baked[i] : Vector4(0, 0, 0, 0);
        v.lr = l.x; v.lg = l.y; v.lb = l.z; v.la = l.w;
    }
    if (!g.vao) {
        glGenVertexArrays(1, &g.vao);
        glGenBuffers(1, &g.vbo);
        glGenBuffers(1, &g.ibo);
        g.generation = _generation;
        // The attribute layout and the index buffer binding are recorded in the vertex array, so
        // they are set once and a draw binds only that.
        glBindVertexArray(g.vao);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
        for (int a = 0; a < 5; ++a) glEnableVertexAttribArray(GLuint(a));
        const GLsizei stride = sizeof(Vertex);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(0));
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(12));
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(24));
        glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(32));
        glVertexAttribPointer(4, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(48));

    } else {
        // Binding the vertex array brings its index buffer back, but the array buffer is not part
        // of it and is bound separately for the upload below.
        glBindVertexArray(g.vao);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    }
    if (m.skinned() && !g.skinVbo) {
        // The bones and weights sit in a buffer of their own, so rigid meshes carry nothing for them.
        glGenBuffers(1, &g.skinVbo);
        glBindBuffer(GL_ARRAY_BUFFER, g.skinVbo);
        glEnableVertexAttribArray(5);
        glEnableVertexAttribArray(6);
        // A uint8 attribute with GL_FALSE arrives as 0..255; normalizing would turn the indices
        // into fractions.
        glVertexAttribPointer(5, 4, GL_UNSIGNED_BYTE, GL_FALSE, sizeof(SkinVertex), reinterpret_cast<void*>(0));
        glVertexAttribPointer(6, 4, GL_FLOAT, GL_FALSE, sizeof(SkinVertex), reinterpret_cast<void*>(4));
        // The uploads below write to whatever array buffer is bound, so the common vertices are
        // bound again.
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    }
    GLenum usage = m.dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
    size_t ni = m.triangles().size();
    // Dynamic meshes keep their buffers and only grow them, so steady frames do not reallocate.
    if (nv > g.vertexCapacity || !m.dynamic) {
        // Doubling keeps a slowly growing mesh from reallocating each frame: a capacity of 100
        // goes to 200 for 120 vertices and to 500 for 500. Static meshes get exactly their size.
        g.vertexCapacity = m.dynamic ? std::max(nv, g.vertexCapacity * 2) : nv;
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(g.vertexCapacity * sizeof(Vertex)), nullptr, usage);
    }
    // Only the used front part is written; draws take their count from the mesh, so old data
    // behind it is not read.
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(nv * sizeof(Vertex)), verts.data());
    if (ni > g.indexCapacity || !m.dynamic) {
        g.indexCapacity = m.dynamic ? std::max(ni, g.indexCapacity * 2) : ni;
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(g.indexCapacity * 4), nullptr, usage);
    }
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, GLsizeiptr(ni * 4), m.triangles().data());
    if (g.skinVbo) {
        // The weights change only with the mesh (skinned meshes are static data; the bones move them).
        static thread_local std::vector<SkinVertex> skin;
        skin.resize(nv);
        const auto& w = m.boneWeights();
        for (size_t i = 0; i < nv; ++i) {
            // Vertices without an entry get a default BoneWeight, so the buffer is as long as the
            // common one.
            BoneWeight bw = i < w.size() ? w[i] : BoneWeight{};
            for (int k = 0; k < 4; ++k) {
                skin[i].bone[k] = bw.bone[k];
                skin[i].weight[k] = bw.weight[k];
            }
        }
        glBindBuffer(GL_ARRAY_BUFFER, g.skinVbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(nv * sizeof(SkinVertex)), skin.data(), GL_STATIC_DRAW);
    }
    // Recorded after the uploads, so the next call with this version returns early.
    g.version = m.version();
    return true;
}

// A null skin leaves the binding as it is: the caller has set bw_Skinned to 0, so the shader does
// not read the bones, but some buffer must stay bound.
void RenderDevice::BindSkin(const SkinPalette* skin) {
    if (!skin) return;
    SkinPalette::Gpu& g = skin->gpu;
    if (g.generation != _generation) g = {};
    if (!g.ubo) {
        glGenBuffers(1, &g.ubo);
        g.generation = _generation;
        glBindBuffer(GL_UNIFORM_BUFFER, g.ubo);
        glBufferData(GL_UNIFORM_BUFFER, GLsizeiptr(kPaletteBytes), nullptr, GL_DYNAMIC_DRAW);
    }
    if (g.version != skin->version) {
        // Once a frame per figure: every eye and shadow face after this draws from the same buffer.
        glBindBuffer(GL_UNIFORM_BUFFER, g.ubo);
        // Counts beyond the buffer are cut off; only the bones in use are sent, and the rest of
        // the buffer keeps what it had.
        int n = std::clamp(skin->count, 0, Mesh::kMaxBones);
        if (n > 0) glBufferSubData(GL_UNIFORM_BUFFER, 0, GLsizeiptr(sizeof(Matrix4x4) * size_t(n)), skin->bones[0].data());
        g.version = skin->version;
        _stats.skinUploads++;
    }
    // Compared by address, so ReleaseSkin has to clear it: a new palette at the same address would
    // otherwise look bound already.
    if (_boundSkin != skin) {
        glBindBufferBase(GL_UNIFORM_BUFFER, GLuint(kSkinBinding), g.ubo);
        _boundSkin = skin;
    }
}

// Returns the GL name, uploading first when the version is behind. It binds textures on the active
// unit along the way, so callers choose the unit before the call. Null gives the white texture.
uint32_t RenderDevice::TextureId(const Texture* t) {
    if (!t) t = Texture::white().get();
    if (t->isRenderTexture()) {
        auto* rt = const_cast<RenderTexture*>(static_cast<const RenderTexture*>(t));
        EnsureTarget(*rt);
        // Shaders sample the single-sampled copy, so drawing still in the multisampled buffer is
        // resolved first.
        Resolve(*rt);
        return rt->gpu().id;
    }
    Texture::Gpu& g = t->gpu();
    if (g.generation != _generation) g = {};
    if (g.id && g.version == t->version()) return g.id;
    if (!g.id) {
        glGenTextures(1, &g.id);
        g.generation = _generation;
    }
    glBindTexture(GL_TEXTURE_2D, g.id);
    // Rows are packed without padding.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Colours use the sRGB format and reach the shader as linear light; data such as normal maps
    // sets linear and arrives untouched. Empty pixels only allocate the storage.
    glTexImage2D(GL_TEXTURE_2D, 0, t->linear ? GL_RGBA8 : GL_SRGB8_ALPHA8, t->width(), t->height(), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, t->pixels().empty() ? nullptr : t->pixels().data());
    // Only Trilinear has a mip chain; the other modes sample the full-size level alone.
    bool mips = t->filterMode == FilterMode::Trilinear;
    // Floors seen at a grazing angle stay sharp instead of smearing into the mip average.
    if (mips && _anisotropy > 1) glTexParameterf(GL_TEXTURE_2D, kTextureMaxAnisotropy, _anisotropy);
    if (mips) glGenerateMipmap(GL_TEXTURE_2D);
    // A mipmapped filter on a texture without mips would make it incomplete, so the filter follows
    // the same flag as the generation above.
    GLint minF = t->filterMode == FilterMode::Point ? GL_NEAREST : (mips ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minF);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, t->filterMode == FilterMode::Point ? GL_NEAREST : GL_LINEAR);
    GLint wrap = t->wrapMode == WrapMode::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    g.version = t->version();
    return g.id;
}

// Compiles and links once per device, then sorts the uniforms into engine values, whose locations
// Draw uses, and material values, which BindMaterial looks up by name.
bool RenderDevice::PrepareProgram(const Shader& s) {
    Shader::Gpu& g = s.gpu();
    if (g.generation != _generation) g = {};
    if (g.program) return true;
    // A failure is remembered, so a broken shader logs once and not in every draw.
    if (g.failed) return false;
    g.generation = _generation;
    // The version line has to come first in the source; the defines follow it, so one shared
    // source yields this shader's variant.
    std::string header = "#version 330 core\n" + s.defines();
    std::string log;
    uint32_t vs = Compile(GL_VERTEX_SHADER, header + shadersrc::kVertex, log);
    uint32_t fs = vs ? Compile(GL_FRAGMENT_SHADER, header + shadersrc::kFragment, log) : 0;
    if (!vs || !fs) {
        Debug::LogError("Shader {0} does not compile:\n{1}", s.name(), log);
        if (vs) glDeleteShader(vs);
        g.failed = true;
        return false;
    }
    uint32_t prog = glCreateProgram();
    glAttachShader(prog, vs);
    glAttachShader(prog, fs);
    // Attribute locations take effect at linking, so they are set before it. The numbers are those
    // that UploadMesh enables.
    glBindAttribLocation(prog, 0, "aPos");
    glBindAttribLocation(prog, 1, "aNormal");
    glBindAttribLocation(prog, 2, "aUV");
    glBindAttribLocation(prog, 3, "aColor");
    glBindAttribLocation(prog, 4, "aLight");
    glLinkProgram(prog);
    // Attached shaders are only flagged here; GL frees them together with the program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(prog, GL_LINK_STATUS, &ok);
    if (!ok) {
        char buf[2048];
        GLsizei n = 0;
        glGetProgramInfoLog(prog, sizeof buf, &n, buf);
        Debug::LogError("Shader {0} does not link:\n{1}", s.name(), std::string_view(buf, size_t(n)));
        glDeleteProgram(prog);
        g.failed = true;
        return false;
    }
    g.program = prog;
    BindSkinBlock(prog);
    GLint count = 0;
    glGetProgramiv(prog, GL_ACTIVE_UNIFORMS, &count);
    // Numbers the 2D samplers from 0 upwards; they have to stay below the shadow's unit.
    int unit = 0;
    // glUniform1i acts on the program in use, and the sampler units are set inside the loop.
    glUseProgram(prog);
    for (GLint i = 0; i < count; ++i) {
        char name[128];
        GLsizei len = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(prog, GLuint(i), sizeof name, &len, &size, &type, name);
        std::string nm(name, size_t(len));
        GLint loc = glGetUniformLocation(prog, nm.c_str());
        // Members of uniform blocks, such as the bones, are listed as active but have no location.
        if (loc < 0) continue;
        if (nm == "bw_Model") g.model = loc;
        else if (nm == "bw_ViewProj") g.viewProj = loc;
        else if (nm == "bw_View") g.view = loc;
        else if (nm == "bw_CameraPos") g.cameraPos = loc;
        else if (nm == "bw_FogColor") g.fogColor = loc;
        else if (nm == "bw_FogParams") g.fogParams = loc;
        else if (nm == "bw_Ambient") g.ambient = loc;
        else if (nm == "bw_Post") g.post = loc;
        else if (nm == "bw_LampPos[0]" || nm == "bw_LampPos") g.lampPos = loc;
        else if (nm == "bw_LampColor[0]" || nm == "bw_LampColor") g.lampColor = loc;
        else if (nm == "bw_LampCount") g.lampCount = loc;
        else if (nm == "bw_ShadowMap") {
            g.shadowMap = loc;
            // Samplers of different types may not share a unit in a draw, so the cube gets its own
            // and does not stay at the default 0.
            glUniform1i(loc, kShadowUnit);
        } else if (nm == "bw_ShadowParams") g.shadowParams = loc;
        else if (nm == "bw_Skinned") g.skinned = loc;
        else {
            // Everything not known by name belongs to the material. The name becomes an id here,
            // so BindMaterial compares no strings; unit -1 marks a value that is not a 2D texture.
            Shader::Gpu::Uniform u{loc, Shader::PropertyToID(nm), type, -1};
            if (type == GL_SAMPLER_2D) {
                u.unit = unit++;
                glUniform1i(loc, u.unit);
            }
            g.uniforms.push_back(u);
        }
    }
    glUseProgram(0);
    // The loop used glUseProgram directly, so the cached program is dropped along with it.
    _program = 0;
    _stateShader = nullptr;
    return true;
}

// Sets blending, depth and culling from the shader, and skips the work when the last draw used the
// same one. Code that changes any of this directly must clear _stateShader.
void RenderDevice::ApplyState(const Shader& s) {
    if (_stateShader == &s) return;
    _stateShader = &s;
    switch (s.blend()) {
        case BlendMode::Opaque: glDisable(GL_BLEND); break;
        case BlendMode::Alpha: glEnable(GL_BLEND); glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); break;
        // Adds the source scaled by its alpha and keeps what is behind, so overlapping additive
        // surfaces get brighter in any order.
        case BlendMode::Additive: glEnable(GL_BLEND); glBlendFunc(GL_SRC_ALPHA, GL_ONE); break;
    }
    glDepthMask(s.depthWrite() ? GL_TRUE : GL_FALSE);
    if (s.depthTest()) {
        glEnable(GL_DEPTH_TEST);
        // Equal depth passes, so a surface drawn again at the same place is not rejected.
        glDepthFunc(GL_LEQUAL);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    switch (s.cull()) {
        case CullMode::Off: glDisable(GL_CULL_FACE); break;
        case CullMode::Back: glEnable(GL_CULL_FACE); glCullFace(GL_BACK); break;
        case CullMode::Front: glEnable(GL_CULL_FACE); glCullFace(GL_FRONT); break;
    }
}

void RenderDevice::BindMaterial(const Shader& s, const Material& m) {
    const Shader::Gpu& g = s.gpu();
    for (const Shader::Gpu::Uniform& u : g.uniforms) {
        // Material first, then the global of that name, then the shader's default.
        const ShaderValue* v = m.Find(u.id);
        if (!v) v = Shader::GetGlobal(u.id);
        if (!v) v = s.FindDefault(u.id);
        if (u.type == GL_SAMPLER_2D) {
            // The unit comes first, because TextureId may upload, and that binds on the active
            // unit.
            glActiveTexture(GLenum(GL_TEXTURE0 + u.unit));
            // A value without a texture goes on as null and ends as white, so a shader that
            // multiplies by it keeps its colour.
            const Texture* t = v && v->texture ? v->texture.get() : nullptr;
            glBindTexture(GL_TEXTURE_2D, TextureId(t));
            continue;
        }
        Vector4 val = v ? v->v : Vector4();
        // Colours are authored as they look on screen and converted for the linear shaders; plain
        // vectors go through unchanged.
        if (v && v->kind == ShaderValue::Kind::Color) val = {ToLinear(val.x), ToLinear(val.y), ToLinear(val.z), val.w};
        if (u.type == GL_FLOAT) glUniform1f(u.location, val.x);
        else if (u.type == GL_FLOAT_VEC4) glUniform4fv(u.location, 1, &val.x);
    }
    // Later uploads bind on the active unit and would otherwise replace the last sampler's
    // texture.
    glActiveTexture(GL_TEXTURE0);
}

// Draws the casters' depth around the light into a cube and returns how many faces were drawn.
// Zero also means that the old cube still holds, so it is no sign of failure. After drawing, frame
// buffer 0 and the shadow's viewport are left set; call BindTarget before the next draw.
int RenderDevice::RenderShadowMap(const ShadowLight& light, const std::vector<ShadowCaster>& casters) {
    _shadowOn = false;
    // The range must be more than 0.1; written as a negation, the test also turns away NaN.
    if (!_ready || !(light.range > kShadowNear * 2)) return 0;
    const int res = kShadowResolution;
    if (!_shadowCube) {
        glGenTextures(1, &_shadowCube);
        glBindTexture(GL_TEXTURE_CUBE_MAP, _shadowCube);
        for (int f = 0; f < 6; ++f)
            glTexImage2D(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f), 0, GL_DEPTH_COMPONENT24, res, res, 0,
                         GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
        // Linear filtering of a compared texture: each tap is already a 2x2 percentage-closer filter.
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        bool complete = true;
        for (int f = 0; f < 6; ++f) {
            glGenFramebuffers(1, &_shadowFbo[f]);
            glBindFramebuffer(GL_FRAMEBUFFER, _shadowFbo[f]);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f),
                                   _shadowCube, 0);
            // There is no colour attachment, so the draw and read buffers are switched off; GL 3.3
            // would otherwise call the frame buffer incomplete.
            glDrawBuffer(GL_NONE);
            glReadBuffer(GL_NONE);
            complete = complete && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        }
        std::string log;
        uint32_t vs = Compile(GL_VERTEX_SHADER, kShadowVertex, log);
        uint32_t fs = vs ? Compile(GL_FRAGMENT_SHADER, kShadowFragment, log) : 0;
        if (vs && fs) {
            _shadowProgram = glCreateProgram();
            glAttachShader(_shadowProgram, vs);
            glAttachShader(_shadowProgram, fs);
            glBindAttribLocation(_shadowProgram, 0, "aPos");
            glBindAttribLocation(_shadowProgram, 5, "aBones");
            // The same numbers as in UploadMesh, so one vertex array serves the shadow pass and
            // the normal draw.
            glBindAttribLocation(_shadowProgram, 6, "aWeights");
            glLinkProgram(_shadowProgram);
            GLint ok = 0;
            glGetProgramiv(_shadowProgram, GL_LINK_STATUS, &ok);
            if (!ok) {
                glDeleteProgram(_shadowProgram);
                _shadowProgram = 0;
            }
        }
        if (vs) glDeleteShader(vs);
        if (fs) glDeleteShader(fs);
        if (_shadowProgram) {
            _shadowModelLoc = glGetUniformLocation(_shadowProgram, "bw_Model");
            _shadowViewProjLoc = glGetUniformLocation(_shadowProgram, "bw_ViewProj");
            _shadowSkinnedLoc = glGetUniformLocation(_shadowProgram, "bw_Skinned");
            BindSkinBlock(_shadowProgram);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        _boundTarget = nullptr;
        if (!complete || !_shadowProgram) {
            Debug::LogError("The shadow map cannot be made ({0}); the custom light casts no shadow",
                            complete ? "its program: " + log : std::string("incomplete frame buffer"));
            for (uint32_t& fb : _shadowFbo)
                if (fb) glDeleteFramebuffers(1, &fb), fb = 0;
            if (_shadowProgram) glDeleteProgram(_shadowProgram);
            _shadowProgram = 0;
            // The texture stays as a marker so the attempt is not repeated every frame.
            return 0;
        }
    }
    // Ends the later calls after a failed set-up, when the cube exists but the program does not.
    if (!_shadowProgram) return 0;

    const float n = kShadowNear, f = light.range;
    // Nothing moved since the cube was drawn (a room's light between flickers, the scene standing still):
    // it still holds this frame's shadow.
    uint64_t sig = 1469598103934665603ull;
    // FNV-1a, byte by byte, over everything that shapes the shadow: the light, and for each caster
    // the mesh, its version, its matrix and its pose. The order of the casters counts too, so a
    // reordered list draws again.
    auto mix = [&sig](const void* p, size_t bytes) {
        const auto* b = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < bytes; ++i) sig = (sig ^ b[i]) * 1099511628211ull;
    };
    mix(&light, sizeof light);
    for (const ShadowCaster& c : casters) {
        const Mesh* m = c.mesh;
        uint64_t version = m ? m->version() : 0;
        mix(&m, sizeof m);
        mix(&version, sizeof version);
        mix(c.model.data(), sizeof(float) * 16);
        // A figure moving its limbs on the spot changes its shadow too.
        uint64_t skinVersion = c.skin ? c.skin->version : 0;
        mix(&c.skin, sizeof c.skin);
        mix(&skinVersion, sizeof skinVersion);
    }
    // Nothing is bound or changed on this path; the cube is still on its unit from the pass that
    // drew it.
    if (_shadowDrawn && sig == _shadowSignature) {
        _shadowOn = true;
        return 0;
    }
    _shadowSignature = sig;
    _shadowDrawn = true;
    // A spot light reaches a face unless its cone lies wholly behind one of the planes bounding the face's
    // frustum (through the light: the face's own plane and its four sides). A cone as wide as a half
    // space reaches them all.
    const bool point = light.cosOuter <= 0;
    // A cone misses a plane's front side when its axis points away by more than its half angle
    // allows, that is when dot < -sin. The added 0.01 keeps faces that are only just touched.
    const float sinOuter = std::sqrt(std::max(0.0f, 1 - light.cosOuter * light.cosOuter)) + 0.01f;
    const Vector3 fwd = light.forward.sqrMagnitude() > 1e-8f ? light.forward.normalized() : Vector3::forward();
    auto reached = [&](const CubeFace& cf) {
        if (point) return true;
        // For a 30 degree cone pointing down the limit is -0.51. The top face fails on its own
        // plane with -1, and each side face fails on a slanted plane with -0.707, so only the
        // bottom face is drawn. At 60 degrees the limit is -0.876 and the side faces stay.
        const Vector3 planes[5] = {cf.ma, (cf.ma + cf.sc) * 0.70710678f, (cf.ma - cf.sc) * 0.70710678f,
                                   (cf.ma + cf.tc) * 0.70710678f, (cf.ma - cf.tc) * 0.70710678f};
        for (const Vector3& p : planes)
            if (Vector3::Dot(fwd, p) < -sinOuter) return false;
        return true;
    };

    glUseProgram(_shadowProgram);
    _program = _shadowProgram;
    // The state set below goes past ApplyState; clearing the cache makes the next Draw set
    // blending, depth and culling for its own shader.
    _stateShader = nullptr;
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    // Both sides cast, so open meshes and single quads still throw a shadow.
    glDisable(GL_CULL_FACE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    // Pushes the stored depth slightly away from the light, more on steep surfaces, so lit
    // surfaces do not shadow themselves through rounding.
    glPolygonOffset(1.5f, 2.0f);
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, res, res);
    int faces = 0;
    for (int fi = 0; fi < 6; ++fi) {
        glBindFramebuffer(GL_FRAMEBUFFER, _shadowFbo[fi]);
        glClearDepth(1.0);
        glClear(GL_DEPTH_BUFFER_BIT);  // a face the cone misses must not keep an old shadow near its edge
        if (!reached(kCubeFaces[fi])) continue;
        ++faces;
        Matrix4x4 vp = CubeFaceMatrix(kCubeFaces[fi], light.position, n, f);
        // Each face has its own frustum, so a caster is drawn only into the faces its bounds
        // touch.
        Frustum frustum(vp);
        glUniformMatrix4fv(_shadowViewProjLoc, 1, GL_FALSE, vp.data());
        for (const ShadowCaster& c : casters) {
            if (!c.mesh || !frustum.Visible(c.bounds) || !UploadMesh(*c.mesh)) continue;
            glUniformMatrix4fv(_shadowModelLoc, 1, GL_FALSE, c.model.data());
            // A palette given for a mesh without weights is ignored, since attributes 5 and 6
            // would have no data.
            const SkinPalette* skin = c.skin && c.mesh->skinned() ? c.skin : nullptr;
            if (_shadowSkinnedLoc >= 0) glUniform1i(_shadowSkinnedLoc, skin ? 1 : 0);
            BindSkin(skin);
            glBindVertexArray(c.mesh->gpu().vao);
            glDrawElements(GL_TRIANGLES, GLsizei(c.mesh->triangles().size()), GL_UNSIGNED_INT, nullptr);
            _stats.shadowDrawCalls++;
            _stats.shadowTriangles += c.mesh->triangleCount();
        }
    }
    _stats.shadowFaces += faces;
    glDisable(GL_POLYGON_OFFSET_FILL);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    _boundTarget = nullptr;
    glActiveTexture(GL_TEXTURE0 + kShadowUnit);
    glBindTexture(GL_TEXTURE_CUBE_MAP, _shadowCube);
    glActiveTexture(GL_TEXTURE0);
    // x on; y, z the depth range; w the size of a texel per metre of distance (a face spans 2 units at 1).
    _shadowParams[0] = 1;
    _shadowParams[1] = n;
    _shadowParams[2] = f;
    _shadowParams[3] = 2.0f / float(res);
    _shadowOn = true;
    return faces;
}

// Fills in order, queue and distance for each item, then sorts. DrawAll relies on the rising
// queue, so it should get lists that went through here.
void RenderDevice::SortForView(std::vector<DrawItem>& items, const Vector3& eye) {
    int order = 0;
    for (DrawItem& d : items) {
        d.order = order++;
        d.queue = d.material ? d.material->renderQueue() : RenderQueue::Geometry;
        // Measured at the centre of the bounds, because a mesh's origin may lie far from its
        // visible part; particle meshes, for example, are built in world space.
        Vector3 c = d.mesh ? d.model.MultiplyPoint3x4(d.mesh->bounds().center) : d.model.GetPosition();
        // Squared distances sort the same way and save the root.
        d.distance = (c - eye).sqrMagnitude();
    }
    // std::sort with the submission order as the last key: stable without stable_sort's buffer.
    std::sort(items.begin(), items.end(), [](const DrawItem& a, const DrawItem& b) {
        if (a.queue != b.queue) return a.queue < b.queue;
        if (a.queue >= RenderQueue::Transparent) {
            // The authored order comes before distance among transparent items; opaque ones ignore
            // it, as the depth test settles what is in front.
            if (a.sortingOrder != b.sortingOrder) return a.sortingOrder < b.sortingOrder;
            if (a.distance != b.distance) return a.distance > b.distance;  // back to front
            return a.order < b.order;
        }
        const Shader* sa = a.material ? a.material->shader() : nullptr;
        // Opaque items are grouped by shader and then by material to save state changes, and go
        // front to back inside a group so the depth test rejects hidden pixels early. std::less
        // gives unrelated pointers a defined order.
        const Shader* sb = b.material ? b.material->shader() : nullptr;
        if (sa != sb) return std::less<const Shader*>()(sa, sb);
        if (a.material != b.material) return std::less<const Material*>()(a.material, b.material);
        if (a.distance != b.distance) return a.distance < b.distance;
        return a.order < b.order;
    });
}

// Draws one item into the bound target and quietly skips one without mesh, material, working
// program or triangles. Program, state and skin are set only when they differ from the last draw;
// the uniforms are sent every time.
void RenderDevice::Draw(const DrawItem& item, const CameraView& view) {
    if (!_ready || !item.mesh || !item.material || !item.material->shader()) return;
    const Shader& s = *item.material->shader();
    if (!PrepareProgram(s)) return;
    if (!UploadMesh(*item.mesh)) return;
    const Shader::Gpu& g = s.gpu();
    if (_program != g.program) {
        glUseProgram(g.program);
        _program = g.program;
    }
    ApplyState(s);
    Matrix4x4 vp = view.projection * view.view;
    // A location below 0 means that this shader does not use the value.
    if (g.model >= 0) glUniformMatrix4fv(g.model, 1, GL_FALSE, item.model.data());
    if (g.viewProj >= 0) glUniformMatrix4fv(g.viewProj, 1, GL_FALSE, vp.data());
    if (g.view >= 0) glUniformMatrix4fv(g.view, 1, GL_FALSE, view.view.data());
    if (g.cameraPos >= 0) {
        // The view matrix takes world to camera, so its inverse takes the camera's origin to the
        // eye position.
        Vector3 eye = view.view.inverse().MultiplyPoint3x4(Vector3::zero());
        const float e[4] = {eye.x, eye.y, eye.z, 1};
        glUniform4fv(g.cameraPos, 1, e);
    }
    // Reads four floats starting at r, so Color has to keep r, g, b and a next to each other.
    if (g.ambient >= 0) glUniform4fv(g.ambient, 1, &_linearAmbient.r);
    if (g.fogColor >= 0) glUniform4fv(g.fogColor, 1, &_linearFog.r);
    if (g.lampCount >= 0) {
        glUniform1i(g.lampCount, _env.lampCount);
        // Sends only the lamps in use; lampCount tells the shader where to stop, so entries behind
        // it may be old.
        if (_env.lampCount > 0 && g.lampPos >= 0) glUniform4fv(g.lampPos, _env.lampCount, &_env.lampPos[0].x);
        if (_env.lampCount > 0 && g.lampColor >= 0) glUniform4fv(g.lampColor, _env.lampCount, &_env.lampColor[0].x);
    }
    if (g.post >= 0) {
        float pp[4] = {_brightness, _toneCurve ? 1.0f : 0.0f, _displaySpace ? 1.0f : 0.0f, 0};
        glUniform4fv(g.post, 1, pp);
    }
    if (g.shadowParams >= 0) {
        // The switch is taken from _shadowOn for each draw, so after a call to RenderShadowMap
        // that made no shadow the shaders stop reading the cube.
        float sp[4] = {_shadowOn ? 1.0f : 0.0f, _shadowParams[1], _shadowParams[2], _shadowParams[3]};
        glUniform4fv(g.shadowParams, 1, sp);
    }
    if (g.fogParams >= 0) {
        float fp[4] = {_env.fogDensity, _env.fog ? 1.0f : 0.0f, 0, 0};
        glUniform4fv(g.fogParams, 1, fp);
    }
    const SkinPalette* skin = item.skin && item.mesh->skinned() ? item.skin : nullptr;
    if (g.skinned >= 0) glUniform1i(g.skinned, skin ? 1 : 0);
    BindSkin(skin);
    // Uploads of textures happen in here and leave the vertex array alone; that is bound last,
    // right before the draw.
    BindMaterial(s, *item.material);
    glBindVertexArray(item.mesh->gpu().vao);
    glDrawElements(GL_TRIANGLES, GLsizei(item.mesh->triangles().size()), GL_UNSIGNED_INT, nullptr);
    _stats.drawCalls++;
    _stats.triangles += item.mesh->triangleCount();
    _stats.vertices += item.mesh->vertexCount();
}

// The depth is cleared once, before the first OnTop item, so those items cover the scene but still
// hide each other correctly. In an unsorted list, scene items after that point would lose the
// scene's depth.
void RenderDevice::DrawAll(const std::vector<DrawItem>& items, const CameraView& view) {
    bool depthCleared = false;
    for (const DrawItem& d : items) {
        if (!depthCleared && d.queue >= RenderQueue::OnTop) {
            Clear(false, true, Color::black());
            depthCleared = true;
        }
        Draw(d, view);
    }
}

void RenderDevice::DrawFullscreen(const Material& material) {
    if (!_ready) return;
    CameraView v;  // identity: the quad is already in clip space
    DrawItem d;
    d.mesh = _quad.get();
    d.material = &material;
    // Overlays are not scene geometry; keep them out of the counts the budget is about.
    RenderStats keep = _stats;
    // Takes the normal path, so the material's shader decides blending and depth, and the current
    // viewport decides which part of the target is covered.
    Draw(d, v);
    _stats = keep;
}

// Draws src over dst, or over the screen when dst is null, and leaves that target bound. dstRect
// limits it to a part of the target; without a material the plain blit shader is used.
void RenderDevice::Blit(const Texture* src, RenderTexture* dst, const Material* material, const RectInt* dstRect) {
    if (!_ready) return;
    BindTarget(dst);
    if (dstRect) SetViewport(*dstRect);
    if (!_blitScratch) _blitScratch = std::make_unique<Material>(*_blitMaterial);
    Material& m = *_blitScratch;
    // Works on a copy, so setting the source texture does not alter the caller's material; the
    // scratch object is kept between calls.
    m = material ? *material : *_blitMaterial;
    // Non-owning: the source outlives the draw.
    if (src) m.SetMainTexture(std::shared_ptr<Texture>(std::shared_ptr<Texture>(), const_cast<Texture*>(src)));
    glDisable(GL_DEPTH_TEST);
    DrawFullscreen(m);
    // Depth testing was switched off outside ApplyState, so the next draw has to set its state
    // again.
    _stateShader = nullptr;
}

// Fills out with four bytes per pixel, bottom row first. A multisampled buffer cannot be read with
// glReadPixels, so the resolved frame buffer is read and the draw target is bound again
// afterwards.
bool RenderDevice::ReadTarget(RenderTexture& rt, std::vector<uint8_t>& out) {
    if (!_ready || !EnsureTarget(rt)) return false;
    Resolve(rt);
    glBindFramebuffer(GL_FRAMEBUFFER, rt.target().fbo);
    out.resize(size_t(rt.width()) * size_t(rt.height()) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, rt.width(), rt.height(), GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    glBindFramebuffer(GL_FRAMEBUFFER, _boundTarget ? _boundTarget->target().drawFbo() : 0);
    return true;
}

void RenderDevice::ClearTarget(RenderTexture& rt, Color c) {
    if (!_ready) return;
    RenderTexture* prev = _boundTarget;
    BindTarget(&rt);
    Clear(true, true, c);
    // With nothing bound before, null brings back the screen. The viewport returns to the full
    // target, so a smaller one has to be set again.
    BindTarget(prev);
}

bool RenderDevice::ReadScreen(std::vector<uint8_t>& rgba) { return _ready && ReadTarget(*_screen, rgba); }

bool RenderDevice::SaveScreenshot(const std::string& path, std::string* error) {
    if (!ReadScreen(_readback)) {
        if (error) *error = "nothing rendered (no GL device)";
        return false;
    }
    // A shot shows what the screen shows: translucent draws leave alpha below 1 in the target,
    // which image viewers would blend with their own background.
    for (size_t i = 3; i < _readback.size(); i += 4) _readback[i] = 255;
    // GL rows are bottom first; PNG rows top first.
    int stride = _screenW * 4;
    // Starts at the last row and steps backwards, which turns the picture over without a copy: at
    // 640x480 the stride is 2560 and the first row written begins at byte 2560 * 479 = 1226240.
    if (!stbi_write_png(path.c_str(), _screenW, _screenH, 4, _readback.data() + size_t(stride) * size_t(_screenH - 1),
                        -stride)) {
        if (error) *error = path + ": cannot write PNG";
        return false;
    }
    return true;
}

void RenderDevice::PresentToWindow(int w, int h) {
    if (!_ready) return;
    // The window gets a copy of the single-sampled frame buffer, so pending samples are resolved
    // first.
    Resolve(*_screen);
    // The screen target already holds encoded pixels: copy them as they are.
    glDisable(GL_FRAMEBUFFER_SRGB);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, _screen->target().fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // Scales when the window's size differs from the screen target's, hence the linear filter.
    glBlitFramebuffer(0, 0, _screenW, _screenH, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    glEnable(GL_FRAMEBUFFER_SRGB);
    glBindFramebuffer(GL_FRAMEBUFFER, _screen->target().drawFbo());
    _boundTarget = _screen.get();
}

// Empties GL's error queue into the log and returns how many there were. The limit of 16 ends the
// loop when a lost context keeps reporting errors.
int RenderDevice::CheckErrors(const char* where) {
    if (!_ready) return 0;
    int n = 0;
    for (GLenum e = glGetError(); e != GL_NO_ERROR && n < 16; e = glGetError(), ++n)
        Debug::LogError("GL error 0x{0} after {1}", Hex4(static_cast<unsigned>(e)), where);
    return n;
}

// Blocks until the GPU has carried out all commands given so far.
void RenderDevice::Finish() {
    if (_ready) glFinish();
}

// Called when the owner goes away, perhaps after its device. The names are deleted only if they
// were made under the current device's generation; the record is reset in any case, so a second
// call does nothing.
void RenderDevice::ReleaseMesh(Mesh::Gpu& g) {
    if (g_device && g.generation == g_device->_generation && g.vao) {
        glDeleteVertexArrays(1, &g.vao);
        glDeleteBuffers(1, &g.vbo);
        glDeleteBuffers(1, &g.ibo);
        if (g.skinVbo) glDeleteBuffers(1, &g.skinVbo);
    }
    g = {};
}

void RenderDevice::ReleaseSkin(SkinPalette::Gpu& g) {
    if (g_device && g.generation == g_device->_generation && g.ubo) {
        glDeleteBuffers(1, &g.ubo);
        // Unskinned draws after this must not find a deleted buffer at the binding.
        if (g_device->_boundSkin) glBindBufferBase(GL_UNIFORM_BUFFER, GLuint(kSkinBinding), g_device->_skinDummy);
        // Cleared even if another palette was bound; that one is simply bound again at its next
        // draw.
        g_device->_boundSkin = nullptr;
    }
    g = {};
}

// A palette owns its uniform buffer, so the buffer goes with it.
SkinPalette::~SkinPalette() { RenderDevice::ReleaseSkin(gpu); }

void RenderDevice::ReleaseTexture(Texture::Gpu& g) {
    if (g_device && g.generation == g_device->_generation && g.id) glDeleteTextures(1, &g.id);
    g = {};
}

// Frees the frame buffers and renderbuffers only; the colour texture belongs to the texture's own
// record and goes through ReleaseTexture.
void RenderDevice::ReleaseTarget(RenderTexture::Target& t) {
    if (g_device && t.generation == g_device->_generation) {
        if (t.fbo) glDeleteFramebuffers(1, &t.fbo);
        if (t.depthRb) glDeleteRenderbuffers(1, &t.depthRb);
        if (t.msFbo) glDeleteFramebuffers(1, &t.msFbo);
        if (t.msColorRb) glDeleteRenderbuffers(1, &t.msColorRb);
        if (t.msDepthRb) glDeleteRenderbuffers(1, &t.msDepthRb);
    }
    t = {};
}

void RenderDevice::ReleaseProgram(Shader::Gpu& g) {
    if (g_device && g.generation == g_device->_generation && g.program) {
        glDeleteProgram(g.program);
        // GL may give the number to a new program, which Draw would then take for the one already
        // in use.
        if (g_device->_program == g.program) g_device->_program = 0;
    }
    // This also forgets a failed compile, so the shader is tried again at its next use.
    g = {};
}

}  // namespace bw
