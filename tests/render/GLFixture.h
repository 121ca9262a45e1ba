// A headless GL device shared by the render tests; tests skip with a message when EGL has none.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/platform/GLContext.h"
#include "engine/render/RenderDevice.h"

namespace bw::test {

// One EGL context for the whole test program; null (with the reason) when there is none.
inline GLContext* SharedGL(std::string* why = nullptr) {
    static std::string error;
    static GLContext* ctx = [] {
        // Kept for the whole run on purpose: GL objects of static meshes may outlive any test.
        GLContext* c = GLContext::CreateSurfaceless(&error).release();
        if (c && !LoadGLFrom(*c)) {
            error = "GL 3.3 entry points missing";
            c = nullptr;
        }
        return c;
    }();
    if (why) *why = error;
    return ctx;
}

class GLTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (s_ctx || !s_error.empty()) return;
        s_ctx = SharedGL(&s_error);
        if (!s_ctx) return;
        s_device = new RenderDevice();
        if (!s_device->Init(kW, kH, &s_error)) s_device = nullptr;
    }
    void SetUp() override {
        if (!s_device) GTEST_SKIP() << "no headless GL context (EGL surfaceless on Mesa): " << s_error;
        s_device->MakeCurrent();
        s_device->ResizeScreen(kW, kH);
        s_device->ResetStats();
        // Exact colours in most tests: the tone curve and brightness have their own tests.
        s_device->SetToneCurve(false);
        s_device->SetBrightness(1);
        Shader::ClearGlobals();
    }
    void TearDown() override {
        if (s_device) {
            EXPECT_EQ(s_device->CheckErrors("the test"), 0) << "GL reported errors";
        }
    }

    RenderDevice& dev() { return *s_device; }

    // A camera at `pos` looking along +z (tilted by `pitch` degrees), filling the screen.
    static CameraView View(Vector3 pos, float pitch = 0, float yaw = 0, float fov = 60) {
        CameraView v;
        v.position = pos;
        v.view = Matrix4x4::TRS(pos, Quaternion::Euler(pitch, yaw, 0), Vector3::one()).inverse();
        v.projection = Matrix4x4::Perspective(fov, float(kW) / float(kH), 0.1f, 200);
        v.viewport = {0, 0, kW, kH};
        return v;
    }
    void Frame(const CameraView& v, const std::vector<DrawItem>& items, Color clear = Color::black()) {
        dev().BindTarget(nullptr);
        dev().SetViewport(v.viewport);
        dev().Clear(true, true, clear);
        std::vector<DrawItem> sorted = items;
        RenderDevice::SortForView(sorted, v.position);
        dev().DrawAll(sorted, v);
    }
    static DrawItem Item(const Mesh& m, const Material& mat, Matrix4x4 model) {
        DrawItem d;
        d.mesh = &m;
        d.material = &mat;
        d.model = model;
        return d;
    }
    static void PointLight(Vector3 p, float radius = 10, float intensity = 8, Color c = Color::white()) {
        Shader::SetGlobalVector("_LightPositionRadius", Vector4(p.x, p.y, p.z, 1.0f / (radius * radius)));
        Shader::SetGlobalVector("_LightColorIntensity", Vector4(c.r, c.g, c.b, intensity));
        Shader::SetGlobalVector("_LightAngleScaleOffset", Vector4(1, 2, 0, 0));
        Shader::SetGlobalVector("_LightForward", Vector4(0, 0, 1, 0));
    }

    // RGB of the screen at (x, y), origin bottom-left.
    Color Pixel(int x, int y) {
        dev().ReadScreen(_pixels);
        size_t i = (size_t(y) * size_t(dev().screenWidth()) + size_t(x)) * 4;
        return {_pixels[i] / 255.0f, _pixels[i + 1] / 255.0f, _pixels[i + 2] / 255.0f, _pixels[i + 3] / 255.0f};
    }
    // What a linear-light value looks like on screen (the sRGB encoding of the targets).
    static float Display(float linear) {
        return linear <= 0.0031308f ? linear * 12.92f : 1.055f * std::pow(linear, 1 / 2.4f) - 0.055f;
    }
    static float Luma(Color c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

    static constexpr int kW = 64, kH = 64;
    static inline GLContext* s_ctx = nullptr;
    static inline RenderDevice* s_device = nullptr;
    static inline std::string s_error;
    std::vector<uint8_t> _pixels;
};

}  // namespace bw::test
