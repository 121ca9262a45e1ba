// The seated zombie: it sits until its sight sees the player, stands up through its clip, and only the clip's
// end hands it to its controller; a scene naming no controller is told so, and one without an animator
// still stands.
#include <gtest/gtest.h>

#include "engine/core/SceneLoader.h"
#include "game/ai/ZombieFixture.h"
#include "game/player/SittingController.h"

namespace bw::test {

class SeatedZombieTest : public ZombieTest {
protected:
    void SetUp() override {
        ZombieTest::SetUp();
        Floor({0, 0, 0}, 30, 30);
    }
    static SittingController* Seat(EnemyController* z) { return z->gameObject().GetComponent<SittingController>(); }
    static GameObject* Sight(EnemyController* z) {
        for (Transform* c : z->transform().children())
            if (c->gameObject().name() == "Sight") return &c->gameObject();
        return nullptr;
    }
    std::vector<GameObject*> Build(const char* objects, std::vector<ContentError>& errors) {
        return BuildObjectsNow(Json::parse(objects), "scenes/Test.scene.json", SceneManager::GetActiveScene().handle(),
                               nullptr, &errors);
    }
};

TEST_F(SeatedZombieTest, SitsUntilSeenThenTheStandUpClipsEndHandsItToItsController) {
    Rig({0, 0, -12});  // far behind it, outside its sight
    EnemyController* z = Zombie({0, 0, 0}, 0, "ZombieSeated");
    ASSERT_NE(z, nullptr);
    SittingController* seat = Seat(z);
    ASSERT_NE(seat, nullptr);
    Frames(120);
    ASSERT_NE(seat->GetAnimator(), nullptr);
    EXPECT_TRUE(seat->GetAnimator()->GetBool(SittingController::_sittingKey));
    EXPECT_FALSE(z->enabled());
    EXPECT_TRUE(seat->enabled());

    // Into the sight volume in front of it: the figure starts to rise at once, the controller waits.
    MoveRig({0, 0, 3});
    Frames(2);
    EXPECT_FALSE(seat->GetAnimator()->GetBool(SittingController::_sittingKey));
    ASSERT_NE(Sight(z), nullptr);
    EXPECT_FALSE(Sight(z)->activeSelf());  // the sight fires once
    Frames(60);                             // one second into a clip of 1.8
    EXPECT_FALSE(z->enabled());
    EXPECT_TRUE(seat->enabled());

    // The clip has ended: the controller hunts and the seat is done.
    Frames(90);
    EXPECT_TRUE(z->enabled());
    EXPECT_FALSE(seat->enabled());
    EXPECT_STRNE(State(z), "None");
    EXPECT_STRNE(State(z), "");
}

TEST_F(SeatedZombieTest, AReferenceWithoutAControllerIsAnErrorNamingTheObject) {
    std::vector<ContentError> errors;
    Build(R"([{ "id": "chair", "name": "Chair", "components": [ { "type": "BoxCollider" } ] },
              { "name": "Seated", "components": [ { "type": "SittingController", "fields": { "_enemy": { "ref": "chair" } } } ] }])",
          errors);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].ToString().find("_enemy"), std::string::npos) << errors[0].ToString();
    EXPECT_NE(errors[0].ToString().find("'Chair' has no EnemyController"), std::string::npos) << errors[0].ToString();
}

TEST_F(SeatedZombieTest, WithoutAnAnimatorTheSightStandsItUpAtOnce) {
    std::vector<ContentError> errors;
    auto roots = Build(R"([{ "id": "z", "name": "Figure", "components": [
                               { "type": "EnemyController", "enabled": false },
                               { "type": "SittingController", "fields": { "_enemy": { "ref": "z" } } } ] }])",
                       errors);
    ASSERT_TRUE(errors.empty()) << errors[0].ToString();
    ASSERT_EQ(roots.size(), 1u);
    Frames(2);
    auto* seat = roots[0]->GetComponent<SittingController>();
    auto* z = roots[0]->GetComponent<EnemyController>();
    ASSERT_EQ(seat->Enemy(), z);
    seat->PlayerSeen();
    EXPECT_TRUE(z->enabled());
    EXPECT_FALSE(seat->enabled());
}

}  // namespace bw::test
