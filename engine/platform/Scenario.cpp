// Scenario runner: parses the step file and plays it one frame at a time through scripted input.
#include "engine/platform/Scenario.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "engine/base/Log.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "engine/input/KeyCode.h"
#include "engine/input/InputSystem.h"
#include "engine/input/ScriptedInput.h"
#include "engine/platform/Application.h"
#include "engine/platform/ScenarioInputVerbs.h"
#include "engine/render/RenderSystem.h"

namespace bw {

namespace {
// Turns a text file into a list of steps and plays them against the running application, driving
// scripted input and checking scenes, logs, preferences and the rendered picture. Loading splits
// each line into words and rejects unknown or malformed steps with their line number, so mistakes
// show before anything runs. Tick then executes steps in order until one has to wait, fails or
// ends the run. A waiting step is executed again on the next tick, and its progress is kept in
// members shared by all waits. Verbs from outside must be registered before the text is loaded.
std::vector<std::string> SplitWords(const std::string& line) {
    std::vector<std::string> w;
    std::istringstream in(line);
    std::string s;
    while (in >> s) w.push_back(s);
    return w;
}
}  // namespace

// Skips n words and returns the remainder with its inner spacing intact, which rejoining the split
// words would lose. For "wait until log  Ready  now" and n = 3 the result is "Ready  now". It is
// empty when the line ends within or right after those n words.
std::string Scenario::TextAfterWords(const std::string& line, size_t n) {
    size_t pos = 0;
    for (size_t i = 0; i < n; ++i) {
        pos = line.find_first_not_of(" \t", pos);
        if (pos == std::string::npos) return {};
        pos = line.find_first_of(" \t", pos);
        if (pos == std::string::npos) return {};
    }
    size_t start = line.find_first_not_of(" \t", pos);
    if (start == std::string::npos) return {};
    // Trimming '\r' as well keeps files with Windows line endings from leaving it at the end of
    // the text.
    size_t end = line.find_last_not_of(" \t\r");
    return line.substr(start, end - start + 1);
}

namespace {
// Accepts a word only if all of it is a finite number: "1.5x" fails because stod uses three of its
// four characters, and "nan" and "inf" fail the last test. stod throws on text without a number or
// out of range, which also ends as false. The output may have been changed even when the result is
// false.
bool ParseDouble(const std::string& s, double& out) {
    try {
        size_t used = 0;
        out = std::stod(s, &used);
        return used == s.size() && std::isfinite(out);
    } catch (...) {
        return false;
    }
}
// The longest wait a scenario may ask for: a day of frames at 60 Hz, so counts convert to integers safely.
constexpr double kMaxWaitFrames = 60.0 * 60 * 60 * 24;
// 86400 seconds, the same day that the frame limit expresses as 5,184,000 frames. It also bounds
// hold durations and the timeouts of scene waits.
constexpr double kMaxWaitSeconds = 60.0 * 60 * 24;
// The longest frame a stepped wait may take: physics runs at most eight 0.02 s steps a frame, and longer frames
// would drop simulated time.
constexpr double kMaxWaitStep = 0.16;

// Checks a built-in step's words before the run starts, so a short or malformed line fails the scenario with
// its line number instead of reading past its words. Empty when the line is well formed.
std::string CheckBuiltInStep(const std::vector<std::string>& w) {
    const std::string& v = w[0];
    const size_t n = w.size();
    // Gives an empty string when word i is a number within [lo, hi], both ends included, and
    // otherwise the complaint. It indexes the words directly, so callers test the word count
    // first.
    auto number = [&](size_t i, double lo, double hi, const char* what) -> std::string {
        double d = 0;
        if (!ParseDouble(w[i], d)) return std::string("'") + w[i] + "' is not a number (" + what + ")";
        if (d < lo || d > hi) return std::string(what) + " " + w[i] + " is outside [" + std::to_string(lo) + ", " + std::to_string(hi) + "]";
        return {};
    };
    if (v == "wait") {
        if (n >= 2 && w[1] == "frames") return n == 3 ? number(2, 0, kMaxWaitFrames, "frame count") : "wait frames N";
        if (n >= 2 && w[1] == "seconds") {
            if (n == 3) return number(2, 0, kMaxWaitSeconds, "seconds");
            // The long form has five words, as in "wait seconds 120 step 0.1", so a count of four
            // or a different fourth word is rejected.
            if (n != 5 || w[3] != "step") return "wait seconds S [step DT]";
            std::string e = number(2, 0, kMaxWaitSeconds, "seconds");
            return e.empty() ? number(4, 1.0 / 240, kMaxWaitStep, "step") : e;
        }
        if (n >= 4 && w[1] == "until" && (w[2] == "loaded" || w[2] == "not-loaded"))
            return n == 4 ? "" : n == 5 ? number(4, 0, kMaxWaitSeconds, "timeout") : "wait until loaded SCENE [TIMEOUT]";
        // The log text may contain spaces, so no word count can be checked and no timeout can be
        // told apart from the text. Execute uses its default timeout for this form.
        if (n >= 4 && w[1] == "until" && w[2] == "log") return {};
        return "wait frames N | wait seconds S | wait until loaded|not-loaded SCENE [TIMEOUT] | wait until log TEXT";
    }
    if (v == "press" || v == "release" || v == "tap") return n == 2 ? "" : v + " KEY";
    if (v == "hold") return n == 3 ? number(2, 0, kMaxWaitSeconds, "seconds") : "hold KEY SECONDS";
    if (v == "mouse") {
        if (n < 2) return "mouse move DX DY | mouse BUTTON ...";
        if (w[1] != "move") return {};  // the button steps check their own words
        if (n != 4) return "mouse move DX DY";
        std::string e = number(2, -1e6, 1e6, "DX");
        return e.empty() ? number(3, -1e6, 1e6, "DY") : e;
    }
    if (v == "head") {
        if (n != 4) return "head PITCH YAW ROLL";
        for (size_t i = 1; i < 4; ++i)
            if (std::string e = number(i, -1e6, 1e6, "angle"); !e.empty()) return e;
        return {};
    }
    if (v == "cmd") return n >= 2 ? "" : "cmd PATH";
    if (v == "draw") return n == 2 && (w[1] == "on" || w[1] == "off") ? "" : "draw on|off";
    if (v == "expect") {
        if (n >= 2 && (w[1] == "loaded" || w[1] == "not-loaded")) return n == 3 ? "" : "expect " + w[1] + " SCENE";
        if (n >= 2 && (w[1] == "log" || w[1] == "no-log")) return n >= 3 ? "" : "expect " + w[1] + " TEXT";
        if (n >= 2 && w[1] == "pref") {
            if (n >= 3 && (w[2] == "missing" || w[2] == "present")) return n == 4 ? "" : "expect pref " + w[2] + " KEY";
            if (n >= 3 && (w[2] == "int" || w[2] == "float"))
                return n == 5 ? number(4, -2147483648.0, 2147483647.0, "value") : "expect pref " + w[2] + " KEY VALUE";
            if (n >= 3 && (w[2] == "string" || w[2] == "contains")) return n >= 4 ? "" : "expect pref " + w[2] + " KEY TEXT";
            return "expect pref int|float|string|contains|missing|present KEY [VALUE]";
        }
        if (n >= 2 && w[1] == "picture") {
            if (n != 5) return "expect picture MEDIAN P95 DARKEST";
            for (size_t i = 2; i < 5; ++i)
                if (std::string e = number(i, 0, 255, "level"); !e.empty()) return e;
            return {};
        }
        return "expect loaded|not-loaded|log|no-log|pref|picture ...";
    }
    return {};  // quit, log, and verbs registered by the game check their own words
}

// The input system's script: its holds count down in the frame's input phase.
ScriptedInput& Script() {
    // Without an input system the steps still get a valid object, the same one on every call, so
    // Execute needs no null checks.
    static ScriptedInput fallback;
    InputSystem* input = InputSystem::Instance();
    return input ? input->script() : fallback;
}
}  // namespace

std::map<std::string, Scenario::Verb>& Scenario::verbs() {
    // Built on the first call, so a verb can be registered during static initialization whatever
    // order the source files are initialized in.
    static std::map<std::string, Verb> v;
    return v;
}

// Registering a name again replaces the earlier verb. Execute tries its built-in steps first, so a
// verb that shares a built-in name is not reached.
void Scenario::RegisterVerb(const std::string& name, Verb verb) { verbs()[name] = std::move(verb); }

// The log lines a scenario's expect/wait steps search: the most recent ones, so an hour-long run stays bounded.
constexpr size_t kScenarioLogLines = 50000;

// The input verbs are registered here because LoadText rejects any first word that is neither
// built in nor in verbs().
Scenario::Scenario() : _log(std::make_unique<LogCapture>(kScenarioLogLines)) { scenario_input::RegisterVerbs(); }
Scenario::~Scenario() = default;

// The path is passed on as the scenario's name, so parse errors and run failures both read
// "path:line: reason". An empty file loads as a scenario without steps, which finishes on its
// first tick.
bool Scenario::Load(const std::string& file) {
    std::ifstream in(file);
    if (!in) {
        _parseError = file + ": cannot open the scenario file";
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return LoadText(ss.str(), file);
}

// Stops at the first bad line and leaves the steps before it in _steps, so callers must check the
// result before ticking.
bool Scenario::LoadText(const std::string& text, const std::string& name) {
    _name = name;
    _steps.clear();
    std::istringstream in(text);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
        // Only a line whose first visible character is '#' is a comment. A '#' further along
        // belongs to the step, as in "log room #3". Skipped lines are still counted, so reported
        // numbers match the file.
        if (auto hash = line.find('#'); hash != std::string::npos && line.find_first_not_of(" \t") == hash) continue;
        auto words = SplitWords(line);
        if (words.empty()) continue;
        static const std::vector<std::string> known = {"wait", "press", "release", "tap", "hold", "mouse",
                                                       "head", "cmd", "expect", "quit", "log", "draw"};
        bool ok = false;
        for (auto& k : known) ok = ok || words[0] == k;
        ok = ok || verbs().count(words[0]);
        if (!ok) {
            _parseError = name + ":" + std::to_string(n) + ": unknown step '" + words[0] + "'";
            return false;
        }
        if (std::string bad = CheckBuiltInStep(words); !bad.empty()) {
            _parseError = name + ":" + std::to_string(n) + ": " + bad;
            return false;
        }
        // Number of leading words that are not free text. "expect log Door open" skips 2 and keeps
        // "Door open", "wait until log Ready" skips 3 and keeps "Ready", and "expect pref string
        // Name Ann Lee" skips 4 and keeps "Ann Lee".
        size_t restWords = 1;
        if (words[0] == "expect" || words[0] == "wait") restWords = 2;
        if (words[0] == "expect" && words.size() > 1 && words[1] == "pref") restWords = 4;
        if (words[0] == "wait" && words.size() > 1 && words[1] == "until") restWords = 3;
        _steps.push_back({n, words, TextAfterWords(line, restWords), line});
    }
    return true;
}

// Runs as many steps as it can in one frame: steps that finish at once follow each other
// immediately, and only a Wait result gives the frame back to the engine. Consecutive input steps
// therefore land in the same frame unless a wait separates them.
void Scenario::Tick(Application& app) {
    if (_finished) return;
    std::string error;
    while (_next < _steps.size()) {
        const Step& s = _steps[_next];
        StepResult r = Execute(s, app, error);
        if (r == StepResult::Wait) return;
        if (r == StepResult::Fail) {
            _failed = true;
            _finished = true;
            _failure = _name + ":" + std::to_string(s.line) + ": " + error;
            Debug::LogError("Scenario failed: {0}", _failure);
            return;
        }
        // Cleared after each completed step so that the next wait sets its own counter or deadline
        // instead of inheriting the old one.
        _waiting = false;
        ++_next;
        // A quit step sets _finished inside Execute, so any steps after it are dropped and the
        // closing log line is not written.
        if (_finished) return;
    }
    _finished = true;
    Debug::Log("Scenario finished: {0}", _name);
}

// Performs one step, or polls it again if it returned Wait on the last tick. _waiting tells the
// two apart, and a wait sets its counter or deadline only while it is false. Each Fail path fills
// error, which Tick puts behind the name and line number.
Scenario::StepResult Scenario::Execute(const Step& s, Application& app, std::string& error) {
    const auto& w = s.words;
    // The count includes the verb itself, so need(3) asks for two arguments.
    auto need = [&](size_t n) {
        if (w.size() >= n) return true;
        error = "too few words for '" + w[0] + "'";
        return false;
    };
    // The clock itself, not the float view: at minutes of play a float cannot tell the end of a wait from
    // the frame before it, and a wait would end a frame late or early depending on when it began.
    const double now = Clock::Current().unscaledTime;
    const std::string& verb = w[0];

    if (verb == "wait") {
        if (!need(3)) return StepResult::Fail;
        if (w[1] == "frames") {
            double n = 0;
            if (!ParseDouble(w[2], n)) return error = "bad frame count", StepResult::Fail;
            if (!(n >= 0 && n <= kMaxWaitFrames)) return error = "bad frame count", StepResult::Fail;
            if (!_waiting) {
                _waiting = true;
                _waitFrames = long(n);
            }
            // "wait frames 2" returns Wait with the counter at 2 and then at 1, and is done on the
            // third tick, so the next step runs two frames later. A count of 0 finishes in the
            // same tick.
            if (_waitFrames-- > 0) return StepResult::Wait;
            return StepResult::Done;
        }
        if (w[1] == "seconds") {
            double sec = 0;
            if (!ParseDouble(w[2], sec)) return error = "bad number of seconds", StepResult::Fail;
            if (!_waiting) {
                _waiting = true;
                _waitUntil = now + sec;
            }
            // "step DT": the wait's frames are DT long (the frame before its end shorter, so it ends when it
            // would at the usual frame time), for minutes of play where only the clock matters.
            double step = 0;
            if (w.size() == 5 && ParseDouble(w[4], step)) {
                // While a positive value is held, the configuration is not read again, so a
                // lengthened frame time is not mistaken for the usual one.
                if (_usualFrameTime <= 0) _usualFrameTime = app.engine().config().fixedFrameTime;
                const double left = _waitUntil - now;
                // With a usual time of 1/60, a step of 0.1 and 0.25 s left, the frames are set to
                // 0.1, 0.1 and 0.05, which ends on the deadline. Taking the larger of step and
                // usual time as the upper bound keeps the clamp range valid when the step is the
                // shorter one.
                app.engine().SetFixedFrameTime(std::clamp(left, _usualFrameTime, std::max(step, _usualFrameTime)));
            }
            // The small tolerance absorbs rounding in the summed frame times. Without it, a sum
            // just short of the deadline would cost an extra frame.
            if (now + 1e-9 >= _waitUntil) {
                // The usual frame time is restored before the next step runs, and the zero lets a
                // later stepped wait save it afresh.
                if (_usualFrameTime > 0) app.engine().SetFixedFrameTime(_usualFrameTime);
                _usualFrameTime = 0;
                return StepResult::Done;
            }
            return StepResult::Wait;
        }
        if (w[1] == "until" && w.size() >= 4) {
            // In seconds. Only the scene forms can override it, with a fifth word.
            double timeout = 30;
            std::string subject = w[3];
            if (w[2] == "loaded" || w[2] == "not-loaded") {
                if (w.size() >= 5 && !ParseDouble(w[4], timeout)) return error = "bad timeout", StepResult::Fail;
            } else if (w[2] == "log") {
                subject = s.rest;
            } else {
                return error = "wait until loaded|not-loaded|log", StepResult::Fail;
            }
            if (!_waiting) {
                _waiting = true;
                _waitUntil = now + timeout;
            }
            bool ok = w[2] == "loaded"       ? SceneManager::IsSceneLoaded(subject)
                      : w[2] == "not-loaded" ? !SceneManager::IsSceneLoaded(subject)
                                             : _log->Contains(subject);
            // Tested before the deadline, so a condition that comes true on the last tick still
            // passes, and one that already holds costs no frame. The log search has no starting
            // point, so a captured line from before this step counts too.
            if (ok) return StepResult::Done;
            if (now >= _waitUntil) {
                error = "timed out waiting until " + w[2] + " " + subject;
                return StepResult::Fail;
            }
            return StepResult::Wait;
        }
        error = "wait frames N | wait seconds S | wait until loaded SCENE [TIMEOUT] | wait until log TEXT";
        return StepResult::Fail;
    }
    if (verb == "press" || verb == "release" || verb == "tap" || verb == "hold") {
        if (!need(2)) return StepResult::Fail;
        const std::string& key = w[1];
        bool ok = true;
        if (verb == "press") ok = Script().Press(key);
        else if (verb == "release") ok = Script().Release(key);
        else {
            double seconds = verb == "tap" ? 0 : -1;
            if (verb == "hold" && (!need(3) || !ParseDouble(w[2], seconds))) return error = "hold KEY SECONDS", StepResult::Fail;
            ok = Script().Press(key);
            if (ok) {
                double dt = app.engine().config().fixedFrameTime;
                // Converts the duration to whole frames, at least one: a tap has 0 seconds and
                // gives 1 frame, and "hold KEY 0.5" at 1/60 gives 30. When no fixed frame time is
                // set, 60 frames a second are assumed.
                int frames = std::max(1, int(std::lround(seconds / (dt > 0 ? dt : 1.0 / 60))));
                Script().Release(key);
                Script().Press(key);
                // Hold by name: re-press and let the scripted input count the frames down.
                if (auto code = KeyFromName(key); code != KeyCode::None) Script().Hold(code, frames);
            }
        }
        if (!ok) return error = "unknown key '" + key + "'", StepResult::Fail;
        return StepResult::Done;
    }
    // Every mouse form other than "move" goes to the button handler without the leading "mouse",
    // and that handler checks the words and fills error itself.
    if (verb == "mouse" && w.size() > 1 && w[1] != "move")
        return scenario_input::MouseButtonStep(std::vector<std::string>(w.begin() + 1, w.end()), error);
    if (verb == "mouse") {
        double dx = 0, dy = 0;
        if (!need(4) || w[1] != "move" || !ParseDouble(w[2], dx) || !ParseDouble(w[3], dy))
            return error = "mouse move DX DY", StepResult::Fail;
        Script().MoveMouse(float(dx), float(dy));
        return StepResult::Done;
    }
    if (verb == "head") {
        double p = 0, y = 0, r = 0;
        if (!need(4) || !ParseDouble(w[1], p) || !ParseDouble(w[2], y) || !ParseDouble(w[3], r))
            return error = "head PITCH YAW ROLL", StepResult::Fail;
        Script().SetHeadPose(Quaternion::Euler(float(p), float(y), float(r)));
        return StepResult::Done;
    }
    if (verb == "cmd") {
        // Taken from the raw line because command paths may contain spaces, as in "Commands/God
        // mode on".
        std::string path = TextAfterWords(s.raw, 1);
        if (path.empty()) return error = "cmd PATH", StepResult::Fail;
        // There is no retry here, unlike --cmd. If the command appears only with a scene, put a
        // "wait until loaded" step before this one.
        if (!app.RunCommand(path)) return error = "debug command failed or unknown: " + path, StepResult::Fail;
        return StepResult::Done;
    }
    if (verb == "log") {
        Debug::Log("[scenario] {0}", TextAfterWords(s.raw, 1));
        return StepResult::Done;
    }
    if (verb == "draw") {
        app.engine().SetDrawing(w[1] == "on");
        return StepResult::Done;
    }
    if (verb == "quit") {
        _finished = true;
        app.engine().RequestQuit();
        return StepResult::Done;
    }
    if (verb == "expect") {
        if (!need(2)) return StepResult::Fail;
        const std::string& what = w[1];
        if (what == "loaded" || what == "not-loaded") {
            if (!need(3)) return StepResult::Fail;
            bool loaded = SceneManager::IsSceneLoaded(w[2]);
            // One comparison serves both forms: the step fails when the actual state differs from
            // the wanted one.
            if (loaded != (what == "loaded")) {
                error = "expected scene " + w[2] + (what == "loaded" ? " to be loaded" : " not to be loaded");
                return StepResult::Fail;
            }
            return StepResult::Done;
        }
        if (what == "picture") {
            // expect picture MEDIAN P95 DARKEST: the last frame's luma (0-255) has a median of at least
            // MEDIAN and a 95th percentile of at least P95, while its darkest 2 % stay at or below DARKEST.
            double median = 0, p95 = 0, darkest = 255;
            if (!need(5) || !ParseDouble(w[2], median) || !ParseDouble(w[3], p95) || !ParseDouble(w[4], darkest))
                return error = "expect picture MEDIAN P95 DARKEST", StepResult::Fail;
            RenderSystem* rs = RenderSystem::Instance();
            std::vector<uint8_t> px;
            // A run without a renderer, or one whose screen cannot be read, fails the step, so a
            // picture check cannot pass without a picture.
            if (!rs || !rs->device() || !rs->device()->ReadScreen(px) || px.empty())
                return error = "expect picture: nothing is rendered", StepResult::Fail;
            int histogram[256] = {};
            size_t n = px.size() / 4;
            // Pixels are four bytes each and the fourth is ignored. The weights are the Rec. 709
            // luma weights, and adding 0.5 rounds to the nearest level: pure green (0, 255, 0)
            // gives 182.4 and is counted at 182.
            for (size_t i = 0; i < px.size(); i += 4)
                ++histogram[std::min(255, int(0.2126 * px[i] + 0.7152 * px[i + 1] + 0.0722 * px[i + 2] + 0.5))];
            // Walks up from black and returns the first level at which more than q of the pixels
            // have been counted. With 100 pixels and q = 0.5 that is the level of the 51st darkest
            // pixel.
            auto percentile = [&](double q) {
                size_t want = size_t(q * double(n)), seen = 0;
                for (int v = 0; v < 256; ++v)
                    if ((seen += size_t(histogram[v])) > want) return v;
                return 255;
            };
            int m = percentile(0.5), p = percentile(0.95), d = percentile(0.02);
            Debug::Log("[scenario] picture: median {0}, 95th percentile {1}, 2nd percentile {2}", m, p, d);
            // The first two limits are minimums and the third is a maximum. "expect picture 40 120
            // 10" passes for 45, 130 and 5, but fails if the 2nd percentile is 11, when the dark
            // areas are too bright.
            if (m < median || p < p95 || d > darkest)
                return error = "picture: median " + std::to_string(m) + ", 95th percentile " + std::to_string(p) +
                               ", 2nd percentile " + std::to_string(d) + "; wanted at least " + w[2] + ", " + w[3] +
                               " and at most " + w[4],
                       StepResult::Fail;
            return StepResult::Done;
        }
        if (what == "log" || what == "no-log") {
            // Only the captured lines are searched, so in a very long run both forms speak for the
            // most recent part of the log.
            bool has = _log->Contains(s.rest);
            if (has != (what == "log")) {
                error = (what == "log" ? "expected a log line containing: " : "expected no log line containing: ") + s.rest;
                return StepResult::Fail;
            }
            return StepResult::Done;
        }
        if (what == "pref") {
            if (!need(4)) return StepResult::Fail;
            const std::string& type = w[2];
            const std::string& key = w[3];
            if (type == "missing") {
                if (PlayerPrefs::HasKey(key)) return error = "expected no preference '" + key + "'", StepResult::Fail;
                return StepResult::Done;
            }
            if (type == "present") {
                if (!PlayerPrefs::HasKey(key)) return error = "expected a preference '" + key + "'", StepResult::Fail;
                return StepResult::Done;
            }
            // The value checks below need a stored preference, so an absent key fails here with
            // its own message and is not compared through a default.
            if (!PlayerPrefs::HasKey(key)) return error = "no preference '" + key + "'", StepResult::Fail;
            if (type == "int") {
                double v = 0;
                if (!need(5) || !ParseDouble(w[4], v)) return error = "expect pref int KEY VALUE", StepResult::Fail;
                int got = PlayerPrefs::GetInt(key, int(v) + 1);
                if (got != int(v)) return error = "pref " + key + " is " + std::to_string(got) + ", expected " + w[4], StepResult::Fail;
                return StepResult::Done;
            }
            if (type == "float") {
                double v = 0;
                if (!need(5) || !ParseDouble(w[4], v)) return error = "expect pref float KEY VALUE", StepResult::Fail;
                float got = PlayerPrefs::GetFloat(key, float(v) + 1);
                // The tolerance is absolute up to a magnitude of 1 and relative above it: an
                // expected 0.5 allows a difference of 0.0001, an expected 200 allows 0.02.
                if (std::fabs(got - float(v)) > 1e-4f * std::max(1.0f, std::fabs(float(v))))
                    return error = "pref " + key + " is " + std::to_string(got) + ", expected " + w[4], StepResult::Fail;
                return StepResult::Done;
            }
            if (type == "string") {
                std::string got = PlayerPrefs::GetString(key, "");
                // The expected text was trimmed at both ends when the line was parsed, so a stored
                // value with spaces at its edges does not match. The "contains" form can be used
                // for those.
                if (got != s.rest) return error = "pref " + key + " is \"" + got + "\", expected \"" + s.rest + "\"", StepResult::Fail;
                return StepResult::Done;
            }
            if (type == "contains") {
                std::string got = PlayerPrefs::GetString(key, "");
                if (got.find(s.rest) == std::string::npos)
                    return error = "pref " + key + " is \"" + got + "\", expected it to contain \"" + s.rest + "\"", StepResult::Fail;
                return StepResult::Done;
            }
            error = "expect pref int|float|string|contains|missing|present KEY [VALUE]";
            return StepResult::Fail;
        }
        error = "expect loaded|not-loaded|log|no-log|pref ...";
        return StepResult::Fail;
    }
    // A registered verb gets its arguments twice, split into words and as raw text with the
    // spacing kept. Its result is handled like that of a built-in step, so it may return Wait to
    // be called again on the next tick.
    if (auto it = verbs().find(verb); it != verbs().end()) {
        std::vector<std::string> args(w.begin() + 1, w.end());
        return it->second(args, TextAfterWords(s.raw, 1), error);
    }
    error = "unknown step '" + verb + "'";
    return StepResult::Fail;
}

}  // namespace bw
