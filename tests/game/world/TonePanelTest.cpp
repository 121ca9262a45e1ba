// The tone panel: a button's use strikes its own tone at the panel through the sound manager's pool; an
// index without a tone strikes nothing and says so.
#include "engine/audio/Register.h"
#include "engine/base/Log.h"
#include "engine/core/SceneLoader.h"
#include "game/presentation/SoundManager.h"
#include "game/support/SpineFixture.h"
#include "game/world/TonePanel.h"

namespace bw {
namespace {
using test::SpineTest;

class TonePanelTest : public SpineTest {
protected:
    void SetUp() override {
        SpineTest::SetUp();
        RegisterAudioComponents();  // the clip loader, for the recipes the test writes
    }
    // Lists the clips now sounding. An entry counts only if it is both taken from the pool and
    // still playing; empty slots are skipped. The pointers are borrowed from the audio sources, so
    // use them at once.
    std::vector<const AudioClip*> Playing(SoundManager* m) {
        std::vector<const AudioClip*> out;
        for (const auto& e : m->pool().Pool())
            if (e && !e->Available() && e->audioSource()->isPlaying()) out.push_back(e->audioSource()->clip().get());
        return out;
    }
};

TEST_F(TonePanelTest, EachIndexStrikesItsOwnToneAtThePanelAndAnUnknownOneNothing) {
    // Two tones, 300 for Low and 600 for High. The half-second length has to outlast the frames
    // stepped below, because the later counts rely on the first tone still sounding.
    for (const char* name : {"Low", "High"})
        Write(std::string("audio/") + name + ".json",
              std::string(R"({ "length": 0.5, "layers": [ { "wave": "sine", "freq": )") +
                  (name[0] == 'L' ? "300" : "600") + " } ] }");
    auto* sound = GameObject::Create("Sound")->AddComponent<SoundManager>();
    std::vector<ContentError> errors;
    auto roots = BuildObjectsNow(Json::parse(R"([{ "name": "Panel", "transform": { "position": [2, 1.5, 3] },
        "components": [ { "type": "TonePanel", "fields": { "_tones": ["audio/Low", "audio/High"] } } ] }])"),
                                 "scenes/Test.scene.json", SceneManager::GetActiveScene().handle(), nullptr, &errors);
    // Checked before roots.at(0), so a failed build reports its first error instead of going on to
    // use the panel.
    ASSERT_TRUE(errors.empty()) << errors[0].ToString();
    auto* panel = roots.at(0)->GetComponent<TonePanel>();
    Frames(1);

    panel->PlayTone(1);
    Frames(1);
    auto playing = Playing(sound);
    ASSERT_EQ(playing.size(), 1u);
    EXPECT_EQ(playing[0]->name(), "High");
    EXPECT_EQ(panel->lastTone(), 1);

    LogCapture log;
    // Two tones make 0 and 1 the valid indices: -1 lies below them, 2 is the first past the end
    // and 7 is well beyond.
    for (int wrong : {-1, 2, 7}) panel->PlayTone(wrong);
    Frames(1);
    EXPECT_EQ(Playing(sound).size(), 1u);
    EXPECT_EQ(panel->playedCount(), 1);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "tone panel has no tone 2 (it has 2)"));
    panel->PlayTone(0);
    Frames(1);
    // Low now sounds alongside High, which is still playing, and the played count goes from 1 to 2
    // because the three refused indices did not add to it.
    EXPECT_EQ(Playing(sound).size(), 2u);
    EXPECT_EQ(panel->playedCount(), 2);
}

}  // namespace
}  // namespace bw
