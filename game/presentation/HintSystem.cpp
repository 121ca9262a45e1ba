// The hint system, its floating hints and the hint triggers.
#include "game/presentation/HintSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/core/Resources.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/math/Mathf.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Random.h"
#include "engine/physics/Collider.h"
#include "game/core/LayerManager.h"
#include "game/core/MxMath.h"
#include "game/core/TimeManager.h"
#include "game/presentation/Language.h"
#include "game/vr/MxDebugMenu.h"
#include "game/vr/VRController.h"

namespace bw {

namespace {
// Shows short texts that float in front of the player. A HintTrigger passes a key to
// HintSystem::ShowHint, which draws one of the key's texts, marks it as in use and gives it to a
// pooled Hint, at once or after the equipment has closed. The Hint fades in, stays and fades out
// by itself, then deactivates its object, which returns it to the pool and frees the text through
// OnDisable. The pool, the in-use map and the generation counter are shared by these steps, so a
// text that ends up not being shown has to be released too.
struct View {
    Vector3 position;
    Vector3 forward{0, 0, 1};  // the rig's forward: where the player looks
    Vector3 up{0, 1, 0};
    Vector3 right{1, 0, 0};
};

// The camera and the rig's forward of this moment; without a rig (a bare test scene) the view from `fallback`.
View CurrentView(const Transform& fallback) {
    View v;
    VRController* vr = VRController::InstanceExists() ? VRController::Instance() : nullptr;
    Transform* cam = vr ? vr->CameraTransform() : nullptr;
    if (!cam) {
        v.position = fallback.position();
        return v;
    }
    v.position = cam->position();
    v.up = cam->up();
    v.right = cam->right();
    Vector3 f = vr->Forward();
    // A forward vector too short to normalise gives no direction, so the camera's own forward
    // stands in.
    v.forward = f.sqrMagnitude() > 1e-8f ? f.normalized() : cam->forward();
    return v;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

// ---------------------------------------------------------------- Hint

void Hint::DescribeFields(FieldTable& t) {
    // LateUpdate divides by both fade times, hence their lower limit above zero. _showTime is just
    // compared, so 0 is allowed there.
    t.Editor("_fadeInTime", &Hint::_fadeInTime).Range(0.01, 60);
    t.Editor("_fadeOutTime", &Hint::_fadeOutTime).Range(0.01, 60);
    t.Editor("_showTime", &Hint::_showTime).Range(0, 600);
    t.Editor("_fadeInAnimationCurve", &Hint::_fadeInAnimationCurve);
    t.Editor("_fadeOutAnimationCurve", &Hint::_fadeOutAnimationCurve);
}

void Hint::Awake() { _textMesh = GetComponent<TextMesh>(); }

// An inactive hint counts as fully transparent, whatever alpha its text colour still holds.
float Hint::alpha() const {
    TextMesh* t = _textMesh.get();
    return t && gameObject().activeSelf() ? t->color().a : 0.0f;
}

void Hint::SetAlpha(float a) {
    if (TextMesh* t = _textMesh.get()) {
        Color c = t->color();
        c.a = Mathf::Clamp01(a);
        t->SetColor(c);
    }
}

// Spreads hints around the line of sight in five sectors of 72 degrees, with a random angle inside
// the sector. As the counter grows k runs through 0, 2, 4, 1, -2, and -2 covers -144 to -72
// degrees, the same as sector 3. Successive hints are therefore two sectors apart and do not land
// in neighbouring ones.
Vector3 Hint::CalculateOffset(const Vector3& right, const Vector3& up, const Vector3& forward) {
    ++_hintsShown;
    const int a = (_hintsShown % 5) * 2 - 2;
    const int k = a % 5;  // C++'s remainder keeps the sign of a: 0, 2, 4, 1, -2, 0, ...
    const float s = Random::Range(float(k), float(k + 1));
    Vector3 d = (right + up).normalized();
    d = Quaternion::AngleAxis(s * 72.0f, forward.normalized()) * d;
    return d * _hintCircleRadius;
}

void Hint::Place(const Vector3& position, const Vector3& camera) {
    transform().SetPosition(position);
    const Vector3 look = position - camera;
    // The text looks along the line from the camera to itself. When both points coincide there is
    // no such direction, and the old rotation is kept.
    if (look.sqrMagnitude() > 1e-8f) transform().SetRotation(Quaternion::LookRotation(look));
}

void Hint::ShowHint(const std::string& text, const Vector3& initialPosition, float distanceFromCamera) {
    // A pooled copy has not woken yet the first time it is handed out.
    if (!_textMesh) _textMesh = GetComponent<TextMesh>();
    _text = text;
    if (TextMesh* t = _textMesh.get()) t->SetText(text);
    SetAlpha(0);
    const View v = CurrentView(transform());
    // The axes come from the world's up rather than the camera's, so a tilted head does not tilt
    // the circle the offsets lie on.
    const Vector3 r = Vector3::Cross(Vector3::up(), v.forward);
    const Vector3 u = Vector3::Cross(v.forward, r);
    _offset = CalculateOffset(r, u, v.forward);
    _currentPosition = initialPosition;
    _distanceFromCamera = distanceFromCamera;
    _currentState = HintState::FadeIn;
    _stateTimer = 0;
    Place(_currentPosition + _offset, v.position);
    // Activated last, when text, zero alpha, state and position are set, so that nothing from the
    // object's previous use can appear. An inactive object is what TakeHintObject regards as free.
    gameObject().SetActive(true);
}

// Aims at a point _distanceFromCamera ahead of the view, lifted by the curve of the current fade,
// and lets _currentPosition follow it. The state timer restarts at each change of state, so time
// left over from one phase is not carried into the next.
void Hint::LateUpdate() {
    const float dt = TimeManager::deltaTime();
    _stateTimer += dt;
    const View v = CurrentView(transform());
    const Vector3 c = v.position + v.forward * _distanceFromCamera;
    Vector3 target = c;
    switch (_currentState) {
        case HintState::FadeIn: {
            const float t = _stateTimer / _fadeInTime;
            // On the last frame t can pass 1; SetAlpha clamps it, so the text enters the Show
            // state fully opaque.
            SetAlpha(t);
            target = c + Vector3::up() * _fadeInAnimationCurve.Evaluate(t);
            if (t >= 1) {
                _currentState = HintState::Show;
                _stateTimer = 0;
            }
            break;
        }
        case HintState::Show:
            if (_stateTimer >= _showTime) {
                _currentState = HintState::FadeOut;
                _stateTimer = 0;
            }
            break;
        case HintState::FadeOut: {
            const float t = _stateTimer / _fadeOutTime;
            SetAlpha(1 - t);
            target = c + Vector3::up() * _fadeOutAnimationCurve.Evaluate(t);
            if (t >= 1) {
                gameObject().SetActive(false);  // frees the text
                return;
            }
            break;
        }
    }
    _currentPosition = MxMath::MoveTowards(_currentPosition, target, dt, _hintMoveSpeed);
    const float gameTime = float(Time::time()) * 0.75f;
    const float px = Mathf::PerlinNoise(gameTime, 0);
    const float py = Mathf::PerlinNoise(0, gameTime);
    // The sway and the circle offset go into the drawn position but not into _currentPosition, so
    // they do not add up from frame to frame. A noise value of 0.75 shifts the text by 0.5 along
    // its axis. The two samples walk along different axes of the noise, which keeps the vertical
    // and sideways motion from being the same.
    const Vector3 p = _currentPosition + v.up * ((py - 0.5f) * 2) + v.right * ((px - 0.5f) * 2) + _offset;
    Place(p, v.position);
}

void Hint::OnDisable() {
    // Pool objects that have not shown anything have an empty text and therefore nothing to
    // release.
    if (_applicationQuitting || _text.empty()) return;
    if (HintSystem* h = HintSystem::InstanceExists() ? HintSystem::Instance() : nullptr) h->StopUsingHint(_text);
}

// ---------------------------------------------------------------- HintSystem

void HintSystem::DescribeFields(FieldTable& t) {
    t.Editor("_hintsFiles", &HintSystem::_hintsFiles);
    t.Editor("_hintObject", &HintSystem::_hintObject);
    t.Editor("_hintInitialOffset", &HintSystem::_hintInitialOffset).Range(0.1, 100);
    t.Method("ShowLastAgain", &HintSystem::ShowLastAgain);
    t.Method("ShowHint", static_cast<void (HintSystem::*)(std::string)>(&HintSystem::ShowHint));
}

// Adds one text to the key's list for each line, so a key on several lines gets several
// alternatives for ShowHint to draw from. A line of "jump", a tab and "Press  A" with two spaces
// becomes the key "jump" with the text "Press A".
void HintSystem::ReadHintFile(std::string_view text, HintTable& table) {
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        size_t end = i;
        while (end < n && text[end] != '\n' && text[end] != '\r') ++end;
        std::string_view line = text.substr(i, end - i);
        // In a file with "\r\n" endings the "\n" then yields an empty line, which has no key and
        // is skipped below.
        i = end + 1;
        // Words split at spaces and tabs; the first is the key, the rest joined by single spaces.
        std::string key, joined;
        size_t p = 0;
        while (p < line.size()) {
            while (p < line.size() && IsBlank(line[p])) ++p;
            size_t q = p;
            while (q < line.size() && !IsBlank(line[q])) ++q;
            if (q > p) {
                std::string_view word = line.substr(p, q - p);
                if (key.empty()) key = word;
                else {
                    if (!joined.empty()) joined += ' ';
                    joined += word;
                }
            }
            p = q;
        }
        if (!key.empty()) table[key].push_back(std::move(joined));
    }
}

std::string HintSystem::LocalisedPath(const std::string& path) {
    const std::string translated = TranslatedTextPath(path);
    return !translated.empty() && TextFileExists(translated) ? translated : path;
}

// Builds the table file by file: the English texts first, then the translation in their place
// where one exists. Files are merged only after that, so a key found in two files offers the texts
// of both. A file without an English version is skipped together with its translation.
void HintSystem::LoadTexts() {
    _hintsTexts.clear();
    for (const std::string& file : _hintsFiles) {
        auto english = Resources::LoadText(file);
        if (!english) {
            Debug::LogError("HintSystem: no hint file \"{0}\"", file);
            continue;
        }
        HintTable own;
        ReadHintFile(english->text, own);
        const std::string translated = TranslatedTextPath(file);
        if (!translated.empty()) {
            auto local = Resources::LoadText(translated);
            if (!local) {
                Debug::LogWarning("HintSystem: no hint file \"{0}\"; the English \"{1}\" is shown", translated, file);
            } else {
                HintTable localTable;
                ReadHintFile(local->text, localTable);
                // A key the translation lacks keeps its English texts, so a half-done translation never loses
                // a hint.
                for (auto& [key, texts] : own)
                    if (!localTable.count(key)) {
                        Debug::LogWarning("HintSystem: {0}: no hint {1}; the English one is shown", translated, key);
                        // Moving out of own is fine here, because own is replaced as a whole right
                        // after the loop.
                        localTable.emplace(key, std::move(texts));
                    }
                own = std::move(localTable);
            }
        }
        for (auto& [key, texts] : own) {
            auto& list = _hintsTexts[key];
            list.insert(list.end(), std::make_move_iterator(texts.begin()), std::make_move_iterator(texts.end()));
        }
    }
    // The reverse table lets VisibleAlpha get from a text on screen back to its key. emplace keeps
    // the first entry, so a text listed under two keys belongs to the first one met.
    _keyOfText.clear();
    for (const auto& [key, texts] : _hintsTexts)
        for (const std::string& text : texts) _keyOfText.emplace(text, key);
}

void HintSystem::Awake() {
    Base::Awake();
    // Without a stored setting the default of 1 applies, so hints start switched on.
    _hintsOn = PlayerPrefs::GetInt(_hintsPlayerPrefsHeader, 1) == 1;
    LoadTexts();
    // The command captures nothing and looks the system up when it runs, so it holds no pointer to
    // this object.
    MxDebugMenu::AddCommand("Hints/Show last again", [] {
        if (HintSystem* h = HintSystem::Instance()) h->ShowLastAgain();
    });
}

void HintSystem::OnDestroy() {
    MxDebugMenu::RemoveCommand("Hints/Show last again");
    Base::OnDestroy();
}

// Runs once, from Start or earlier if a hint is requested before that. The template joins the pool
// itself, which is why one copy fewer than InitialHints is made.
void HintSystem::EnsurePool() {
    if (_poolMade) return;
    _poolMade = true;
    Hint* original = _hintObject.get();
    if (!original) {
        // A hint system made without a template (tests, a bare room): the look the building's uses.
        GameObject* go = GameObject::Create("Hint", &transform());
        go->SetActive(false);
        auto* text = go->AddComponent<TextMesh>();
        text->characterSize = 0.1f;
        text->fontSize = 10;
        text->drawOnTop = true;
        text->SetColor(Color(1, 1, 1, 0));
        original = go->AddComponent<Hint>();
        _hintObject = original;
    }
    for (int i = 0; i < InitialHints - 1; ++i) {
        GameObject* copy = Object::Instantiate(original->gameObject(), &transform());
        copy->SetActive(false);
        _spawnedHintObjects.emplace_back(copy->GetComponent<Hint>());
    }
    original->gameObject().SetActive(false);
    original->transform().SetParent(&transform());
    _spawnedHintObjects.emplace_back(original);
}

void HintSystem::Start() { EnsurePool(); }

void HintSystem::Update() {
    if (Input::GetKeyDown(KeyCode::R) && !MxDebugMenu::IsShown()) ShowLastAgain();
}

bool HintSystem::InUse(const std::string& text) const {
    auto it = _hintsInUse.find(text);
    // Released texts stay in the map with the value false, so finding an entry is not enough.
    return it != _hintsInUse.end() && it->second;
}

int HintSystem::inUseCount() const {
    return int(std::count_if(_hintsInUse.begin(), _hintsInUse.end(), [](const auto& e) { return e.second; }));
}

void HintSystem::ShowHint(const std::string& id, bool waitToCloseEquipment) {
    // Recorded before the checks, so requests for unknown keys or with hints switched off are
    // included.
    _requested.push_back(id);
    if (!_hintsOn) return;
    auto it = _hintsTexts.find(id);
    if (it == _hintsTexts.end() || it->second.empty()) return;
    const std::vector<std::string>& texts = it->second;
    const std::string* text = &texts[size_t(Random::Range(0, int(texts.size())))];
    // The redraws are limited because each one may hit a text already in use again. A key with a
    // single text that is on screen draws the same one every time and leaves through the check
    // below.
    for (int i = 0; i < MaxRedraws && InUse(*text); ++i) text = &texts[size_t(Random::Range(0, int(texts.size())))];
    if (InUse(*text)) return;  // never the same text twice on screen
    // Marked before the equipment check, so a text that is still held back cannot be drawn a
    // second time.
    _hintsInUse[*text] = true;
    _lastKey = id;
    _lastText = *text;
    Debug::Log("Hint shown: {0}", id);
    if (waitToCloseEquipment && EquipmentShown()) {
        // The object is taken when the hint really shows, so a held hint never blocks one shown meanwhile.
        _held.push_back({*text, _generation});
        StartCoroutine(WaitForEquipment(*text, _generation));
        return;
    }
    Present(*text);
}

// Repeats the same text instead of drawing another for the key, and does not wait for the
// equipment to close.
void HintSystem::ShowLastAgain() {
    if (!_hintsOn || _lastText.empty() || InUse(_lastText)) return;
    _hintsInUse[_lastText] = true;
    Debug::Log("Hint shown: {0}", _lastKey);
    Present(_lastText);
}

// Takes the text by value, since the coroutine lives on after ShowHint has returned and a
// reference could dangle. The generation is the one current at the request; SetHintsOn raises it,
// which ends the wait.
Routine HintSystem::WaitForEquipment(std::string text, int generation) {
    while (EquipmentShown() && generation == _generation) co_await NextFrame();
    std::erase_if(_held, [&](const Held& h) { return h.generation == generation && h.text == text; });
    // Hints switched off while it waited: it was dropped and its text freed then.
    if (generation != _generation || !_hintsOn) co_return;
    Present(text);
}

// Hands out the first inactive object, and grows the pool by one copy when all are showing. The
// result is null if no object is free and the template is gone.
Hint* HintSystem::TakeHintObject() {
    EnsurePool();
    for (const Ref<Hint>& h : _spawnedHintObjects)
        if (Hint* hint = h.get(); hint && !hint->gameObject().activeSelf()) return hint;
    Hint* original = _hintObject.get();
    if (!original) return nullptr;
    GameObject* copy = Object::Instantiate(original->gameObject(), &transform());
    copy->SetActive(false);
    Hint* hint = copy->GetComponent<Hint>();
    _spawnedHintObjects.emplace_back(hint);
    return hint;
}

void HintSystem::Present(const std::string& text) {
    Hint* hint = TakeHintObject();
    if (!hint) {
        // The caller has already marked the text. Without the release it would count as on screen
        // and could not be drawn again.
        StopUsingHint(text);
        return;
    }
    const View v = CurrentView(transform());
    hint->ShowHint(text, v.position + v.forward * _hintInitialOffset, _hintInitialOffset);
}

void HintSystem::StopUsingHint(const std::string& text) {
    auto it = _hintsInUse.find(text);
    if (it != _hintsInUse.end()) it->second = false;
}

// Does nothing if the value is unchanged; otherwise the choice is saved at once, and visible and
// held hints are dropped in either direction.
void HintSystem::SetHintsOn(bool on) {
    if (on == _hintsOn) return;
    _hintsOn = on;
    PlayerPrefs::SetInt(_hintsPlayerPrefsHeader, on ? 1 : 0);
    PlayerPrefs::Save();
    for (const Ref<Hint>& h : _spawnedHintObjects)
        if (Hint* hint = h.get(); hint && hint->gameObject().activeSelf()) hint->gameObject().SetActive(false);
    // Held hints are dropped with the visible ones: nothing asked for before the switch shows after it.
    ++_generation;
    _held.clear();
    // Held texts have no Hint object whose OnDisable could free them, so the whole map is emptied
    // here.
    _hintsInUse.clear();
}

std::vector<Hint*> HintSystem::VisibleHints() const {
    std::vector<Hint*> out;
    for (const Ref<Hint>& h : _spawnedHintObjects)
        if (Hint* hint = h.get(); hint && hint->gameObject().activeSelf()) out.push_back(hint);
    return out;
}

// Returns the strongest alpha among the visible hints of this key, or 0 when none is showing.
float HintSystem::VisibleAlpha(const std::string& key) const {
    float best = 0;
    for (Hint* h : VisibleHints()) {
        auto it = _keyOfText.find(h->text());
        if (it != _keyOfText.end() && it->second == key) best = std::max(best, h->alpha());
    }
    return best;
}

// ---------------------------------------------------------------- HintTrigger

void HintTrigger::DescribeFields(FieldTable& t) {
    t.Editor("_hintKey", &HintTrigger::_hintKey, DoNotSave);
    t.Editor("_once", &HintTrigger::_once, DoNotSave);
    t.Editor("_type", &HintTrigger::_type, DoNotSave);
    t.Editor("_cooldownRange", &HintTrigger::_cooldownRange, DoNotSave);
    t.Serialized("_stayTime", &HintTrigger::_stayTime, DoNotSave);
    t.Serialized("_currentCooldown", &HintTrigger::_currentCooldown, DoNotSave);
}

void HintTrigger::Awake() {
    Base::Awake();
    DrawCooldown();
}

bool HintTrigger::IsPlayer(const Collider& other) const {
    return other.gameObject().layer() == LayerManager::PlayerLayer();
}

void HintTrigger::DrawCooldown() { _currentCooldown = Random::Range(_cooldownRange.x, _cooldownRange.y); }

void HintTrigger::Fire() {
    if (HintSystem* h = HintSystem::Instance()) h->ShowHint(_hintKey, true);
    // ShowHint does not report whether anything appeared, so a one-time trigger is used up even
    // when hints are switched off. The trigger handlers test enabled(), which is what silences it
    // afterwards.
    if (_once) SetEnabled(false);
}

void HintTrigger::OnTriggerEnter(Collider& other) {
    if (!enabled()) return;
    if (_type == HintTriggerType::OnEnter) {
        if (IsPlayer(other)) Fire();
        return;
    }
    // Any collider restarts the wait, as the trigger was authored to behave.
    _stayTime = 0;
    DrawCooldown();
}

// Adds up the time the player stays and fires when the drawn cooldown is reached: with steps of
// 0.02 s, a cooldown of 2.5 s takes about 125 calls.
void HintTrigger::OnTriggerStay(Collider& other) {
    if (!enabled() || _type != HintTriggerType::OnStay || !IsPlayer(other)) return;
    // Called once per physics step: the step is what passed, whatever the frame rate.
    _stayTime += Time::fixedDeltaTime();
    if (_stayTime < _currentCooldown) return;
    // A new wait is drawn before firing, so without _once the hint comes again at random intervals
    // for as long as the player stays.
    DrawCooldown();
    _stayTime = 0;
    Fire();
}

void HintTrigger::OnTriggerExit(Collider& other) {
    if (!enabled() || _type != HintTriggerType::OnExit || !IsPlayer(other)) return;
    Fire();
}

}  // namespace bw
