// Stored object states: the cut-down text, loading it back, and the start step of a save item.
#include <nlohmann/json.hpp>

#include "game/support/SpineFixture.h"
#include "engine/core/JsonUtility.h"

namespace bw {
namespace {
using test::SpineTest;
using test::TestDoors;
using test::TestDoorsWithPadlock;
using test::TestTricky;

// Checks the stored text of save items and its way back. An item is written as pretty JSON, cut
// down to the members it saves and put into the controller's current state; loading reads the text
// from PlayerPrefs under the identifier plus "_save". A controller must therefore exist for
// SaveState and LoadState, and a test that wants a round trip copies the text from one place to
// the other itself. Keys parses with the ordered JSON type, because the plain one would sort the
// names and hide a change in member order.
std::vector<std::string> Keys(const std::string& text) {
    std::vector<std::string> k;
    const auto j = nlohmann::ordered_json::parse(text);
    for (auto it = j.begin(); it != j.end(); ++it) k.push_back(it.key());
    return k;
}

class SaveItemTest : public SpineTest {
protected:
    // Uses the id both as the object's name and as its identifier, which is why warnings in these
    // tests show the same text twice.
    template <class T>
    T* Make(const std::string& id) {
        GameObject* go = GameObject::Create(id);
        T* t = go->template AddComponent<T>();
        t->UniqueID = id;
        return t;
    }
    // Takes the serialiser's pretty text through the cut without saving it, so tests that use it
    // need no controller.
    std::string Stored(const SaveItem& item) {
        return SaveItem::CutOffUnnecessaryFields(item, JsonUtility::ToJson(item, true));
    }
};

TEST_F(SaveItemTest, StoredTextIsOneLineOfTheSavedMembersOnly) {
    auto* item = Make<SaveItem>("Crate");
    item->transform().SetPosition({28, 0.5f, 3});
    item->transform().SetEulerAngles({0, 90, 0});
    // Needed before SaveState, which puts the text into the controller's current state.
    GameObject::Create("GC")->AddComponent<GameController>();
    item->SaveState();
    // The serialiser's pretty text with the identifier's line cut out and the line breaks removed: the
    // indentation of the pretty form stays, as the stored format has it.
    EXPECT_EQ(GameController::Instance()->objectsCurrentState().at("Crate_save"),
              R"({        "_position": {        "x": 28.0,        "y": 0.5,        "z": 3.0    },    "_rotation": {        )"
              R"("x": -0.0,        "y": 90.0,        "z": 0.0    },    "_scale": {        "x": 1.0,        "y": 1.0,        )"
              R"("z": 1.0    },    "_enabled": true})");
}

TEST_F(SaveItemTest, DerivedClassesStoreExactlyTheMembersOfTheirBase) {
    auto* doors = Make<TestDoors>("Doors");
    auto* padlock = Make<TestDoorsWithPadlock>("Padlock");
    padlock->_interactionPoint = &doors->gameObject();
    padlock->_padlock = &doors->gameObject();
    padlock->_keysRequired = {0, 3};
    // A comma, quotes and a closing brace inside the string, so a cut that looked only for those
    // characters would end in the wrong place.
    padlock->_label = "Locked, \"for good\" }";
    const std::vector<std::string> expected = {"_position", "_rotation", "_scale",  "_enabled",
                                               "_doorsRotation", "_opened", "_unlocked", "_destroyForce"};
    // The same list for both: what the derived class adds must vanish, and the order of the base's
    // members must stay as it is.
    for (SaveItem* item : {static_cast<SaveItem*>(doors), static_cast<SaveItem*>(padlock)}) {
        std::string text = Stored(*item);
        SCOPED_TRACE(text);
        EXPECT_EQ(text.find('\n'), std::string::npos);
        EXPECT_EQ(Keys(text), expected);
    }
}

TEST_F(SaveItemTest, CutKeepsNestedNamesAndSurvivesCommasBracketsAndQuotesInStrings) {
    auto* t = Make<TestTricky>("Tricky");
    // The same name occurs at three places: inside _lock, where it must stay; as a member of the
    // item itself, where it is cut; and inside _notes, where it goes along with the whole of
    // _notes.
    t->_lock._keysRequired = "nested, keep me";
    t->_lock._turns = 3;
    t->_keysRequired = {1, 2};
    t->_notes._keysRequired = "} ] , \" {";
    t->_caption = "a, b";
    t->_tail = {5};
    std::string text = Stored(*t);
    SCOPED_TRACE(text);
    auto j = nlohmann::ordered_json::parse(text);  // valid JSON
    EXPECT_EQ(Keys(text), (std::vector<std::string>{"_position", "_rotation", "_scale", "_enabled", "_lock", "_last"}));
    EXPECT_EQ(j["_lock"]["_keysRequired"], "nested, keep me");
    EXPECT_EQ(j["_lock"]["_turns"], 3);
    // The last member was cut: no comma before the final brace.
    EXPECT_EQ(text.substr(text.size() - 2), "e}");
}

TEST_F(SaveItemTest, CutOnTextWithoutTheFieldsLeavesItAlone) {
    // With no names to cut, the text comes back untouched, line breaks included. With a name that
    // does not occur, as in the next case, the line breaks are removed but the indentation stays.
    EXPECT_EQ(SaveItem::CutOffFields({}, "{\n    \"a\": 1\n}"), "{\n    \"a\": 1\n}");
    EXPECT_EQ(SaveItem::CutOffFields({"b"}, "{\n    \"a\": 1\n}"), "{    \"a\": 1}");
    // The identifier as a value, or inside another string, is not a member.
    EXPECT_EQ(SaveItem::CutOffFields({"UniqueID"}, "{\n    \"x\": \"UniqueID\",\n    \"UniqueID\": \"x\"\n}"),
              "{    \"x\": \"UniqueID\"}");
}

class LoadTest : public SaveItemTest {
protected:
    // The pose, scale and unsaved fields get values that differ from the defaults, such as x 4,
    // height 2 and key 7. The tests can then tell a value that was kept from one that was reset.
    void SetUp() override {
        SaveItemTest::SetUp();
        GameObject::Create("GC")->AddComponent<GameController>();
        doors = Make<TestDoors>("Z/Door");
        doors->transform().SetPosition({4, 0, 1});
        doors->transform().SetLocalScale({1, 2, 1});
        doors->_keysRequired = {7};
        doors->_interactionPoint = &doors->gameObject();
    }
    TestDoors* doors = nullptr;
};

TEST_F(LoadTest, RoundTripRestoresPoseEnabledAndSavedFields) {
    doors->_opened = true;
    doors->transform().SetEulerAngles({0, 45, 0});
    doors->SaveState();
    // SaveState fills only the controller's current state, while LoadState reads PlayerPrefs. This
    // copy stands for the write that a checkpoint makes.
    PlayerPrefs::SetString("Z/Door_save", GameController::Instance()->objectsCurrentState().at("Z/Door_save"));
    GameObject* other = GameObject::Create("copy");
    auto* copy = other->AddComponent<TestDoors>();
    // Sharing the identifier makes the second object read what the first one stored. Everything
    // checked below differs from a fresh object's values, except its enabled flag.
    copy->UniqueID = "Z/Door";
    copy->LoadState();
    EXPECT_TRUE(copy->_opened);
    EXPECT_EQ(copy->postLoads, 1);
    EXPECT_NEAR(copy->transform().position().x, 4, 1e-5);
    // A wider tolerance than for the position, since the angle goes through a rotation and back.
    EXPECT_NEAR(copy->transform().eulerAngles().y, 45, 1e-3);
    EXPECT_NEAR(copy->transform().localScale().y, 2, 1e-5);
    EXPECT_TRUE(copy->enabled());
}

TEST_F(LoadTest, EmptyWhitespaceOrMalformedTextKeepsTheAuthoredState) {
    for (const char* stored : {"", " \n\r\t ", R"({"_position": {)", "not json"}) {
        SCOPED_TRACE(stored);
        PlayerPrefs::SetString("Z/Door_save", stored);
        // A new capture in each round, so an error logged for one text is not counted for the
        // next.
        LogCapture log;
        doors->LoadState();
        // A load that finds nothing usable stops before the post-load step.
        EXPECT_EQ(doors->postLoads, 0);
        EXPECT_FLOAT_EQ(doors->transform().position().x, 4);
        EXPECT_FLOAT_EQ(doors->transform().localScale().y, 2);
        EXPECT_TRUE(doors->enabled());
        // Empty or blank text is an ordinary case and logs no error; text that is there but cannot
        // be parsed must log one. The condition sorts the four texts: the one with a brace and
        // "not json" are the broken ones.
        EXPECT_EQ(log.Count(LogLevel::Error) > 0, std::string(stored).find('{') != std::string::npos ||
                                                       std::string(stored) == "not json");
    }
}

TEST_F(LoadTest, StoredTextCannotRewireOrSetUnsavedFieldsAndBadMembersAreSkipped) {
    PlayerPrefs::SetString("Z/Door_save",
                           R"({"_interactionPoint": {"ref": "elsewhere"}, "_keysRequired": [], "UniqueID": "other",)"
                           R"( "_opened": "yes", "_unlocked": true, "_position": {"x": 9, "y": 0, "z": 0},)"
                           R"( "_rotation": {"x": 0, "y": 0, "z": 0}, "_scale": {"x": 1, "y": 1, "z": 1}, "_enabled": true})");
    LogCapture log;
    doors->LoadState();
    // The reference, the key list and the identifier are not saved members, so they keep their
    // values although the text names them.
    EXPECT_EQ(doors->_interactionPoint.get(), &doors->gameObject());
    EXPECT_EQ(doors->_keysRequired, std::vector<int>{7});
    EXPECT_EQ(doors->UniqueID, "Z/Door");
    // "yes" is not a boolean, so this member is skipped with a warning. The members after it,
    // _unlocked and _position, are still loaded.
    EXPECT_FALSE(doors->_opened);
    EXPECT_TRUE(doors->_unlocked);
    EXPECT_FLOAT_EQ(doors->transform().position().x, 9);
    EXPECT_GT(log.Count(LogLevel::Warning), 0);
}

// A member missing or unreadable keeps what the object has now; the warning names the key.
TEST_F(LoadTest, AMissingOrUnreadableMemberKeepsTheObjectsCurrentValue) {
    struct Case {
        const char* stored;
        const char* key;  // named in the warning; empty when the member is simply absent
    };
    // The position is good in every row. The others are absent, of the wrong type, or numbers such
    // as 1e300 that are too large for a float. Where two members are bad, only the warning for the
    // named one is checked.
    const Case cases[] = {
        {R"({"_position": {"x": 9, "y": 0, "z": 0}})", ""},
        {R"({"_position": {"x": 9, "y": 0, "z": 0}, "_scale": "x"})", "_scale"},
        {R"({"_position": {"x": 9, "y": 0, "z": 0}, "_scale": {"x": "big"}, "_rotation": [1e300, 0, 0]})", "_scale"},
        {R"({"_position": {"x": 9, "y": 0, "z": 0}, "_enabled": 1e300, "_rotation": null})", "_enabled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // Rotation and scale are set afresh in every round, so each row starts from the values
        // that it must keep.
        doors->transform().SetEulerAngles({0, 30, 0});
        doors->transform().SetLocalScale({1, 2, 1});
        PlayerPrefs::SetString("Z/Door_save", c.stored);
        LogCapture log;
        doors->LoadState();
        EXPECT_FLOAT_EQ(doors->transform().position().x, 9);
        EXPECT_FLOAT_EQ(doors->transform().localScale().y, 2) << "not shrunk to nothing";
        EXPECT_FLOAT_EQ(doors->transform().localScale().x, 1);
        EXPECT_NEAR(doors->transform().eulerAngles().y, 30, 1e-3);
        EXPECT_TRUE(doors->enabled());
        if (*c.key) {
            // The warning gives the object's name, its identifier in brackets and then the key, so
            // a bad entry can be traced to its object.
            EXPECT_TRUE(log.Contains(LogLevel::Warning, std::string("Z/Door (Z/Door): ") + c.key + ":"));
        }
    }
}

TEST_F(LoadTest, WithoutAControllerNothingIsSavedLoadedOrStarted) {
    // Destroyed at once, since no frame runs in this test to carry out a delayed destruction.
    Object::DestroyImmediate(&GameController::Instance()->gameObject());
    PlayerPrefs::SetString("Z/Door_save", R"({"_opened": true})");
    doors->LoadState();
    doors->SaveState();
    EXPECT_FALSE(doors->_opened);
    EXPECT_EQ(doors->postLoads, 0);
    // Neither call may bring a controller into being as a side effect.
    EXPECT_FALSE(GameController::InstanceExists());
}

TEST_F(SaveItemTest, FirstMeetingDeletesAnEarlierPlayThroughsStateAndLaterMeetingsLoadIt) {
    auto* gc = GameObject::Create("GC")->AddComponent<GameController>();
    PlayerPrefs::SetString("A/Door_save", R"({"_opened": true})");
    ASSERT_TRUE(SceneManager::LoadSceneAdditive("A"));
    // The door's start step runs in this frame. It finds that the object was not met before, so it
    // deletes the old state instead of loading it, and the door counts as met from then on.
    Frames(1);
    EXPECT_FALSE(PlayerPrefs::HasKey("A/Door_save"));
    EXPECT_TRUE(gc->ShouldObjectLoadState("A/Door"));
    EXPECT_FALSE(test::Find<TestDoors>()->_opened);

    // Met before (the list a checkpoint stored): the stored state is loaded.
    SceneManager::UnloadSceneAsync("A");
    // Two frames for the unloading to finish, so that the search below can find only the door of
    // the newly loaded scene.
    Frames(2);
    // Stored again because the first meeting deleted the entry. The same kind of text that was
    // thrown away then must be loaded now.
    PlayerPrefs::SetString("A/Door_save", R"({"_opened": true, "_enabled": true, "_scale": {"x": 1, "y": 1, "z": 1}})");
    ASSERT_TRUE(SceneManager::LoadSceneAdditive("A"));
    Frames(1);
    EXPECT_TRUE(test::Find<TestDoors>()->_opened);
}

}  // namespace
}  // namespace bw
