/*
 * Slides the options board in and out of the menu and switches the settings its options stand for.
 * Setup reads the current settings into the options, then sorts and places them. Show and Hide
 * first turn off interaction on the side being left, give the matching slide its items and queue
 * it. Update runs one slide at a time, and the slide's finish callback turns on interaction on the
 * side arrived at. The Change methods switch a setting, see that it is stored and set the option's
 * state from the result.
 */
#include "game/flow/Options.h"

#include <algorithm>

#include "engine/audio/AudioListener.h"
#include "engine/base/Log.h"
#include "engine/core/ContentCheck.h"
#include "engine/core/GameObject.h"
#include "engine/core/PlayerPrefs.h"
#include "game/core/TimeManager.h"
#include "game/flow/GameController.h"
#include "game/flow/NewMainMenu.h"
#include "game/player/InteractionHelper.h"
#include "game/player/InteractionPoint.h"
#include "game/player/MovementComponent.h"
#include "game/player/Player.h"
#include "game/presentation/DialogueManager.h"
#include "game/presentation/HintSystem.h"
#include "game/presentation/SoundManager.h"
#include "game/vr/VRController.h"

namespace bw {

namespace {
// Null without a controller, and also when the controller's movement component is of another type.
MovementComponent* Movement() {
    VRController* vr = VRController::Instance();
    return vr ? dynamic_cast<MovementComponent*>(vr->MovementComponent()) : nullptr;
}
template <class T>
T* Manager() {
    // Null tells the caller to work on the stored preference instead of the manager.
    return T::InstanceExists() ? T::Instance() : nullptr;
}
// A switch kept by a manager of the presentation, read from its manager when there is one, else from the
// store the manager will read when it wakes (the same key and default).
bool StoredSwitch(const char* key) { return PlayerPrefs::GetInt(key, 1) == 1; }
// The counterpart of StoredSwitch, which reads 1 as on and takes a key not yet stored as on.
void StoreSwitch(const char* key, bool on) {
    PlayerPrefs::SetInt(key, on ? 1 : 0);
    PlayerPrefs::Save();
}
}  // namespace

void Options::DescribeFields(FieldTable& t) {
    t.Editor("_plane", &Options::_plane);
    t.Editor("_planeShownTransform", &Options::_planeShownTransform);
    t.Editor("_planeHiddenTransform", &Options::_planeHiddenTransform);
    t.Editor("_planeSpeed", &Options::_planeSpeed).Range(0.01, 100);
    t.Editor("_showInteractionPoint", &Options::_showInteractionPoint);
    t.Editor("_hideInteractionPoint", &Options::_hideInteractionPoint);
    t.Editor("_useInteractionButton", &Options::_useInteractionButton);
    t.Editor("_hideInteractionButton", &Options::_hideInteractionButton);
    t.Editor("_interactionButtonScale", &Options::_interactionButtonScale).Range(0.01, 10);
    t.Editor("_hideInteractionButtonScale", &Options::_hideInteractionButtonScale).Range(0.01, 10);
    t.Editor("_mainMenuScript", &Options::_mainMenuScript);
    t.Editor("_optionWidth", &Options::_optionWidth);
    t.Editor("_optionHeight", &Options::_optionHeight);
    t.Editor("_optionHeightOffset", &Options::_optionHeightOffset);
    t.Editor("_optionZOffset", &Options::_optionZOffset);
    t.Editor("_controlsOptionInfo", &Options::_controlsOptionInfo);
    t.Editor("_mainHandOptionInfo", &Options::_mainHandOptionInfo);
    t.Editor("_vrModeOptionInfo", &Options::_vrModeOptionInfo);
    t.Editor("_accelerationTypeOptionInfo", &Options::_accelerationTypeOptionInfo);
    t.Editor("_subtitlesOptionInfo", &Options::_subtitlesOptionInfo);
    t.Editor("_hintsOptionInfo", &Options::_hintsOptionInfo);
    t.Editor("_audioOptionInfo", &Options::_audioOptionInfo);
    t.Editor("_steppedOptionInfos", &Options::_steppedOptionInfos);
    t.Method("Show", &Options::Show);
    t.Method("Hide", &Options::Hide);
    t.Method("ChangeMainHand", &Options::ChangeMainHand);
    t.Method("ChangeControls", &Options::ChangeControls);
    t.Method("ChangeVRMode", &Options::ChangeVRMode);
    t.Method("ChangeAccelerationType", &Options::ChangeAccelerationType);
    t.Method("ChangeSubtitles", &Options::ChangeSubtitles);
    t.Method("ChangeHints", &Options::ChangeHints);
    t.Method("ChangeAudio", &Options::ChangeAudio);
    t.Method("ApplyVolumes", &Options::ApplyVolumes);
    t.Method("ApplySubtitleSize", &Options::ApplySubtitleSize);
}

// The option entries and the menu script are not required: Setup passes over an entry without an
// option, and Show and Hide work without a menu.
void Options::CheckContent(const Options& self, ContentCheck& check) {
    for (auto [field, ref] : {std::pair{"_plane", bool(self._plane)}, std::pair{"_planeShownTransform", bool(self._planeShownTransform)},
                              std::pair{"_planeHiddenTransform", bool(self._planeHiddenTransform)},
                              std::pair{"_showInteractionPoint", bool(self._showInteractionPoint)},
                              std::pair{"_hideInteractionPoint", bool(self._hideInteractionPoint)},
                              std::pair{"_useInteractionButton", bool(self._useInteractionButton)},
                              std::pair{"_hideInteractionButton", bool(self._hideInteractionButton)}})
        if (!ref) check.Fail(self, field, "not set");
}

// ---- tasks ----

bool Options::OptionsTask::Process() {
    // Step answers whether the task is done. The callback runs in the same call that finishes it,
    // so a caller must stop calling Process after true, or restart the task first.
    if (!Step()) return false;
    if (_onTaskFinish) _onTaskFinish();
    return true;
}

// The start position taken here is provisional: the slides are made long before they run, and
// Restart takes it again.
Options::MoveTask::MoveTask(Transform* transform, Transform* target, float speed, Callback onFinish)
    : OptionsTask(std::move(onFinish)), _transform(transform), _target(target), _speed(speed) {
    if (transform) _initPosition = transform->position();
}

// Starts from wherever the transform is now, so a slide that follows another begins without a
// jump.
void Options::MoveTask::Restart() {
    _t = 0;
    if (Transform* t = _transform.get()) _initPosition = t->position();
}

bool Options::MoveTask::Step() {
    Transform* t = _transform.get();
    Transform* target = _target.get();
    // A missing end counts as finished; otherwise the slide would hold the queue for good.
    if (!t || !target) return true;
    // The move takes 1 / _speed of summed deltaTime whatever the distance: at a speed of 2 it ends
    // once 0.5 has passed.
    _t += TimeManager::deltaTime() * _speed;
    // The clamp puts the last step exactly on the target even when a long frame carries _t past 1.
    // The target's position is read on each step, so a target that moves is followed.
    t->SetPosition(Vector3::Lerp(_initPosition, target->position(), std::clamp(_t, 0.0f, 1.0f)));
    return _t >= 1;
}

// The direction's number serves as the sign of the change. The unclamped _alpha decides the end,
// while the items get the clamped value and so finish at exactly 0 or 1. An empty list still takes
// its full time, which keeps the fade in step with the move beside it.
template <class T>
bool Options::FadeTask<T>::Step() {
    _alpha += _speed * TimeManager::deltaTime() * float(int(_direction));
    const float a = std::clamp(_alpha, 0.0f, 1.0f);
    for (const Ref<T>& r : _items)
        if (T* item = r.get()) Apply(*item, a);
    return _direction == FadeDirection::FadeIn ? _alpha >= 1 : _alpha <= 0;
}
// Step is defined in this source file, so the item types in use are instantiated here; a fade of
// another type needs its own line.
template class Options::FadeTask<Option>;
template class Options::FadeTask<TextMesh>;

void Options::FadeOptions::Apply(Option& option, float alpha) { option.FadeTexts(alpha); }

void Options::FadeTexts::Apply(TextMesh& text, float alpha) {
    // Only the alpha changes; the text keeps its own colour.
    Color c = text.color();
    c.a = alpha;
    text.SetColor(c);
}

// Members are initialised in the order the class declares them, so _tasks must be declared before
// _ended, which takes its size from it.
Options::ParallelTask::ParallelTask(std::vector<std::unique_ptr<OptionsTask>> tasks, Callback onFinish)
    : OptionsTask(std::move(onFinish)), _tasks(std::move(tasks)), _ended(_tasks.size(), false) {}

void Options::ParallelTask::Restart() {
    for (auto& t : _tasks)
        if (t) t->Restart();
    // The flags are cleared together with the children's restart; a flag left set would keep its
    // child from running again.
    _ended.assign(_tasks.size(), false);
}

bool Options::ParallelTask::Step() {
    bool all = true;
    for (size_t i = 0; i < _tasks.size(); ++i) {
        // An ended child is not processed again, so its own callback runs once per run. An empty
        // entry counts as ended.
        if (!_ended[i]) _ended[i] = !_tasks[i] || _tasks[i]->Process();
        // There is no early exit: each unfinished child must advance in every frame, or the move
        // and the fades would run one after another.
        all = all && _ended[i];
    }
    return all;
}

// ---- the board ----

void Options::Start() {
    // Made before Setup starts, since Setup offers the button that leads to Show.
    MakeSlides();
    StartCoroutine(Setup());
}

// Builds both slides once, with empty fade lists that Show and Hide fill before each run. The
// fades belong to their slide; the raw pointers handed out through the reference parameters stay
// valid as long as that slide does.
void Options::MakeSlides() {
    auto slide = [this](Transform* to, FadeDirection options, FadeOptions*& fadeOptions, FadeTexts*& fadeTexts, OptionsTask::Callback done) {
        // The menu's labels fade against the options: as the board comes in they go out, and the
        // other way round.
        const FadeDirection texts = options == FadeDirection::FadeIn ? FadeDirection::FadeOut : FadeDirection::FadeIn;
        auto o = std::make_unique<FadeOptions>(std::vector<Ref<Option>>{}, _planeSpeed, options);
        auto t = std::make_unique<FadeTexts>(std::vector<Ref<TextMesh>>{}, _planeSpeed, texts);
        fadeOptions = o.get();
        fadeTexts = t.get();
        std::vector<std::unique_ptr<OptionsTask>> tasks;
        tasks.push_back(std::make_unique<MoveTask>(_plane.get(), to, _planeSpeed));
        tasks.push_back(std::move(o));
        tasks.push_back(std::move(t));
        return std::make_unique<ParallelTask>(std::move(tasks), std::move(done));
    };
    _showSlide = slide(_planeShownTransform.get(), FadeDirection::FadeIn, _showOptions, _showMenuTexts, [this] { OnShown(); });
    _hideSlide = slide(_planeHiddenTransform.get(), FadeDirection::FadeOut, _hideOptions, _hideMenuTexts, [this] { OnHidden(); });
    // The queue holds plain pointers to the slides just replaced, so it must not keep any of them.
    _tasksQueue.clear();
    _tasksQueue.reserve(8);
    _frontStarted = false;
}

// A slide is dropped only if it is already last and still waiting. With show running, Hide gives
// show, hide; a second Hide changes nothing; a Show then gives show, hide, show. The same slide
// may stand in the queue twice because it is restarted each time it reaches the front.
void Options::Enqueue(ParallelTask* slide) {
    if (!slide) return;
    const bool waitingLast = !_tasksQueue.empty() && _tasksQueue.back() == slide && (_tasksQueue.size() > 1 || !_frontStarted);
    if (!waitingLast) _tasksQueue.push_back(slide);
}

Routine Options::Setup() {
    Ref<Options> self = this;
    if (InteractionButton* b = InteractionHelper::AddButtonToInteractionPoint(_useInteractionButton.get(), _showInteractionPoint.get(), [self] {
            if (self) self->Show();
        }, _interactionButtonScale))
        b->gameObject().SetName("Options button");
    if (InteractionButton* b = InteractionHelper::AddButtonToInteractionPoint(_hideInteractionButton.get(), _hideInteractionPoint.get(), [self] {
            if (self) self->Hide();
        }, _hideInteractionButtonScale))
        b->gameObject().SetName("Options close button");
    if (InteractionPoint* p = _showInteractionPoint.get()) p->SetEnabled(true);
    if (InteractionPoint* p = _hideInteractionPoint.get()) p->SetEnabled(false);
    // The plane is put at its hidden place at once, before the wait below, so it is not seen where
    // the scene left it.
    if (_plane && _planeHiddenTransform) _plane->SetPosition(_planeHiddenTransform->position());
    _tasksQueue.clear();
    _frontStarted = false;

    // The state readers below use both instances without a test, so nothing past this point may
    // run before they exist.
    co_await WaitUntil([] { return VRController::Instance() != nullptr && Player::Instance() != nullptr; });

    std::vector<OptionInfo> infos;
    // Takes one entry into the list: its texts start at alpha 0, as the board is hidden, and
    // `state` sets what it shows. `state` runs before SetActive because it may change info.show,
    // as the VR mode entry does. An entry without an option is left out.
    auto take = [&](OptionInfo& info, auto state) {
        Option* o = info.option.get();
        if (!o) return;
        o->FadeTexts(0);
        state(info);
        o->gameObject().SetActive(info.show);
        // A copy, so the sort below leaves the entries of the board itself alone.
        infos.push_back(info);
    };
    take(_controlsOptionInfo, [this](OptionInfo& i) { SetOnOff(i, VRController::Instance()->UseInnovativeSystem()); });
    take(_mainHandOptionInfo, [this](OptionInfo& i) { SetOnOff(i, Player::Instance()->MainHand() == Player::MainHandEnum::Right); });
    // The VR type is the platform's business on this build: the board never shows it.
    take(_vrModeOptionInfo, [](OptionInfo& i) { i.show = false; });
    take(_accelerationTypeOptionInfo, [this](OptionInfo& i) {
        MovementComponent* m = Movement();
        // With no movement component to ask, the option shows Instant, its On state.
        SetOnOff(i, !m || m->AccelerationType == MovementComponent::AccelerationTypeEnum::Instant);
    });
    take(_subtitlesOptionInfo, [this](OptionInfo& i) {
        DialogueManager* d = Manager<DialogueManager>();
        SetOnOff(i, d ? d->SubtitlesOn() : StoredSwitch(DialogueManager::_subtitlesPlayerPrefsHeader));
    });
    take(_hintsOptionInfo, [this](OptionInfo& i) {
        HintSystem* h = Manager<HintSystem>();
        SetOnOff(i, h ? h->HintsOn() : StoredSwitch(HintSystem::_hintsPlayerPrefsHeader));
    });
    take(_audioOptionInfo, [this](OptionInfo& i) {
        SoundManager* m = Manager<SoundManager>();
        SetOnOff(i, m ? m->AudioOn() : StoredSwitch(SoundManager::AudioPrefsKey));
    });
    for (OptionInfo& info : _steppedOptionInfos)
        take(info, [](OptionInfo& i) {
            // A stepped option has a value instead of On and Off, so it looks up its preference
            // again.
            if (auto* s = dynamic_cast<SteppedOption*>(i.option.get())) s->ReadStored();
        });
    // Stable, so entries the order treats as equal stay in the order they were taken above.
    std::stable_sort(infos.begin(), infos.end(), SortMethod);
    _activeOptions.clear();
    for (const OptionInfo& info : infos) {
        _activeOptions.push_back(info.option);
        // The options cannot be used while the board is hidden; OnShown turns them on. The pointer
        // needs no test, as `take` let no empty option through.
        info.option->ToggleInteraction(false);
    }
    PlaceOptions(_activeOptions);
    _ready = true;
}

void Options::SetOnOff(OptionInfo& info, bool on) {
    if (Option* o = info.option.get()) o->SetCurrentState(on ? Option::OptionState::On : Option::OptionState::Off);
}

// Lays the options out in two columns, rows going up. Five active options fill two rows of two,
// and the fifth stands alone in the middle of the third.
void Options::PlaceOptions(const std::vector<Ref<Option>>& options) const {
    int n = 0;
    // Inactive options are neither counted nor given a place, so they leave no gap.
    for (const Ref<Option>& o : options)
        if (o && o->gameObject().activeInHierarchy()) ++n;
    int j = 0;
    for (const Ref<Option>& o : options) {
        if (!o || !o->gameObject().activeInHierarchy()) continue;
        float x = (j % 2 == 0) ? _optionWidth * 0.5f : -_optionWidth * 0.5f;
        if (j == n - 1 && n % 2 == 1) x = 0;
        // With an offset of 0 and a height of 0.2 the rows lie at 0.3, 0.5 and 0.7; the whole
        // division j / 2 gives both options of a pair the same row.
        float y = _optionHeightOffset + 0.5f - _optionHeight + float(j / 2) * _optionHeight;
        Vector3 local(x, y, _optionZOffset);
        o->transform().SetLocalPosition(_plane ? _plane->TransformDirection(local) : local);
        ++j;
    }
}

void Options::Update() {
    if (_tasksQueue.empty()) return;
    OptionsTask* first = _tasksQueue.front();
    // Restarted on reaching the front and not when queued: only now is the plane where the slide
    // has to start, and the same slide may have run in between.
    if (!_frontStarted) {
        first->Restart();
        _frontStarted = true;
    }
    // Its finish may queue the next slide: the queue is looked at again after.
    if (first->Process()) {
        // Enqueue adds at the back, so the first entry is still the finished slide whatever its
        // callback queued. _frontStarted stays true until after the callback, so even the
        // finishing slide can be queued again from there.
        _tasksQueue.erase(_tasksQueue.begin());
        _frontStarted = false;
    }
}

void Options::Show() {
    // Turned off before the slide starts, so neither the options button nor the menu's can be used
    // while the board moves in.
    if (InteractionPoint* p = _showInteractionPoint.get()) p->SetEnabled(false);
    if (NewMainMenu* m = _mainMenuScript.get()) m->DisableInteraction();
    // Covers a Show that comes before Start; the fade pointers used below are set by MakeSlides.
    if (!_showSlide) MakeSlides();
    _showOptions->SetItems(_activeOptions);
    // Fetched on each show, because the continue label belongs to the list only while a game can
    // be continued.
    if (NewMainMenu* m = _mainMenuScript.get()) m->GetTextMeshes(_menuTexts);
    else _menuTexts.clear();
    _showMenuTexts->SetItems(_menuTexts);
    Enqueue(_showSlide.get());
    Debug::Log("Options shown");
}

// Runs when the move and both fades have ended; until then the options and the close button stay
// off.
void Options::OnShown() {
    if (InteractionPoint* p = _hideInteractionPoint.get()) p->SetEnabled(true);
    for (const Ref<Option>& o : _activeOptions)
        if (o) o->ToggleInteraction(true);
}

void Options::Hide() {
    // The reverse of Show: the board's own points go off first, and OnHidden gives the menu back
    // at the end of the slide.
    if (InteractionPoint* p = _hideInteractionPoint.get()) p->SetEnabled(false);
    for (const Ref<Option>& o : _activeOptions)
        if (o) o->ToggleInteraction(false);
    if (!_hideSlide) MakeSlides();
    _hideOptions->SetItems(_activeOptions);
    if (NewMainMenu* m = _mainMenuScript.get()) m->GetTextMeshes(_menuTexts);
    else _menuTexts.clear();
    _hideMenuTexts->SetItems(_menuTexts);
    Enqueue(_hideSlide.get());
    Debug::Log("Options hidden");
}

void Options::OnHidden() {
    if (InteractionPoint* p = _showInteractionPoint.get()) p->SetEnabled(true);
    // The menu decides for itself whether its continue point comes back on.
    if (NewMainMenu* m = _mainMenuScript.get()) m->EnableInteraction();
}

// ---- the settings ----

void Options::ChangeControls() {
    VRController* vr = VRController::Instance();
    if (!_controlsOptionInfo.option || !vr) return;
    vr->SetUseInnovativeSystem(!vr->UseInnovativeSystem());  // the setter stores it
    PlayerPrefs::Save();
    // Read back from the controller, so the label shows what the setter left in force.
    SetOnOff(_controlsOptionInfo, vr->UseInnovativeSystem());
}

void Options::ChangeMainHand() {
    Player* p = Player::Instance();
    if (!_mainHandOptionInfo.option || !p) return;
    // On stands for the right hand, here and in Setup; the two must agree, or the label would turn
    // round on the next start.
    p->SetMainHand(p->MainHand() == Player::MainHandEnum::Right ? Player::MainHandEnum::Left : Player::MainHandEnum::Right);
    // Written at once: a quit before the next checkpoint keeps the hand.
    PlayerPrefs::SetInt(GameController::MAINHAND_KEY, int(p->MainHand()));
    PlayerPrefs::Save();
    SetOnOff(_mainHandOptionInfo, p->MainHand() == Player::MainHandEnum::Right);
}

void Options::ChangeVRMode() {
    VRController* vr = VRController::Instance();
    if (!_vrModeOptionInfo.option || !vr) return;
    // The menu does the switching and the storing. Without a menu the type stays as it is, and the
    // option is only set to match it.
    if (NewMainMenu* m = _mainMenuScript.get()) m->VRModeChange();
    SetOnOff(_vrModeOptionInfo, vr->CurrentPlayerType == VRController::VRType::STEREO_POINTER);
}

void Options::ChangeAccelerationType() {
    MovementComponent* m = Movement();
    if (!_accelerationTypeOptionInfo.option || !m) return;
    using A = MovementComponent::AccelerationTypeEnum;
    // Any type other than Linear becomes Linear. On stands for Instant, as in Setup.
    m->AccelerationType = m->AccelerationType == A::Linear ? A::Instant : A::Linear;
    // Kept across runs: the body reads it when it is made.
    PlayerPrefs::SetInt(MovementComponent::_accelerationTypeKey, int(m->AccelerationType));
    PlayerPrefs::Save();
    SetOnOff(_accelerationTypeOptionInfo, m->AccelerationType == A::Instant);
}

void Options::ChangeSubtitles() {
    if (!_subtitlesOptionInfo.option) return;
    bool on;
    if (DialogueManager* d = Manager<DialogueManager>()) {
        d->SetSubtitlesOn(!d->SubtitlesOn());  // stores it and clears or shows the line at once
        on = d->SubtitlesOn();
    } else {
        // Without a manager the preference itself is the setting: it is turned round and written
        // back.
        on = !StoredSwitch(DialogueManager::_subtitlesPlayerPrefsHeader);
        StoreSwitch(DialogueManager::_subtitlesPlayerPrefsHeader, on);
    }
    SetOnOff(_subtitlesOptionInfo, on);
}

void Options::ChangeHints() {
    if (!_hintsOptionInfo.option) return;
    bool on;
    if (HintSystem* h = Manager<HintSystem>()) {
        h->SetHintsOn(!h->HintsOn());  // stores it; switched off, the hints on screen go
        on = h->HintsOn();
    } else {
        // As for the subtitles: with no hint system, the stored switch is flipped in its place.
        on = !StoredSwitch(HintSystem::_hintsPlayerPrefsHeader);
        StoreSwitch(HintSystem::_hintsPlayerPrefsHeader, on);
    }
    SetOnOff(_hintsOptionInfo, on);
}

void Options::ChangeAudio() {
    if (!_audioOptionInfo.option) return;
    bool on;
    if (SoundManager* m = Manager<SoundManager>()) {
        m->SetAudioOn(!m->AudioOn());  // stores it and mutes or opens the listener
        on = m->AudioOn();
    } else {
        on = !StoredSwitch(SoundManager::AudioPrefsKey);
        StoreSwitch(SoundManager::AudioPrefsKey, on);
        // No manager is there to set the listener, so it is done here. Switching on goes back to
        // the stored master volume, not to full.
        AudioListener::SetVolume(on ? SoundManager::GetVolume(SoundManager::Volume::Master) : 0.0f);
    }
    SetOnOff(_audioOptionInfo, on);
}

void Options::ApplyVolumes() {
    if (SoundManager* m = Manager<SoundManager>()) {
        m->ApplyVolumes();
        return;
    }
    // No manager (a test room): the groups and the listener still follow the stored values.
    using V = SoundManager::Volume;
    // Setting each volume to its own stored value looks idle, but it is what passes the value on
    // to the group.
    for (V v : {V::Music, V::Effects}) SoundManager::SetVolume(v, SoundManager::GetVolume(v));
    // The master volume goes to the listener, and switched-off audio holds it at 0 whatever the
    // master says.
    AudioListener::SetVolume(StoredSwitch(SoundManager::AudioPrefsKey) ? SoundManager::GetVolume(V::Master) : 0.0f);
}

void Options::ApplySubtitleSize() {
    // Without a manager there is no subtitle to restyle, and nothing is done.
    if (DialogueManager* d = Manager<DialogueManager>()) d->ApplySubtitleLook();
}

}  // namespace bw
