// The headless context: EGL on Mesa's surfaceless platform, GL 3.3 core.
#include "engine/platform/GLContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>
#include <cstring>

#include "engine/render/gl/GL.h"

namespace bw {

// Creates a GL 3.3 core context that has no surface, so drawing goes to framebuffer objects, and
// loads the renderer's GL functions from it. CreateSurfaceless opens the display, makes the
// context, binds it and records the driver's renderer string. MakeCurrent publishes the bound
// context in s_current, which LoadThroughCurrent reads when the loader asks for a function. A
// context must therefore be current before any entry point is looked up.
GLContext* GLContext::s_current = nullptr;

GLContext* GLContext::current() { return s_current; }

namespace {

class EglSurfacelessContext final : public GLContext {
public:
    EglSurfacelessContext(EGLDisplay d, EGLContext c) : _display(d), _context(c) {}
    // Clears s_current first so the GL loader cannot reach a destroyed object, then unbinds the
    // context if this thread still has it bound, because EGL puts off deleting a context that is
    // current.
    ~EglSurfacelessContext() override {
        if (s_current == this) s_current = nullptr;
        if (eglGetCurrentContext() == _context)
            eglMakeCurrent(_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(_display, _context);
        // No eglTerminate: the surfaceless display is shared by every context of the process,
        // and terminating it would pull the ground from under the others.
    }
    bool MakeCurrent() override {
        if (!eglMakeCurrent(_display, EGL_NO_SURFACE, EGL_NO_SURFACE, _context)) return false;
        // Set only after EGL accepts the bind, so a failed call leaves the previous context
        // published.
        s_current = this;
        return true;
    }
    void* GetProcAddress(const char* name) override {
        return reinterpret_cast<void*>(eglGetProcAddress(name));
    }
    void SetRenderer(std::string r) { _renderer = std::move(r); }

private:
    EGLDisplay _display;
    EGLContext _context;
};

std::string EglErrorText(const char* what) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%s failed (EGL error 0x%04x)", what, static_cast<unsigned>(eglGetError()));
    return buf;
}

}  // namespace

std::unique_ptr<GLContext> GLContext::CreateSurfaceless(std::string* error) {
    auto fail = [&](std::string msg) -> std::unique_ptr<GLContext> {
        if (error) *error = std::move(msg);
        return nullptr;
    };
    const char* clientExts = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!clientExts || !std::strstr(clientExts, "EGL_MESA_platform_surfaceless"))
        return fail("EGL has no surfaceless platform (EGL_MESA_platform_surfaceless missing)");
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) return fail("eglGetPlatformDisplayEXT is unavailable");
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) return fail(EglErrorText("eglGetPlatformDisplayEXT"));
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor)) return fail(EglErrorText("eglInitialize"));
    if (!eglBindAPI(EGL_OPENGL_API)) {
        eglTerminate(display);
        return fail(EglErrorText("eglBindAPI(OpenGL)"));
    }
    const EGLint cfgAttribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // Finding no config is not fatal: a null config is passed on, and eglCreateContext decides
    // whether the driver can do without one.
    if (!eglChooseConfig(display, cfgAttribs, &config, 1, &count) || count == 0) config = nullptr;
    const EGLint ctxAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    EGLContext ctx = eglCreateContext(display, config, EGL_NO_CONTEXT, ctxAttribs);
    if (ctx == EGL_NO_CONTEXT) {
        // The message is built before eglTerminate because eglGetError reports on the most recent
        // EGL call.
        std::string msg = EglErrorText("eglCreateContext(GL 3.3 core)");
        eglTerminate(display);
        return fail(msg);
    }
    auto result = std::make_unique<EglSurfacelessContext>(display, ctx);
    if (!result->MakeCurrent()) return fail(EglErrorText("eglMakeCurrent"));
    // glGetString is fetched directly since the renderer's own GL functions are loaded later, by
    // LoadGLFrom. The context must already be current for the query to answer.
    auto getString = reinterpret_cast<PFNGLGETSTRINGPROC>(eglGetProcAddress("glGetString"));
    if (getString) {
        const GLubyte* r = getString(GL_RENDERER);
        if (r) result->SetRenderer(reinterpret_cast<const char*>(r));
    }
    return result;
}

namespace {
// The loader takes a plain function pointer that cannot carry a context, so the lookup goes
// through s_current.
void* LoadThroughCurrent(const char* name) {
    GLContext* c = GLContext::current();
    return c ? c->GetProcAddress(name) : nullptr;
}
}  // namespace

bool LoadGLFrom(GLContext& ctx) {
    if (!ctx.MakeCurrent()) return false;
    return LoadGLFunctions(&LoadThroughCurrent);
}

}  // namespace bw
