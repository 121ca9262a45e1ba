#include "game/flow/OutroSequencer.h"

#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "engine/core/Resources.h"
#include "engine/math/Quaternion.h"
#include "game/core/TimeManager.h"
#include "game/flow/GameController.h"
#include "game/flow/UiText.h"
#include "game/presentation/Fader.h"
#include "game/vr/VRController.h"

namespace bw {

std::string OutroSequencer::Animation::GetText() const { return loadedText; }

// As many lines as the text shows, blank ones included (they take their room on the page too); a final
// line feed ends the last line rather than starting another.
float OutroSequencer::Animation::GetHeight(float fontSize) const {
    if (!hasTextAsset) return float(lines.size()) * fontSize;
    const std::string& t = loadedText;
    if (t.empty()) return 0;
    size_t n = 1;
    for (size_t i = 0; i < t.size(); ++i)
        if (t[i] == '\n' && i + 1 < t.size()) ++n;
    return float(n) * fontSize;
}

void OutroSequencer::Start() {
    for (Animation& a : Animations) {
        if (!a.textAsset.empty()) {
            if (auto asset = Resources::LoadText(a.textAsset)) {
                a.loadedText = asset->text;
                a.hasTextAsset = true;
                continue;
            }
            Debug::LogError("OutroSequencer: the text '{0}' is missing; the page shows its lines", a.textAsset);
        }
        // The lines' labels joined by line feeds between them (none after the last).
        a.loadedText.clear();
        for (size_t i = 0; i < a.lines.size(); ++i) {
            if (i) a.loadedText += '\n';
            a.loadedText += UiText::Get(a.lines[i]);
        }
    }
    for (Animation& a : Animations) {
        // A page that never moves would never end: it stands for as long as its speed says, as a still one.
        if (a.type == AnimationType::BottomToTop && a.value <= 0) {
            Debug::LogError("OutroSequencer: a scrolling page with speed {0} would never end; it stands still instead", a.value);
            a.type = AnimationType::Simple;
            a.value = a.value < 0 ? -a.value : 4;
        }
    }
    if (Text* t = TextObj.get()) {
        _initialTextPosition = t->transform().localPosition();
        _initialTextSize = t->size;
    }
    _currentAnimation = 0;
    if (!Animations.empty()) PlacePage();
    _alpha = 0;
    SetTextAlpha(0);
    _state = State::FadeIn;
    StartCoroutine(Wait());
}

Routine OutroSequencer::Wait() {
    co_await WaitUntil([] { return VRController::InstanceExists(); });
    if (VRController* vr = VRController::Instance()) {
        vr->SetCamerasFar(100);
        vr->SetUseGravity(false);
        vr->BlockMovement();
        vr->transform().root().SetPosition(Vector3());
        // Facing the pages at +z, whichever way the game ended.
        if (Transform* head = vr->HeadTransform()) {
            Transform* cam = vr->CameraTransform();
            float yaw = cam && cam != head ? -cam->localEulerAngles().y : 0.0f;
            head->SetRotation(Quaternion::Euler(0, yaw, 0));
        }
    }
    Debug::Log("Thanks for playing");
    co_await WaitForSeconds(5);
    if (_addFastTap && !_done && VRController::InstanceExists()) {
        VRController::Instance()->AddFastTapEvent({this, &OutroSequencer::FastTap});
        _tapRegistered = true;
    }
}

void OutroSequencer::SetTextAlpha(float a) {
    if (Text* t = TextObj.get()) {
        Color c = t->color();
        c.a = a < 0 ? 0 : a > 1 ? 1 : a;
        t->SetColor(c);
    }
}

void OutroSequencer::PlacePage() {
    Text* t = TextObj.get();
    if (!t || _currentAnimation >= int(Animations.size())) return;
    const Animation& a = Animations[size_t(_currentAnimation)];
    t->SetText(a.GetText());
    if (a.type == AnimationType::Simple) {
        t->alignment = TextAnchor::MiddleCenter;
        t->size = _initialTextSize;
        t->transform().SetLocalPosition(_initialTextPosition);
        return;
    }
    // Scrolling: the text hangs from its position's lower edge, so the position is the page's bottom.
    t->alignment = TextAnchor::LowerCenter;
    t->size = Vector2(_initialTextSize.x, 0);
    float h = a.GetHeight(float(t->fontSize) * t->unitsPerPixel);
    // The area is the parent's image (its size in the parent's units, centred on it); else the text's own.
    float bottom = _initialTextPosition.y - _initialTextSize.y * 0.5f, top = _initialTextPosition.y + _initialTextSize.y * 0.5f;
    if (Transform* parent = t->transform().parent())
        if (Image* area = parent->gameObject().GetComponent<Image>()) {
            bottom = -area->size.y * 0.5f;
            top = area->size.y * 0.5f;
        }
    // The page's top starts at the area's bottom and it scrolls until its last line is past the top.
    _minY = bottom - h;
    _height = h;
    _maxY = top;
    t->transform().SetLocalPosition(Vector3(_initialTextPosition.x, _minY, _initialTextPosition.z));
}

void OutroSequencer::Update() {
    Fader* f = Fader::Instance();
    if (!f || f->IsFading() || _done) return;
    float dt = TimeManager::deltaTime();
    switch (_state) {
    case State::FadeIn:
        _alpha += FadeSpeed * dt;
        SetTextAlpha(_alpha);
        if (_alpha >= 1) _state = State::TextAnimation;
        break;
    case State::TextAnimation: {
        if (_currentAnimation >= int(Animations.size())) {
            _state = State::FadeOut;
            break;
        }
        const Animation& a = Animations[size_t(_currentAnimation)];
        _timer += dt;
        if (a.type == AnimationType::Simple) {
            if (_timer >= a.value) _state = State::FadeOut;
        } else if (Text* t = TextObj.get()) {
            Vector3 p = t->transform().localPosition();
            p.y += a.value * dt;
            t->transform().SetLocalPosition(p);
            if (p.y > _maxY) _state = State::FadeOut;
        } else {
            _state = State::FadeOut;
        }
        break;
    }
    case State::FadeOut:
        _alpha -= FadeSpeed * dt;
        SetTextAlpha(_alpha);
        if (_alpha <= 0) {
            SwitchPage();
            if (!_done) _state = State::FadeIn;
        }
        break;
    }
}

void OutroSequencer::SwitchPage() {
    _timer = 0;
    _currentAnimation += 1;
    if (_currentAnimation < int(Animations.size())) {
        PlacePage();
        return;
    }
    Finish();
    SetEnabled(false);
}

void OutroSequencer::Finish() {
    if (_done) return;
    _done = true;
    // Left registered, the tap would send the next tap in the menu (NEW GAME) back to the menu.
    RemoveTap();
    Debug::Log("Outro finished");
    if (GameController* gc = GameController::Instance()) gc->BackToMenu();
}

void OutroSequencer::FastTap() {
    Debug::Log("Outro skipped");
    Finish();
}

void OutroSequencer::RemoveTap() {
    if (_tapRegistered && VRController::InstanceExists()) VRController::Instance()->RemoveFastTapEvent({this, &OutroSequencer::FastTap});
    _tapRegistered = false;
}

void OutroSequencer::OnDisable() { RemoveTap(); }
void OutroSequencer::OnDestroy() { RemoveTap(); }

}  // namespace bw
