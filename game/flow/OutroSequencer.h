// The closing pages after the finish: text pages shown one after another, each standing still for a time or
// scrolling from the bottom of its area to past the top, with fades between them; then back to the menu.
#pragma once
#include <string>
#include <vector>

#include "engine/core/EnumNames.h"
#include "engine/core/Ref.h"
#include "engine/render/UI.h"
#include "game/core/Singleton.h"

namespace bw {

class ContentCheck;

class OutroSequencer : public Behaviour {
    BW_COMPONENT(OutroSequencer, Behaviour)
public:
    enum class AnimationType { Simple = 0, BottomToTop = 1 };
    enum class State { FadeOut = 0, FadeIn = 1, TextAnimation = 2 };

    // One page.
    struct Animation {
        AnimationType type = AnimationType::Simple;
        std::vector<std::string> lines;  // label keys of the ui text file, one a line; shown when there is no text asset
        std::string textAsset;  // a text file under content/, read when the outro starts; optional
        // Simple: seconds to stand. BottomToTop: scroll speed, area units per second.
        float value = 1;

        std::string loadedText;  // the text asset's text, or the lines' labels, once read when the outro starts
        bool hasTextAsset = false;

        std::string GetText() const;
        // The page's height for lines `fontSize` high.
        float GetHeight(float fontSize) const;

        static void DescribeFields(FieldTable& t) {
            t.Public("type", &Animation::type);
            t.Public("lines", &Animation::lines);
            t.Public("textAsset", &Animation::textAsset);
            t.Public("value", &Animation::value);
        }
    };

    Ref<Text> TextObj;
    float FadeSpeed = 1;
    std::vector<Animation> Animations;

    // The tap that cuts the credits short (only from 5 s in, and only when the scene allows it).
    void FastTap();

    // Read by tests.
    State state() const { return _state; }
    int currentAnimation() const { return _currentAnimation; }
    float minY() const { return _minY; }
    float maxY() const { return _maxY; }
    bool tapRegistered() const { return _tapRegistered; }

    static void CheckContent(const OutroSequencer& self, ContentCheck& check);
    static void DescribeFields(FieldTable& t) {
        t.Public("TextObj", &OutroSequencer::TextObj);
        t.Public("FadeSpeed", &OutroSequencer::FadeSpeed).Range(0.001, 1000);
        t.Public("Animations", &OutroSequencer::Animations);
        t.Editor("_addFastTap", &OutroSequencer::_addFastTap);
    }

protected:
    void Start() override;
    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    Routine Wait();
    void PlacePage();
    void SwitchPage();
    void SetTextAlpha(float a);
    void RemoveTap();
    void Finish();

    Vector3 _initialTextPosition;
    Vector2 _initialTextSize;
    State _state = State::FadeIn;
    float _timer = 0;
    float _alpha = 0;
    int _currentAnimation = 0;
    float _minY = 0, _maxY = 0, _height = 0;
    bool _addFastTap = false;
    bool _tapRegistered = false;
    bool _done = false;
};

BW_ENUM_NAMES(OutroSequencer::AnimationType, "Simple", "BottomToTop")

}  // namespace bw
