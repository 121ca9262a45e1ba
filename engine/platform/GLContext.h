// OpenGL contexts: an EGL surfaceless one on Mesa for headless runs, an SDL one for a window.
#pragma once

#include <memory>
#include <string>

namespace bw {

class GLContext {
public:
    virtual ~GLContext() = default;
    virtual bool MakeCurrent() = 0;
    // Returns nullptr for names the driver lacks.
    virtual void* GetProcAddress(const char* name) = 0;
    virtual void SwapBuffers() {}
    virtual bool hasWindow() const { return false; }
    const std::string& renderer() const { return _renderer; }

    // A GL 3.3 core context without any surface (render into framebuffer objects).
    // Returns nullptr with `error` filled when EGL or the surfaceless platform is unavailable.
    static std::unique_ptr<GLContext> CreateSurfaceless(std::string* error = nullptr);

    // The context current on this thread, for the GL loader; nullptr if none.
    static GLContext* current();

protected:
    std::string _renderer;
    static GLContext* s_current;
};

// Loads the renderer's GL entry points from the given context (made current first).
bool LoadGLFrom(GLContext& ctx);

}  // namespace bw
