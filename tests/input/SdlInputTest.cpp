// SDL events into the snapshot: key codes, repeats, mouse origin, wheel, controller, focus loss.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdio>

#include "engine/input/Input.h"
#include "engine/input/SdlInput.h"

namespace bw::test {

// Hands hand-built SDL events straight to SdlInput, without a window or SDL's event queue, and
// checks what comes out of the Input calls. HandleEvent translates each event into the shared
// InputManager, and Frame() then turns everything handled since the last snapshot into the next
// one. An event is therefore visible only after the following Frame(). The manager is reset around
// each test because it outlives the fixture.
class SdlInputTest : public ::testing::Test {
protected:
    void SetUp() override { InputManager::Get().Reset(); }
    void TearDown() override { InputManager::Get().Reset(); }
    // The event starts zeroed and only the scancode is filled in, so these tests work on physical
    // key positions and not on the layout-dependent key symbol. SDL marks auto-repeat as a
    // key-down event with a nonzero repeat field.
    void Key(SDL_Scancode sc, bool down, bool repeat = false) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.scancode = sc;
        e.key.repeat = repeat ? 1 : 0;
        sdl.HandleEvent(e);
    }
    void Frame() { InputManager::Get().BeginFrame(); }
    SdlInput sdl;
};

TEST_F(SdlInputTest, ScancodesMapToKeyCodes) {
    // The digit and letter rows are checked at both ends. SDL numbers the digits 1 to 9 and puts 0
    // after them, so counting up from SDL_SCANCODE_0 does not reach 9.
    struct Case { SDL_Scancode sc; KeyCode key; };
    for (Case c : {Case{SDL_SCANCODE_F8, KeyCode::F8}, Case{SDL_SCANCODE_SPACE, KeyCode::Space},
                   Case{SDL_SCANCODE_LSHIFT, KeyCode::LeftShift}, Case{SDL_SCANCODE_Y, KeyCode::Y},
                   Case{SDL_SCANCODE_F10, KeyCode::F10}, Case{SDL_SCANCODE_ESCAPE, KeyCode::Escape},
                   Case{SDL_SCANCODE_HOME, KeyCode::Home}, Case{SDL_SCANCODE_PAGEUP, KeyCode::PageUp},
                   Case{SDL_SCANCODE_PAGEDOWN, KeyCode::PageDown}, Case{SDL_SCANCODE_0, KeyCode::Alpha0},
                   Case{SDL_SCANCODE_9, KeyCode::Alpha9}, Case{SDL_SCANCODE_A, KeyCode::A},
                   Case{SDL_SCANCODE_Z, KeyCode::Z}})
        EXPECT_EQ(SdlInput::FromScancode(c.sc), c.key) << SDL_GetScancodeName(c.sc);
    // Keypad digits are not folded onto the top-row digits; this one maps to None.
    EXPECT_EQ(SdlInput::FromScancode(SDL_SCANCODE_KP_9), KeyCode::None);
}

TEST_F(SdlInputTest, KeyRepeatsAreNotNewPresses) {
    Key(SDL_SCANCODE_N, true);
    Frame();
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::N));
    Key(SDL_SCANCODE_N, true, true);
    Frame();
    EXPECT_TRUE(Input::GetKey(KeyCode::N));
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::N));
    Key(SDL_SCANCODE_N, false);
    Frame();
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::N));
}

TEST_F(SdlInputTest, MouseUsesABottomLeftOriginAndYUpMotion) {
    // The height has to be known before the motion event, since y is flipped with it: 720 - 1 - 20
    // = 699. Relative motion is flipped too, so -3 becomes +3 and, at 0.1 per pixel, 0.3.
    sdl.SetWindowHeight(720);
    SDL_Event m{};
    m.type = SDL_MOUSEMOTION;
    m.motion.x = 100;
    m.motion.y = 20;  // near the top of the window
    m.motion.xrel = 5;
    m.motion.yrel = -3;  // SDL: moved up
    sdl.HandleEvent(m);
    SDL_Event b{};
    b.type = SDL_MOUSEBUTTONDOWN;
    // SDL numbers the right button 3, while Input calls it 1.
    b.button.button = SDL_BUTTON_RIGHT;
    sdl.HandleEvent(b);
    SDL_Event w{};
    w.type = SDL_MOUSEWHEEL;
    w.wheel.y = 1;
    sdl.HandleEvent(w);
    Frame();
    EXPECT_FLOAT_EQ(Input::mousePosition().y, 699);
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse Y"), 0.3f);
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 0.5f);
    EXPECT_TRUE(Input::GetMouseButtonDown(1));
    EXPECT_FLOAT_EQ(Input::mouseScrollDelta().y, 1);
}

TEST_F(SdlInputTest, ControllerButtonsAndSticks) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERBUTTONDOWN;
    e.cbutton.button = SDL_CONTROLLER_BUTTON_A;
    sdl.HandleEvent(e);
    e.cbutton.button = SDL_CONTROLLER_BUTTON_START;
    sdl.HandleEvent(e);
    SDL_Event a{};
    a.type = SDL_CONTROLLERAXISMOTION;
    a.caxis.axis = SDL_CONTROLLER_AXIS_LEFTY;
    // The lowest 16-bit value. Dividing it by 32767 would give slightly more than 1, yet the stick
    // must read 1. SDL's y axis points down, so the sign is flipped as well.
    a.caxis.value = -32768;  // pushed forward
    sdl.HandleEvent(a);
    a.caxis.axis = SDL_CONTROLLER_AXIS_RIGHTX;
    // About 6% of full travel, which must read 0 so that a stick at rest causes no drift.
    a.caxis.value = 2000;  // inside the dead zone
    sdl.HandleEvent(a);
    Frame();
    EXPECT_TRUE(Input::GetButtonDown("GamepadA"));
    EXPECT_TRUE(Input::GetButton("GamepadStart"));
    EXPECT_FLOAT_EQ(Input::leftStick().y, 1.0f);
    EXPECT_FLOAT_EQ(Input::rightStick().x, 0.0f);
}

TEST_F(SdlInputTest, TypedTextLastsOneFrame) {
    SDL_Event t{};
    t.type = SDL_TEXTINPUT;
    // The text holds a two-byte UTF-8 character, which must pass through unbroken. Both events
    // fall into one frame, so their text is joined in order of arrival.
    std::snprintf(t.text.text, sizeof t.text.text, "%s", "h\xC3\xA9");
    sdl.HandleEvent(t);
    std::snprintf(t.text.text, sizeof t.text.text, "%s", "!");
    sdl.HandleEvent(t);
    Frame();
    EXPECT_EQ(Input::inputString(), "h\xC3\xA9!");
    Frame();
    EXPECT_EQ(Input::inputString(), "");
}

TEST_F(SdlInputTest, LosingFocusReleasesHeldKeys) {
    Key(SDL_SCANCODE_LSHIFT, true);
    Frame();
    // No key-up event is sent here. Without the release on focus loss, Shift would stay held if it
    // was let go while another window had the focus.
    SDL_Event f{};
    f.type = SDL_WINDOWEVENT;
    f.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    sdl.HandleEvent(f);
    Frame();
    EXPECT_FALSE(Input::GetKey(KeyCode::LeftShift));
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::LeftShift));
}

}  // namespace bw::test
