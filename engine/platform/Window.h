// The desktop window (SDL2 + GL 3.3 core) or the headless EGL context, SDL events and frame pacing.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "engine/platform/GLContext.h"
#include "engine/render/RenderOptions.h"

union SDL_Event;
struct SDL_Window;

namespace bw {


class Window {
public:
    Window();
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Opens what the options ask for. Without a display, or when asked, falls back to headless EGL.
    // With noRender no GL is created at all. Returns false only when a GL context was wanted and
    // none could be made (the message is in error()); the caller may then go on without rendering.
    bool Open(const RenderOptions& options);
    void Close();

    // Drains SDL events: forwards them to the listener (input) and notes quit and focus changes.
    void PumpEvents();
    // Presents the finished frame (windowed) and sleeps to hold the target frame rate.
    void EndFrame();

    void SetEventListener(std::function<void(const SDL_Event&)> fn) { _listener = std::move(fn); }

    bool hasGL() const { return _gl != nullptr; }
    bool isHeadless() const { return _window == nullptr; }
    bool quitRequested() const { return _quit; }
    // True once per focus change; focused() tells which way.
    bool focusChanged() { bool c = _focusChanged; _focusChanged = false; return c; }
    bool focused() const { return _focused; }
    // Drawable size in pixels (what frames are made at); changes when the window is resized or
    // switches mode. resized() is true once per change.
    int width() const { return _width; }
    bool resized() { bool r = _resized; _resized = false; return r; }
    // Borderless full screen at the desktop's size, or back to the last windowed size.
    void SetFullscreen(bool on);
    bool fullscreen() const { return _fullscreen; }
    // The window's size in screen units while windowed (what is remembered between runs).
    int windowedWidth() const { return _windowedW; }
    int windowedHeight() const { return _windowedH; }
    int height() const { return _height; }
    const std::string& error() const { return _error; }
    GLContext* context() const { return _gl.get(); }
    SDL_Window* sdlWindow() const { return _window; }
    const RenderOptions& options() const { return _options; }

    // True when SDL can reach a desktop display (X11 or Wayland).
    static bool DisplayAvailable();

private:
    RenderOptions _options;
    std::unique_ptr<GLContext> _gl;
    SDL_Window* _window = nullptr;
    bool _sdlVideo = false;
    bool _sdlEvents = false;
    bool _quit = false;
    bool _focused = true;
    bool _focusChanged = false;
    bool _resized = false;
    bool _fullscreen = false;
    int _windowedW = 0, _windowedH = 0;
    void UpdateDrawableSize();
    int _width = 0, _height = 0;
    std::string _error;
    std::function<void(const SDL_Event&)> _listener;
    std::chrono::steady_clock::time_point _nextFrame{};
};

}  // namespace bw
