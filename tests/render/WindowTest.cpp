// The window object without a desktop: headless EGL and no-render modes.
#include <gtest/gtest.h>

#include "GLFixture.h"
#include "engine/platform/Window.h"

namespace bw::test {

TEST(Window, HeadlessGivesAGLContextWithoutAWindow) {
    std::string why;
    if (!SharedGL(&why)) GTEST_SKIP() << "no headless GL context (EGL surfaceless on Mesa): " << why;
    {
        Window w;
        RenderOptions o;
        o.headless = true;
        o.width = 320;
        o.height = 200;
        ASSERT_TRUE(w.Open(o)) << w.error();
        EXPECT_TRUE(w.hasGL());
        EXPECT_TRUE(w.isHeadless());
        EXPECT_EQ(w.width(), 320);
        EXPECT_FALSE(w.context()->renderer().empty());
        w.PumpEvents();
        w.EndFrame();  // headless: no swap, no sleep
        EXPECT_FALSE(w.quitRequested());
    }
    // The shared context of the other tests must still work after that one went away.
    ASSERT_TRUE(SharedGL()->MakeCurrent());
    ASSERT_TRUE(LoadGLFrom(*SharedGL()));
}

TEST(Window, NoRenderMakesNoContext) {
    Window w;
    RenderOptions o;
    o.noRender = true;
    EXPECT_TRUE(w.Open(o));
    EXPECT_FALSE(w.hasGL());
    EXPECT_EQ(w.context(), nullptr);
    w.EndFrame();
    if (SharedGL()) {
        ASSERT_TRUE(SharedGL()->MakeCurrent());
    }
}

}  // namespace bw::test
