// How a run ends: the quit status reaches the exit code, a --cmd that never ran fails the run however
// short it is, and the input steps reject malformed lines instead of doing something else.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/base/Log.h"
#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "engine/platform/Application.h"
#include "engine/platform/Scenario.h"
#include "game/Register.h"

namespace bw {
namespace {

namespace fs = std::filesystem;

// Each test starts an Application on these options, lets it run, and judges it by its exit code,
// its failed flag or the Input state it leaves. Nothing is drawn, played or saved to disk, and
// each frame advances a fixed sixtieth of a second, so a frame count stands for a set stretch of
// game time: 600 frames are ten seconds. Options must be complete before the Application is built,
// and the game setup handed over before Init.
AppOptions Headless(int frames) {
    AppOptions o;
    o.headless = true;
    o.noRender = true;
    o.noAudio = true;
    o.memoryPrefs = true;
    o.fixedDt = 1.0 / 60.0;
    o.frames = frames;
    o.content = (fs::path(BW_SOURCE_DIR) / "content").string();
    o.scene = "MainScene";
    return o;
}

TEST(RunStatus, AQuitWithAStatusIsTheExitCodeAndFailsTheRun) {
    struct Case { int status; int exitCode; };
    for (Case c : {Case{0, 0}, Case{3, 3}}) {
        Application app(Headless(600));
        app.SetGameSetup([&](Application& a) {
            a.SetCommandRunner([&](const std::string& path) {
                if (path != "Test/Quit") return false;
                a.engine().RequestQuit(c.status);
                // A later plain quit does not wash the failure out.
                a.engine().RequestQuit();
                return true;
            });
        });
        ASSERT_TRUE(app.Init());
        // The command runs before the loop starts, so the quit is already pending when Run is
        // called, and Run still has to hand back its status.
        ASSERT_TRUE(app.RunCommand("Test/Quit"));
        // Read before Run, so the quit request alone must mark the failure: status 0 leaves the
        // flag false, 3 sets it.
        EXPECT_EQ(app.failed(), c.status != 0);
        EXPECT_EQ(app.Run(), c.exitCode);
    }
}

TEST(RunStatus, AnUnknownCommandFailsEvenARunShorterThanItsWait) {
    struct Case { const char* command; int frames; int exitCode; };
    const Case cases[] = {
        {"No/Such command", 3, 1},    // the run ends long before the ten seconds a command may take to appear
        {"No/Such command", 0, 1},    // not even one frame
        {"Test/Known", 3, 0},
    };
    for (const Case& c : cases) {
        AppOptions o = Headless(c.frames);
        o.commands = {c.command};
        Application app(o);
        app.SetGameSetup([](Application& a) {
            a.SetCommandRunner([](const std::string& path) { return path == "Test/Known"; });
            // The probe answers for the same path as the runner but runs nothing. Test/Known is
            // the control case, showing that three frames are enough for a clean exit.
            a.SetCommandProbe([](const std::string& path) { return path == "Test/Known"; });
        });
        ASSERT_TRUE(app.Init());
        EXPECT_EQ(app.Run(), c.exitCode) << c.command << " in " << c.frames << " frames";
    }
}

TEST(RunStatus, MalformedInputStepsFailWithTheirUsage) {
    const char* bad[] = {
        "mouse press middle", "mouse hold left", "mouse hold left -1", "pad press b", "pad hold a x",
        "stick middle 0 1", "stick left 1", "accel 0 1", "accel steps", "gyro supported maybe",
        "remote connect laser", "remote aim 0 0", "remote press grip", "remote hold click",
    };
    for (const char* line : bad) {
        auto path = fs::temp_directory_path() / ("bw_badstep_" + std::to_string(::getpid()) + ".scenario");
        // The unnamed stream closes at the end of this statement, so the line is on disk before
        // the application opens the file.
        std::ofstream(path) << line << "\n";
        AppOptions o = Headless(60);
        o.scenario = path.string();
        Application app(o);
        app.SetGameSetup([](Application& a) { SetUpGame(a); });
        // A malformed input step does not stop Init; the failure has to come out of Run as exit
        // code 1.
        ASSERT_TRUE(app.Init()) << line;
        EXPECT_EQ(app.Run(), 1) << line;
        fs::remove(path);
    }
}

TEST(RunStatus, InputStepsReachTheSnapshot) {
    // The holds of 0.5 and 1 outlast the two frames waited at the end, about 0.03 seconds, so both
    // buttons are still down when checked.
    auto path = fs::temp_directory_path() / ("bw_inputsteps_" + std::to_string(::getpid()) + ".scenario");
    std::ofstream(path) << R"(
pad connect
pad hold a 0.5
stick right 0.5 0.25
remote connect handset
remote hold trigger 1
accel 0 -2 0
gyro supported no
mouse press right
wait frames 2
)";
    AppOptions o = Headless(600);
    o.scenario = path.string();
    Application app(o);
    app.SetGameSetup([](Application& a) { SetUpGame(a); });
    ASSERT_TRUE(app.Init());
    while (!app.scenario()->finished()) app.Frame();
    // The Input checks come before Shutdown, while the state of the last frame stands.
    EXPECT_FALSE(app.scenario()->failed()) << app.scenario()->failure();
    EXPECT_TRUE(Input::gamepadConnected());
    EXPECT_TRUE(Input::GetButton("GamepadA"));
    // Both values are exact in binary floating point, so plain equality is enough.
    EXPECT_EQ(Input::rightStick(), Vector2(0.5f, 0.25f));
    EXPECT_EQ(Input::remote().kind, RemoteKind::Handset);
    EXPECT_TRUE(Input::remote().connected && Input::remote().trigger.held);
    EXPECT_EQ(Input::acceleration(), Vector3(0, -2, 0));
    EXPECT_FALSE(Input::isGyroAvailable());
    EXPECT_TRUE(Input::GetMouseButton(1));
    app.Shutdown();
    fs::remove(path);
}

}  // namespace
}  // namespace bw
