// SDL2 window with a GL 3.3 core context, headless EGL fallback, event pump and frame pacing.
#include "engine/platform/Window.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <thread>

#include "engine/base/Log.h"

namespace bw {

namespace {

// Owns the GL context but only borrows the window, so it must be destroyed before the window is;
// Window::Close keeps that order.
class SdlGLContext final : public GLContext {
public:
    SdlGLContext(SDL_Window* w, SDL_GLContext c) : _window(w), _context(c) {}
    ~SdlGLContext() override {
        // Clears the shared current pointer only if it names this object, so no dangling pointer
        // stays behind and another context that has since become current is left alone.
        if (s_current == this) s_current = nullptr;
        SDL_GL_DeleteContext(_context);
    }
    bool MakeCurrent() override {
        // SDL returns 0 on success. On failure s_current keeps its former value.
        if (SDL_GL_MakeCurrent(_window, _context) != 0) return false;
        s_current = this;
        return true;
    }
    void* GetProcAddress(const char* name) override { return SDL_GL_GetProcAddress(name); }
    void SwapBuffers() override { SDL_GL_SwapWindow(_window); }
    bool hasWindow() const override { return true; }
    void SetRenderer(std::string r) { _renderer = std::move(r); }

private:
    SDL_Window* _window;
    SDL_GLContext _context;
};

}  // namespace

Window::Window() = default;
Window::~Window() { Close(); }

bool Window::DisplayAvailable() {
    // Only looks at the environment; a variable that is set but empty counts as absent. SDL may
    // still fail to reach the display, which Open handles by going headless.
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

bool Window::Open(const RenderOptions& options) {
    // Lets Open be called again on an open window: the old context, window and SDL subsystems go
    // first.
    Close();
    _options = options;
    _width = options.width > 0 ? options.width : 1280;
    _height = options.height > 0 ? options.height : 720;
    _quit = false;

    // Game controllers work headless too (the scenario runner does not need them, a player might).
    if (SDL_InitSubSystem(SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER) == 0) _sdlEvents = true;

    // Still counts as success, though hasGL() is false; controller events are already set up by
    // now.
    if (options.noRender) return true;

    bool wantWindow = !options.headless && DisplayAvailable();
    if (wantWindow) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            Debug::LogWarning("SDL video unavailable ({0}); running headless", SDL_GetError());
            wantWindow = false;
        } else {
            _sdlVideo = true;
        }
    }
    if (wantWindow) {
        // SDL reads these attributes when the window and its context are created, so they have to
        // be set before both.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        // Frames are made off screen (multisampled there); the window only receives the finished picture.
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
        // Recorded up front because UpdateDrawableSize does not touch these in full screen. A
        // window opened in full screen then still has a size to return to.
        _windowedW = _width;
        _windowedH = _height;
        Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
        if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        _fullscreen = options.fullscreen;
        _window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, _width,
                                   _height, flags);
        if (_window) {
            SDL_GLContext c = SDL_GL_CreateContext(_window);
            if (c) {
                // From here the wrapper owns the context. If MakeCurrent fails, it goes out of
                // scope and deletes the context before the window is destroyed below.
                auto ctx = std::make_unique<SdlGLContext>(_window, c);
                if (ctx->MakeCurrent()) {
                    // Adaptive sync where the driver has it (a late frame tears instead of waiting a whole
                    // refresh), plain vsync otherwise.
                    if (options.vsync && SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
                    // The swap interval applies to the current context, which is why it is set
                    // only after MakeCurrent succeeded.
                    if (!options.vsync) SDL_GL_SetSwapInterval(0);
                    _gl = std::move(ctx);
                    // On scaled (HiDPI) desktops the drawable has more pixels than the window
                    // size asked for; frames are made at the drawable's size.
                    UpdateDrawableSize();
                    // Asking for 1280 and getting a 2560 pixel drawable has just raised the flag.
                    // That is the starting size, not a change, so it is lowered again.
                    _resized = false;
                }
            } else {
                Debug::LogWarning("GL 3.3 core context failed ({0}); running headless", SDL_GetError());
            }
            // Without a context the window is of no use. Clearing _window makes isHeadless() true
            // and lets the surfaceless fallback below take over.
            if (!_gl) {
                SDL_DestroyWindow(_window);
                _window = nullptr;
            }
        } else {
            Debug::LogWarning("Window creation failed ({0}); running headless", SDL_GetError());
        }
    }
    if (!_gl) {
        std::string err;
        _gl = GLContext::CreateSurfaceless(&err);
        if (!_gl) {
            _error = "no OpenGL context: " + err;
            return false;
        }
    }
    // The entry points are loaded from whichever context was made, windowed or surfaceless. On
    // failure the context is dropped, so hasGL() reports false.
    if (!LoadGLFrom(*_gl)) {
        _error = "OpenGL 3.3 entry points missing";
        _gl.reset();
        return false;
    }
    _nextFrame = std::chrono::steady_clock::now();
    return true;
}

void Window::Close() {
    // The context goes first because it refers to the window, and the window goes before the video
    // subsystem it lives in. Each handle or flag is cleared once released, so a second Close, such
    // as the destructor's, does nothing.
    _gl.reset();
    if (_window) {
        SDL_DestroyWindow(_window);
        _window = nullptr;
    }
    if (_sdlVideo) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        _sdlVideo = false;
    }
    if (_sdlEvents) {
        SDL_QuitSubSystem(SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER);
        _sdlEvents = false;
    }
}

void Window::UpdateDrawableSize() {
    if (!_window) return;
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(_window, &dw, &dh);
    if (dw <= 0 || dh <= 0) return;  // minimised: keep the last size
    // One resize can arrive as both SIZE_CHANGED and RESIZED. The second finds the same size and
    // raises nothing new, and the flag stays up until resized() reads it.
    if (dw != _width || dh != _height) _resized = true;
    _width = dw;
    _height = dh;
    // Measured in screen units, unlike the pixels above, and skipped in full screen so that the
    // desktop's size never replaces the remembered one.
    if (!_fullscreen) SDL_GetWindowSize(_window, &_windowedW, &_windowedH);
}

void Window::SetFullscreen(bool on) {
    if (!_window || on == _fullscreen) return;
    if (SDL_SetWindowFullscreen(_window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        Debug::LogWarning("Cannot switch full screen {0}: {1}", on ? "on" : "off", SDL_GetError());
        return;
    }
    // Changed only after SDL agreed, and before UpdateDrawableSize, which uses it to decide
    // whether the windowed size may be overwritten.
    _fullscreen = on;
    if (!on && _windowedW > 0 && _windowedH > 0) SDL_SetWindowSize(_window, _windowedW, _windowedH);
    UpdateDrawableSize();
}

void Window::PumpEvents() {
    if (!_sdlEvents) return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT: _quit = true; break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED)
                    UpdateDrawableSize();
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                    bool f = e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
                    // Repeated reports of the same state raise no change. _focused starts as true,
                    // so the first focus gain after opening is not a change either.
                    if (f != _focused) {
                        _focused = f;
                        _focusChanged = true;
                    }
                }
                break;
            case SDL_KEYDOWN:
                // The mode switch belongs to the window, not to the game's controls.
                if (!e.key.repeat && (e.key.keysym.sym == SDLK_F11 ||
                                      (e.key.keysym.sym == SDLK_RETURN && (e.key.keysym.mod & KMOD_ALT)))) {
                    SetFullscreen(!_fullscreen);
                    // Goes on to the next event, so the game never sees this key press. A plain
                    // break would leave the switch and still hand the event to the listener, as
                    // happens with quit and window events.
                    continue;
                }
                break;
            default: break;
        }
        if (_listener) _listener(e);
    }
}

void Window::EndFrame() {
    if (_window && _gl) _gl->SwapBuffers();
    // Headless runs go as fast as they can: their clock is virtual. With vsync the swap paces.
    if (!_window || _options.targetFrameRate <= 0 || _options.vsync) return;
    using namespace std::chrono;
    auto period = duration_cast<steady_clock::duration>(duration<double>(1.0 / _options.targetFrameRate));
    // Advances from the previous deadline, not from the current time, so small oversleeps do not
    // add up. At 60 frames per second the period is about 16.7 ms; a frame up to four periods (67
    // ms) late keeps the schedule, and the next ones skip sleeping until they have caught up.
    _nextFrame += period;
    auto now = steady_clock::now();
    if (_nextFrame > now) {
        std::this_thread::sleep_until(_nextFrame);
    } else if (now - _nextFrame > period * 4) {
        _nextFrame = now;  // fell far behind (a load hitch): do not race to catch up
    }
}

}  // namespace bw
