/*
 * Plays a sequence of slides, texts and clips in front of the player, then hands over to the menu
 * in MainScene. StartIntro waits for the player scene, prepares the rig and targets the first
 * playable animation; from then on Update drives the state machine through FadeIn, PlayAnimation
 * and FadeOut for each frame. FadeOut ends in SwitchFrame, which brings in the next frame or calls
 * the controller's SwitchAnimation, and that starts a short pause or finishes the intro. The
 * controller's _currentAnimation and _willSwitchAnimation decide which animation runs and whether
 * the machine is updated at all.
 */
#include "game/flow/IntroController.h"

#include <algorithm>

#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "game/core/TimeManager.h"
#include "game/flow/GameController.h"
#include "game/flow/UiText.h"
#include "game/player/Player.h"
#include "game/vr/VRController.h"

namespace bw {

namespace {
float Saturate(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }
// Sums of frame times land a hair under a whole second: a state of 1 s is over after 60 frames, not 61.
constexpr float kEps = 1e-4f;

// The rig's root object joins "MainScene", so that unloading the intro or the outro cannot take it along.
void MoveRigIntoMainScene() {
    VRController* vr = VRController::Instance();
    Scene main = SceneManager::GetSceneByName("MainScene");
    if (!vr || !main.isLoaded()) return;
    GameObject& root = vr->transform().root().gameObject();
    if (root.scene() != main) SceneManager::MoveGameObjectToScene(&root, main);
}

std::string CaptionOf(const IntroAnimation& a) { return a.additionalText.empty() ? std::string() : UiText::Get(a.additionalText); }
}  // namespace

// ---- the state machine ----

void IntroAnimationStateMachine::Init(const IntroAnimation& animation, IntroController& controller) {
    StateMachine::Init(&controller.gameObject());
    // This pointer goes into the controller's Animations vector, so the vector must not be resized
    // while an animation plays.
    Animation = &animation;
    Controller = &controller;
    // The target goes transparent before ShowCurrentFrame gives it new content, so the new slide
    // cannot appear at the alpha the last one left.
    if (animation.animationType == IntroAnimationType::Sprites) IntroController::SetAlpha(controller.SpritesAnimationsTarget.get(), 0);
    if (animation.animationType == IntroAnimationType::Texts) IntroController::SetAlpha(controller.TextAnimationsTarget.get(), 0);
    _currentFrame = 0;
    ShowCurrentFrame();
    if (Text* caption = controller.AdditionalTextTarget.get()) caption->SetText(CaptionOf(animation));
    // A tap can leave the machine in a half-run FadeIn. The forced entry starts the state time
    // from 0 again for the new animation.
    ChangeState<IntroAnimationStates::FadeIn>(true);
}

void IntroAnimationStateMachine::ShowCurrentFrame() {
    // An animation with an empty frame list stops here, since 0 >= 0. A video has no content to
    // set at this point; FadeIn prepares its clip through ShowVideo.
    if (!Animation || !Controller || _currentFrame >= Animation->frameCount()) return;
    if (Animation->animationType == IntroAnimationType::Sprites) {
        if (Image* i = Controller->SpritesAnimationsTarget.get()) i->sprite = Animation->spriteAnimationFrames[size_t(_currentFrame)].sprite;
    } else if (Animation->animationType == IntroAnimationType::Texts) {
        if (Text* t = Controller->TextAnimationsTarget.get()) t->SetText(Animation->textAnimationFrames[size_t(_currentFrame)].text);
    }
}

float IntroAnimationStateMachine::CurrentFrameDuration() const {
    // With no frame to time the result is 0, so PlayAnimation ends on its first update.
    if (!Animation || _currentFrame >= Animation->frameCount()) return 0;
    switch (Animation->animationType) {
    case IntroAnimationType::Sprites: return Animation->spriteAnimationFrames[size_t(_currentFrame)].duration;
    case IntroAnimationType::Texts: return Animation->textAnimationFrames[size_t(_currentFrame)].duration;
    case IntroAnimationType::Video: return Animation->videoClip ? float(Animation->videoClip->length()) : 0;
    }
    return 0;
}

void IntroAnimationStateMachine::SwitchFrame() {
    // With a switch already pending, another SwitchAnimation would advance the index twice and
    // pass over an animation.
    if (!Animation || !Controller || Controller->WillSwitchAnimation()) return;
    if (Animation->animationType == IntroAnimationType::Video) {
        Controller->SwitchAnimation();
        return;
    }
    int n = Animation->frameCount();
    // Wrapping to 0 is the sign that the animation is over: three frames go 0, 1, 2, 0, and a
    // single frame gives (0 + 1) % 1 = 0 at once. The test on n avoids a modulo by zero for an
    // empty list.
    _currentFrame = n > 0 ? (_currentFrame + 1) % n : 0;
    // The controller may start the next animation inside SwitchAnimation, which re-targets this machine;
    // the caption is put back from the animation that is current afterwards.
    if (_currentFrame != 0) {
        ShowCurrentFrame();
        ChangeState<IntroAnimationStates::FadeIn>(true);
    } else {
        Controller->SwitchAnimation();
    }
    if (Animation && Controller)
        if (Text* caption = Controller->AdditionalTextTarget.get()) caption->SetText(CaptionOf(*Animation));
}

// ---- the states ----

namespace IntroAnimationStates {

void BaseIntroAnimataionState::OnEnter(StateMachine& machine) {
    // Derived states call this OnEnter first because they read _introAnimationSM straight
    // afterwards. The cast is unchecked, so these states may only be run by an
    // IntroAnimationStateMachine.
    _introAnimationSM = &static_cast<IntroAnimationStateMachine&>(machine);
    _stateTime = 0;
    _speed = 1;
}

// In the fades _speed makes this time run from 0 to 1 whatever FadeTime is; in PlayAnimation it
// stays 1 and the time is in seconds.
void BaseIntroAnimataionState::Update(StateMachine&) { _stateTime += TimeManager::deltaTime() * _speed; }

void FadeIn::OnEnter(StateMachine& machine) {
    BaseIntroAnimataionState::OnEnter(machine);
    IntroController& c = *_introAnimationSM->Controller;
    // A FadeTime of 2 gives a speed of 0.5, so after one second the state time, and with it the
    // alpha, is 0.5. FadeTime must not be 0.
    _speed = 1.0f / c.FadeTime;
    const IntroAnimation& a = *_introAnimationSM->Animation;
    _hasAdditionalText = !a.additionalText.empty() && a.animationType != IntroAnimationType::Video;
    // Between the frames of one animation the caption is already up and stays so.
    Text* caption = c.AdditionalTextTarget.get();
    // Decided once on entry. Asked again on each update, the test would fail as soon as the first
    // step raised the alpha, and the caption would stay almost invisible.
    _fadeAdditionalText = caption && caption->color().a <= 0;
    // The clip is prepared here but played from PlayAnimation, so the fade-in reveals a still
    // picture.
    if (a.animationType == IntroAnimationType::Video) c.ShowVideo(a);
}

void FadeIn::Update(StateMachine& machine) {
    BaseIntroAnimataionState::Update(machine);
    IntroController& c = *_introAnimationSM->Controller;
    // Snapping to 1 inside the tolerance matters because this is the state's last update: no later
    // step would correct an alpha of 0.9999.
    float a = _stateTime >= 1 - kEps ? 1 : Saturate(_stateTime);
    c.SetTargetAlpha(a);
    if (_hasAdditionalText && _fadeAdditionalText) IntroController::SetAlpha(c.AdditionalTextTarget.get(), a);
    if (_stateTime >= 1 - kEps) machine.ChangeState<PlayAnimation>();
}

void PlayAnimation::OnEnter(StateMachine& machine) {
    BaseIntroAnimataionState::OnEnter(machine);
    _duration = _introAnimationSM->CurrentFrameDuration();
    _fogChanged = false;
    if (_introAnimationSM->Animation->animationType == IntroAnimationType::Video)
        if (VideoPlayer* p = _introAnimationSM->Controller->VideoPlayer.get()) p->Play();
}

void PlayAnimation::Update(StateMachine& machine) {
    BaseIntroAnimataionState::Update(machine);
    // Some way into a video the fog closes round the viewer.
    if (!_fogChanged && _introAnimationSM->Animation->animationType == IntroAnimationType::Video &&
        _stateTime >= 0.15f * _duration - kEps) {
        // A 20-second clip gets here at 0.15 * 20 = 3 seconds. The flag limits the change to once
        // per entry into this state.
        _fogChanged = true;
        _introAnimationSM->Controller->ChangeParticlesEmmision();
    }
    // The end of a clip is judged by elapsed state time against its length, not by asking the
    // player.
    if (_stateTime >= _duration - kEps) machine.ChangeState<FadeOut>();
}

void FadeOut::OnEnter(StateMachine& machine) {
    BaseIntroAnimataionState::OnEnter(machine);
    IntroController& c = *_introAnimationSM->Controller;
    _speed = 1.0f / c.FadeTime;
    const IntroAnimation& a = *_introAnimationSM->Animation;
    _hasAdditionalText = !a.additionalText.empty() && a.animationType != IntroAnimationType::Video;
    // The caption leaves with the last frame: with three slides, frames 0 and 1 keep it up and
    // frame 2 (2 + 1 >= 3) fades it.
    _fadeAdditionalText = _introAnimationSM->WillNextFrameSwitchAnimation();
}

void FadeOut::Update(StateMachine& machine) {
    BaseIntroAnimataionState::Update(machine);
    IntroController& c = *_introAnimationSM->Controller;
    // The last step lands on 0 exactly: the next animation's fade-in asks whether the caption is gone.
    float a = _stateTime >= 1 - kEps ? 0 : 1 - Saturate(_stateTime);
    c.SetTargetAlpha(a);
    if (_hasAdditionalText && _fadeAdditionalText) IntroController::SetAlpha(c.AdditionalTextTarget.get(), a);
    if (_stateTime < 1 - kEps) return;
    if (_introAnimationSM->Animation->animationType == IntroAnimationType::Video) c.HideVideo();
    // SwitchFrame comes last because it can change the state or, through the controller, finish
    // the intro.
    _introAnimationSM->SwitchFrame();
}

}  // namespace IntroAnimationStates

// ---- the controller ----

void IntroController::SetAlpha(Text* t, float a) {
    // A null target is ignored, so callers can pass an unassigned reference's pointer without a
    // check.
    if (t) t->SetColor(Color(1, 1, 1, a));
}

void IntroController::SetAlpha(Image* i, float a) {
    if (i) i->SetColor(Color(1, 1, 1, a));
}

void IntroController::SetTargetAlpha(float a) {
    if (!_stateMachine || !_stateMachine->Animation) return;
    switch (_stateMachine->Animation->animationType) {
    case IntroAnimationType::Sprites: SetAlpha(SpritesAnimationsTarget.get(), a); break;
    case IntroAnimationType::Texts: SetAlpha(TextAnimationsTarget.get(), a); break;
    case IntroAnimationType::Video:
        if (MeshRenderer* r = VideoTargetRenderer.get()) r->material()->SetColor(Color(1, 1, 1, a));
        break;
    }
}

void IntroController::HideAllTargets() {
    // All targets are cleared whatever the current type. The caption's alpha of 0 is also what
    // tells the next FadeIn to fade it in.
    SetAlpha(TextAnimationsTarget.get(), 0);
    SetAlpha(SpritesAnimationsTarget.get(), 0);
    SetAlpha(AdditionalTextTarget.get(), 0);
    HideVideo();
}

bool IntroController::CanPlay(const IntroAnimation& a) const {
    // Sprites and texts pass even with no frames; such an animation just runs its fades around a
    // zero duration.
    return a.animationType != IntroAnimationType::Video || (a.videoClip && VideoPlayer && VideoTargetRenderer);
}

void IntroController::ShowVideo(const IntroAnimation& a) {
    // The bw:: is needed because the member called VideoPlayer hides the class of the same name in
    // here.
    bw::VideoPlayer* p = VideoPlayer.get();
    MeshRenderer* surface = VideoTargetRenderer.get();
    if (!p || !surface) return;
    // Nothing of an earlier clip may show: the texture is cleared, then holds this clip's first frame.
    p->Clear();
    p->SetClip(a.videoClip);
    p->Prepare();
    Material* m = surface->material();
    if (p->targetTexture()) m->SetMainTexture(p->targetTexture());
    // Made transparent before the renderer is enabled, otherwise the picture would pop in ahead of
    // the fade.
    m->SetColor(Color(1, 1, 1, 0));
    surface->SetEnabled(true);
}

void IntroController::HideVideo() {
    if (bw::VideoPlayer* p = VideoPlayer.get()) {
        p->Stop();
        p->Clear();
    }
    if (MeshRenderer* r = VideoTargetRenderer.get()) r->SetEnabled(false);
}

void IntroController::Start() { StartCoroutine(StartIntro()); }

Routine IntroController::StartIntro() {
    if (!Player::IsPlayerSceneLoaded()) Player::LoadPlayerScene();
    if (AudioSource* m = Audio.get()) m->Stop();
    // Both conditions are needed: the code below uses the rig without a null check.
    co_await WaitUntil([] { return Player::IsPlayerSceneLoaded() && VRController::InstanceExists(); });
    Debug::Log("Intro started");
    VRController* vr = VRController::Instance();
    if (AudioSource* m = Audio.get()) m->Play();
    vr->SetUseGravity(false);
    vr->BlockMovement();
    vr->AddFastTapEvent({this, &IntroController::FastTap});
    // Records that a handler is registered, so that IntroFinished and OnDestroy between them
    // remove it once.
    _tapRegistered = true;
    vr->SetCamerasFar(100);
    HideAllTargets();
    _currentAnimation = 0;
    // Keeps Update idle until an animation has been targeted below.
    _finished = true;
    // A video without its clip, player or surface is passed over rather than leaving the screen black.
    for (const IntroAnimation& a : Animations)
        if (!CanPlay(a)) Debug::LogError("IntroController: a video animation without its clip, VideoPlayer or VideoTargetRenderer; skipped");
    while (_currentAnimation < int(Animations.size()) && !CanPlay(Animations[size_t(_currentAnimation)])) ++_currentAnimation;
    if (_currentAnimation < int(Animations.size())) {
        _stateMachine = std::make_unique<IntroAnimationStateMachine>();
        InitAnimation(_currentAnimation);
        _finished = false;
    } else {
        // Nothing to show would keep the player in the dark for ever.
        Debug::LogWarning("IntroController: the intro has no animation to show; straight to the menu");
        // FinishIntro, started from here, waits for MainScene, and the load is requested at the
        // end of this same coroutine, so this branch must fall through rather than return.
        IntroFinished();
    }
    const float start = Time::time();
    co_await WaitUntil([start] { return Time::time() - start >= 1.0f - 1e-4f; });
    // A MainScene that is already there is not loaded a second time.
    if (!SceneManager::GetSceneByName("MainScene").IsValid()) SceneManager::LoadSceneAsync("MainScene");
}

void IntroController::InitAnimation(int index) {
    // Neither the machine nor the index is checked: callers create the machine first and pass an
    // index that CanPlay has accepted.
    _stateMachine->Init(Animations[size_t(index)], *this);
}

void IntroController::Update() {
    if (_finished || !_stateMachine || !VRController::InstanceExists()) return;
    if (!_willSwitchAnimation) {
        _stateMachine->Update();
        return;
    }
    // During the pause between animations the machine is not updated at all. An interval of 0
    // starts the next animation on the following Update.
    _betweenAnimationsTimer += TimeManager::deltaTime();
    if (_betweenAnimationsTimer >= BetweenAnimationsInterval - kEps) {
        _willSwitchAnimation = false;
        InitAnimation(_currentAnimation);
    }
}

void IntroController::SwitchAnimation() {
    // Unplayable videos are stepped over: from index 1, with such a video at 2, the index lands on
    // 3. Running past the end finishes the intro.
    _currentAnimation += 1;
    while (_currentAnimation < int(Animations.size()) && !CanPlay(Animations[size_t(_currentAnimation)])) ++_currentAnimation;
    if (_currentAnimation >= int(Animations.size())) {
        IntroFinished();
        return;
    }
    // Reset here because the previous pause left the timer at its full interval.
    _betweenAnimationsTimer = 0;
    _willSwitchAnimation = true;
}

void IntroController::FastTap() {
    // A tap during the pause would skip an animation the player has not yet seen, so it is
    // dropped.
    if (_willSwitchAnimation || _finishCalled) return;
    bool allDone = _currentAnimation >= int(Animations.size());
    if (!allDone && !Animations[size_t(_currentAnimation)].skippable) return;
    Debug::Log("Intro skipped");
    // A skip drops the whole animation, not one frame, and its FadeOut never completes, so the
    // targets have to be hidden by hand.
    HideAllTargets();
    SwitchAnimation();
}

void IntroController::ChangeParticlesEmmision() {
    if (ParticleSystem* p = FakeFogParticles.get()) {
        p->SetShape(ParticleShape::Hemisphere);
        p->main.shellOnly = true;
    }
}

void IntroController::IntroFinished() {
    if (_finishCalled) return;
    _finishCalled = true;
    _finished = true;
    // Removal needs a living rig; the flag is cleared either way, so OnDestroy does not try again.
    if (_tapRegistered && VRController::InstanceExists()) VRController::Instance()->RemoveFastTapEvent({this, &IntroController::FastTap});
    _tapRegistered = false;
    if (VRController* vr = VRController::Instance()) vr->SetCamerasFar(35);
    StartCoroutine(FinishIntro());
}

Routine IntroController::FinishIntro() {
    // Without this exit the wait below would never end when the build has no MainScene.
    if (!SceneManager::IsInBuild("MainScene")) co_return;
    co_await WaitUntil([] { return SceneManager::IsSceneLoaded("MainScene"); });
    SceneManager::SetActiveScene(SceneManager::GetSceneByName("MainScene"));
    // MoveRigIntoMainScene gives up silently if the scene is not loaded, so it has to come after
    // the wait.
    MoveRigIntoMainScene();
    Debug::Log("Intro finished");
    if (GameController* gc = GameController::Instance()) gc->BackToMenu();
}

void IntroController::OnApplicationPause(bool paused) {
    AudioSource* m = Audio.get();
    if (!m) return;
    // Music that was not playing is not marked, so resuming the application cannot start a track
    // this pause did not stop.
    if (paused && m->isPlaying()) {
        m->Pause();
        _musicPausedByApp = true;
    } else if (!paused && _musicPausedByApp) {
        m->UnPause();
        _musicPausedByApp = false;
    }
}

void IntroController::OnApplicationQuit() {
    if (AudioSource* m = Audio.get()) m->Stop();
}

void IntroController::OnDestroy() {
    // Covers destruction before the intro has finished, when the rig would otherwise keep a
    // handler bound to a dead controller.
    if (_tapRegistered && VRController::InstanceExists()) VRController::Instance()->RemoveFastTapEvent({this, &IntroController::FastTap});
    _tapRegistered = false;
}

}  // namespace bw
