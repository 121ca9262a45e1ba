// The sound manager: its table, variants, timing, pool and preferences; ambient areas and volume triggers.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "game/support/ClockFixture.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSystem.h"
#include "engine/base/Log.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/math/Random.h"
#include "engine/physics/Collider.h"
#include "engine/input/InputSystem.h"
#include "engine/input/ScriptedInput.h"
#include "game/presentation/SoundManager.h"
#include "game/vr/MxDebugMenu.h"

namespace bw::test {

using SFX = SoundManager::SFX;

// The length is only the sample count over the rate: 0.5 s at 1000 Hz is 500 samples. Tests read a
// clip's length back to tell which one was played, so the low rate keeps the buffers small without
// blurring lengths a tenth of a second apart.
std::shared_ptr<AudioClip> Clip(const std::string& name, float seconds) {
    const int rate = 1000;
    return std::make_shared<AudioClip>(name, 1, rate, std::vector<float>(size_t(seconds * rate), 0.1f));
}

// Each test gets a fresh engine from ClockTest, preferences held in memory and the null audio
// backend, so nothing depends on a sound device or on stored settings. Volumes are static state
// that outlives the engine, which is why both ends of a test put them back to 1.
class SoundManagerTest : public ClockTest {
protected:
    void SetUp() override {
        ClockTest::SetUp();
        PlayerPrefs::OpenInMemory();
        AudioSystem::Initialize(AudioBackendChoice::Null);
        AudioListener::SetVolume(1);
    }
    void TearDown() override {
        // The engine goes first, so the scene's audio sources are gone before the audio system
        // they belong to is terminated.
        ClockTest::TearDown();
        AudioSystem::Terminate();
        for (int g = 0; g < int(AudioGroup::Count); ++g) AudioSystem::SetGroupVolume(AudioGroup(g), 1);
        AudioListener::SetVolume(1);
    }
    // A manager whose table is filled before it wakes, as a scene file fills it.
    SoundManager* MakeManager(void (*fill)(std::vector<SoundManager::SoundEffectInfo>&) = nullptr) {
        GameObject* go = GameObject::Create("SoundManager");
        // Components added to an inactive object do not wake, so the table can be filled first;
        // SetActive(true) below is what wakes the manager.
        go->SetActive(false);
        auto* m = go->AddComponent<SoundManager>();
        m->soundEffects().resize(SoundManager::EffectCount);
        for (int i = 0; i < SoundManager::EffectCount; ++i)
            m->soundEffects()[size_t(i)].AudioClip = Clip(SoundManager::Name(SFX(i)), 0.5f);
        // Runs after each row has its default 0.5 s clip, so a test changes only the rows it is
        // about and can also take a clip away.
        if (fill) fill(m->soundEffects());
        go->SetActive(true);
        Frames(1);
        return m;
    }
    int Busy(const SoundManager& m) const {
        int n = 0;
        // Pool entries may be null and are skipped; an emitter counts as busy until it reports
        // itself available again.
        for (const auto& e : m.pool().Pool())
            if (e && !e->Available()) ++n;
        return n;
    }
};

TEST_F(SoundManagerTest, TheTableIsPutIntoShapeAtLoad) {
    GameObject* go = GameObject::Create("SoundManager");
    go->SetActive(false);
    auto* m = go->AddComponent<SoundManager>();
    // Three rows cover three kinds of repair: row 0 is left as it is, row 1 carries the wrong
    // label, and row 2 has variants but a speed of zero. The rows up to 47 have to be added.
    m->soundEffects().resize(3);
    m->soundEffects()[1].Type = SFX::MetalHit;  // a copied row keeps its old label
    m->soundEffects()[2].AudioClips = {Clip("a", 1), Clip("b", 1)};
    m->soundEffects()[2].Speed = 0;
    // Must exist before the object is activated, because the warnings are logged while the manager
    // wakes.
    LogCapture log;
    go->SetActive(true);
    ASSERT_EQ(m->soundEffects().size(), size_t(SoundManager::EffectCount));
    EXPECT_TRUE(log.Contains("holds 3 entries instead of 47"));
    EXPECT_TRUE(log.Contains("BrickFloorHit has Speed 0"));
    // The row index decides the type and a stored label is overwritten, so row 1 ends as SFX(1)
    // although it said MetalHit.
    for (int i = 0; i < SoundManager::EffectCount; ++i) EXPECT_EQ(m->soundEffects()[size_t(i)].Type, SFX(i));
    EXPECT_EQ(m->soundEffects()[2].AudioClipCount, 2);
    // New rows: full volume, positional, 0.1 to 100, normal speed.
    const auto& fresh = m->soundEffects()[40];
    EXPECT_EQ(fresh.Volume, 1);
    EXPECT_TRUE(fresh.Positional);
    EXPECT_EQ(fresh.MinDistance, 0.1f);
    EXPECT_EQ(fresh.MaxDistance, 100);
    EXPECT_EQ(fresh.Speed, 1);
    EXPECT_EQ(fresh.AudioClipCount, 0);
}

TEST_F(SoundManagerTest, UnknownTypesAndMissingClipsPlayNothing) {
    SoundManager* m = MakeManager([](auto& t) { t[size_t(SFX::Bat)].AudioClip = nullptr; });
    Transform& here = m->transform();
    LogCapture log;
    // Count is one past the last row and -1 is before the first, so both ends of the range check
    // are tried. A result of 0 means nothing was played.
    EXPECT_EQ(m->SpawnEffect(SFX::Count, Vector3()), 0);
    EXPECT_EQ(m->SpawnEffect(SFX(-1), Vector3()), 0);
    EXPECT_EQ(m->SpawnEffect(SFX::Bat, Vector3()), 0);
    // The cast names the Transform overload, so this is the case of an emitter asked for at an
    // object that is not there.
    EXPECT_EQ(m->SpawnEffect(SFX::DoorsOpen, static_cast<Transform*>(nullptr)), 0);
    EXPECT_EQ(m->SpawnEffect(std::shared_ptr<AudioClip>(), Vector3(), 1, 1, true, 1, 10), 0);
    // Rejected requests must not take an emitter out of the pool either, or it would stay blocked
    // with nothing to play.
    EXPECT_EQ(Busy(*m), 0);
    EXPECT_FALSE(log.Contains("Sound effect: Count"));
    EXPECT_FLOAT_EQ(m->SpawnEffect(SFX::DoorsOpen, &here), 0.5f);
    EXPECT_EQ(Busy(*m), 1);
    EXPECT_TRUE(log.Contains("Sound effect: DoorsOpen"));
}

TEST_F(SoundManagerTest, AnEmitterPlaysWhereAskedWithTheEntrysSettings) {
    SoundManager* m = MakeManager([](auto& t) {
        auto& e = t[size_t(SFX::Explosion)];
        e.Volume = 0.7f;
        e.Speed = 1.5f;
        e.MinDistance = 2;
        e.MaxDistance = 80;
        t[size_t(SFX::Heartbeat)].Positional = false;
    });
    GameObject* wall = GameObject::Create("Wall");
    wall->transform().SetPosition({4, 1, -3});
    m->SpawnEffect(SFX::Explosion, &wall->transform());
    m->SpawnEffect(SFX::Heartbeat, Vector3(1, 2, 3));
    wall->transform().SetPosition({0, 0, 0});  // the emitter does not follow
    Frames(1);
    std::vector<SoundEffect*> busy;
    // Busy emitters are gathered in pool order. The pool is fresh, so the explosion, spawned
    // first, is expected at index 0 and the heartbeat at index 1.
    for (const auto& e : m->pool().Pool())
        if (e && !e->Available()) busy.push_back(e.get());
    ASSERT_EQ(busy.size(), 2u);
    AudioSource* boom = busy[0]->audioSource();
    EXPECT_EQ(busy[0]->transform().position(), Vector3(4, 1, -3));
    EXPECT_TRUE(boom->isPlaying());
    EXPECT_FLOAT_EQ(boom->volume(), 0.7f);
    EXPECT_FLOAT_EQ(boom->pitch(), 1.5f);
    EXPECT_EQ(boom->spatialBlend(), 1);
    EXPECT_EQ(boom->rolloffMode(), AudioRolloffMode::Custom);
    // The three-key curve: full to the minimum distance, silent at the maximum.
    EXPECT_NEAR(boom->GetCustomCurve().Evaluate(2), 1, 1e-4f);
    // The curve is read at the entry's own distances, 2 and 80, so its keys are in world units and
    // not scaled to the range 0 to 1.
    EXPECT_NEAR(boom->GetCustomCurve().Evaluate(80), 0, 1e-4f);
    EXPECT_EQ(busy[1]->audioSource()->spatialBlend(), 0);
}

TEST_F(SoundManagerTest, TheReturnedDurationKeepsTheEmitterBusyThatLong) {
    struct Case {
        float speed;
        float expected;  // seconds, for a 0.5 s clip
    };
    // The duration is the clip length over the speed: 0.5 / 0.5 = 1 s and 0.5 / 2 = 0.25 s. Speed
    // 0 must still give a finite answer, 50 s, the same as a speed of 0.01.
    for (Case c : {Case{1, 0.5f}, Case{0.5f, 1.0f}, Case{2, 0.25f}, Case{0, 50.0f}}) {
        SoundManager* m = MakeManager(nullptr);
        // Set after the manager has woken, so the check made on the table at load does not see the
        // zero and the spawn itself has to cope with it.
        m->soundEffects()[size_t(SFX::LeverMove)].Speed = c.speed;
        EXPECT_FLOAT_EQ(m->SpawnEffect(SFX::LeverMove, Vector3()), c.expected) << c.speed;
        // Waiting out 50 s would take 3000 frames, so for this case only the returned number is
        // checked.
        if (c.speed == 0) continue;
        // The emitter counts physics steps of 1/50 s.
        const int frames = int(std::round(c.expected * 60));
        // Frames of 1/60 s and steps of 1/50 s do not line up, so the end is bracketed by three
        // frames on each side. For 0.5 s that is 30 frames: still busy after 27, free after 33.
        Frames(frames - 3);
        EXPECT_EQ(Busy(*m), 1) << c.speed;
        Frames(6);
        EXPECT_EQ(Busy(*m), 0) << c.speed;
        // Gives the next speed a new manager with an unused pool.
        Object::DestroyImmediate(&m->gameObject());
    }
    // The clip form answers the clip's own length.
    SoundManager* m = MakeManager(nullptr);
    // The answer stays 0.8 although 0.5 is passed as the fourth argument.
    EXPECT_FLOAT_EQ(m->SpawnEffect(Clip("x", 0.8f), Vector3(), 1, 0.5f, true, 1, 10), 0.8f);
}

TEST_F(SoundManagerTest, ThePoolGrowsByOneWhenEveryEmitterIsBusy) {
    SoundManager* m = MakeManager(nullptr);
    EXPECT_EQ(m->pool().Size(), 12);
    // No frame runs between the spawns, so none of them can finish: twelve fill the pool and the
    // thirteenth makes it grow.
    for (int i = 0; i < 13; ++i) m->SpawnEffect(SFX::DoorsOpen, Vector3());
    EXPECT_EQ(m->pool().Size(), 13);
    EXPECT_EQ(Busy(*m), 13);
    // Once they are done, the same emitters serve again.
    Frames(40);
    for (int i = 0; i < 13; ++i) m->SpawnEffect(SFX::DoorsOpen, Vector3());
    EXPECT_EQ(m->pool().Size(), 13);
    // Frees the emitters at once, without a frame passing, although their clips have only just
    // started.
    m->ClearSoundCache();
    EXPECT_EQ(Busy(*m), 0);
}

TEST_F(SoundManagerTest, VariantsComeUpEvenlyAndNeverTwiceInARow) {
    SoundManager* m = MakeManager([](auto& t) {
        // The takes differ in length, so the duration returned by SpawnEffect tells which one was
        // chosen.
        t[size_t(SFX::ZombieStep)].AudioClips = {Clip("s1", 0.1f), Clip("s2", 0.2f), Clip("s3", 0.3f)};
        t[size_t(SFX::RatSqueak)].AudioClips = {Clip("only", 0.4f)};
    });
    // A fixed seed makes the sequence of takes repeatable, so the statistical check below cannot
    // fail by chance on some runs.
    Random::InitState(1234);
    int counts[3] = {};
    // No clip has a negative length, so the first take always passes the comparison.
    float last = -1;
    const int n = 3000;
    for (int i = 0; i < n; ++i) {
        float len = m->SpawnEffect(SFX::ZombieStep, Vector3());
        // Turns a length into an index: 0.2 s gives lround(2.0) - 1 = 1. Rounding absorbs the
        // float error that truncation would turn into a wrong index.
        int k = int(std::lround(len * 10)) - 1;
        ASSERT_TRUE(k >= 0 && k < 3) << len;
        EXPECT_NE(len, last) << "the same take twice in a row at " << i;
        last = len;
        ++counts[k];
        // No time passes in this loop, so without this the pool would grow to thousands of
        // emitters.
        m->ClearSoundCache();
    }
    // An even share is 1000 of 3000; the tolerance of 0.03 allows about 90 either way.
    for (int c : counts) EXPECT_NEAR(double(c) / n, 1.0 / 3, 0.03);
    // One variant: always that one; no variants: always the single clip.
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(m->SpawnEffect(SFX::RatSqueak, Vector3()), 0.4f);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(m->SpawnEffect(SFX::Bat, Vector3()), 0.5f);
}

TEST_F(SoundManagerTest, TheAudioPreferenceSetsTheMasterAndTheVolumesTheGroups) {
    // Stored before the manager exists, because it applies the preferences when it wakes.
    PlayerPrefs::SetInt("Audio", 0);
    PlayerPrefs::SetFloat("VolumeMusic", 0.25f);
    SoundManager* m = MakeManager(nullptr);
    EXPECT_FALSE(m->AudioOn());
    EXPECT_EQ(AudioListener::volume(), 0);
    EXPECT_EQ(AudioSystem::GroupVolume(AudioGroup::Music), 0.25f);
    m->SetAudioOn(true);
    EXPECT_EQ(AudioListener::volume(), 1);
    EXPECT_EQ(PlayerPrefs::GetInt("Audio"), 1);
    // The switch is written through to the store at once and does not wait for a later save.
    EXPECT_FALSE(PlayerPrefs::hasUnsavedChanges());
    SoundManager::SetVolume(SoundManager::Volume::Master, 0.5f);
    EXPECT_EQ(AudioListener::volume(), 0.5f);
    SoundManager::SetVolume(SoundManager::Volume::Voice, 7);  // clamped
    EXPECT_EQ(AudioSystem::GroupVolume(AudioGroup::Voice), 1);
    // The clamped value is what gets stored, so the preference and the mixer agree.
    EXPECT_EQ(PlayerPrefs::GetFloat("VolumeVoice"), 1);

    // The gain a source gets: volume x group x master.
    GameObject* go = GameObject::Create("Music");
    auto* s = go->AddComponent<AudioSource>();
    s->SetClip(Clip("m", 2));
    s->SetVolume(0.8f);
    s->SetGroup(AudioGroup::Music);
    s->Play();
    // The gain is worked out while a frame is processed, so one has to run before it can be read.
    // The expected value is 0.8 x 0.25 x 0.5 = 0.1.
    Frames(1);
    EXPECT_NEAR(s->lastGain(), 0.8f * 0.25f * 0.5f, 1e-5f);
}

TEST_F(SoundManagerTest, AnAdditiveLoadKeepsEffectsPlaying) {
    SoundManager* m = MakeManager(nullptr);
    m->SpawnEffect(SFX::DoorsOpen, Vector3());
    SceneManager::CreateScene("Zone");
    // One frame is far shorter than the 0.5 s clip, so the emitter could only be free here if the
    // load had cleared the pool.
    Frames(1);
    EXPECT_EQ(Busy(*m), 1);
}

// ---- ambient areas ----

class AmbientTest : public SoundManagerTest {
protected:
    // An outer box 10 x 10 around (0, 0, 0), inner box 5 x 5.
    AmbientSoundArea* MakeArea(AudioSourceController* controller, float scale = 0.5f, Vector3 at = {}) {
        GameObject* go = GameObject::Create("Area");
        // Inactive until the private fields are set, so the area wakes with its source and scale
        // in place.
        go->SetActive(false);
        go->transform().SetPosition(at);
        auto* box = go->AddComponent<BoxCollider>();
        box->SetSize({10, 4, 10});
        auto* area = go->AddComponent<AmbientSoundArea>();
        Set(area, "_ambientSource", Ref<AudioSourceController>(controller));
        Set(area, "_scale", scale);
        go->SetActive(true);
        return area;
    }
    AudioSourceController* MakeLoop(float volume) {
        GameObject* go = GameObject::Create("Loop");
        go->SetActive(false);
        auto* s = go->AddComponent<AudioSource>();
        s->SetClip(Clip("loop", 2));
        s->SetLoop(true);
        // Set before the controller wakes: this is the authored volume that later acts as the
        // ceiling for the areas feeding the loop.
        s->SetVolume(volume);
        auto* c = go->AddComponent<AudioSourceController>();
        go->SetActive(true);
        return c;
    }
    // Writes a private field found by name through the type information. The cast is unchecked, so
    // T must be exactly the field's declared type: a Ref for references, and 0.0f rather than 0
    // for a float.
    template <class T, class C>
    static void Set(C* c, const char* name, T value) {
        *static_cast<T*>(c->GetTypeInfo().FindField(name)->Addr(static_cast<Component*>(c))) = value;
    }
};

TEST_F(AmbientTest, TheShareFallsFromTheInnerEdgeToTheOuterEdge) {
    AmbientSoundArea* area = MakeArea(MakeLoop(1));
    Frames(1);
    struct Case {
        Vector3 at;
        float share;
    };
    // The half sizes are 5 outside and 2.5 inside, so at x = 3.75 the share is (5 - 3.75) / 2.5 =
    // 0.5. At (4.5, 4.5) it is 0.2 and not 0.2 x 0.2, so the axes are not multiplied. The point at
    // height 5 lies above the box and still gets 1, because height does not count.
    const Case cases[] = {{{0, 0, 0}, 1},      {{2.5f, 5, 0}, 1},      {{3.75f, 0, 0}, 0.5f},
                          {{0, 0, -3.75f}, 0.5f}, {{5, 0, 0}, 0},         {{4.5f, 0, 4.5f}, 0.2f},
                          {{7, 0, 0}, 0}};
    for (const Case& c : cases) EXPECT_NEAR(area->TargetVolumeAt(c.at), c.share, 1e-4f) << c.at.x << "," << c.at.z;
    // An inner box as big as the outer one: no division by nothing, no NaN.
    AmbientSoundArea* full = MakeArea(MakeLoop(1), 1.0f, {50, 0, 0});
    Frames(1);
    // The first point lies exactly on the shared edge, 5 from the centre at 50, where the fading
    // band has no width; the other two are just outside it.
    for (Vector3 p : {Vector3(55, 0, 0), Vector3(56, 0, 1), Vector3(49, 0, 5.2f)}) {
        float v = full->TargetVolumeAt(p);
        EXPECT_TRUE(std::isfinite(v));
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 1);
    }
}

TEST_F(AmbientTest, AreasFeedTheirLoopAndFadeOutByHalvesAfterTheyAreLeft) {
    AudioSourceController* loop = MakeLoop(0.6f);
    AudioSource* source = loop->source();
    AmbientSoundArea* a = MakeArea(loop);
    AmbientSoundArea* b = MakeArea(loop, 0.5f, {3, 0, 0});
    Frames(1);
    EXPECT_EQ(source->volume(), 0);  // silent until someone is inside
    // Two areas on one controller add up before the clamp to the authored volume.
    Set(a, "_targetVolume", 0.25f);
    Set(b, "_targetVolume", 0.25f);
    Frames(30);
    EXPECT_NEAR(source->volume(), 0.6f * 0.5f, 1e-3f);
    // The sum is now 1.25, which has to be held at 1 so the loop never gets louder than its
    // authored 0.6.
    Set(b, "_targetVolume", 1.0f);
    Frames(30);
    EXPECT_NEAR(source->volume(), 0.6f, 1e-3f);
    Set(a, "_targetVolume", 0.0f);
    Set(b, "_targetVolume", 0.0f);
    Frames(1);
    // Each frame halves what is left: from 1 to 0.5, then to 0.25.
    EXPECT_NEAR(b->currentVolume(), 0.5f, 1e-3f);
    Frames(1);
    EXPECT_NEAR(b->currentVolume(), 0.25f, 1e-3f);
}

TEST_F(AmbientTest, AVolumeTriggerFadesItsSourcesAndStopsTheOppositeWhereItIs) {
    auto source = [&](const char* name) {
        auto* s = GameObject::Create(name)->AddComponent<AudioSource>();
        s->SetClip(Clip(name, 2));
        s->SetLoop(true);
        s->SetVolume(0.8f);
        return s;
    };
    AudioSource* rain = source("rain");
    AudioSource* gutter = source("gutter");
    auto make = [&](bool enable) {
        GameObject* go = GameObject::Create(enable ? "In" : "Out");
        go->SetActive(false);
        auto* t = go->AddComponent<VolumeTrigger>();
        t->Enable = enable;
        // All bits set, so the trigger accepts the player whatever layer it is on.
        t->Layer = ~0;
        t->Sources = {Ref<AudioSource>(rain), Ref<AudioSource>(gutter)};
        go->SetActive(true);
        return t;
    };
    VolumeTrigger* in = make(true);
    VolumeTrigger* out = make(false);
    // Linked only once both exist, since each refers to the other; entering one uses this link to
    // stop the other's fade.
    in->OtherTrigger = out;
    out->OtherTrigger = in;
    Frames(1);
    Collider& player = *GameObject::Create("Player")->AddComponent<BoxCollider>();
    // Calls the handler through the base class, so no physics overlap has to be staged.
    auto enter = [&](VolumeTrigger* t) { static_cast<Component*>(t)->OnTriggerEnter(player); };
    // Walking out fades down at 1 per second of game time...
    enter(out);
    // 30 frames are 0.5 s, so 0.8 falls to 0.3.
    Frames(30);
    EXPECT_NEAR(rain->volume(), 0.3f, 0.02f);
    // ...and turning back stops that fade where it is and brings the sources up again.
    enter(in);
    EXPECT_FALSE(out->performing());
    // 12 frames are 0.2 s, so the volume climbs from 0.3 to 0.5. A jump to either end, or two
    // fades working against each other, would miss this value.
    Frames(12);
    EXPECT_NEAR(rain->volume(), 0.5f, 0.02f);
    // The missing 0.3 needs 18 frames; the rest show that the fade ends at the authored 0.8 and
    // not at full volume.
    Frames(30);
    EXPECT_NEAR(rain->volume(), 0.8f, 1e-4f);
    EXPECT_FALSE(in->performing());
    // A source whose zone went away is skipped; the others still fade.
    Object::DestroyImmediate(&rain->gameObject());
    enter(out);
    // A fade from 0.8 takes 48 frames, so 60 are enough for the trigger to finish with its
    // remaining source.
    Frames(60);
    EXPECT_NEAR(gutter->volume(), 0, 1e-4f);
    EXPECT_FALSE(out->performing());
}

// The volumes from the debug menu, as a developer reaches them: the menu opened with its key, the command
// chosen with Page Down and run with Return.
class SoundCommandsTest : public SoundManagerTest {
protected:
    void SetUp() override {
        SoundManagerTest::SetUp();
        // The command list is static, so entries left by an earlier test are dropped before this
        // menu and its manager add theirs.
        MxDebugMenu::Clear();
        engine->AddSystem(&input);
        GameObject* go = GameObject::Create("Debug menu");
        menu = go->AddComponent<MxDebugMenu>();
        MxDebugMenu::Show();
        Frames(1);
    }
    void TearDown() override {
        // The input system is a member of this fixture and not owned by the engine, so it is taken
        // out while the engine still exists; the base TearDown destroys the engine.
        engine->RemoveSystem(&input);
        SoundManagerTest::TearDown();
        MxDebugMenu::Clear();
    }
    void Tap(KeyCode k) {
        input.script().Tap(k);
        // A tap only takes effect when a frame reads the input.
        Frames(1);
    }
    // Opens the menu, walks the selection to `path` and runs it.
    void Run(const std::string& path) {
        if (!menu->IsOpen()) Tap(KeyCode::BackQuote);
        ASSERT_TRUE(menu->IsOpen());
        // The limit of 64 steps makes a missing command fail the assertion below instead of
        // looping for ever.
        for (int i = 0; i < 64 && MxDebugMenu::SelectedPath() != path; ++i) Tap(KeyCode::PageDown);
        ASSERT_EQ(MxDebugMenu::SelectedPath(), path);
        Tap(KeyCode::Return);
    }
    InputSystem input;
    MxDebugMenu* menu = nullptr;
};

TEST_F(SoundCommandsTest, TheVolumeCommandsStepTheStoredVolumesAndTheMixer) {
    MakeManager();
    struct Case {
        const char* command;
        const char* pref;
        float (*heard)();  // what the mixer applies
        float after;
    };
    // The rows run in order on the same state, so each starts where the last one left off. With
    // steps of 0.25, voice goes from 1 to 0.75, to 0.5 and back to 0.75.
    const Case cases[] = {
        {"Sound/Master volume down", "VolumeMaster", [] { return AudioListener::volume(); }, 0.75f},
        {"Sound/Music volume down", "VolumeMusic", [] { return AudioSystem::GroupVolume(AudioGroup::Music); }, 0.75f},
        {"Sound/Effects volume down", "VolumeEffects", [] { return AudioSystem::GroupVolume(AudioGroup::Ambience); },
         0.75f},
        {"Sound/Voice volume down", "VolumeVoice", [] { return AudioSystem::GroupVolume(AudioGroup::Voice); }, 0.75f},
        {"Sound/Voice volume down", "VolumeVoice", [] { return AudioSystem::GroupVolume(AudioGroup::Voice); }, 0.5f},
        {"Sound/Voice volume up", "VolumeVoice", [] { return AudioSystem::GroupVolume(AudioGroup::Voice); }, 0.75f},
        {"Sound/Master volume up", "VolumeMaster", [] { return AudioListener::volume(); }, 1.0f},
        {"Sound/Master volume up", "VolumeMaster", [] { return AudioListener::volume(); }, 1.0f},  // no louder
    };
    for (const Case& c : cases) {
        Run(c.command);
        // The default of -1 is no possible volume, so a command that stored nothing cannot pass.
        EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat(c.pref, -1), c.after) << c.command;
        EXPECT_FLOAT_EQ(c.heard(), c.after) << c.command;
    }
    EXPECT_FLOAT_EQ(AudioSystem::GroupVolume(AudioGroup::Effects), 0.75f);  // the ambience goes with the effects
    // A value off the steps (stored by hand) moves to the next step down, and never below silence.
    PlayerPrefs::SetFloat("VolumeMusic", 0.6f);
    // 0.6 goes to 0.5, 0.25 and 0; the fourth run must leave it at 0.
    for (int i = 0; i < 4; ++i) Run("Sound/Music volume down");
    EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("VolumeMusic", -1), 0.0f);
    EXPECT_FLOAT_EQ(AudioSystem::GroupVolume(AudioGroup::Music), 0.0f);
}

TEST_F(SoundCommandsTest, TheAudioSwitchOffersTheStateItWillSet) {
    SoundManager* m = MakeManager();
    AudioListener::SetVolume(1);
    Run("Sound/Audio off");
    EXPECT_FALSE(m->AudioOn());
    EXPECT_EQ(AudioListener::volume(), 0.0f);
    EXPECT_EQ(PlayerPrefs::GetInt("Audio", -1), 0);
    // The label names the state the command will set, so the entry changes as soon as the sound is
    // off.
    EXPECT_TRUE(MxDebugMenu::HasCommand("Sound/Audio on"));
    // Switched back on elsewhere (the options board): the menu offers "off" again.
    m->SetAudioOn(true);
    // The label has to follow the manager's state and not only the menu's own commands, or the
    // entry would still offer "on".
    EXPECT_TRUE(MxDebugMenu::HasCommand("Sound/Audio off"));
    Run("Sound/Audio off");
    Run("Sound/Audio on");
    EXPECT_TRUE(m->AudioOn());
    EXPECT_EQ(AudioListener::volume(), 1.0f);
    // The commands go with the manager.
    Object::DestroyImmediate(&m->gameObject());
    // A command left behind would act on a destroyed manager, so both the switch and the volume
    // entries have to disappear with it.
    EXPECT_FALSE(MxDebugMenu::HasCommand("Sound/Audio off"));
    EXPECT_FALSE(MxDebugMenu::HasCommand("Sound/Master volume up"));
}

}  // namespace bw::test
