// Scenario steps that look into the play-through: the controller's state, the log since a mark, the fader.
#include "game/devtools/ScenarioVerbs.h"

#include <cstdlib>

#include "engine/math/Random.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>

#include "engine/base/Log.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/core/Time.h"
#include "engine/core/SceneManager.h"
#include "engine/input/InputSystem.h"
#include "engine/platform/Scenario.h"
#include "game/ai/EnemyController.h"
#include "game/devtools/TeleportPoint.h"
#include "game/flow/GameController.h"
#include "game/vr/VRController.h"
#include "game/player/InteractionButton.h"
#include "game/player/InteractionPoint.h"
#include "game/player/Equipment.h"
#include "game/player/Footsteps.h"
#include "game/player/Player.h"
#include "game/player/TorchPlayer.h"
#include "game/player/MovementComponent.h"
#include "game/flow/Option.h"
#include "engine/render/Renderers.h"
#include "engine/audio/AudioSource.h"
#include "game/presentation/Fader.h"
#include "game/presentation/DialogueManager.h"
#include "game/presentation/HintSystem.h"

namespace bw {

namespace {
using R = Scenario::StepResult;

// The log since the last mark, with the frame and game time of every line.
struct Line {
    int64_t frame;
    double time;
    std::string message;
};
// The captured log. `sink` holds the handle from Debug::AddSink, and 0 is read as "not capturing".
struct Capture {
    std::vector<Line> lines;
    int sink = 0;
    void Clear();
};
// Scene files are parsed on a worker thread, which may log; the steps read on the main thread.
std::mutex g_logMutex;
Capture& Log();
// Takes g_logMutex itself. The mutex is not recursive, so a caller that already holds it would
// deadlock here.
void Capture::Clear() {
    std::lock_guard lock(g_logMutex);
    lines.clear();
}
// Lines kept since the last mark: the most recent ones, so an hour-long scenario stays bounded.
constexpr size_t kMaxLines = 50000;
// The one capture, built on the first call, so it exists whenever the sink or a step first asks
// for it.
Capture& Log() {
    static Capture c;
    return c;
}
void StartCapture() {
    Capture& c = Log();
    // A second call keeps the sink that is there; two sinks would record each line twice and spoil
    // the counts.
    if (c.sink) return;
    c.sink = Debug::AddSink([](LogLevel, std::string_view m) {
        std::lock_guard lock(g_logMutex);
        auto& lines = Log().lines;
        // At 50000 lines the oldest 12500 go in one erase, leaving 37500. Shifting the vector's
        // front is then paid once per 12500 lines instead of on each new one. Texts in the dropped
        // lines no longer count, even without a new mark.
        if (lines.size() >= kMaxLines) lines.erase(lines.begin(), lines.begin() + kMaxLines / 4);
        lines.push_back({Time::frameCount(), double(Time::time()), std::string(m)});
    });
}
void StopCapture() {
    Capture& c = Log();
    // The sink goes before the lines are cleared; in the other order a line logged in between
    // would stay behind.
    if (c.sink) Debug::RemoveSink(c.sink);
    c.sink = 0;
    c.Clear();
}

// Counts lines, not occurrences: a line that holds the text twice adds one. The match is a plain,
// case-sensitive substring search, and an empty text matches every line.
int CountSinceMark(const std::string& text) {
    std::lock_guard lock(g_logMutex);
    int n = 0;
    for (const auto& l : Log().lines)
        if (l.message.find(text) != std::string::npos) ++n;
    return n;
}

// The first line since the mark that contains `text`, and its position; index -1 when there is none.
struct Found {
    // Position among the kept lines. Order compares two of these, because lines of the same frame
    // can carry the same time.
    long index = -1;
    Line line;
    explicit operator bool() const { return index >= 0; }
};
// Hands back a copy of the line, so the result stays valid after the lock is released and the
// vector is trimmed or cleared.
Found FirstSinceMark(const std::string& text) {
    std::lock_guard lock(g_logMutex);
    const auto& lines = Log().lines;
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].message.find(text) != std::string::npos) return Found{long(i), lines[i]};
    return {};
}

// "A | B" into its two texts.
bool SplitPair(const std::string& rest, std::string& a, std::string& b) {
    // The separator includes its spaces, hence the 3 skipped below, and the first one splits: "a |
    // b | c" gives "a" and "b | c". An empty side makes the split fail, since an empty text would
    // match any line.
    size_t bar = rest.find(" | ");
    if (bar == std::string::npos) return false;
    a = rest.substr(0, bar);
    b = rest.substr(bar + 3);
    return !a.empty() && !b.empty();
}

// The whole word must be a finite number: "0.5" passes, while "0.5s" stops early and "inf" or
// "nan" fails the isfinite test. std::stod throws on text without a number and on values out of
// range; both end as false. `out` may already be overwritten when the result is false, as with
// "5x".
bool ParseNumber(const std::string& s, double& out) {
    try {
        size_t used = 0;
        out = std::stod(s, &used);
        return used == s.size() && std::isfinite(out);
    } catch (...) {
        return false;
    }
}

// The comma expressions assign `out` and then return true. For any other word `out` keeps its
// value and the caller reports its usage text.
bool YesNo(const std::string& w, bool& out) {
    if (w == "yes" || w == "true") return out = true, true;
    if (w == "no" || w == "false") return out = false, true;
    return false;
}

// The words after the first `n` of `rest`, verbatim.
std::string After(const std::string& rest, size_t n) { return Scenario::TextAfterWords(rest, n); }

// The deadline of the await step in progress. It lives outside the step because Await returns Wait
// and is then entered again, with nothing of its own kept between the calls. There is one, so one
// await can run at a time.
struct Waiting {
    bool active = false;
    double until = 0;
};
Waiting g_await;
// The gameplay time when the "mark" step last ran; "check gameplay-gain" subtracts it.
float g_gameplayAtMark = 0;

// An object of the loaded scenes by name, active or not.
GameObject* FindNamed(Transform& t, const std::string& name) {
    // Depth first, with the object itself before its children, so among objects of one name the
    // first in hierarchy order is found.
    if (t.gameObject().name() == name) return &t.gameObject();
    for (int i = 0; i < t.childCount(); ++i)
        if (GameObject* g = FindNamed(*t.GetChild(i), name)) return g;
    return nullptr;
}
// Searches the loaded scenes in order for the full name, and reads a slash as a path when that
// finds nothing. "Key/Point/BTN_Take" is thus tried as a name first, then split at its first slash
// into "Key" and "Point/BTN_Take". The size tests keep both halves non-empty, and the first half
// has no slash, so the recursion goes one level deep.
GameObject* FindAnyNamed(const std::string& name) {
    std::vector<GameObject*> roots;
    for (int s = 0; s < SceneManager::sceneCount(); ++s) {
        roots.clear();
        SceneManager::GetSceneAt(s).GetRootGameObjects(roots);
        for (GameObject* r : roots)
            if (GameObject* g = FindNamed(r->transform(), name)) return g;
    }
    // "Key/Point/BTN_Take": below the first object of the first name, by path (buttons made from one
    // template all carry its name).
    if (size_t slash = name.find('/'); slash != std::string::npos && slash > 0 && slash + 1 < name.size())
        if (GameObject* first = FindAnyNamed(name.substr(0, slash)))
            if (Transform* t = first->transform().Find(name.substr(slash + 1))) return &t->gameObject();
    return nullptr;
}

// Creatures and objects: "state OBJECT STATE", "active OBJECT yes|no", "near OBJECT X Y Z TOL".
R CheckObject(const std::vector<std::string>& a, std::string& error) {
    if (a[0] == "state") {
        // The form used by the steps here for failing: the comma expression stores the message in
        // `error` and then yields R::Fail.
        if (a.size() < 3) return error = "check state OBJECT STATE", R::Fail;
        GameObject* g = FindAnyNamed(a[1]);
        EnemyController* z = g ? g->GetComponent<EnemyController>() : nullptr;
        if (!z) return error = "no zombie named " + a[1], R::Fail;
        // The name must match exactly. An empty state name is reported as "no state", so the
        // message does not end in a blank.
        if (a[2] != z->CurrentStateName())
            return error = a[1] + " is in " + (*z->CurrentStateName() ? z->CurrentStateName() : "no state"), R::Fail;
        return R::Done;
    }
    if (a[0] == "active") {
        bool want = false;
        if (a.size() < 3 || !YesNo(a[2], want)) return error = "check active OBJECT yes|no", R::Fail;
        GameObject* g = FindAnyNamed(a[1]);
        // An object that is not found counts as not active, so "active OBJECT no" also passes for
        // one that has been destroyed. An object that is itself switched on but sits under an
        // inactive parent is not active either.
        bool got = g && g->activeInHierarchy();
        if (got != want) return error = a[1] + (got ? " is active" : " is not active"), R::Fail;
        return R::Done;
    }
    // Check sends three words here, so what is neither "state" nor "active" is "near".
    double x, y, z, tol;
    if (a.size() < 6 || !ParseNumber(a[2], x) || !ParseNumber(a[3], y) || !ParseNumber(a[4], z) || !ParseNumber(a[5], tol))
        return error = "check near OBJECT X Y Z TOL", R::Fail;
    GameObject* g = FindAnyNamed(a[1]);
    if (!g) return error = "no object named " + a[1], R::Fail;
    Vector3 at = g->transform().position();
    // A straight-line distance, unlike "check player", which tests each axis. With a tolerance of
    // 0.1, an offset of 0.08 on both x and y is about 0.113 away: it fails here and would pass
    // there.
    if (Vector3::Distance(at, Vector3(float(x), float(y), float(z))) > tol)
        return error = Format("{0} is at ({1}, {2}, {3})", a[1], at.x, at.y, at.z), R::Fail;
    return R::Done;
}

// Moves the VR rig to a teleport point, or to any object, by name.
R Teleport(const std::vector<std::string>& a, const std::string& rest, std::string& error) {
    if (a.empty()) return error = "teleport NAME", R::Fail;
    // Object names have spaces: the whole rest of the line.
    const std::string name = After(rest, 0);
    GameObject* g = FindAnyNamed(name);
    if (!g) return error = "nothing named " + name, R::Fail;
    VRController* rig = VRController::Instance();
    if (!rig) return error = "no VR rig to teleport", R::Fail;
    // A teleport point moves the rig by its own method. Any other object lends its position alone,
    // and the rig's rotation is not set here.
    if (TeleportPoint* p = g->GetComponent<TeleportPoint>()) p->Teleport();
    else rig->transform().SetPosition(g->transform().position());
    return R::Done;
}

// "look at OBJECT": the head pose that turns the camera to the object, given the yaw the head node has now.
R Look(const std::vector<std::string>& a, const std::string& rest, std::string& error) {
    if (a.size() < 2 || a[0] != "at") return error = "look at OBJECT", R::Fail;
    GameObject* g = FindAnyNamed(After(rest, 1));
    if (!g) return error = "nothing named " + After(rest, 1), R::Fail;
    VRController* vr = VRController::InstanceExists() ? VRController::Instance() : nullptr;
    Transform* cam = vr ? vr->CameraTransform() : nullptr;
    InputSystem* input = InputSystem::Instance();
    if (!cam || !input) return error = "look at needs the rig's camera and the input system", R::Fail;
    Vector3 to = g->transform().position() - cam->position();
    // A direction needs a length to be normalized. The limit is on the squared distance, so 1e-8
    // means closer than 0.0001 units.
    if (to.sqrMagnitude() < 1e-8f) return error = "the camera is at " + After(rest, 1), R::Fail;
    // The camera's world rotation is its parents' (the head node's yaw) times the tracked head pose.
    Quaternion parents = cam->parent() ? cam->parent()->rotation() : Quaternion::identity();
    // The camera's rotation is parents * pose, so the pose that gives the wanted view is the
    // inverse of parents times that view. With the parents at yaw 90 and the object at yaw 120,
    // the head pose gets yaw 30. Without the inverse the parents' turn would be applied twice.
    input->script().SetHeadPose(Quaternion::Inverse(parents) * Quaternion::LookRotation(to.normalized()));
    return R::Done;
}

// "shown POINT yes|no" and "current-button NAME|none".
R CheckInteraction(const std::vector<std::string>& a, const std::string& rest, std::string& error) {
    if (a[0] == "shown") {
        bool want = false;
        // The answer is taken from the last word, because the name before it may hold spaces.
        if (a.size() < 3 || !YesNo(a.back(), want)) return error = "check shown POINT yes|no", R::Fail;
        std::string name = After(rest, 1);
        // Cuts the answer off again: for "shown Front Door yes" the text after the first word is
        // "Front Door yes", and cutting at its last space leaves "Front Door".
        name = name.substr(0, name.rfind(' '));
        GameObject* g = FindAnyNamed(name);
        InteractionPoint* p = g ? g->GetComponent<InteractionPoint>() : nullptr;
        if (!p) return error = "no interaction point named " + name, R::Fail;
        if (p->ButtonsVisible() != want) return error = name + (want ? " is hidden" : " is shown"), R::Fail;
        return R::Done;
    }
    if (a.size() < 2) return error = "check current-button NAME|none", R::Fail;
    std::string want = After(rest, 1);
    Player* player = Player::InstanceExists() ? Player::Instance() : nullptr;
    if (!player) return error = "no player", R::Fail;
    InteractionButton* b = player->interaction().CurrentButton();
    // No current button is spelled "none", so one string comparison covers both a name and its
    // absence.
    std::string got = b ? b->gameObject().name() : "none";
    if (got != want) return error = "the current button is " + got, R::Fail;
    return R::Done;
}

// check held [ID ...]: the items the equipment holds, in order (none: nothing held);
// check torch lit|out|thrown: the player's torch.
R CheckEquipment(const std::vector<std::string>& a, std::string& error) {
    if (a[0] == "held") {
        Equipment* e = Equipment::InstanceExists() ? Equipment::Instance() : nullptr;
        if (!e) return error = "no equipment", R::Fail;
        // The null pointer serves to pick the name table by its enum type. The table is indexed
        // with the enum's numeric value below, so its names must stand in the order of the values,
        // starting at 0.
        auto names = BwEnumNames(static_cast<const Equipment_ID*>(nullptr));
        std::string got, want;
        for (const auto& o : e->objects()) got += std::string(got.empty() ? "" : " ") + names[size_t(o.ID)];
        // Rebuilds the expected list with single spaces, the way the held list is built, so the
        // two strings compare equal when items and order agree. "check held" alone gives an empty
        // list and passes when nothing is held.
        for (size_t i = 1; i < a.size(); ++i) want += (i > 1 ? " " : "") + a[i];
        if (got != want) return error = "the equipment holds [" + got + "]", R::Fail;
        return R::Done;
    }
    Player* p = Player::Instance();
    TorchPlayer* t = p ? p->Torch() : nullptr;
    if (!t) return error = "no torch", R::Fail;
    if (a.size() < 2 || (a[1] != "lit" && a[1] != "out" && a[1] != "thrown")) return error = "check torch lit|out|thrown", R::Fail;
    // Being active is tested first: a torch that is both active and thrown off is reported as
    // "lit".
    const char* got = t->IsActive() ? "lit" : (t->thrownOff() ? "thrown" : "out");
    if (a[1] != got) return error = std::string("the torch is ") + got, R::Fail;
    return R::Done;
}

// Picks the check by its first word; each branch returns, so the last line is reached by unknown
// words alone. A check compares once and gives Done or Fail without waiting, so a condition that
// needs time has to be awaited by an earlier step. The controller may be null, and the branches
// that use it test for that.
R Check(const std::vector<std::string>& a, const std::string& rest, std::string& error) {
    if (a.empty()) return error = "check continue|started|player|facing|grounded|met|not-met|shown|current-button|held|torch ...", R::Fail;
    if (a[0] == "state" || a[0] == "active" || a[0] == "near") return CheckObject(a, error);
    if (a[0] == "shown" || a[0] == "current-button") return CheckInteraction(a, rest, error);
    GameController* gc = GameController::Instance();
    if (a[0] == "continue" || a[0] == "started" || a[0] == "fading" || a[0] == "dead") {
        bool want = false;
        if (a.size() < 2 || !YesNo(a[1], want)) return error = "check " + a[0] + " yes|no", R::Fail;
        // The enclosing test lets four words in, so the last branch stands for "dead". A missing
        // controller, fader or player gives false for "started", "fading" and "dead" instead of an
        // error of its own.
        bool got = a[0] == "continue"  ? GameController::CanContinueGame()
                   : a[0] == "started" ? (gc && gc->GameStarted())
                   : a[0] == "fading"  ? (Fader::Instance() && Fader::Instance()->IsFading())
                                       : (Player::Instance() && Player::Instance()->IsDead());
        if (got != want) return error = "expected " + a[0] + " to be " + a[1], R::Fail;
        return R::Done;
    }
    if (a[0] == "floor") {
        // "check floor Wood|Stone|Metal|Water": the floor the player's last step sounded of.
        if (a.size() != 2) return error = "check floor Wood|Stone|Metal|Water", R::Fail;
        Player* p = Player::Instance();
        Footsteps* steps = p ? p->GetComponentInChildren<Footsteps>() : nullptr;
        if (!steps) return error = "no footsteps on the player", R::Fail;
        // Tested before the kind is read: a negative take is read as no step yet, and the kind
        // would then name a floor nobody has stepped on.
        if (steps->lastTake() < 0) return error = "the player has taken no step", R::Fail;
        const std::string got = BwEnumNames(static_cast<const FloorKind*>(nullptr))[size_t(steps->lastKind())];
        if (got != a[1]) return error = "the last step sounded of " + got, R::Fail;
        return R::Done;
    }
    if (a[0] == "grounded") {
        bool want = false;
        if (a.size() < 2 || !YesNo(a[1], want)) return error = "check grounded yes|no", R::Fail;
        VRController* vr = VRController::InstanceExists() ? VRController::Instance() : nullptr;
        RigMovement* body = vr ? vr->MovementComponent() : nullptr;
        if (!body) return error = "no body to stand on anything", R::Fail;
        if (body->IsGrounded() != want) return error = std::string("the body is ") + (want ? "in the air" : "on the ground"), R::Fail;
        return R::Done;
    }
    if (a[0] == "held" || a[0] == "torch") return CheckEquipment(a, error);
    if (a[0] == "label") {
        // "check label OBJECT = TEXT": an option's label, or the text on the object itself.
        const std::string after = After(rest, 1);
        // The first " = " splits, so the text may hold another one but the object's name may not.
        const size_t split = after.find(" = ");
        if (split == std::string::npos) return error = "check label OBJECT = TEXT", R::Fail;
        const std::string name = after.substr(0, split), want = after.substr(split + 3);
        // An option is found by its name even where another object shares it (the subtitles' own text).
        Option* option = nullptr;
        std::vector<Option*> options;
        // The loop below runs to its end, so among options of the same name the last one listed is
        // used.
        Object::FindObjectsOfType(options);
        for (Option* o : options)
            if (o->gameObject().name() == name) option = o;
        GameObject* g = option ? &option->gameObject() : FindAnyNamed(name);
        if (!g) return error = "no object named " + name, R::Fail;
        TextMesh* t = option ? option->label() : g->GetComponent<TextMesh>();
        if (!t) return error = name + " has no label", R::Fail;
        if (t->text() != want) return error = name + " reads \"" + t->text() + "\"", R::Fail;
        return R::Done;
    }
    if (a[0] == "acceleration") {
        if (a.size() < 2 || (a[1] != "instant" && a[1] != "linear")) return error = "check acceleration instant|linear", R::Fail;
        VRController* vr = VRController::InstanceExists() ? VRController::Instance() : nullptr;
        // The rig hands out its body as a RigMovement, while the acceleration type is read from
        // MovementComponent. A body of another class gives null here and is reported like a
        // missing one.
        auto* m = vr ? dynamic_cast<MovementComponent*>(vr->MovementComponent()) : nullptr;
        if (!m) return error = "no body", R::Fail;
        const bool linear = m->AccelerationType == MovementComponent::AccelerationTypeEnum::Linear;
        if (linear != (a[1] == "linear")) return error = std::string("the body accelerates ") + (linear ? "linearly" : "instantly"), R::Fail;
        return R::Done;
    }
    if (a[0] == "player") {
        // The tolerance, 0.05 unless given, applies to each axis on its own, so the accepted
        // region is a box around the point.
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
    if (a[0] == "facing") {
        double yaw = 0, tol = 1;
        if (a.size() < 2 || !ParseNumber(a[1], yaw) || (a.size() > 2 && !ParseNumber(a[2], tol)))
            return error = "check facing YAW [TOL]", R::Fail;
        VRController* vr = VRController::InstanceExists() ? VRController::Instance() : nullptr;
        if (!vr) return error = "no rig", R::Fail;
        const Vector3& f = vr->Forward();
        // Yaw in degrees from the forward vector: 0 along +z, 90 along +x, within -180 to 180.
        // Taking x first and z second is what makes z the zero direction.
        double got = std::atan2(double(f.x), double(f.z)) * 180.0 / 3.14159265358979;
        // Compares around the circle. A view at 179 with -179 wanted differs by 358, and the
        // smaller of 358 and 2 is 2. The fmod covers yaws written another way: a view at -10 with
        // 350 wanted differs by 360, which becomes 0.
        double off = std::fmod(std::fabs(got - yaw), 360.0);
        if (std::min(off, 360.0 - off) > tol) return error = Format("the view faces yaw {0}", got), R::Fail;
        return R::Done;
    }
    if (a[0] == "gameplay") {
        double t = 0, tol = 0.05;
        if (a.size() < 2 || !ParseNumber(a[1], t) || (a.size() > 2 && !ParseNumber(a[2], tol)))
            return error = "check gameplay SECONDS [TOL]", R::Fail;
        // Without a controller the time reads -1, so "check gameplay 0" fails at the default
        // tolerance instead of passing when no game exists.
        float got = gc ? gc->gameplayTime() : -1.0f;
        if (std::fabs(got - t) > tol) return error = Format("the gameplay time is {0}", got), R::Fail;
        return R::Done;
    }
    if (a[0] == "gameplay-gain") {
        double t = 0, tol = 0.05;
        if (a.size() < 2 || !ParseNumber(a[1], t) || (a.size() > 2 && !ParseNumber(a[2], tol)))
            return error = "check gameplay-gain SECONDS [TOL]", R::Fail;
        // Here a missing controller counts as 0, the same value "mark" stores in that case, so the
        // two agree and the gain is 0.
        float got = (gc ? gc->gameplayTime() : 0.0f) - g_gameplayAtMark;
        if (std::fabs(got - t) > tol) return error = Format("the gameplay time grew by {0} since the mark", got), R::Fail;
        return R::Done;
    }
    if (a[0] == "timescale") {
        double v = 0, tol = 0.01;
        if (a.size() < 2 || !ParseNumber(a[1], v) || (a.size() > 2 && !ParseNumber(a[2], tol)))
            return error = "check timescale VALUE [TOL]", R::Fail;
        if (std::fabs(Time::timeScale() - v) > tol) return error = Format("the time scale is {0}", Time::timeScale()), R::Fail;
        return R::Done;
    }
    if (a[0] == "hand") {
        Player* p = Player::Instance();
        if (a.size() < 2 || !p) return error = "check hand right|left (with a player)", R::Fail;
        bool left = p->MainHand() == Player::MainHandEnum::Left;
        if (left != (a[1] == "left")) return error = std::string("the main hand is ") + (left ? "left" : "right"), R::Fail;
        return R::Done;
    }
    if (a[0] == "hint") {
        bool want = false;
        if (a.size() < 3 || !YesNo(a[2], want)) return error = "check hint KEY yes|no", R::Fail;
        HintSystem* h = HintSystem::InstanceExists() ? HintSystem::Instance() : nullptr;
        // Any alpha above 0 counts as on screen, so a hint that is still fading is visible.
        // Without a hint system no hint is.
        bool got = h && h->VisibleAlpha(a[1]) > 0;
        if (got != want) return error = "hint " + a[1] + (got ? " is on screen" : " is not on screen"), R::Fail;
        return R::Done;
    }
    if (a[0] == "subtitle") {
        // "check subtitle none", or the words of the line on screen.
        if (a.size() < 2) return error = "check subtitle TEXT|none", R::Fail;
        DialogueManager* d = DialogueManager::InstanceExists() ? DialogueManager::Instance() : nullptr;
        const std::string got = d ? d->SubtitleText() : std::string();
        // "none" means an empty subtitle when it stands alone; "none of them" is compared as
        // spoken words. Without a dialogue manager the text is empty too, so "none" passes.
        const std::string want = a[1] == "none" && a.size() == 2 ? std::string() : After(rest, 1);
        if (got != want) return error = "the subtitle reads \"" + got + "\"", R::Fail;
        return R::Done;
    }
    if (a[0] == "gain") {
        double lo = 0, hi = 1;
        // The name last: object names have spaces.
        if (a.size() < 4 || !ParseNumber(a[1], lo) || !ParseNumber(a[2], hi))
            return error = "check gain MIN MAX OBJECT", R::Fail;
        const std::string name = After(rest, 3);
        GameObject* g = FindAnyNamed(name);
        AudioSource* s = g ? g->GetComponent<AudioSource>() : nullptr;
        if (!s) return error = "no audio source on " + name, R::Fail;
        // Both limits are inclusive, so "gain 0 0 OBJECT" asks for silence.
        if (s->lastGain() < lo || s->lastGain() > hi)
            return error = Format("{0} is heard at gain {1}", name, s->lastGain()), R::Fail;
        return R::Done;
    }
    if (a[0] == "met" || a[0] == "not-met") {
        if (a.size() < 2) return error = "check met ID", R::Fail;
        // The ID is the rest of the line and may hold spaces. Without a controller nothing is met,
        // so "not-met" passes.
        bool met = gc && gc->ShouldObjectLoadState(After(rest, 1));
        if (met != (a[0] == "met")) return error = "expected " + After(rest, 1) + (met ? " not" : "") + " to be met", R::Fail;
        return R::Done;
    }
    return error = "check continue|started|player|facing|grounded|met|not-met|shown|current-button|held|torch|hint|gain ...", R::Fail;
}

// Needs the exact number of lines since the mark, so "count 0 TEXT" states that the text has not
// been logged. N is cut to a whole number before the comparison.
R Count(const std::vector<std::string>& a, const std::string& rest, std::string& error) {
    double n = 0;
    if (a.size() < 2 || !ParseNumber(a[0], n)) return error = "count N TEXT", R::Fail;
    std::string text = After(rest, 1);
    int got = CountSinceMark(text);
    if (got != int(n)) return error = Format("{0} log lines contain \"{1}\", expected {2}", got, text, int(n)), R::Fail;
    return R::Done;
}

// order A | B: A's first line since the mark comes before B's. sameframe A | B: both in one frame.
// gap A | B SECONDS [TOL]... written as: gap SECONDS TOL A | B
R Order(const std::vector<std::string>& a, const std::string& rest, std::string& error) {
    std::string x, y;
    if (!SplitPair(rest, x, y)) return error = "order TEXT | TEXT", R::Fail;
    Found lx = FirstSinceMark(x);
    Found ly = FirstSinceMark(y);
    if (!lx || !ly) return error = "missing log line: " + (lx ? y : x), R::Fail;
    // Only a later position fails. Two texts first found in the same line share an index and pass.
    if (lx.index > ly.index) return error = "\"" + y + "\" came before \"" + x + "\"", R::Fail;
    return R::Done;
}

R SameFrame(const std::vector<std::string>& a, const std::string& rest, std::string& error) {
    std::string x, y;
    if (!SplitPair(rest, x, y)) return error = "sameframe TEXT | TEXT", R::Fail;
    Found lx = FirstSinceMark(x);
    Found ly = FirstSinceMark(y);
    // When both lines are missing, the first text is the one named.
    if (!lx || !ly) return error = "missing log line: " + (lx ? y : x), R::Fail;
    if (lx.line.frame != ly.line.frame) return error = Format("frames {0} and {1}", lx.line.frame, ly.line.frame), R::Fail;
    return R::Done;
}

R Gap(const std::vector<std::string>& a, const std::string& rest, std::string& error) {
    double want = 0, tol = 0;
    std::string x, y;
    // The two numbers are dropped before the split: "gap 2 0.1 Door opens | Door shuts" leaves
    // "Door opens" and "Door shuts". Four words is the shortest input that could still hold them
    // and some text.
    if (a.size() < 4 || !ParseNumber(a[0], want) || !ParseNumber(a[1], tol) || !SplitPair(After(rest, 2), x, y))
        return error = "gap SECONDS TOL TEXT | TEXT", R::Fail;
    Found lx = FirstSinceMark(x);
    Found ly = FirstSinceMark(y);
    if (!lx || !ly) return error = "missing log line: " + (lx ? y : x), R::Fail;
    // Signed, second minus first: lines at 10.0 and 12.5 give 2.5, and in the other order -2.5. A
    // wrong order therefore fails a positive gap unless the tolerance is wide enough to reach it.
    double got = ly.line.time - lx.line.time;
    if (std::fabs(got - want) > tol) return error = Format("{0} s between them", got), R::Fail;
    return R::Done;
}

// The first call sets the deadline, and later calls find `active` set and leave it alone. Each way
// out after that, except Wait, must clear `active`; otherwise the next await would inherit an old
// deadline and could time out at once.
R Await(const std::vector<std::string>& a, const std::string& rest, std::string& error) {
    Waiting& w = g_await;
    if (a.empty()) return error = "await log TEXT | await clear [SECONDS]", R::Fail;
    double timeout = 60;
    // "clear" alone takes a timeout. After "log" the words are the text to look for, so that form
    // waits up to 60 seconds.
    if (a[0] == "clear" && a.size() > 1 && !ParseNumber(a[1], timeout)) return error = "await clear [SECONDS]", R::Fail;
    // Unscaled time, so slow motion or a stopped time scale neither stretches the timeout nor
    // holds it off.
    const double now = Time::unscaledTime();
    if (!w.active) {
        w.active = true;
        w.until = now + timeout;
    }
    bool ok = false;
    if (a[0] == "log") {
        // Looks back to the mark, so a line logged before this step began also satisfies it at
        // once. To wait for a new line, a mark has to come first.
        ok = CountSinceMark(After(rest, 1)) > 0;
    } else if (a[0] == "clear") {
        Fader* f = Fader::Instance();
        // No fader counts as a clear view.
        ok = !f || !f->IsFading();
    } else {
        w.active = false;
        return error = "await log TEXT | await clear [SECONDS]", R::Fail;
    }
    // Success is tested before the deadline, so a condition that becomes true in the very call
    // that reaches the deadline still passes.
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
    if (a.size() < 3) return error = "store int|float|string KEY VALUE | store delete KEY", R::Fail;
    double v = 0;
    // A value that is no number fails its condition and falls through the chain to the usage
    // error, leaving the store untouched. An int is cut toward zero, so "2.7" is stored as 2. A
    // string takes the rest of the line with its spaces.
    if (a[0] == "int" && ParseNumber(a[2], v)) PlayerPrefs::SetInt(a[1], int(v));
    else if (a[0] == "float" && ParseNumber(a[2], v)) PlayerPrefs::SetFloat(a[1], float(v));
    else if (a[0] == "string") PlayerPrefs::SetString(a[1], After(rest, 2));
    else return error = "store int|float|string KEY VALUE", R::Fail;
    return R::Done;
}
}  // namespace

// Takes the lock because other threads may be logging. The number can fall between two calls,
// through a mark or when the oldest lines are dropped.
size_t ScenarioLogLineCount() {
    std::lock_guard lock(g_logMutex);
    return Log().lines.size();
}

// Gives code outside this unit the same lookup as the steps, slash paths included.
GameObject* FindScenarioObject(const std::string& name) { return FindAnyNamed(name); }

void RegisterScenarioVerbs(bool scenarioRuns) {
    // Counts and waits start afresh with each run of the game. The log is only kept while a scenario runs:
    // a run without one must not hold every line it ever printed.
    if (scenarioRuns) StartCapture();
    else StopCapture();
    // Needed although capture has just been started: with a sink already in place StartCapture
    // returns early, and the lines of the previous run would still be counted.
    Log().Clear();
    // An await left unfinished by the previous run would otherwise pass its deadline on to the
    // first await of this one.
    g_await = Waiting{};
    Scenario::RegisterVerb("order", Order);
    Scenario::RegisterVerb("sameframe", SameFrame);
    Scenario::RegisterVerb("gap", Gap);
    Scenario::RegisterVerb("check", Check);
    Scenario::RegisterVerb("count", Count);
    Scenario::RegisterVerb("await", Await);
    Scenario::RegisterVerb("store", Store);
    Scenario::RegisterVerb("teleport", Teleport);
    Scenario::RegisterVerb("look", Look);
    // What a step does can hang on the shared generator (a zombie's choice of blow); reseeded, the run from
    // there repeats whatever frames came before it (an intro of another length, a flickering lamp).
    Scenario::RegisterVerb("seed", [](const std::vector<std::string>& a, const std::string&, std::string& error) {
        if (a.size() != 1) return error = "seed N", R::Fail;
        char* end = nullptr;
        unsigned long v = std::strtoul(a[0].c_str(), &end, 10);
        // `*end` rejects trailing characters such as "12x". The upper limit matters where unsigned
        // long has 64 bits: the cast below would drop the high bits and seed with another number.
        if (a[0].empty() || *end || v > 0xffffffffUL) return error = "seed N (0 to 4294967295)", R::Fail;
        Random::InitState(uint32_t(v));
        return R::Done;
    });
    // Clears the log and notes the gameplay time in one step, so line counts and "gameplay-gain"
    // are measured from the same moment.
    Scenario::RegisterVerb("mark", [](const std::vector<std::string>&, const std::string&, std::string&) {
        Log().Clear();
        GameController* gc = GameController::Instance();
        g_gameplayAtMark = gc ? gc->gameplayTime() : 0.0f;
        return R::Done;
    });
}

}  // namespace bw
