// OpenGL 3.3 core entry points, loaded at run time from whichever context (EGL or SDL) is current.
#pragma once

#include <GL/glcorearb.h>

// The single list of entry points, as pairs of pointer type and name. It is expanded three times:
// to declare the pointers below, to define them in GL.cpp and to load them there, so a new
// function needs only a line here. The name is also turned into the string the loader looks up and
// must be spelled exactly as OpenGL spells it. The type must match too, as the loaded address is
// cast without any check. Every entry is required: one the context lacks makes LoadGLFunctions
// return false. Each line but the last needs its closing backslash.
#define BW_GL_FUNCS(X)                                                                            \
    X(PFNGLGETSTRINGPROC, glGetString)                                                            \
    X(PFNGLGETINTEGERVPROC, glGetIntegerv)                                                        \
    X(PFNGLGETERRORPROC, glGetError)                                                              \
    X(PFNGLENABLEPROC, glEnable)                                                                  \
    X(PFNGLDISABLEPROC, glDisable)                                                                \
    X(PFNGLBLENDFUNCPROC, glBlendFunc)                                                            \
    X(PFNGLDEPTHMASKPROC, glDepthMask)                                                            \
    X(PFNGLDEPTHFUNCPROC, glDepthFunc)                                                            \
    X(PFNGLCULLFACEPROC, glCullFace)                                                              \
    X(PFNGLFRONTFACEPROC, glFrontFace)                                                            \
    X(PFNGLVIEWPORTPROC, glViewport)                                                              \
    X(PFNGLSCISSORPROC, glScissor)                                                                \
    X(PFNGLCLEARCOLORPROC, glClearColor)                                                          \
    X(PFNGLCLEARDEPTHPROC, glClearDepth)                                                          \
    X(PFNGLCLEARPROC, glClear)                                                                    \
    X(PFNGLCOLORMASKPROC, glColorMask)                                                            \
    X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays)                                                \
    X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)                                                \
    X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays)                                          \
    X(PFNGLGENBUFFERSPROC, glGenBuffers)                                                          \
    X(PFNGLBINDBUFFERPROC, glBindBuffer)                                                          \
    X(PFNGLBUFFERDATAPROC, glBufferData)                                                          \
    X(PFNGLBUFFERSUBDATAPROC, glBufferSubData)                                                    \
    X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                                                    \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray)                                \
    X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)                                        \
    X(PFNGLCREATESHADERPROC, glCreateShader)                                                      \
    X(PFNGLSHADERSOURCEPROC, glShaderSource)                                                      \
    X(PFNGLCOMPILESHADERPROC, glCompileShader)                                                    \
    X(PFNGLGETSHADERIVPROC, glGetShaderiv)                                                        \
    X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)                                              \
    X(PFNGLDELETESHADERPROC, glDeleteShader)                                                      \
    X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                                                    \
    X(PFNGLATTACHSHADERPROC, glAttachShader)                                                      \
    X(PFNGLLINKPROGRAMPROC, glLinkProgram)                                                        \
    X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                                                      \
    X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)                                            \
    X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                                                    \
    X(PFNGLUSEPROGRAMPROC, glUseProgram)                                                          \
    X(PFNGLGETACTIVEUNIFORMPROC, glGetActiveUniform)                                              \
    X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)                                          \
    X(PFNGLBINDATTRIBLOCATIONPROC, glBindAttribLocation)                                          \
    X(PFNGLUNIFORM1IPROC, glUniform1i)                                                            \
    X(PFNGLUNIFORM1FPROC, glUniform1f)                                                            \
    X(PFNGLUNIFORM4FVPROC, glUniform4fv)                                                          \
    X(PFNGLUNIFORMMATRIX4FVPROC, glUniformMatrix4fv)                                              \
    X(PFNGLGENTEXTURESPROC, glGenTextures)                                                        \
    X(PFNGLBINDTEXTUREPROC, glBindTexture)                                                        \
    X(PFNGLTEXIMAGE2DPROC, glTexImage2D)                                                          \
    X(PFNGLTEXSUBIMAGE2DPROC, glTexSubImage2D)                                                    \
    X(PFNGLTEXPARAMETERIPROC, glTexParameteri)                                                    \
    X(PFNGLGENERATEMIPMAPPROC, glGenerateMipmap)                                                  \
    X(PFNGLDELETETEXTURESPROC, glDeleteTextures)                                                  \
    X(PFNGLACTIVETEXTUREPROC, glActiveTexture)                                                    \
    X(PFNGLPIXELSTOREIPROC, glPixelStorei)                                                        \
    X(PFNGLREADPIXELSPROC, glReadPixels)                                                          \
    X(PFNGLREADBUFFERPROC, glReadBuffer)                                                          \
    X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)                                                \
    X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                                                \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D)                                      \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer)                                \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus)                                  \
    X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)                                          \
    X(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers)                                              \
    X(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer)                                              \
    X(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage)                                        \
    X(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers)                                        \
    X(PFNGLBLITFRAMEBUFFERPROC, glBlitFramebuffer)                                                \
    X(PFNGLDRAWELEMENTSPROC, glDrawElements)                                                      \
    X(PFNGLDRAWARRAYSPROC, glDrawArrays)                                                          \
    X(PFNGLFINISHPROC, glFinish)                                                                  \
    X(PFNGLFLUSHPROC, glFlush)                                                                    \
    X(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, glRenderbufferStorageMultisample)                  \
    X(PFNGLGETSTRINGIPROC, glGetStringi)                                                          \
    X(PFNGLTEXPARAMETERFPROC, glTexParameterf)                                                    \
    X(PFNGLGETFLOATVPROC, glGetFloatv)                                                            \
    X(PFNGLPOLYGONOFFSETPROC, glPolygonOffset)                                                    \
    X(PFNGLDRAWBUFFERPROC, glDrawBuffer)                                                          \
    X(PFNGLBINDBUFFERBASEPROC, glBindBufferBase)                                                  \
    X(PFNGLGETUNIFORMBLOCKINDEXPROC, glGetUniformBlockIndex)                                      \
    X(PFNGLUNIFORMBLOCKBINDINGPROC, glUniformBlockBinding)

namespace bw::glf {
// Turns a pair into a declaration: X(PFNGLCLEARPROC, glClear) becomes "extern PFNGLCLEARPROC
// glClear;". With extern, each source file that includes this header refers to the same pointer
// instead of making its own. The namespace keeps these variables apart from global functions of
// the same names, which a system OpenGL header or library may declare. Callers write
// glf::glClear(mask), which reads like a plain call but goes through the pointer.
#define BW_GL_DECLARE(type, name) extern type name;
// No semicolon follows, because each expanded entry brings its own. The pointers hold null until
// LoadGLFunctions has run with a context current, so a call made through one earlier is a call
// through null. After a failed load some may be filled and others null. The helper macro is
// dropped right after use, while BW_GL_FUNCS stays defined because GL.cpp expands it again.
BW_GL_FUNCS(BW_GL_DECLARE)
#undef BW_GL_DECLARE
}  // namespace bw::glf

namespace bw {
using GLProcLoader = void* (*)(const char* name);

// Fills every entry point; false (with the missing name logged) if the context lacks one.
bool LoadGLFunctions(GLProcLoader loader);
// Tells whether the latest LoadGLFunctions call found every entry point. It is false before the
// first call, after a call with a null loader, and after one where even a single name was missing,
// although the pointers that were found are set by then. It only reads a stored flag: it does not
// look at the pointers or ask whether a context is current now.
bool GLFunctionsLoaded();
}  // namespace bw
