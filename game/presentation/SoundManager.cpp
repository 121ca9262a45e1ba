// The sound manager, its pooled emitters and the scene's sound components.
#include "game/presentation/SoundManager.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "engine/audio/Attenuation.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSystem.h"
#include "engine/base/Log.h"
#include "engine/core/ContentCheck.h"
#include "engine/core/GameObject.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/core/SceneManager.h"
#include "engine/math/Mathf.h"
#include "engine/math/Random.h"
#include "engine/physics/Collider.h"
#include "game/core/LayerManager.h"
#include "game/core/TimeManager.h"
#include "game/presentation/PlayerBody.h"
#include "game/vr/MxDebugMenu.h"

namespace bw {

namespace {
// Plays one-shot effects from pooled emitters, fades ambient loops and zone volumes as the player
// moves, and applies the stored volume settings. SpawnEffect finds the effect's row in the table,
// picks a clip and hands it to an emitter, which sets up its source and starts. Awake has to check
// the table first, because rows are found by effect number. Ambient areas pass a volume to their
// AudioSourceController in each Update, and it applies and clears that volume in LateUpdate. The
// speed floor here keeps playing times finite when a speed is 0.
constexpr float kMinSpeed = 0.01f;
}

// ---------------------------------------------------------------- SoundEffect

void SoundEffect::Initialize() {
    // Components already on the object are reused and reset, so a second call does not stack
    // another source or timer on it.
    AudioSource* source = GetComponent<AudioSource>();
    if (!source) source = gameObject().AddComponent<AudioSource>();
    source->SetEnabled(true);
    source->SetClip(nullptr);
    source->SetPlayOnAwake(true);
    source->SetLoop(false);
    source->SetVolume(1);
    source->SetPitch(1);
    source->SetSpatialBlend(1);
    source->SetGroup(AudioGroup::Effects);
    _audioSource = source;
    DestroyInTime* timer = GetComponent<DestroyInTime>();
    if (!timer) timer = gameObject().AddComponent<DestroyInTime>();
    timer->SetEnabled(true);
    // The emitter has to outlive its sound, because the pool hands the same object out again.
    timer->ShouldDestroy = false;
    _destroyInTime = timer;
}

// Sets everything on the source before the object is activated, since activation is what starts an
// idle emitter. Initialize must have run; without a source or a clip the call changes nothing.
void SoundEffect::PlaySoundEffect(const std::shared_ptr<AudioClip>& clip, float volume, float speed, bool positional,
                                  float minDistance, float maxDistance) {
    AudioSource* source = _audioSource.get();
    if (!clip || !source) return;
    source->SetClip(clip);
    source->SetRolloffMode(AudioRolloffMode::Custom);
    // Full volume to the minimum distance, silent at the maximum, flat tangents; built in place, as an
    // emitter plays hundreds of times.
    _curve.keys.clear();
    _curve.keys.push_back(Keyframe{0.0f, 1.0f, 0.0f, 0.0f});
    // A minimum of 0 would put two keys at time 0, so it adds none. Distances 1 and 10 give the
    // keys (0, 1), (1, 1) and (10, 0).
    if (minDistance > 0) _curve.keys.push_back(Keyframe{minDistance, 1.0f, 0.0f, 0.0f});
    // A maximum below the minimum is raised to it: with 5 and 3, far is 5, which is not beyond the
    // last key, so no silent end is added.
    if (const float far = std::max(minDistance, maxDistance); far > _curve.keys.back().time)
        _curve.keys.push_back(Keyframe{far, 0.0f, 0.0f, 0.0f});
    source->SetCustomCurve(_curve);
    // The timer follows the time heard, not the clip's own length: a 2 s clip at speed 0.5 gets 4
    // s, and at speed 0 the floor makes it 200 s.
    if (DestroyInTime* timer = _destroyInTime.get()) timer->Time = clip->length() / std::max(speed, kMinSpeed);
    source->SetVolume(volume);
    source->SetPitch(speed);
    source->SetMinDistance(std::max(minDistance, 0.0f));
    source->SetMaxDistance(std::max(minDistance, maxDistance));
    source->SetSpatialBlend(positional ? 1.0f : 0.0f);
    // An emitter handed out again while it still plays (never by the pool, which takes inactive ones) restarts.
    if (gameObject().activeSelf()) source->Play();
    else gameObject().SetActive(true);  // play-on-awake starts it
}

// ---------------------------------------------------------------- SoundManager

const char* SoundManager::Name(SFX sfx) {
    const int i = int(sfx);
    // Guards the table lookup below against a number cast to SFX that is no effect.
    if (i < 0 || i >= EffectCount) return "?";
    return BwEnumNames(static_cast<const SFX*>(nullptr))[size_t(i)];
}

void SoundManager::SoundEffectInfo::DescribeFields(FieldTable& t) {
    t.Public("AudioClip", &SoundEffectInfo::AudioClip);
    t.Public("AudioClips", &SoundEffectInfo::AudioClips);
    t.Public("AudioClipCount", &SoundEffectInfo::AudioClipCount);
    t.Public("Type", &SoundEffectInfo::Type);
    t.Public("Positional", &SoundEffectInfo::Positional);
    t.Public("Volume", &SoundEffectInfo::Volume).Range(0, 1);
    t.Public("Speed", &SoundEffectInfo::Speed).Range(0, 3);
    t.Public("MinDistance", &SoundEffectInfo::MinDistance).Range(0, std::numeric_limits<double>::infinity());
    t.Public("MaxDistance", &SoundEffectInfo::MaxDistance).Range(0, std::numeric_limits<double>::infinity());
}

void SoundManager::DescribeFields(FieldTable& t) {
    t.Editor("_soundEffects", &SoundManager::_soundEffects, FieldFlags::DoNotSave);
    t.Method("SetSpeedOne", &SoundManager::SetSpeedOne);
    t.Method("AddF", &SoundManager::AddF);
    t.Method("ClearSoundCache", &SoundManager::ClearSoundCache);
}

// Only reports, changing nothing; ValidateTable does the repairs when the game runs.
void SoundManager::CheckContent(const SoundManager& self, ContentCheck& check) {
    if (int(self._soundEffects.size()) != EffectCount)
        check.Fail(self, "_soundEffects",
                   Format("holds {0} entries; the table has one per effect, {1}", self._soundEffects.size(),
                          EffectCount));
    // Stops at the shorter of the table and the effect list: a short table has no further entries,
    // and a long one has rows without a name.
    for (size_t i = 0; i < self._soundEffects.size() && i < size_t(EffectCount); ++i) {
        const SoundEffectInfo& e = self._soundEffects[i];
        const std::string name = Name(SFX(i));
        if (!e.AudioClip && e.AudioClips.empty()) check.Fail(self, "_soundEffects", name + ": no clip");
        for (const auto& c : e.AudioClips)
            if (!c) check.Fail(self, "_soundEffects", name + ": an empty variant");
        if (e.Speed <= 0) check.Fail(self, "_soundEffects", name + ": Speed 0 plays nothing for 100 times its length");
        // One clip that is not mono is enough, be it the single clip or a variant. Empty variants
        // are skipped here, having been reported above.
        const bool stereo = (e.AudioClip && e.AudioClip->channels() != 1) ||
                            std::any_of(e.AudioClips.begin(), e.AudioClips.end(),
                                        [](const auto& c) { return c && c->channels() != 1; });
        if (e.Positional && stereo) check.Fail(self, "_soundEffects", name + ": a positional effect must be mono");
    }
}

// Brings the table to exactly EffectCount rows, so that an SFX value can serve as an index, and
// fills in the values derived from each row. Missing rows are added with default values.
void SoundManager::ValidateTable() {
    if (int(_soundEffects.size()) != EffectCount) {
        Debug::LogError("SoundManager: the effect table holds {0} entries instead of {1}; {2}",
                        _soundEffects.size(), EffectCount,
                        _soundEffects.size() < size_t(EffectCount) ? "the missing ones play nothing"
                                                                   : "the extra ones are dropped");
        _soundEffects.resize(size_t(EffectCount));
    }
    for (int i = 0; i < EffectCount; ++i) {
        SoundEffectInfo& e = _soundEffects[size_t(i)];
        // The row's position decides which effect it is; a different authored Type is overwritten.
        e.Type = SFX(i);
        e.AudioClipCount = int(e.AudioClips.size());
        // Written as a negation so that a NaN speed is caught too, which a test for zero or less
        // would miss.
        if (!(e.Speed > 0))
            Debug::LogWarning("SoundManager: {0} has Speed {1}; it plays silent and is timed as Speed {2}", Name(SFX(i)),
                              e.Speed, kMinSpeed);
    }
    _soundEffectCount = EffectCount;
    // No draw can equal -1, so the first pick of each effect is free.
    _lastVariant.assign(size_t(EffectCount), -1);
}

void SoundManager::SetSpeedOne() {
    for (SoundEffectInfo& e : _soundEffects) e.Speed = 1;
}

// Turns each row's single clip into a list of one variant. Variants a row already had are
// replaced.
void SoundManager::AddF() {
    for (SoundEffectInfo& e : _soundEffects) {
        e.AudioClips = {e.AudioClip};
        e.AudioClipCount = 1;
    }
}

const char* SoundManager::VolumeName(Volume v) {
    switch (v) {
        case Volume::Master: return "Master";
        case Volume::Music: return "Music";
        case Volume::Effects: return "Effects";
        case Volume::Voice: return "Voice";
    }
    return "Master";
}

namespace {
constexpr SoundManager::Volume kVolumes[] = {SoundManager::Volume::Master, SoundManager::Volume::Music,
                                             SoundManager::Volume::Effects, SoundManager::Volume::Voice};
// Adding and removing both build the name here, so the two match: Music with `up` gives
// "Sound/Music volume up".
std::string VolumeCommand(SoundManager::Volume v, bool up) {
    return std::string("Sound/") + SoundManager::VolumeName(v) + (up ? " volume up" : " volume down");
}
}  // namespace

// The commands capture no manager but look it up when run, so none of them holds a pointer that
// could outlive it.
void SoundManager::AddDebugCommands() {
    MxDebugMenu::AddCommand(
        "Sound/Audio off", "Sound/Audio on",
        [] {
            if (SoundManager* m = SoundManager::Instance()) m->SetAudioOn(!m->AudioOn());
        },
        [] {
            SoundManager* m = SoundManager::InstanceExists() ? SoundManager::Instance() : nullptr;
            return m && !m->AudioOn();
        });
    for (Volume v : kVolumes)
        for (bool up : {false, true})
            MxDebugMenu::AddCommand(VolumeCommand(v, up), [v, up] {
                // On the options board's steps, so a volume set here reads the same there.
                const float steps = std::round(GetVolume(v) / VolumeStep) + (up ? 1.0f : -1.0f);
                // With a step of 0.1, a stored 0.47 rounds to 5 steps and one up gives 0.6. The
                // clamp keeps a step down from 0 at 0.
                SetVolume(v, std::clamp(steps * VolumeStep, 0.0f, 1.0f));
                Debug::Log("Sound: {0} volume {1} %", VolumeName(v), int(std::lround(GetVolume(v) * 100)));
            });
}

void SoundManager::RemoveDebugCommands() {
    MxDebugMenu::RemoveCommand("Sound/Audio off");
    for (Volume v : kVolumes)
        for (bool up : {false, true}) MxDebugMenu::RemoveCommand(VolumeCommand(v, up));
}

void SoundManager::Awake() {
    Base::Awake();
    ValidateTable();
    // Sound is on unless the player has turned it off. This must be read before ApplyVolumes,
    // which uses it to mute the listener.
    _audioOn = PlayerPrefs::GetInt(AudioPrefsKey, 1) == 1;
    ApplyVolumes();
    AddDebugCommands();
    // The listener holds a Ref instead of `this`, so a load reported after the manager is gone
    // finds null. The returned number is kept for OnDestroy to remove it by.
    _sceneListener = SceneManager::AddSceneLoadedListener([ref = Ref<SoundManager>(this)](Scene s, LoadSceneMode m) {
        if (SoundManager* self = ref.get()) self->OnSceneLoaded(s.buildIndex(), m == LoadSceneMode::Single);
    });
}

void SoundManager::Start() {
    SoundEffect* generic = CreateGenericSoundGO();
    _template = generic;
    _pool = ComponentObjectPool<SoundEffect>(generic, &transform(), InitialPoolSize);
}

void SoundManager::OnDestroy() {
    RemoveDebugCommands();
    _pool.DisableAllObjects();
    // A negative number means no listener is registered; setting it back to -1 below keeps it from
    // being removed twice.
    if (_sceneListener >= 0) SceneManager::RemoveListener(_sceneListener);
    _sceneListener = -1;
    Base::OnDestroy();
}

// Scenes loaded on top of others leave the playing effects alone. A single load cuts them off only
// when the build index differs, so loading the same level again lets them play on. The comparison
// has to come before _currentLevelId is overwritten.
void SoundManager::OnSceneLoaded(int buildIndex, bool single) {
    if (!single) return;
    if (buildIndex != _currentLevelId) ClearSoundCache();
    Debug::Log(">>>>>>>>>>>>>>>>> LEVEL WAS LOADED <<<<<<<<<<<<<<<<<<<");
    _currentLevelId = buildIndex;
}

void SoundManager::ClearSoundCache() { _pool.DisableAllObjects(); }

SoundEffect* SoundManager::CreateGenericSoundGO() {
    GameObject* go = GameObject::Create("SoundEffectObject", &transform());
    go->transform().SetLocalPosition(Vector3::zero());
    SoundEffect* effect = go->AddComponent<SoundEffect>();
    effect->Initialize();
    // Inactive is the idle state of an emitter: PlaySoundEffect activates it to start a sound.
    go->SetActive(false);
    return effect;
}

// Makes a separate object for one sound, outside the pool. It comes back inactive, or null without
// a sound, and the caller starts the sound by activating it.
GameObject* SoundManager::CreateSoundGO(const std::shared_ptr<AudioClip>& sound, bool positional, float volume,
                                        float minDistance, float maxDistance) {
    if (!sound) return nullptr;
    GameObject* go = GameObject::Create("SoundObject_" + sound->name(), &transform());
    // Switched off before the source is added, so play-on-awake cannot start it half set up.
    go->SetActive(false);
    go->transform().SetLocalPosition(Vector3::zero());
    auto* source = go->AddComponent<AudioSource>();
    source->SetClip(sound);
    source->SetPlayOnAwake(true);
    source->SetLoop(false);
    source->SetVolume(std::clamp(volume, 0.0f, 1.0f));
    source->SetMinDistance(std::max(minDistance, 0.0f));
    source->SetMaxDistance(std::max(minDistance, maxDistance));
    source->SetSpatialBlend(positional ? 1.0f : 0.0f);
    auto* timer = go->AddComponent<DestroyInTime>();
    timer->Time = sound->length();
    timer->ShouldDestroy = false;
    timer->RestoreParent = true;
    timer->ParentToRestore = &transform();
    return go;
}

SoundEffect* SoundManager::TakeEmitter() {
    if (!_template) Start();  // asked to play before its first frame (a scene's Awake)
    return _pool.GetPooledObject();
}

// Returns a pointer into the table row, valid only while the row's clips are left unchanged. The
// clip it points to may itself be empty, so the caller checks both.
const std::shared_ptr<AudioClip>* SoundManager::PickClip(SoundEffectInfo& info, int index) {
    const int n = int(info.AudioClips.size());
    if (n == 0) return &info.AudioClip;
    RandomScope variety(_varietyRandom);
    int r = Random::Range(0, n);
    // A take heard twice in a row gives the trick away: draw among the others. Each variant still comes up
    // 1/n of the time in the long run.
    int& last = _lastVariant[size_t(index)];
    // Moves on by 1 to n - 1 places, which cannot land on the same variant: with n = 4 and r = 2
    // the results are 3, 0 or 1. A single variant is left out, as there is nothing else to draw.
    if (n > 1 && r == last) r = (r + 1 + Random::Range(0, n - 1)) % n;
    last = r;
    return &info.AudioClips[size_t(r)];
}

// Returns how many seconds the effect lasts, or 0 when the number is no effect or its row has no
// clip.
float SoundManager::SpawnEffect(SFX type, const Vector3& position) {
    const int index = int(type);
    if (index < 0 || index >= _soundEffectCount || size_t(index) >= _soundEffects.size()) return 0;
    // The trace scenarios count, written without formatting: effects are asked for many times a second.
    static const std::vector<std::string> traces = [] {
        std::vector<std::string> t;
        for (int i = 0; i < EffectCount; ++i) t.push_back(std::string("Sound effect: ") + Name(SFX(i)));
        return t;
    }();
    // Written before the clip is picked, so a request for an effect without a clip is still
    // counted.
    Debug::Write(LogLevel::Info, {}, traces[size_t(index)]);
    SoundEffectInfo& info = _soundEffects[size_t(index)];
    const std::shared_ptr<AudioClip>* clip = PickClip(info, index);
    if (!clip || !*clip) return 0;
    if (SoundEffect* emitter = TakeEmitter()) {
        emitter->transform().SetPosition(position);
        emitter->PlaySoundEffect(*clip, info.Volume, info.Speed, info.Positional, info.MinDistance, info.MaxDistance);
    }
    // The same sum as the emitter's timer: a 3 s clip at speed 1.5 gives 2 s. It is returned even
    // when the pool had no emitter to give.
    return (*clip)->length() / std::max(info.Speed, kMinSpeed);
}

// Takes the parent's position at this moment only; the emitter is not attached and does not follow
// it.
float SoundManager::SpawnEffect(SFX type, Transform* parent) {
    if (!parent) return 0;
    return SpawnEffect(type, parent->position());
}

// Plays a clip that is not in the table: the caller gives all the settings, and there is no
// variant draw and no trace line.
float SoundManager::SpawnEffect(const std::shared_ptr<AudioClip>& clip, const Vector3& position, float volume,
                                float speed, bool positional, float minDistance, float maxDistance) {
    if (!clip) return 0;
    if (SoundEffect* emitter = TakeEmitter()) {
        emitter->transform().SetPosition(position);
        emitter->PlaySoundEffect(clip, volume, speed, positional, minDistance, maxDistance);
    }
    return clip->length();
}

void SoundManager::SetAudioOn(bool on) {
    // An unchanged setting costs no write of the preferences.
    if (on == _audioOn) return;
    _audioOn = on;
    PlayerPrefs::SetInt(AudioPrefsKey, on ? 1 : 0);
    PlayerPrefs::Save();
    ApplyVolumes();
}

float SoundManager::GetVolume(Volume v) {
    float value = PlayerPrefs::GetFloat(VolumePrefsKey(v), 1.0f);
    // The stored number may be anything: 1.7 reads as 1, -0.2 as 0, and NaN or infinity as full
    // volume.
    return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 1.0f;
}

// Static, so it works without a manager. The value is stored before it is applied, because the
// volumes are read back from the preferences.
void SoundManager::SetVolume(Volume v, float value) {
    value = std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 1.0f;
    PlayerPrefs::SetFloat(VolumePrefsKey(v), value);
    PlayerPrefs::Save();
    if (SoundManager* m = InstanceExists() ? Instance() : nullptr) m->ApplyVolumes();
    else {
        // Without a manager (the options board in a test room) the groups still follow.
        AudioSystem::SetGroupVolume(AudioGroup::Effects, GetVolume(Volume::Effects));
        AudioSystem::SetGroupVolume(AudioGroup::Ambience, GetVolume(Volume::Effects));
        AudioSystem::SetGroupVolume(AudioGroup::Music, GetVolume(Volume::Music));
        AudioSystem::SetGroupVolume(AudioGroup::Voice, GetVolume(Volume::Voice));
    }
}

// Muting touches only the listener, so the group volumes stay as they are and turning the sound on
// again brings back the stored master volume. Ambience has no setting of its own and follows
// Effects.
void SoundManager::ApplyVolumes() const {
    AudioListener::SetVolume(_audioOn ? GetVolume(Volume::Master) : 0.0f);
    AudioSystem::SetGroupVolume(AudioGroup::Effects, GetVolume(Volume::Effects));
    AudioSystem::SetGroupVolume(AudioGroup::Ambience, GetVolume(Volume::Effects));
    AudioSystem::SetGroupVolume(AudioGroup::Music, GetVolume(Volume::Music));
    AudioSystem::SetGroupVolume(AudioGroup::Voice, GetVolume(Volume::Voice));
}

// ---------------------------------------------------------------- ambient loops

void AudioSourceController::Awake() {
    _source = GetComponent<AudioSource>();
    if (AudioSource* s = _source.get()) {
        // The authored volume becomes the loop's ceiling, so it has to be read before the source
        // is silenced below.
        _maxVolume = s->volume();
        // Silent until an area holding the player says otherwise, so a loop never blares for its first frame.
        s->SetVolume(0);
        // Only the Effects group is replaced; a source given another group keeps it.
        if (s->group() == AudioGroup::Effects) s->SetGroup(AudioGroup::Ambience);
    } else {
        Debug::LogError("AudioSourceController on {0} needs an audio source beside it", gameObject().name());
    }
}

// Runs after the areas' Updates have passed in their volumes, 0.5 with a ceiling of 0.8 giving
// 0.4. Clearing _volume afterwards silences the loop in the next frame unless an area passes one
// in again.
void AudioSourceController::LateUpdate() {
    if (AudioSource* s = _source.get()) s->SetVolume(std::clamp(_volume * _maxVolume, 0.0f, _maxVolume));
    _volume = 0;
}

void AmbientSoundArea::DescribeFields(FieldTable& t) {
    t.Editor("_ambientSource", &AmbientSoundArea::_ambientSource);
    t.Editor("_scale", &AmbientSoundArea::_scale).Range(0, 1);
    t.Serialized("_isPlayerIn", &AmbientSoundArea::_isPlayerIn);
    t.Serialized("_targetVolume", &AmbientSoundArea::_targetVolume);
    t.Serialized("_currentVolume", &AmbientSoundArea::_currentVolume);
}

void AmbientSoundArea::Start() {
    _outerArea = GetComponent<BoxCollider>();
    BoxCollider* box = _outerArea.get();
    if (!box) {
        Debug::LogError("AmbientSoundArea on {0} needs a box collider; its loop stays silent", gameObject().name());
        return;
    }
    box->SetIsTrigger(true);
    // The box's own size, not scaled by the node: the areas are authored unscaled.
    _innerBounds = Bounds::FromCenterSize(transform().TransformPoint(box->center()), box->size() * _scale);
    _isPlayerIn = false;
    if (!_ambientSource) Debug::LogError("AmbientSoundArea on {0} has no _ambientSource", gameObject().name());
}

// A disabled area may miss the player's exit, so it forgets the player and starts from silence
// when enabled again.
void AmbientSoundArea::OnDisable() {
    _isPlayerIn = false;
    _targetVolume = _currentVolume = 0;
}

void AmbientSoundArea::OnTriggerEnter(Collider& other) {
    if (other.gameObject().layer() == LayerManager::PlayerLayer()) _isPlayerIn = true;
}

void AmbientSoundArea::OnTriggerExit(Collider& other) {
    if (other.gameObject().layer() != LayerManager::PlayerLayer()) return;
    _isPlayerIn = false;
    // Only the target drops to 0; _currentVolume is kept, so Update fades the loop out instead of
    // cutting it.
    _targetVolume = 0;
}

// Finds where a level line from `origin` leaves the outer box. The signs of the direction choose
// the corner it heads for, and the nearer of that corner's x and z faces is the one it meets. From
// the centre of a box 10 wide, direction (1, 0, 0.5) meets x = 5 first and gives (5, 0, 2.5).
// Height is dropped.
Vector3 AmbientSoundArea::ClosestPointOnColliderBoundsInDirection(const Vector3& origin,
                                                                  const Vector3& direction) const {
    BoxCollider* box = _outerArea.get();
    if (!box) return origin;
    const Vector3 d = direction.normalized();
    const Vector3 e = box->size() * 0.5f;
    const Vector3 c = transform().TransformPoint(box->center());
    auto sign = [](float v) { return v < 0 ? -1.0f : 1.0f; };
    const Vector3 k(c.x + sign(d.x) * e.x, c.y + sign(d.y) * e.y, c.z + sign(d.z) * e.z);
    constexpr float kFar = std::numeric_limits<float>::max();
    // A line parallel to a face never meets it; the huge distance lets the other face win.
    const float tx = d.x != 0 ? std::fabs((k.x - origin.x) / d.x) : kFar;
    const float tz = d.z != 0 ? std::fabs((k.z - origin.z) / d.z) : kFar;
    if (tx < tz) return {k.x, 0, origin.z + tx * d.z};
    if (tx > tz) return {origin.x + tz * d.x, 0, k.z};
    return {k.x, 0, k.z};
}

// Full volume inside the inner box, falling evenly to 0 at the outer edge, measured on the ground
// plane. With an outer box 10 wide and scale 0.5, a player 4 from the centre along x is 1.5 past
// the inner edge, out of a span of 2.5: 1 - 0.6 = 0.4.
float AmbientSoundArea::TargetVolumeAt(const Vector3& player) const {
    if (_innerBounds.Contains(player)) return 1;
    Vector3 a = _innerBounds.ClosestPoint(player);
    a.y = 0;
    const Vector3 v = Vector3(player.x, 0, player.z) - a;
    // Straight above or below the inner box: as loud as inside it.
    if (v.sqrMagnitude() <= 0) return 1;
    const Vector3 b = ClosestPointOnColliderBoundsInDirection(a, v);
    const float span = (b - a).magnitude();
    // An inner box as large as the outer one (scale 1), or the player's origin already past the edge while
    // the capsule still touches: no share rather than a division by nothing.
    if (!(span > 1e-4f)) return 0;
    return Mathf::Clamp01(1 - v.magnitude() / span);
}

void AmbientSoundArea::Update() {
    if (_isPlayerIn) {
        Transform* player = PlayerBody();
        if (player) {
            _playerPosition = player->position();
            _targetVolume = TargetVolumeAt(_playerPosition);
        } else {
            // Without a rig there is no position to measure from, so being inside counts as full
            // volume.
            _targetVolume = 1;
        }
    }
    // Goes half of the remaining way in each frame, towards 1 as 0.5, 0.75, 0.875, which smooths
    // the jumps on entering and leaving.
    _currentVolume = Mathf::Lerp(_currentVolume, _targetVolume, 0.5f);
    // Passed on in every frame, also with the player outside, because the controller forgets it
    // each time and the fade-out needs it.
    if (AudioSourceController* c = _ambientSource.get()) c->AddVolume(_currentVolume);
}

// ---------------------------------------------------------------- trigger sounds

void SFXOnTrigger::DescribeFields(FieldTable& t) {
    t.Editor("_effectToSpawn", &SFXOnTrigger::_effectToSpawn);
    t.Editor("_onEvent", &SFXOnTrigger::_onEvent);
    t.Editor("_triggerObejctLayers", &SFXOnTrigger::_triggerObejctLayers);
    t.Editor("_onlyOnce", &SFXOnTrigger::_onlyOnce);
    t.Editor("_soundEffectParent", &SFXOnTrigger::_soundEffectParent);
}

void SFXOnTrigger::Fire(Collider& other) {
    if (!_triggerObejctLayers.Contains(other.gameObject().layer())) return;
    if (SoundManager* m = SoundManager::Instance()) {
        Transform* at = _soundEffectParent.get();
        m->SpawnEffect(_effectToSpawn, at ? at : &transform());
    }
    // Switches off the whole object, so its other components stop as well.
    if (_onlyOnce) gameObject().SetActive(false);
}

void SFXOnTrigger::OnTriggerEnter(Collider& other) {
    if (_onEvent == TriggerEvent::OnEnter) Fire(other);
}

void SFXOnTrigger::OnTriggerExit(Collider& other) {
    if (_onEvent == TriggerEvent::OnExit) Fire(other);
}

void SFXOnParticleCollision::OnParticleCollision(GameObject& other) {
    // The sound comes from the place of the other object in the collision, not from this one.
    if (SoundManager* m = SoundManager::Instance()) m->SpawnEffect(_sfxToSpawn, &other.transform());
}

void SoundOnCollision::OnCollisionEnter(const Collision&) {
    if (SoundManager* m = SoundManager::InstanceExists() ? SoundManager::Instance() : nullptr)
        m->SpawnEffect(_soundToPlay, &transform());
}

// ---------------------------------------------------------------- volume triggers

void VolumeTrigger::DescribeFields(FieldTable& t) {
    t.Public("Enable", &VolumeTrigger::Enable);
    t.Public("Layer", &VolumeTrigger::Layer);
    t.Public("Sources", &VolumeTrigger::Sources);
    t.Public("OtherTrigger", &VolumeTrigger::OtherTrigger);
}

// Enable decides which way this trigger fades: back to the volumes noted in Start, or down to
// silence.
void VolumeTrigger::SetTargets() {
    _targetVolume.resize(_sourcesInitVolumes.size());
    for (size_t i = 0; i < _sourcesInitVolumes.size(); ++i) _targetVolume[i] = Enable ? _sourcesInitVolumes[i] : 0.0f;
}

void VolumeTrigger::Start() {
    _sourcesInitVolumes.clear();
    // A missing source still gets an entry, so that both lists keep the same index for the same
    // source.
    for (const Ref<AudioSource>& s : Sources) _sourcesInitVolumes.push_back(s ? s->volume() : 0.0f);
    SetTargets();
    _perform = false;
}

void VolumeTrigger::OnTriggerEnter(Collider& other) {
    if (!Layer.Contains(other.gameObject().layer())) return;
    _perform = true;
    // The paired trigger gives up its fade first; otherwise the two could pull the same sources in
    // opposite directions.
    if (VolumeTrigger* o = OtherTrigger.get()) o->StopFade();
    // Worked out again on each entry, so a change of Enable since Start takes effect here.
    SetTargets();
}

void VolumeTrigger::Update() {
    if (!_perform) return;
    // Targets are matched to sources by index, which no longer holds once the list has changed its
    // size.
    if (Sources.size() != _targetVolume.size()) {
        Debug::LogError("Oops, something has gone wrong");
        return;
    }
    const float step = TimeManager::deltaTime();
    bool running = false;
    for (size_t i = 0; i < Sources.size(); ++i) {
        AudioSource* s = Sources[i].get();
        if (!s) continue;  // its zone went away; the others still fade
        // Volume moves by 1 per second of game time, so a fade from 0.8 to 0 takes 0.8 s and
        // louder sources take longer to fall silent.
        const float v = Mathf::MoveTowards(s->volume(), _targetVolume[i], step);
        s->SetVolume(v);
        if (std::fabs(v - _targetVolume[i]) > 1e-4f) running = true;
    }
    // The fade ends once each source still there is within 0.0001 of its target; until then Update
    // goes on.
    _perform = running;
}

}  // namespace bw
