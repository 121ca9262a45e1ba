// Stand-in for the hint system, to be replaced by the real one: a requested hint is logged and its text floats
// ahead of the camera for a few seconds (one at a time: a new hint replaces the one on screen).
#pragma once
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/math/Vector3.h"
#include "engine/render/Renderers.h"
#include "game/core/Singleton.h"

namespace bw {

class HintSystem : public Singleton<HintSystem> {
    BW_COMPONENT(HintSystem, Singleton<HintSystem>)
public:
    static constexpr float FadeInTime = 2.0f, ShowTime = 4.0f, FadeOutTime = 2.0f;

    void ShowHint(const std::string& key, bool waitToCloseEquipment);
    // The form scene events call (a button's use, a trigger): not waiting for the equipment to close.
    void ShowHint(std::string key) { ShowHint(key, false); }
    const std::vector<std::string>& shownKeys() const { return _shown; }
    // The text on screen ("" when none) and its opacity.
    const std::string& currentText() const { return _currentText; }
    float currentAlpha() const { return _alpha; }
    // The key's text from the hint file, or the key itself when the file has none.
    std::string TextFor(const std::string& key);

    static void DescribeFields(FieldTable& t) {
        t.Editor("_hintsFile", &HintSystem::_hintsFile);
        t.Editor("_distance", &HintSystem::_distance);
        t.Editor("_drop", &HintSystem::_drop);
        t.Method("ShowHint", static_cast<void (HintSystem::*)(std::string)>(&HintSystem::ShowHint));
    }

protected:
    void Update() override;
    void LateUpdate() override;

private:
    void LoadTexts();
    TextMesh* EnsureTextMesh();
    Vector3 TargetPosition(Vector3& cameraPosition) const;

    std::string _hintsFile = "text/hints_en";
    float _distance = 2.0f;  // metres ahead of the camera
    float _drop = 0.3f;      // metres below the line of sight
    std::vector<std::string> _shown;
    std::unordered_map<std::string, std::vector<std::string>> _texts;
    std::unordered_map<std::string, size_t> _nextText;
    bool _textsLoaded = false;
    Ref<TextMesh> _textMesh;
    std::string _currentText;
    float _timer = 0;
    float _alpha = 0;
    Vector3 _position;
};

}  // namespace bw
