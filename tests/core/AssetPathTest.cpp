// Asset fields are written back as the path the asset was loaded under; that path lives with the asset cache's
// entry, so it goes when the asset goes (a game that streams zones for hours loads and frees thousands).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/JsonUtility.h"
#include "engine/core/Resources.h"

using namespace bw;

namespace {

struct Note {
    std::string text;
};

struct Holder {
    std::shared_ptr<Note> note;
    static void DescribeFields(FieldTable& t) { t.Public("note", &Holder::note); }
};

class AssetPath : public ::testing::Test {
protected:
    void SetUp() override {
        Resources::RegisterLoader<Note>([](const std::string& path) { return std::make_shared<Note>(Note{path}); });
    }
    void TearDown() override { Resources::UnloadUnusedAssets(); }
};

TEST_F(AssetPath, AFieldIsWrittenAsThePathItWasReadFrom) {
    Holder h;
    ASSERT_TRUE(JsonUtility::FromJsonOverwrite(R"({"note": {"asset": "notes/first"}})", h));
    ASSERT_TRUE(h.note);
    EXPECT_EQ(h.note->text, "notes/first");
    EXPECT_NE(JsonUtility::ToJson(h, false).find("\"notes/first\""), std::string::npos);
}

TEST_F(AssetPath, AnUnloadedAssetLeavesNoPathBehind) {
    const void* freed[3];
    for (int i = 0; i < 3; ++i) {
        Holder h;
        ASSERT_TRUE(JsonUtility::FromJsonOverwrite(R"({"note": "notes/loop)" + std::to_string(i) + "\"}", h));
        freed[i] = h.note.get();
        EXPECT_EQ(Resources::PathOf(freed[i]), "notes/loop" + std::to_string(i));
        h.note.reset();
        Resources::UnloadUnusedAssets();
    }
    // Nothing may remember them: the record would grow with every zone loaded, and a new asset at a freed
    // address would be written under an old one's path.
    for (const void* p : freed) EXPECT_EQ(Resources::PathOf(p), "") << p;
}

TEST_F(AssetPath, AHeldAssetKeepsItsPathThroughAnUnloadAndAReplacedOneLosesIt) {
    Holder h;
    ASSERT_TRUE(JsonUtility::FromJsonOverwrite(R"({"note": "notes/held"})", h));
    Resources::UnloadUnusedAssets();
    EXPECT_EQ(Resources::PathOf(h.note.get()), "notes/held");

    auto first = std::make_shared<Note>(Note{"built"});
    Resources::Provide<Note>("notes/built", first);
    Resources::Provide<Note>("notes/built", std::make_shared<Note>(Note{"built again"}));
    EXPECT_EQ(Resources::PathOf(first.get()), "") << "the cache no longer holds it under that path";
    Holder built;
    ASSERT_TRUE(JsonUtility::FromJsonOverwrite(R"({"note": "notes/built"})", built));
    EXPECT_EQ(built.note->text, "built again");
}

}  // namespace
