// The intro: a sequence of "animations" (slides of sprites or of texts) fading in and out one frame at a time
// in front of the player, over fog and music, while the main scene loads behind it. A fast tap skips the
// skippable ones. When the last one ends the main scene becomes active and the game controller opens the menu.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/core/EnumNames.h"
#include "engine/core/Ref.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderers.h"
#include "engine/render/Texture.h"
#include "engine/render/UI.h"
#include "engine/render/Video.h"
#include "game/core/StateMachine.h"

namespace bw {

class ContentCheck;
class IntroController;

enum class IntroAnimationType { Sprites = 0, Texts = 1, Video = 2 };
BW_ENUM_NAMES(IntroAnimationType, "Sprites", "Texts", "Video")

struct SpriteAnimationFrame {
    std::shared_ptr<Texture> sprite;
    float duration = 1;
    static void DescribeFields(FieldTable& t) {
        t.Public("sprite", &SpriteAnimationFrame::sprite);
        t.Public("duration", &SpriteAnimationFrame::duration).Range(0, 3600);
    }
};

struct TextAnimationFrame {
    std::string text;
    float duration = 1;
    static void DescribeFields(FieldTable& t) {
        t.Public("text", &TextAnimationFrame::text);
        t.Public("duration", &TextAnimationFrame::duration).Range(0, 3600);
    }
};

struct IntroAnimation {
    IntroAnimationType animationType = IntroAnimationType::Texts;
    std::vector<SpriteAnimationFrame> spriteAnimationFrames;
    std::vector<TextAnimationFrame> textAnimationFrames;
    // A video animation is one frame lasting the clip, played by the controller's VideoPlayer.
    std::shared_ptr<VideoClip> videoClip;
    // The caption under the slides: a label key of the ui text file (empty for none).
    std::string additionalText;
    bool skippable = false;

    int frameCount() const {
        return animationType == IntroAnimationType::Sprites ? int(spriteAnimationFrames.size())
               : animationType == IntroAnimationType::Texts ? int(textAnimationFrames.size())
                                                            : 1;
    }
    static void DescribeFields(FieldTable& t) {
        t.Public("animationType", &IntroAnimation::animationType);
        t.Public("spriteAnimationFrames", &IntroAnimation::spriteAnimationFrames);
        t.Public("textAnimationFrames", &IntroAnimation::textAnimationFrames);
        t.Public("videoClip", &IntroAnimation::videoClip);
        t.Public("additionalText", &IntroAnimation::additionalText);
        t.Public("skippable", &IntroAnimation::skippable);
    }
};

class IntroAnimationStateMachine : public StateMachine {
public:
    const IntroAnimation* Animation = nullptr;
    IntroController* Controller = nullptr;

    // Targets the current animation's first frame and enters FadeIn (again, if already in it).
    void Init(const IntroAnimation& animation, IntroController& controller);
    float CurrentFrameDuration() const;
    // After a frame's fade-out: the next frame fades in, or the controller moves to the next animation.
    void SwitchFrame();
    bool WillNextFrameSwitchAnimation() const { return Animation && _currentFrame + 1 >= Animation->frameCount(); }
    int currentFrame() const { return _currentFrame; }
    // Puts the current frame's sprite or text on its target.
    void ShowCurrentFrame();

private:
    int _currentFrame = 0;
};

namespace IntroAnimationStates {

class BaseIntroAnimataionState : public StateMachine::State {
public:
    void OnEnter(StateMachine& machine) override;
    void Update(StateMachine& machine) override;
    float stateTime() const { return _stateTime; }

protected:
    IntroAnimationStateMachine* _introAnimationSM = nullptr;
    float _stateTime = 0;
    float _speed = 1;
};

class FadeIn : public BaseIntroAnimataionState {
public:
    void OnEnter(StateMachine& machine) override;
    void Update(StateMachine& machine) override;

private:
    bool _hasAdditionalText = false;
    bool _fadeAdditionalText = false;
};

class PlayAnimation : public BaseIntroAnimataionState {
public:
    void OnEnter(StateMachine& machine) override;
    void Update(StateMachine& machine) override;

private:
    float _duration = 0;
    bool _fogChanged = false;
};

class FadeOut : public BaseIntroAnimataionState {
public:
    void OnEnter(StateMachine& machine) override;
    void Update(StateMachine& machine) override;

private:
    bool _hasAdditionalText = false;
    bool _fadeAdditionalText = false;
};

}  // namespace IntroAnimationStates

class IntroController : public Behaviour {
    BW_COMPONENT(IntroController, Behaviour)
public:
    float FadeTime = 1;
    float BetweenAnimationsInterval = 0.5f;
    Ref<Text> TextAnimationsTarget;
    Ref<Image> SpritesAnimationsTarget;
    Ref<bw::VideoPlayer> VideoPlayer;
    Ref<Text> AdditionalTextTarget;
    Ref<MeshRenderer> VideoTargetRenderer;
    Ref<ParticleSystem> FakeFogParticles;
    Ref<AudioSource> Audio;
    std::vector<IntroAnimation> Animations;

    void SwitchAnimation();
    void FastTap();
    // Once only: a second call (a scene event bound to it, a tap racing the last fade) changes nothing.
    void IntroFinished();
    // The fog closes in around the viewer: its emission becomes a hemisphere shell.
    void ChangeParticlesEmmision();
    bool WillSwitchAnimation() const { return _willSwitchAnimation; }

    // The alpha of a target: the text, sprite or caption; sets keep the colour white.
    static void SetAlpha(Text* t, float a);
    static void SetAlpha(Image* i, float a);
    void SetTargetAlpha(float a);
    void HideAllTargets();
    // A video animation's surface: shown with its clip's first frame ready, or hidden with the player stopped.
    void ShowVideo(const IntroAnimation& a);
    void HideVideo();
    // Whether the animation can be shown: a video needs its clip, the player and the surface.
    bool CanPlay(const IntroAnimation& a) const;

    // Read by tests.
    bool finished() const { return _finished; }
    int currentAnimation() const { return _currentAnimation; }
    const IntroAnimationStateMachine* stateMachine() const { return _stateMachine.get(); }

    static void CheckContent(const IntroController& self, ContentCheck& check);
    static void DescribeFields(FieldTable& t) {
        t.Public("FadeTime", &IntroController::FadeTime).Range(0.01, 60);
        t.Public("BetweenAnimationsInterval", &IntroController::BetweenAnimationsInterval).Range(0, 60);
        t.Public("TextAnimationsTarget", &IntroController::TextAnimationsTarget);
        t.Public("SpritesAnimationsTarget", &IntroController::SpritesAnimationsTarget);
        t.Public("VideoPlayer", &IntroController::VideoPlayer);
        t.Public("AdditionalTextTarget", &IntroController::AdditionalTextTarget);
        t.Public("VideoTargetRenderer", &IntroController::VideoTargetRenderer);
        t.Public("FakeFogParticles", &IntroController::FakeFogParticles);
        t.Public("Audio", &IntroController::Audio);
        t.Public("Animations", &IntroController::Animations);
        t.Method("IntroFinished", &IntroController::IntroFinished);
    }

protected:
    void Start() override;
    void Update() override;
    void OnDestroy() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationQuit() override;

private:
    Routine StartIntro();
    Routine FinishIntro();
    void InitAnimation(int index);

    std::unique_ptr<IntroAnimationStateMachine> _stateMachine;
    float _betweenAnimationsTimer = 0;
    int _currentAnimation = 0;
    bool _finished = true;
    bool _willSwitchAnimation = false;
    bool _finishCalled = false;
    bool _tapRegistered = false;
    bool _musicPausedByApp = false;
};

}  // namespace bw
