// The zombie's body: hits dealt through its hands, hits taken, death and silence, re-enabling mid-action,
// and scripted lists cut short.
#include <gtest/gtest.h>

#include "engine/base/Log.h"
#include "engine/render/SkinnedMeshRenderer.h"
#include "game/ai/ZombieFixture.h"
#include "game/vr/MxDebugMenu.h"

namespace bw::test {

using SFX = SoundManager::SFX;

class ZombieLifeTest : public ZombieTest {
protected:
    void SetUp() override {
        ZombieTest::SetUp();
        EnemySound::ResetCounts();
        Floor({0, 0, 0}, 20, 20);
    }
    EnemyDangerPoint* Hand(EnemyController* z, const char* side) {
        for (EnemyDangerPoint* p : {FindPoint(z, side)})
            if (p) return p;
        return nullptr;
    }
    static EnemyDangerPoint* FindPoint(EnemyController* z, const char* side) {
        std::vector<EnemyDangerPoint*> all;
        z->gameObject().GetComponentsInChildren<EnemyDangerPoint>(all, true);
        for (auto* p : all)
            if (p->gameObject().name() == std::string("DangerPoint.") + side) return p;
        return nullptr;
    }
};

TEST_F(ZombieLifeTest, AHandThroughThePlayerTwiceInsideTheIntervalDealsOneHit) {
    Rig({0, 0, 3});
    EnemyController* z = Zombie({0, 0, 0});
    z->DisableEnemy();  // it stands still; the test swings its hand
    Frames(60);         // past the hit interval since it woke
    EnemyDangerPoint* hand = FindPoint(z, "R");
    ASSERT_NE(hand, nullptr);
    EXPECT_FALSE(hand->dangerActive());
    const int before = PlayerHits::hitsTaken();
    // The hand sits in the player's capsule; the window opens, shuts and opens again within 0.6 s.
    hand->transform().SetPosition(rig->transform().position());
    for (int round = 0; round < 2; ++round) {
        Anim(z)->SignalEnemyAttackDangerRightOn();
        Frames(3);
        Anim(z)->SignalEnemyAttackDangerRightOff();
        Frames(3);
    }
    EXPECT_EQ(PlayerHits::hitsTaken() - before, 1);
    // Both touches sound at the hand, and the one blow dealt once more.
    EXPECT_EQ(EnemySound::Count(SFX::ZombieAttack), 3);
    EXPECT_FALSE(player->IsDead());
}

TEST_F(ZombieLifeTest, NoHitWithoutARigLoggedOnceAndNoneThroughAWall) {
    Rig({0, 0, 1});
    EnemyController* z = Zombie({0, 0, 0});
    z->DisableEnemy();  // standing: only the test's touches count
    Frames(60);
    EnemyDangerPoint* hand = FindPoint(z, "L");
    // A wall between the chest and the player: the hand may graze him, but no blow lands.
    GameObject* wall = GameObject::Create("Wall");
    wall->transform().SetPosition({0, 1.2f, 0.5f});
    wall->AddComponent<BoxCollider>()->SetSize({4, 3, 0.1f});
    Frames(1);
    const int before = PlayerHits::hitsTaken();
    z->NotifyPlayerHit(*hand);
    EXPECT_EQ(PlayerHits::hitsTaken(), before);
    Object::Destroy(wall);
    Frames(1);
    z->NotifyPlayerHit(*hand);
    EXPECT_EQ(PlayerHits::hitsTaken(), before + 1);
    // The rig gone: nothing dealt, one error however often it is asked.
    Object::DestroyImmediate(rig);
    Frames(60);
    LogCapture log;
    z->NotifyPlayerHit(*hand);
    Frames(60);
    z->NotifyPlayerHit(*hand);
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
    EXPECT_EQ(PlayerHits::hitsTaken(), before + 1);
}

TEST_F(ZombieLifeTest, ASecondBlowInsideTheCooldownKills) {
    Rig({0, 0, 1});
    EnemyController* z = Zombie({0, 0, 0});
    z->DisableEnemy();
    Frames(60);
    EnemyDangerPoint* hand = FindPoint(z, "R");
    z->NotifyPlayerHit(*hand);
    EXPECT_FALSE(player->IsDead());
    Frames(72);  // 1.2 s, the next swing
    z->NotifyPlayerHit(*hand);
    EXPECT_TRUE(player->IsDead());
}

TEST_F(ZombieLifeTest, DeathIsAtOnceQuietAndFinal) {
    Rig({0, 0, 8});
    EnemyController* z = Zombie({0, 0, 0});
    Frames(30);
    Animator* a = Anim(z)->animator();
    ASSERT_NE(a, nullptr);
    // Mid-swing: both hands lethal when the spear strikes.
    z->SetAttackDangerRightActive(true);
    z->SetAttackDangerLeftActive(true);
    z->GetHurt(5);
    EXPECT_EQ(z->CurrentHealth(), 0);
    EXPECT_FALSE(z->Alive());
    EXPECT_FALSE(a->GetBool("alive"));
    EXPECT_FALSE(FindPoint(z, "R")->dangerActive());
    EXPECT_FALSE(FindPoint(z, "L")->dangerActive());
    EXPECT_STREQ(State(z), "Hurt");
    EXPECT_TRUE(z->GetCollider()->enabled());
    Frames(1);
    EXPECT_FALSE(z->GetCollider()->enabled());
    // The death clip ends the reaction: it settles dead.
    for (int i = 0; i < 120 && std::string(State(z)) != "Dead"; ++i) Frames(1);
    EXPECT_STREQ(State(z), "Dead");
    // More blows change nothing, and queue no reaction for a revival.
    a->ResetTrigger("hit");
    z->GetHurt(1);
    EXPECT_STREQ(State(z), "Dead");
    EXPECT_FALSE(a->GetBool("hit"));
    EXPECT_EQ(z->CurrentHealth(), 0);
    // Waking it from passive is for a living zombie in None only.
    z->EnableEnemy();
    EXPECT_STREQ(State(z), "Dead");
    // Twenty seconds of silence.
    EnemySound::ResetCounts();
    Frames(60 * 20);
    EXPECT_EQ(EnemySound::Count(SFX::ZombieRoar), 0);
    EXPECT_EQ(EnemySound::Count(SFX::ZombieGroan), 0);
    EXPECT_EQ(EnemySound::Count(SFX::ZombieStep), 0);
    // Enabled again, it is whole and hunting, with no stale trigger to play: a swing asked for just before
    // the reset is dropped with it.
    a->SetTrigger("attack");
    z->gameObject().SetActive(false);
    z->gameObject().SetActive(true);
    EXPECT_EQ(z->CurrentHealth(), 1);
    EXPECT_TRUE(a->GetBool("alive"));
    EXPECT_FALSE(a->GetBool("hit"));
    EXPECT_FALSE(a->GetBool("attack"));
    Frames(1);
    EXPECT_TRUE(z->GetCollider()->enabled());
}

TEST_F(ZombieLifeTest, ALivingZombieRoarsAndGroansNowAndThen) {
    Rig({0, 0, 8});
    EnemyController* z = Zombie({0, 0, 0});
    z->DisableEnemy();
    Frames(60 * 30);
    // Groans every 1.5 to 5 s, roars every 4.5 to 15 s (plus each sound's own length, none without audio here).
    EXPECT_GE(EnemySound::Count(SFX::ZombieGroan), 5);
    EXPECT_LE(EnemySound::Count(SFX::ZombieGroan), 20);
    EXPECT_GE(EnemySound::Count(SFX::ZombieRoar), 2);
    EXPECT_LE(EnemySound::Count(SFX::ZombieRoar), 7);
}

TEST_F(ZombieLifeTest, ReEnablingMidReactionDropsTheOldStatesSubscriptions) {
    Rig({0, 0, 1.5f});
    struct Case {
        const char* what;
        void (*enter)(EnemyController*);
        void (*fire)(EnemyAnimatorController*);
    } cases[] = {
        {"mid hurt", [](EnemyController* z) { z->GetHurt(0); },
         [](EnemyAnimatorController* a) { a->SignalEnemyHurtFinished(); }},
        {"mid attack", [](EnemyController* z) {},
         [](EnemyAnimatorController* a) { a->SignalEnemyAttackFinished(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EnemyController* z = Zombie({0, 0, 0});
        Frames(2);
        c.enter(z);
        Frames(1);
        auto& m = z->GetEnemyStateMachine();
        EXPECT_GT(Anim(z)->OnEnemyHurtFinished.CountOf(&m) + Anim(z)->OnEnemyAttackFinished.CountOf(&m), 0);
        z->gameObject().SetActive(false);
        z->gameObject().SetActive(true);
        EXPECT_EQ(Anim(z)->OnEnemyHurtFinished.CountOf(&m), 0);
        EXPECT_EQ(Anim(z)->OnEnemyAttackFinished.CountOf(&m), 0);
        Frames(2);  // the discarded states are freed
        c.fire(Anim(z));
        Frames(1);
        Object::Destroy(&z->gameObject());
        Frames(1);
    }
}

TEST_F(ZombieLifeTest, AScriptCutShortStillExitsItsRunningAction) {
    Rig({0, 0, 8});
    EnemyController* z = Zombie({0, 0, 0});
    Frames(2);
    ScriptedActionCollection list;
    list.collection = {{"ScriptedActions.Idle", R"({"IdleLength": 0.2})"},
                       {"ScriptedActions.Nonesuch", "{}"},
                       {"ScriptedActions.Idle", "not json"},
                       {"ScriptedActions.Idle", R"({"IdleLength": 1e39})"},  // no float holds it
                       {"ScriptedActions.Idle", R"({"IdleLength": 5})"}};
    LogCapture log;
    z->PerformScriptedActions(list);
    ASSERT_STREQ(State(z), "ScriptedActions");
    auto* state = dynamic_cast<EnemyStates::ScriptedActions*>(z->GetEnemyStateMachine().CurrentStateObject());
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->GetScriptedActionCollection().Count(), 2);  // the three bad entries dropped
    EXPECT_EQ(log.Count(LogLevel::Warning), 3);
    EXPECT_FALSE(z->NavigationAgent()->enabled());
    Frames(30);
    EXPECT_EQ(state->CurrentActionIndex(), 1);
    auto* running = state->GetScriptedActionCollection()[1];
    ASSERT_TRUE(running->Initialized());
    EXPECT_TRUE(state->GetScriptedActionCollection()[0]->Exited());
    EXPECT_FALSE(running->Exited());
    z->GetHurt(0);  // a spear that does not kill
    EXPECT_STREQ(State(z), "Hurt");
    EXPECT_TRUE(running->Exited());
}

TEST_F(ZombieLifeTest, AScriptThatRunsOutHuntsAgain) {
    Rig({0, 0, 8});
    EnemyController* z = Zombie({0, 0, 0});
    Frames(2);
    ScriptedActionCollection list;
    list.collection = {{"ScriptedActions.Idle", R"({"IdleLength": 0.1})"}};
    z->PerformScriptedActions(list);
    Frames(20);
    EXPECT_STREQ(State(z), "WalkToTarget");
    EXPECT_TRUE(z->NavigationAgent()->enabled());
}

}  // namespace bw::test

namespace bw::test {

// At the smallest and biggest a body is built as well as at the authored size: a small body's shorter arms
// and lurch must still reach the edge of the attack range, a big one's must still sweep a player at its chest.
TEST_F(ZombieLifeTest, EveryAttackReachesAStandingPlayerOutToTheAttackRange) {
    Rig({0, 0, 1.0f});
    EnemyController* z = Zombie({0, 0, 0});
    z->DisableEnemy();  // it stands; the test picks the swings
    Frames(60);
    for (float scale : {EnemyAnimatorController::minBodyScale, 1.0f, EnemyAnimatorController::maxBodyScale})
    for (int type = 0; type < EnemyAnimatorController::attackTypeCount; ++type) {
        Anim(z)->SetBodyScale(scale);
        // 0.62: the two capsules touching, the closest a player can stand; a swing that starts beyond him
        // would leave him safe for good.
        for (float d : {0.62f, 0.8f, 1.0f, 1.5f, 1.95f}) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << " attack " << type << " at " << d << " m");
            MoveRig({0, 0, d});
            player->Respawn();  // a fresh life: alive, and the last blow forgotten
            const int before = PlayerHits::hitsTaken();
            Anim(z)->SetAnimatorAttackTrigger(type);
            Frames(100);  // the swing, its end and the way back to standing
            EXPECT_GE(PlayerHits::hitsTaken() - before, 1);
            EXPECT_FALSE(FindPoint(z, "L")->dangerActive());
            EXPECT_FALSE(FindPoint(z, "R")->dangerActive());
        }
    }
}

}  // namespace bw::test

namespace bw::test {

namespace {
struct BonePose {
    Vector3 position;
    Quaternion rotation;
};
std::vector<BonePose> Pose(const Animator& a) {
    std::vector<BonePose> pose;
    for (int i = 0; i < a.boneCount(); ++i)
        if (Transform* b = a.bone(i)) pose.push_back({b->localPosition(), b->localRotation()});
    return pose;
}
// How far the furthest bone moved between two poses: metres and degrees.
std::pair<float, float> Moved(const std::vector<BonePose>& from, const std::vector<BonePose>& to) {
    float metres = 0, degrees = 0;
    for (size_t i = 0; i < from.size() && i < to.size(); ++i) {
        metres = std::max(metres, Vector3::Distance(from[i].position, to[i].position));
        degrees = std::max(degrees, Quaternion::Angle(from[i].rotation, to[i].rotation));
    }
    return {metres, degrees};
}
}  // namespace

// The living twitch plays over every state; a corpse's head and hands must not go on jerking once the death
// clip has laid it down, whatever killed it.
TEST_F(ZombieLifeTest, ACorpseLiesStillOnceItsFallHasEnded) {
    Rig({0, 0, 8});
    struct Route {
        const char* what;
        void (*kill)(EnemyController*);
    } routes[] = {
        {"a spear", [](EnemyController* z) { z->Hurt(nullptr, z->GetTransform().position(), Vector3::back()); }},
        {"the debug menu's spear", [](EnemyController* z) {
             EXPECT_TRUE(MxDebugMenu::RunCommand("Test/Spear " + z->gameObject().name()));
         }},
        {"a killing blow", [](EnemyController* z) { z->GetHurt(1); }},
    };
    for (const Route& r : routes) {
        SCOPED_TRACE(r.what);
        EnemyController* z = Zombie({0, 0, 0});
        z->DisableEnemy();  // standing, so the twitch alone moves it
        Frames(30);
        Animator* a = Anim(z)->animator();
        ASSERT_NE(a, nullptr);
        const int twitch = a->GetLayerIndex("Twitch");
        ASSERT_GT(twitch, 0);
        // Alive, it twitches: head and hands move while the body stands idle.
        EXPECT_FLOAT_EQ(a->GetLayerWeight(twitch), 0.5f);
        r.kill(z);
        ASSERT_FALSE(z->Alive());
        for (int i = 0; i < 180 && std::string(State(z)) != "Dead"; ++i) Frames(1);
        EXPECT_STREQ(State(z), "Dead");
        Frames(60 * 2);  // the fall's clip and its blend are over
        const std::vector<BonePose> still = Pose(*a);
        ASSERT_FALSE(still.empty());
        for (int second = 0; second < 4; ++second) {
            Frames(60);
            auto [metres, degrees] = Moved(still, Pose(*a));
            EXPECT_LT(metres, 1e-4f) << "after " << second + 1 << " s";
            EXPECT_LT(degrees, 0.01f) << "after " << second + 1 << " s";
        }
        // Enabled again it lives, and twitches again.
        z->gameObject().SetActive(false);
        z->gameObject().SetActive(true);
        EXPECT_FLOAT_EQ(a->GetLayerWeight(twitch), 0.5f);
        Object::Destroy(&z->gameObject());
        Frames(1);
    }
}

// The same twitch keeps a living zombie from standing like a mannequin.
TEST_F(ZombieLifeTest, ALivingZombieTwitchesWhileItStands) {
    Rig({0, 0, 8});
    EnemyController* z = Zombie({0, 0, 0});
    z->DisableEnemy();
    Frames(120);
    Animator* a = Anim(z)->animator();
    const std::vector<BonePose> before = Pose(*a);
    float most = 0;
    for (int i = 0; i < 60; ++i) {
        Frames(1);
        most = std::max(most, Moved(before, Pose(*a)).second);
    }
    EXPECT_GT(most, 1.0f);
}

}  // namespace bw::test

namespace bw::test {

// Zombies made together neither twitch in step nor share one skin or one size; each skin stays near the
// authored one, and each size within the build range on the model alone (the capsule and the agent keep the
// sizes the navigation was baked for).
TEST_F(ZombieLifeTest, EachZombieTwitchesAtItsOwnPhaseInItsOwnSkinAndSize) {
    Rig({0, 0, 8});
    std::vector<EnemyController*> crowd;
    for (int i = 0; i < 4; ++i) crowd.push_back(Zombie({float(i) * 2, 0, 0}));
    Frames(10);
    std::vector<float> phases;
    for (EnemyController* z : crowd) {
        Animator* a = Anim(z)->animator();
        const AnimatorStateInfo info = a->GetCurrentAnimatorStateInfo(a->GetLayerIndex("Twitch"));
        phases.push_back(info.normalizedTime - std::floor(info.normalizedTime));
    }
    for (size_t i = 0; i < phases.size(); ++i)
        for (size_t j = i + 1; j < phases.size(); ++j) EXPECT_GT(std::fabs(phases[i] - phases[j]), 0.02f) << i << " " << j;

    const Color authored = PrefabCache::Get("Zombie")->GetComponentInChildren<SkinnedMeshRenderer>()->sharedMaterial()->color();
    std::vector<Color> skins;
    for (EnemyController* z : crowd) {
        auto* skin = z->GetComponentInChildren<SkinnedMeshRenderer>();
        ASSERT_NE(skin, nullptr);
        EXPECT_TRUE(skin->hasMaterialInstance()) << "the prefab's own material would be tinted for every body";
        const Color c = skin->sharedMaterial()->color();
        EXPECT_NEAR(c.g / authored.g, 0.93f, 0.08f);
        skins.push_back(c);
    }
    for (size_t i = 0; i < skins.size(); ++i)
        for (size_t j = i + 1; j < skins.size(); ++j)
            EXPECT_GT(std::fabs(skins[i].r - skins[j].r) + std::fabs(skins[i].g - skins[j].g) + std::fabs(skins[i].b - skins[j].b), 0.01f)
                << i << " " << j;

    std::vector<float> sizes;
    for (EnemyController* z : crowd) {
        EXPECT_EQ(z->transform().localScale(), Vector3::one());
        const Vector3 model = Anim(z)->transform().lossyScale();
        EXPECT_FLOAT_EQ(model.x, Anim(z)->bodyScale());
        EXPECT_FLOAT_EQ(model.y, model.x);
        EXPECT_GE(model.x, EnemyAnimatorController::minBodyScale);
        EXPECT_LE(model.x, EnemyAnimatorController::maxBodyScale);
        sizes.push_back(model.x);
    }
    for (size_t i = 0; i < sizes.size(); ++i)
        for (size_t j = i + 1; j < sizes.size(); ++j) EXPECT_GT(std::fabs(sizes[i] - sizes[j]), 0.002f) << i << " " << j;
}

}  // namespace bw::test
