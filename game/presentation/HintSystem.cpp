// Stand-in hint system: the hint file's texts by key, shown one at a time on a text mesh ahead of the camera.
#include "game/presentation/HintSystem.h"

#include <cmath>
#include <sstream>

#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "engine/core/Resources.h"
#include "engine/math/Quaternion.h"
#include "game/core/TimeManager.h"
#include "game/vr/VRController.h"

namespace bw {

void HintSystem::LoadTexts() {
    _textsLoaded = true;
    auto asset = Resources::LoadText(_hintsFile);
    if (!asset) {
        Debug::LogWarning("HintSystem: no hint file \"{0}\"; hints show their keys", _hintsFile);
        return;
    }
    // One alternative per line: the key, then the words of its text.
    std::string line;
    for (char c : asset->text + "\n") {
        if (c != '\n' && c != '\r') {
            line += c;
            continue;
        }
        std::istringstream words(line);
        line.clear();
        std::string key, word, text;
        if (!(words >> key)) continue;
        while (words >> word) text += (text.empty() ? "" : " ") + word;
        _texts[key].push_back(text);
    }
}

std::string HintSystem::TextFor(const std::string& key) {
    if (!_textsLoaded) LoadTexts();
    auto it = _texts.find(key);
    if (it == _texts.end() || it->second.empty()) return key;
    // Alternatives in turn rather than at random: the stand-in leaves the shared generator alone.
    size_t& next = _nextText[key];
    const std::string& text = it->second[next % it->second.size()];
    ++next;
    return text;
}

TextMesh* HintSystem::EnsureTextMesh() {
    if (TextMesh* t = _textMesh.get()) return t;
    GameObject* go = GameObject::Create("Hint", &transform());
    TextMesh* t = go->AddComponent<TextMesh>();
    t->characterSize = 0.08f;
    t->fontSize = 10;
    t->drawOnTop = true;  // walls must not hide a hint
    t->SetColor(Color(0.92f, 0.9f, 0.82f, 0));
    go->SetActive(false);
    _textMesh = t;
    return t;
}

void HintSystem::ShowHint(const std::string& key, bool waitToCloseEquipment) {
    (void)waitToCloseEquipment;
    _shown.push_back(key);
    Debug::Log("Hint shown: {0}", key);
    _currentText = TextFor(key);
    _timer = 0;
    _alpha = 0;
    TextMesh* t = EnsureTextMesh();
    t->SetText(_currentText);
    Color c = t->color();
    c.a = 0;
    t->SetColor(c);
    Vector3 cam;
    _position = TargetPosition(cam);
    t->transform().SetPosition(_position);
    t->gameObject().SetActive(true);
}

Vector3 HintSystem::TargetPosition(Vector3& cameraPosition) const {
    VRController* vr = VRController::InstanceExists() ? VRController::Instance() : nullptr;
    Transform* cam = vr ? vr->CameraTransform() : nullptr;
    if (!cam) {
        cameraPosition = transform().position();
        return cameraPosition + Vector3(0, -_drop, _distance);
    }
    cameraPosition = cam->position();
    return cameraPosition + cam->forward() * _distance - cam->up() * _drop;
}

void HintSystem::Update() {
    if (_currentText.empty()) return;
    _timer += TimeManager::deltaTime();
    if (_timer < FadeInTime) _alpha = _timer / FadeInTime;
    else if (_timer < FadeInTime + ShowTime) _alpha = 1;
    else if (_timer < FadeInTime + ShowTime + FadeOutTime) _alpha = 1 - (_timer - FadeInTime - ShowTime) / FadeOutTime;
    else {
        _alpha = 0;
        _currentText.clear();
        if (TextMesh* t = _textMesh.get()) t->gameObject().SetActive(false);
        return;
    }
    if (TextMesh* t = _textMesh.get()) {
        Color c = t->color();
        c.a = _alpha;
        t->SetColor(c);
    }
}

void HintSystem::LateUpdate() {
    TextMesh* t = _textMesh.get();
    if (_currentText.empty() || !t) return;
    // The text trails the view a little, so a turn of the head does not drag it rigidly along.
    Vector3 cam;
    Vector3 target = TargetPosition(cam);
    float k = 1 - std::exp(-6.0f * TimeManager::deltaTime());
    _position = _position + (target - _position) * k;
    t->transform().SetPosition(_position);
    Vector3 look = _position - cam;
    if (look.sqrMagnitude() > 1e-6f) t->transform().SetRotation(Quaternion::LookRotation(look));
}

}  // namespace bw
