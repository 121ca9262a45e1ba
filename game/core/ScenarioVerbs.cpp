// Scenario steps that look into the play-through: the controller's state, the log since a mark, the fader.
#include "game/core/ScenarioVerbs.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "engine/base/Log.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/core/Time.h"
#include "engine/platform/Scenario.h"
#include "game/core/GameController.h"
#include "game/player/Player.h"
#include "game/presentation/Fader.h"

namespace bw {

namespace {
using R = Scenario::StepResult;

// Adds the check, count, await, store and mark steps to the scenario runner. Each handler gets its
// arguments twice, split into words and as raw text, and answers Done, Fail with a message in
// error, or, for await alone, Wait. The log steps share one capture, which registration and mark
// empty, so a mark belongs before the action whose log lines are to be counted.
LogCapture& Capture() {
    static LogCapture capture;
    return capture;
}

// Counts entries, not occurrences: a message that holds the text twice adds one. The match is
// case-sensitive.
int CountSinceMark(const std::string& text) {
    int n = 0;
    for (const auto& e : Capture().entries())
        if (e.message.find(text) != std::string::npos) ++n;
    return n;
}

// Accepts a word only if all of it is a finite number. stod stops at the first character it cannot
// use, so "3m" gives used = 1 against a size of 2 and is refused; it throws on text without a
// number or out of range, which the catch turns into false.
bool ParseNumber(const std::string& s, double& out) {
    try {
        size_t used = 0;
        out = std::stod(s, &used);
        return used == s.size() && std::isfinite(out);
    } catch (...) {
        return false;
    }
}

// The comma expression stores the answer and then returns true. An unknown word returns false and
// leaves out as it was.
bool YesNo(const std::string& w, bool& out) {
    if (w == "yes" || w == "true") return out = true, true;
    if (w == "no" || w == "false") return out = false, true;
    return false;
}

// The words after the first `n` of `rest`, verbatim.
std::string After(const std::string& rest, size_t n) {
    // pos moves to the start of a word, then to the blank after it, n times. For "met  door key"
    // and n = 1 it goes 0, 3, and the result starts at 5: "door key". Blanks inside the remaining
    // text survive, which joining the split words would lose.
    size_t pos = 0;
    for (size_t i = 0; i < n; ++i) {
        pos = rest.find_first_not_of(" \t", pos);
        if (pos == std::string::npos) return {};
        pos = rest.find_first_of(" \t", pos);
        if (pos == std::string::npos) return {};
    }
    size_t start = rest.find_first_not_of(" \t", pos);
    return start == std::string::npos ? std::string() : rest.substr(start);
}

// The deadline of an await in progress, in unscaled time; until has a meaning only while active is
// true.
struct Waiting {
    bool active = false;
    double until = 0;
};

R Check(const std::vector<std::string>& a, const std::string& rest, std::string& error) {
    if (a.empty()) return error = "check continue|started|player|met|not-met ...", R::Fail;
    GameController* gc = GameController::Instance();
    if (a[0] == "continue" || a[0] == "started" || a[0] == "fading" || a[0] == "dead") {
        bool want = false;
        if (a.size() < 2 || !YesNo(a[1], want)) return error = "check " + a[0] + " yes|no", R::Fail;
        // A missing controller, fader or player counts as "no" for started, fading and dead, so
        // such a check can pass in a scene without them.
        bool got = a[0] == "continue"  ? GameController::CanContinueGame()
                   : a[0] == "started" ? (gc && gc->GameStarted())
                   : a[0] == "fading"  ? (Fader::Instance() && Fader::Instance()->IsFading())
                                       : (Player::Instance() && Player::Instance()->IsDead());
        if (got != want) return error = "expected " + a[0] + " to be " + a[1], R::Fail;
        return R::Done;
    }
    if (a[0] == "player") {
        // The tolerance applies to each axis separately: with the default 0.05 and an expected x
        // of 1, a player at 1.04 passes and one at 1.06 fails.
        double x, y, z, tol = 0.05;
        if (a.size() < 4 || !ParseNumber(a[1], x) || !ParseNumber(a[2], y) || !ParseNumber(a[3], z) ||
            (a.size() > 4 && !ParseNumber(a[4], tol)))
            return error = "check player X Y Z [TOL]", R::Fail;
        Player* p = Player::Instance();
        if (!p) return error = "no player", R::Fail;
        Vector3 at = p->transform().position();
        if (std::fabs(at.x - x) > tol || std::fabs(at.y - y) > tol || std::fabs(at.z - z) > tol)
            return error = Format("the player is at ({0}, {1}, {2})", at.x, at.y, at.z), R::Fail;
        return R::Done;
    }
    if (a[0] == "met" || a[0] == "not-met") {
        if (a.size() < 2) return error = "check met ID", R::Fail;
        // The identifier is taken from the raw text, so it may contain blanks. Without a
        // controller nothing counts as met, and not-met succeeds.
        bool met = gc && gc->ShouldObjectLoadState(After(rest, 1));
        if (met != (a[0] == "met")) return error = "expected " + After(rest, 1) + (met ? " not" : "") + " to be met", R::Fail;
        return R::Done;
    }
    return error = "check continue|started|player|met|not-met ...", R::Fail;
}

// Compares once and at once, without waiting for lines still to come. A count of 0 asserts that no
// entry since the mark contains the text.
R Count(const std::vector<std::string>& a, const std::string& rest, std::string& error) {
    double n = 0;
    if (a.size() < 2 || !ParseNumber(a[0], n)) return error = "count N TEXT", R::Fail;
    std::string text = After(rest, 1);
    int got = CountSinceMark(text);
    if (got != int(n)) return error = Format("{0} log lines contain \"{1}\", expected {2}", got, text, int(n)), R::Fail;
    return R::Done;
}

R Await(const std::vector<std::string>& a, const std::string& rest, std::string& error) {
    // Static, because the wait spans several calls: the first one sets the deadline, later ones
    // keep it. Every exit that ends a running wait must reset active, or the next await would
    // inherit an old deadline.
    static Waiting w;
    if (a.empty()) return error = "await log TEXT | await clear [SECONDS]", R::Fail;
    double timeout = 60;
    if (a[0] == "clear" && a.size() > 1 && !ParseNumber(a[1], timeout)) return error = "await clear [SECONDS]", R::Fail;
    // Unscaled time keeps the timeout independent of slow motion. An "await clear 5" begun at 100
    // gives up at 105.
    const double now = Time::unscaledTime();
    if (!w.active) {
        w.active = true;
        w.until = now + timeout;
    }
    bool ok = false;
    if (a[0] == "log") {
        ok = CountSinceMark(After(rest, 1)) > 0;
    } else if (a[0] == "clear") {
        Fader* f = Fader::Instance();
        // With no fader there is nothing to wait for, so the screen counts as clear.
        ok = !f || !f->IsFading();
    } else {
        w.active = false;
        return error = "await log TEXT | await clear [SECONDS]", R::Fail;
    }
    // Tested before the deadline, so a condition met on the very last call still succeeds.
    if (ok) {
        w.active = false;
        return R::Done;
    }
    if (now >= w.until) {
        w.active = false;
        return error = "timed out: await " + rest, R::Fail;
    }
    return R::Wait;
}

R Store(const std::vector<std::string>& a, const std::string& rest, std::string& error) {
    if (a.size() >= 2 && a[0] == "show") {
        // For writing scenarios: what the store holds under a key, in the log.
        if (!PlayerPrefs::HasKey(a[1])) Debug::Log("store: {0} is missing", a[1]);
        else Debug::Log("store: {0} = int {1} / float {2} / string [{3}]", a[1], PlayerPrefs::GetInt(a[1], -999999),
                        PlayerPrefs::GetFloat(a[1], -999999.0f), PlayerPrefs::GetString(a[1], ""));
        return R::Done;
    }
    if (a.size() >= 2 && a[0] == "delete") {
        PlayerPrefs::DeleteKey(a[1]);
        return R::Done;
    }
    // show and delete need only a key and are handled above; from here on a value is required as
    // well.
    if (a.size() < 3) return error = "store int|float|string KEY VALUE | store delete KEY", R::Fail;
    double v = 0;
    // A value that does not parse falls through to the usage error and stores nothing. Integers
    // pass through a double and lose their fraction: 7.9 is stored as 7.
    if (a[0] == "int" && ParseNumber(a[2], v)) PlayerPrefs::SetInt(a[1], int(v));
    else if (a[0] == "float" && ParseNumber(a[2], v)) PlayerPrefs::SetFloat(a[1], float(v));
    else if (a[0] == "string") PlayerPrefs::SetString(a[1], After(rest, 2));
    else return error = "store int|float|string KEY VALUE", R::Fail;
    return R::Done;
}
}  // namespace

void RegisterScenarioVerbs() {
    // Counts start with each run of the game.
    Capture().Clear();
    Scenario::RegisterVerb("check", Check);
    Scenario::RegisterVerb("count", Count);
    Scenario::RegisterVerb("await", Await);
    Scenario::RegisterVerb("store", Store);
    // Ignores its arguments and cannot fail.
    Scenario::RegisterVerb("mark", [](const std::vector<std::string>&, const std::string&, std::string&) {
        Capture().Clear();
        return R::Done;
    });
}

}  // namespace bw
