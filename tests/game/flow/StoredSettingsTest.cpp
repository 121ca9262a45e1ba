// Settings read back from the store at start: a value no build ever wrote (typed by hand, a store of a
// broken build) gives the default with a warning naming the setting and the value, and never a stuck body
// or a hand that is neither.
#include "game/support/SpineFixture.h"
#include "engine/base/Log.h"
#include "game/player/MovementComponent.h"
#include "game/vr/VRController.h"

namespace bw {
namespace {

struct Stored {
    const char* key;
    int value;
    bool warns;
    bool (*holds)(Player&);  // what the game does with it
};

bool RightHand(Player& p) { return p.MainHand() == Player::MainHandEnum::Right; }
bool LeftHand(Player& p) { return p.MainHand() == Player::MainHandEnum::Left; }
bool NoWalkInPlace(Player& p) { return !p.GetComponent<VRController>()->UseInnovativeSystem(); }
bool WalkInPlace(Player& p) { return p.GetComponent<VRController>()->UseInnovativeSystem(); }
bool Instant(Player& p) {
    return p.GetComponent<MovementComponent>()->AccelerationType == MovementComponent::AccelerationTypeEnum::Instant;
}

class StoredSettingsTest : public test::SpineTest, public testing::WithParamInterface<Stored> {};

TEST_P(StoredSettingsTest, AValueOutOfRangeWarnsWithItsNameAndValueAndGivesTheDefault) {
    const Stored& c = GetParam();
    PlayerPrefs::SetInt(c.key, c.value);
    LogCapture log;
    MakeController();
    Player* player = MakePlayer();
    Frames(2);
    EXPECT_TRUE(c.holds(*player));
    bool named = false;
    for (const LogCapture::Entry& e : log.entries())
        if (e.level == LogLevel::Warning && e.message.find(c.key) != std::string::npos &&
            e.message.find(std::to_string(c.value)) != std::string::npos)
            named = true;
    EXPECT_EQ(named, c.warns);
}

INSTANTIATE_TEST_SUITE_P(Settings, StoredSettingsTest,
                         testing::Values(Stored{"MainHand", 7, true, RightHand}, Stored{"MainHand", -1, true, RightHand},
                                         Stored{"MainHand", 1, false, LeftHand},
                                         Stored{"InnovativeSystem", 5, true, NoWalkInPlace},
                                         Stored{"InnovativeSystem", 1, false, WalkInPlace},
                                         Stored{"AccelerationTypeKey", 9, true, Instant}),
                         [](const testing::TestParamInfo<Stored>& i) {
                             std::string n = std::string(i.param.key) + "_" + (i.param.value < 0 ? "minus" : "") +
                                             std::to_string(std::abs(i.param.value));
                             return n;
                         });

}  // namespace
}  // namespace bw
