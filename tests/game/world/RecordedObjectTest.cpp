// Recorded motions: one state per frame whatever the frame time, floor hits, and the asset file.
#include "game/support/SpineFixture.h"
#include "game/world/RecordedObject.h"
#include "game/presentation/SoundManager.h"

namespace bw {
namespace {
using test::SpineTest;

class RecordedObjectTest : public SpineTest {};

// Frame times of 0.5 s, 0.001 s and 1/60 s are mixed on purpose: playback that advanced by elapsed
// time would skip or repeat states, while one state per step gives x = 1, 2, 3.
TEST_F(RecordedObjectTest, NStatesTakeExactlyNFramesWhateverTheFrameTime) {
    Write("recorded/brick_01.json", R"({"_states": [
        {"Position": {"x": 1, "y": 0, "z": 0}, "Rotation": {"x": 0, "y": 0, "z": 0, "w": 1}, "Scale": {"x": 1, "y": 1, "z": 1}, "FloorHit": false},
        {"Position": {"x": 2, "y": 0, "z": 0}, "Rotation": {"x": 0, "y": 0, "z": 0, "w": 1}, "Scale": {"x": 1, "y": 1, "z": 1}, "FloorHit": true},
        {"Position": {"x": 3, "y": 1, "z": 0}, "Rotation": {"x": 0, "y": 0.7071068, "z": 0, "w": 0.7071068}, "Scale": {"x": 2, "y": 2, "z": 2}, "FloorHit": false}]})");
    GameObject::Create("Sound")->AddComponent<SoundManager>();
    GameObject* go = GameObject::Create("Brick");
    // Kept inactive until the states are read into the field, so the component is first activated
    // with its motion in place.
    go->SetActive(false);
    auto* rec = go->AddComponent<RecordedObject>();
    FieldReadContext ctx;
    ASSERT_TRUE(rec->GetTypeInfo().FindField("_states")->access->Read(Json("recorded/brick_01"),
                                                                     rec->GetTypeInfo().FindField("_states")->Addr(static_cast<Component*>(rec)), ctx));
    go->SetActive(true);
    Frames(1);
    LogCapture log;
    rec->StartPlayback();
    EXPECT_TRUE(rec->playing());
    engine->StepWith(0.5);
    EXPECT_FLOAT_EQ(go->transform().position().x, 1);
    engine->StepWith(0.001);
    EXPECT_FLOAT_EQ(go->transform().position().x, 2);
    // The second state is the only one with FloorHit set, so the sound is looked for after the
    // step that applies it.
    EXPECT_TRUE(log.Contains("Sound effect: BrickFloorHit"));
    EXPECT_TRUE(rec->playing());
    engine->StepWith(1.0 / 60);
    // The step that applies the third and last state also ends playback: three states, three
    // frames.
    EXPECT_FALSE(rec->playing());
    EXPECT_FLOAT_EQ(go->transform().position().y, 1);
    EXPECT_FLOAT_EQ(go->transform().localScale().x, 2);
    // The last state's quaternion has y = w = 0.7071068, a half angle of 45 degrees, so a 90
    // degree turn about y.
    EXPECT_NEAR(go->transform().eulerAngles().y, 90, 1e-3);
    // Further frames leave the object in its final pose.
    Frames(3);
    EXPECT_FLOAT_EQ(go->transform().position().x, 3);
}

TEST_F(RecordedObjectTest, MissingOrBrokenMotionsAreReportedAndNothingPlays) {
    // Valid JSON, but "_states" is a number where a list is needed, so the load yields nothing.
    Write("recorded/bad.json", "{\"_states\": 3}");
    LogCapture log;
    EXPECT_FALSE(Resources::Load<RecordedStates>("recorded/bad"));
    EXPECT_TRUE(log.Contains("no \"_states\" list"));
    auto* rec = GameObject::Create("Brick")->AddComponent<RecordedObject>();
    rec->StartPlayback();
    EXPECT_FALSE(rec->playing());
    EXPECT_TRUE(log.Contains("no recorded motion"));
    Frames(2);
}

TEST(RecordedStates, RecordingAppendsNodePoses) {
    RecordedStates s;
    // Before StartRecording the result tests false, so callers must check it before dereferencing.
    EXPECT_FALSE(s.GetStates());
    s.StartRecording();
    s.AddState(RecordedStates::TransformState({1, 2, 3}, Quaternion::identity(), {1, 1, 1}, true));
    ASSERT_EQ(s.GetStates()->size(), 1u);
    EXPECT_TRUE((*s.GetStates())[0].FloorHit);
}

}  // namespace
}  // namespace bw
