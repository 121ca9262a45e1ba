// The main menu and its options board: what the menu offers with and without a saved game, the board's
// layout and its queue of animations, and each setting changed, shown and stored at once.
#include "game/support/SpineFixture.h"
#include "engine/anim/Animator.h"
#include "game/flow/NewMainMenu.h"
#include "game/flow/Option.h"
#include "game/flow/Options.h"
#include "game/player/InteractionButton.h"
#include "game/player/InteractionPoint.h"
#include "game/world/Book.h"
#include "support/CountingAllocator.h"

namespace bw {
namespace {
using test::FieldOf;
using test::SpineTest;

// Drives the main menu and its options board by stepping frames and reading back points, labels,
// buttons and positions. The builders wire each component through its reflected private fields
// while its object is inactive and switch it on last, so that start-up finds the fields set.
// MakeBoard takes whatever menu the fixture holds, so a test that wants the two linked calls
// MakeMenu first. A stored "SAVE" value likewise has to be written before MakeMenu. All builders
// share the button templates, and the tests then call the board's Show, Hide and Change methods
// directly.
class MenuTest : public SpineTest {
protected:
    void SetUp() override {
        SpineTest::SetUp();
        controller = MakeController();
        player = MakePlayer();
        buttonTemplate = GameObject::Create("BTN")->AddComponent<InteractionButton>();
        // The template itself stays switched off, so that it is not a live button in the scene.
        // The menu, the board and the options' on state all refer to this one.
        buttonTemplate->gameObject().SetActive(false);
    }
    InteractionPoint* Point(const char* name, Transform* parent = nullptr) {
        return GameObject::Create(name, parent)->AddComponent<InteractionPoint>();
    }
    TextMesh* Label(const char* name, Transform* parent = nullptr) {
        return GameObject::Create(name, parent)->AddComponent<TextMesh>();
    }
    // Leaves the result in the fixture's fields, where MakeBoard and the tests pick it up. Whether
    // continue is offered depends on the stored "SAVE" value, so that value must be in place
    // before this call.
    NewMainMenu* MakeMenu() {
        GameObject* go = GameObject::Create("Menu");
        go->SetActive(false);
        menu = go->AddComponent<NewMainMenu>();
        startPoint = Point("Start");
        continuePoint = Point("Continue");
        startText = Label("StartText");
        continueText = Label("ContinueText");
        optionsText = Label("OptionsText");
        GameObject* bookGo = GameObject::Create("Book");
        bookGo->SetActive(false);
        book = bookGo->AddComponent<Book>();
        // Set while the book is still inactive, so that the identifier is there before the book
        // first becomes active.
        book->UniqueID = "NewMenu/Book";
        bookGo->SetActive(true);
        FieldOf<Ref<Book>>(menu, "_continueGameBook") = book;
        FieldOf<Ref<InteractionButton>>(menu, "_useButtonTemplate") = buttonTemplate;
        FieldOf<Ref<InteractionPoint>>(menu, "_startGameInteractionPoint") = startPoint;
        FieldOf<Ref<InteractionPoint>>(menu, "_continueGameInteractionPoint") = continuePoint;
        FieldOf<Ref<TextMesh>>(menu, "_startText") = startText;
        FieldOf<Ref<TextMesh>>(menu, "_continueText") = continueText;
        FieldOf<Ref<TextMesh>>(menu, "_optionsText") = optionsText;
        go->SetActive(true);
        return menu;
    }
    // An on/off option on the board with its point, label and the two state buttons.
    Option* MakeOption(const char* name, Transform* board, const char* on, const char* off) {
        GameObject* go = GameObject::Create(name, board);
        go->SetActive(false);
        auto* o = go->AddComponent<Option>();
        TextMesh* label = Label("Label", &go->transform());
        FieldOf<Ref<InteractionPoint>>(o, "_interactionPoint") = Point("Point", &go->transform());
        FieldOf<Ref<InteractionButton>>(o, "_onStateInteractionButton") = buttonTemplate;
        // A different template from the on state's, so that a change of state shows as a change of
        // button object.
        FieldOf<Ref<InteractionButton>>(o, "_offStateInteractionButton") = offTemplate();
        FieldOf<Ref<TextMesh>>(o, "_onOffTextMesh") = label;
        FieldOf<std::string>(o, "_onText") = on;
        FieldOf<std::string>(o, "_offText") = off;
        // The label is the only mesh to fade, which lets the tests read the progress of the
        // board's fade from the alpha of this one label.
        FieldOf<std::vector<Ref<TextMesh>>>(o, "_textMeshesToFade") = {label};
        go->SetActive(true);
        return o;
    }
    // Made on first use and kept in _off, so that every option of a test shares one off template,
    // as they share buttonTemplate for the on state.
    InteractionButton* offTemplate() {
        if (!_off) {
            _off = GameObject::Create("BTN_Off")->AddComponent<InteractionButton>();
            _off->gameObject().SetActive(false);
        }
        return _off;
    }
    // Builds the board with three options as its children. With withMenu false, or when MakeMenu
    // has not run, the board has no menu to fade or switch. The call leaves the board active but
    // not yet stepped, so tests run two frames before they look at it.
    Options* MakeBoard(bool withMenu = true) {
        GameObject* go = GameObject::Create("Board");
        go->SetActive(false);
        board = go->AddComponent<Options>();
        shown = &GameObject::Create("Shown")->transform();
        shown->SetPosition({0, 1, 2});
        hidden = &GameObject::Create("Hidden")->transform();
        // Only x differs between the two places, by 4, so the progress of a slide can be read from
        // x alone: -4 is hidden, -2 is halfway and 0 is shown.
        hidden->SetPosition({-4, 1, 2});
        showPoint = Point("ShowPoint");
        hidePoint = Point("HidePoint");
        // The moving plane is the board's own transform, which is why the tests read
        // board->transform() to see where a slide has got to.
        FieldOf<Ref<Transform>>(board, "_plane") = &go->transform();
        FieldOf<Ref<Transform>>(board, "_planeShownTransform") = shown;
        FieldOf<Ref<Transform>>(board, "_planeHiddenTransform") = hidden;
        // A slide takes one over the speed: 1 / 2 = 0.5 s, which is 30 frames.
        FieldOf<float>(board, "_planeSpeed") = 2;
        FieldOf<Ref<InteractionPoint>>(board, "_showInteractionPoint") = showPoint;
        FieldOf<Ref<InteractionPoint>>(board, "_hideInteractionPoint") = hidePoint;
        FieldOf<Ref<InteractionButton>>(board, "_useInteractionButton") = buttonTemplate;
        FieldOf<Ref<InteractionButton>>(board, "_hideInteractionButton") = buttonTemplate;
        if (withMenu) FieldOf<Ref<NewMainMenu>>(board, "_mainMenuScript") = menu;
        // These three values are the ones behind the expected positions in the layout test:
        // columns half a width (0.5) either side of the centre and rows 0.2 apart. Changing one
        // means working out that table again.
        FieldOf<float>(board, "_optionWidth") = 1;
        FieldOf<float>(board, "_optionHeight") = 0.2f;
        FieldOf<float>(board, "_optionHeightOffset") = 0;
        auto info = [&](const char* field, Option* o) {
            FieldOf<Options::OptionInfo>(board, field) = Options::OptionInfo{o, true, 0};
        };
        hand = MakeOption("Hand", &go->transform(), "OPT_MAIN_HAND_RIGHT", "OPT_MAIN_HAND_LEFT");
        accel = MakeOption("Accel", &go->transform(), "OPT_ACCELERATION_INSTANT", "OPT_ACCELERATION_LINEAR");
        controls = MakeOption("Controls", &go->transform(), "OPT_WALK_IN_PLACE_ON", "OPT_WALK_IN_PLACE_OFF");
        info("_mainHandOptionInfo", hand);
        info("_accelerationTypeOptionInfo", accel);
        info("_controlsOptionInfo", controls);
        // Hand and controls get priorities of their own, while acceleration keeps the one that
        // info gave it. These lines must follow the info calls, which overwrite the whole entry.
        FieldOf<Options::OptionInfo>(board, "_mainHandOptionInfo").priority = 1;
        FieldOf<Options::OptionInfo>(board, "_controlsOptionInfo").priority = 2;
        go->SetActive(true);
        return board;
    }
    // Turns seconds into whole frames at 60 a second, rounding to the nearest: 0.25 gives 15, 0.27
    // gives 16, 0.52 gives 31 and 0.6 gives 36.
    void Seconds(float s) { Frames(int(s * 60 + 0.5f)); }
    // A null point counts as off.
    static bool Enabled(InteractionPoint* p) { return p && p->enabled(); }
    // Returns the option's button only when there is exactly one. None, or two at once during a
    // change of state, gives null, so the callers' null checks also prove that a single button is
    // offered.
    static InteractionButton* Button(Option* o) {
        auto& b = o->interactionPoint()->InteractionButtons();
        return b.size() == 1 ? b[0].get() : nullptr;
    }

    GameController* controller = nullptr;
    Player* player = nullptr;
    InteractionButton* buttonTemplate = nullptr;
    InteractionButton* _off = nullptr;
    NewMainMenu* menu = nullptr;
    InteractionPoint *startPoint = nullptr, *continuePoint = nullptr, *showPoint = nullptr, *hidePoint = nullptr;
    TextMesh *startText = nullptr, *continueText = nullptr, *optionsText = nullptr;
    Book* book = nullptr;
    Options* board = nullptr;
    Transform *shown = nullptr, *hidden = nullptr;
    Option *hand = nullptr, *accel = nullptr, *controls = nullptr, *subtitles = nullptr;
};

TEST_F(MenuTest, WithoutASaveContinueStaysHiddenAndOffAlsoAfterTheBoardCloses) {
    PlayerPrefs::SetInt("SAVE", 0);
    MakeMenu();
    MakeBoard();
    Frames(2);
    EXPECT_EQ(startPoint->InteractionButtons().size(), 1u);
    EXPECT_TRUE(continuePoint->InteractionButtons().empty());
    EXPECT_FALSE(continueText->gameObject().activeSelf());
    EXPECT_FALSE(Enabled(continuePoint));
    EXPECT_FALSE(book->opened());
    // Start and options only: the continue label is left out of the list when there is nothing to
    // continue.
    EXPECT_EQ(menu->GetTextMeshes().size(), 2u);
    EXPECT_TRUE(player->GetComponent<VRController>()->IsMovementBlocked());
    board->Show();
    // 36 frames, a little more than the 30 of a slide, so the board has come to rest before the
    // checks and before Hide is called.
    Seconds(0.6f);
    EXPECT_FALSE(Enabled(startPoint));
    board->Hide();
    Seconds(0.6f);
    EXPECT_TRUE(Enabled(startPoint));
    EXPECT_FALSE(Enabled(continuePoint)) << "the board's closing must not offer continue";
    EXPECT_FALSE(continueText->gameObject().activeSelf());
}

TEST_F(MenuTest, WithASaveTheBookIsOpenAndContinueIsOffered) {
    // Written before the menu is made, because the menu decides what it offers when it starts up.
    PlayerPrefs::SetInt("SAVE", 1);
    MakeMenu();
    Frames(2);
    EXPECT_TRUE(book->opened());
    EXPECT_EQ(continuePoint->InteractionButtons().size(), 1u);
    EXPECT_TRUE(Enabled(continuePoint));
    EXPECT_TRUE(continueText->gameObject().activeSelf());
    EXPECT_EQ(menu->GetTextMeshes().size(), 3u);
}

TEST_F(MenuTest, TheBoardPlacesItsOptionsInTwoColumnsWithALoneLastOneCentred) {
    // The layout needs no menu, so the board stands alone here.
    MakeBoard(false);
    Frames(2);
    GameObject* go = &board->gameObject();
    std::vector<Option*> all;
    for (int i = 0; i < 6; ++i) all.push_back(MakeOption(("O" + std::to_string(i)).c_str(), &go->transform(), "on", "off"));
    all[2]->gameObject().SetActive(false);  // skipped and not counted
    // The third option is inactive, so n = 3 expects the same as n = 2. With n = 4 the active ones
    // are 0, 1 and 3: the first two fill row 0 at y 0.3, and option 3 is alone in row 1, so it
    // sits at x 0 and y 0.3 + 0.2 = 0.5. With n = 6 five are active, and the last is alone in row
    // 2 at y 0.7.
    struct Case {
        int n;  // options in the list, the inactive third among them once n > 2
        std::vector<Vector2> expected;  // x, y of the active ones in order
    };
    // y = offset 0 + 0.5 - height 0.2 + row x 0.2
    const Case cases[] = {
        {1, {{0, 0.3f}}},
        {2, {{0.5f, 0.3f}, {-0.5f, 0.3f}}},
        {3, {{0.5f, 0.3f}, {-0.5f, 0.3f}}},
        {4, {{0.5f, 0.3f}, {-0.5f, 0.3f}, {0, 0.5f}}},
        {5, {{0.5f, 0.3f}, {-0.5f, 0.3f}, {0.5f, 0.5f}, {-0.5f, 0.5f}}},
        {6, {{0.5f, 0.3f}, {-0.5f, 0.3f}, {0.5f, 0.5f}, {-0.5f, 0.5f}, {0, 0.7f}}},
    };
    for (const Case& c : cases) {
        std::vector<Ref<Option>> list(all.begin(), all.begin() + c.n);
        board->PlaceOptions(list);
        // k counts the active options and i the listed ones. They part at the inactive third: for
        // i = 3, k is 2.
        size_t k = 0;
        for (int i = 0; i < c.n; ++i) {
            if (i == 2) continue;
            // Stops the test before an index past the end of the expected places.
            ASSERT_LT(k, c.expected.size());
            Vector3 p = all[size_t(i)]->transform().localPosition();
            EXPECT_NEAR(p.x, c.expected[k].x, 1e-5f) << "n " << c.n << " option " << i;
            EXPECT_NEAR(p.y, c.expected[k].y, 1e-5f) << "n " << c.n << " option " << i;
            ++k;
        }
    }
}

TEST_F(MenuTest, ShowAndHideRunOneAtATimeEachTakingOneOverTheSpeed) {
    MakeMenu();
    MakeBoard();
    Frames(2);
    ASSERT_TRUE(board->ready());
    EXPECT_EQ(board->transform().position(), hidden->position());
    EXPECT_TRUE(Enabled(showPoint));
    EXPECT_FALSE(Enabled(hidePoint));
    // While the board is hidden its labels are fully transparent, so the fade starts from exactly
    // 0.
    EXPECT_EQ(hand->label()->color().a, 0.0f);
    board->Show();
    EXPECT_FALSE(Enabled(showPoint));
    EXPECT_FALSE(Enabled(startPoint));
    Seconds(0.25f);  // halfway at speed 2
    EXPECT_NEAR(board->transform().position().x, -2, 0.05f);
    // The board's labels fade in while the menu's fade out over the same slide, so both pass one
    // half at the same moment.
    EXPECT_NEAR(hand->label()->color().a, 0.5f, 0.02f);
    EXPECT_NEAR(startText->color().a, 0.5f, 0.02f);
    EXPECT_FALSE(Enabled(hidePoint));
    // 16 more frames after the first 15 make 31, one past the slide's 30, so the task has ended
    // and left the queue.
    Seconds(0.27f);
    EXPECT_EQ(board->queuedTasks(), 0u);
    EXPECT_EQ(board->transform().position(), shown->position());
    EXPECT_TRUE(Enabled(hidePoint));
    EXPECT_TRUE(Enabled(hand->interactionPoint()));
    // The slide's end switches on the board's points but not the menu's: start stays off for as
    // long as the board is shown.
    EXPECT_FALSE(Enabled(startPoint));
    board->Hide();
    EXPECT_FALSE(Enabled(hand->interactionPoint())) << "the options go off at once";
    // The slide out is only queued at this point. The board moves as frames run, although its
    // options are already off.
    EXPECT_EQ(board->queuedTasks(), 1u);
    Seconds(0.52f);
    EXPECT_EQ(board->queuedTasks(), 0u);
    EXPECT_EQ(board->transform().position(), hidden->position());
    EXPECT_TRUE(Enabled(startPoint));
    EXPECT_TRUE(Enabled(showPoint));
    EXPECT_FALSE(Enabled(hidePoint));
}

TEST_F(MenuTest, SlidesQueuedTogetherRunInTurnEachFromWhereTheLastLeftTheBoard) {
    MakeMenu();
    MakeBoard();
    Frames(2);
    board->Show();
    board->Show();  // the same slide twice in a row ends where once does: queued once
    EXPECT_EQ(board->queuedTasks(), 1u);
    Seconds(0.25f);
    board->Hide();
    board->Show();
    // The running slide counts until it ends, so there are three: in, out, in. The last Show is
    // not dropped as a repeat, because the slide queued just before it is a Hide.
    EXPECT_EQ(board->queuedTasks(), 3u);
    Frames(15);  // the first slide in ends; the next starts on the frame after
    EXPECT_EQ(board->transform().position(), shown->position());
    Frames(15);  // the slide out starts from the shown place, not from where the board stood when asked
    EXPECT_NEAR(board->transform().position().x, -2, 0.05f);
    // 47 frames: about 15 for the rest of the slide out, 30 for the slide in and a frame or so for
    // the change between them.
    Seconds(0.27f + 0.52f);
    EXPECT_EQ(board->queuedTasks(), 0u);
    EXPECT_EQ(board->transform().position(), shown->position()) << "the last asked for is where it ends";
    EXPECT_NEAR(hand->label()->color().a, 1.0f, 1e-5f);
    EXPECT_TRUE(Enabled(hidePoint));
}

TEST_F(MenuTest, OpeningAndClosingTheBoardAllocatesNothingOnceWarm) {
    PlayerPrefs::SetInt("SAVE", 1);  // continue offered: the menu's three words fade with the board
    MakeMenu();
    MakeBoard();
    Frames(2);
    // Each call is followed by 36 frames, so one slide is over before the next is asked for and
    // the queue never holds more than one.
    auto openAndClose = [&] {
        board->Show();
        Seconds(0.6f);
        board->Hide();
        Seconds(0.6f);
    };
    openAndClose();  // the first time makes the option buttons and gives the slides' lists their room
    // Declared outside the counted block so that the result outlives the counter. The check then
    // runs after the block, where the test library's own allocations cannot be counted.
    long allocations = 0;
    {
        test::AllocationCounter count;
        openAndClose();
        allocations = count.count();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(board->transform().position(), hidden->position());
    EXPECT_NEAR(continueText->color().a, 1.0f, 1e-5f);
}

TEST_F(MenuTest, EachSettingChangesItsStateLabelButtonAndStoredValueAtOnce) {
    MakeMenu();
    MakeBoard();
    Frames(2);
    auto* move = player->GetComponent<MovementComponent>();
    VRController* vr = player->GetComponent<VRController>();
    // One row for each setting. The change is a plain function pointer, so the lambdas in the
    // table must not capture anything; they are handed the board instead.
    struct Case {
        const char* name;
        Option* option;
        void (*change)(Options&);
        const char* onLabel;
        const char* offLabel;
        const char* pref;
        int prefAfterFirst;  // the stored value after the first change (from the default)
    };
    // The labels are the words shown for the keys that MakeBoard gives the options, so comparing
    // them also covers the lookup from key to text.
    const Case cases[] = {
        {"hand", hand, [](Options& b) { b.ChangeMainHand(); }, "MAIN HAND: RIGHT", "MAIN HAND: LEFT", "MainHand", 1},
        {"acceleration", accel, [](Options& b) { b.ChangeAccelerationType(); }, "ACCELERATION: INSTANT", "ACCELERATION: LINEAR",
         "AccelerationTypeKey", 1},
        {"controls", controls, [](Options& b) { b.ChangeControls(); }, "WALK IN PLACE: ON", "WALK IN PLACE: OFF", "InnovativeSystem", 1},
    };
    for (const Case& c : cases) {
        // Read rather than assumed, because the settings need not start on the same side. The
        // checks below ask for the opposite state after one change and the same state after two.
        const bool startsOn = c.option->CurrentState() == Option::OptionState::On;
        EXPECT_EQ(c.option->label()->text(), startsOn ? c.onLabel : c.offLabel) << c.name;
        InteractionButton* before = Button(c.option);
        ASSERT_NE(before, nullptr) << c.name;
        c.change(*board);
        EXPECT_NE(c.option->CurrentState() == Option::OptionState::On, startsOn) << c.name;
        EXPECT_EQ(c.option->label()->text(), startsOn ? c.offLabel : c.onLabel) << c.name;
        InteractionButton* after = Button(c.option);
        ASSERT_NE(after, nullptr) << c.name;
        EXPECT_NE(after, before) << c.name << ": the other state's button";
        EXPECT_FALSE(before->gameObject().activeSelf()) << c.name << ": the old button does not linger";
        // The fallback of -1 cannot be mistaken for a stored 0 or 1, so a change that wrote
        // nothing would fail here.
        EXPECT_EQ(PlayerPrefs::GetInt(c.pref, -1), c.prefAfterFirst) << c.name;
        c.change(*board);
        // The second change brings back the very same button object: the buttons of both states
        // are kept and reused, not made anew at each change.
        EXPECT_EQ(Button(c.option), before) << c.name;
        EXPECT_EQ(c.option->label()->text(), startsOn ? c.onLabel : c.offLabel) << c.name;
    }
    // Every setting was changed twice, so the player and its components must be back at their
    // defaults. This checks the objects that use the settings, not just the board's view of them.
    EXPECT_EQ(player->MainHand(), Player::MainHandEnum::Right);
    EXPECT_EQ(move->AccelerationType, MovementComponent::AccelerationTypeEnum::Instant);
    EXPECT_FALSE(vr->UseInnovativeSystem());
}

}  // namespace
}  // namespace bw
