// Storage and loading of the OpenGL entry points.
#include "engine/render/gl/GL.h"

#include <cstdio>

#include "engine/base/Log.h"

namespace bw::glf {
// Each pointer is defined once here and stays null until LoadGLFunctions fills it.
#define BW_GL_DEFINE(type, name) type name = nullptr;
BW_GL_FUNCS(BW_GL_DEFINE)
#undef BW_GL_DEFINE
}  // namespace bw::glf

namespace bw {
namespace {
bool g_loaded = false;
}

// The flag drops first, so a failed reload does not leave the earlier success standing. The
// loop-like expansion below goes on after a missing name, so one run logs all of them.
bool LoadGLFunctions(GLProcLoader loader) {
    g_loaded = false;
    if (!loader) return false;
    bool ok = true;
#define BW_GL_LOAD(type, name)                                                \
    glf::name = reinterpret_cast<type>(loader(#name));                        \
    if (!glf::name) {                                                         \
        Debug::LogError("OpenGL entry point missing: {0}", #name);           \
        ok = false;                                                           \
    }
    BW_GL_FUNCS(BW_GL_LOAD)
#undef BW_GL_LOAD
    g_loaded = ok;
    return ok;
}

bool GLFunctionsLoaded() { return g_loaded; }
}  // namespace bw
