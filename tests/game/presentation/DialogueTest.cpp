// Dialogues: the file, the timing of the lines, cutting one off, the subtitle switch, a missing clip, the backdrop.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "game/support/ClockFixture.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/Register.h"
#include "engine/base/Log.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/core/Resources.h"
#include "engine/render/UI.h"
#include "game/presentation/DialogueManager.h"

namespace bw::test {

using Table = DialogueManager::DialogueTable;

// Gives dialogue text to the parser directly, and to a manager through files in a temporary
// folder, then checks the parsed table, the log, the voice and the subtitle shown. A block opens
// with :dialog and holds an ID, an audio file, one heading entry and then groups of three entries:
// a line marker, a start and a text. The parser tests need no engine. The playing tests write
// their files first, make a manager, start a dialogue by ID and step frames, since the lines
// follow the dialogue's own clock; current() is null once it has ended.
const char* kStarter =
    ":dialog\nID: record_doctor\nAudioFile: record_doctor.wav\nSubtitles\nLine\nStarts: 0\n"
    "Text: Day forty. The subject no longer sleeps.\nLine\nStarts: 5\nText: Her brother asks for her every night.\n";

// An unknown ID gives an empty list instead of throwing, so a missing dialogue shows up as a
// failed comparison.
std::vector<SubtitleLine> Lines(const Table& t, const std::string& id) {
    auto it = t.find(id);
    return it == t.end() ? std::vector<SubtitleLine>{} : it->second.Subtitles;
}

// Tabs part entries just as line breaks do: the second group of the indented text stands on a
// single line, with its marker, start and text separated by tabs. Carriage returns and empty
// entries have to vanish without shifting the groups of three.
TEST(DialogueFile, TheStarterReadsTheSameIndentedByTabsAndWithBlankLines) {
    Table plain, indented;
    DialogueManager::ReadDialogueFile(kStarter, "dialogues_en", plain);
    DialogueManager::ReadDialogueFile(
        "\n:dialog\r\n\tID: record_doctor\r\n\tAudioFile: record_doctor.wav\n\n\tSubtitles\n\t\tLine\n\t\t\tStarts: 0\n"
        "\t\t\tText: Day forty. The subject no longer sleeps.\n\n\t\tLine\tStarts: 5\tText: Her brother asks for her "
        "every night.\n\n",
        "dialogues_en", indented);
    ASSERT_EQ(plain.size(), 1u);
    const Dialogue& d = plain.at("record_doctor");
    EXPECT_EQ(d.AudioFile, "record_doctor.wav");
    EXPECT_EQ(d.Subtitles, (std::vector<SubtitleLine>{{0, "Day forty. The subject no longer sleeps."},
                                                      {5, "Her brother asks for her every night."}}));
    ASSERT_EQ(indented.size(), 1u);
    EXPECT_EQ(indented.at("record_doctor").Subtitles, d.Subtitles);
    EXPECT_EQ(indented.at("record_doctor").AudioFile, d.AudioFile);
}

// A faulty group is dropped whole, so the groups after it stay in step, and a faulty block does
// not stop the next one from being read.
TEST(DialogueFile, FaultyEntriesDropOnlyWhatIsWrong) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::string> ids;
        std::vector<SubtitleLine> firstLines;  // of the first id
        // Null where the case expects no particular message; the log is then not checked.
        const char* logged;
    };
    // A start has to be a whole number, which is why 1.5 counts as faulty. The heading is a bare S
    // here and Subtitles in the starter: the entry takes up a place, and its wording makes no
    // difference.
    const Case cases[] = {
        {"a bad start drops its line only",
         ":dialog\nID: a\nAudioFile: a.wav\nS\nLine\nStarts: 1.5\nText: gone\nLine\nStarts: 2\nText: kept\n",
         {"a"}, {{2, "kept"}}, "Something is wrong with starts value of dialogue a in file f"},
        {"a start entry shorter than its label",
         ":dialog\nID: a\nAudioFile: a.wav\nS\nLine\nSt\nText: gone\nLine\nStarts: 3\nText: kept\n", {"a"},
         {{3, "kept"}}, "Something is wrong with starts value of dialogue a in file f"},
        {"a trailing group of two entries",
         ":dialog\nID: a\nAudioFile: a.wav\nS\nLine\nStarts: 1\nText: one\nLine\nStarts: 4\n", {"a"}, {{1, "one"}},
         "ends with an incomplete line"},
        {"an ID label alone", ":dialog\nID:\nAudioFile: a.wav\n:dialog\nID: b\nAudioFile: b.wav\n", {"b"}, {},
         "a dialogue without an ID"},
        {"the same ID twice: the first wins",
         ":dialog\nID: a\nAudioFile: a.wav\nS\nLine\nStarts: 0\nText: first\n:dialog\nID: a\nAudioFile: "
         "b.wav\nS\nLine\nStarts: 0\nText: second\n",
         {"a"}, {{0, "first"}}, "dialogue a is given twice"},
        {"nothing but markers", ":dialog\n\n:dialog:dialog\t\n", {}, {}, nullptr},
    };
    for (const Case& c : cases) {
        // A new capture for every case, so a message from an earlier one cannot satisfy the check.
        LogCapture log;
        Table t;
        DialogueManager::ReadDialogueFile(c.text, "f", t);
        std::vector<std::string> ids;
        for (const auto& [id, d] : t) ids.push_back(id);
        EXPECT_EQ(ids, c.ids) << c.name;
        // The case with nothing but markers expects no IDs, and taking the first of an empty list
        // would be undefined.
        if (!c.ids.empty()) {
            EXPECT_EQ(Lines(t, c.ids[0]), c.firstLines) << c.name;
        }
        if (c.logged) {
            EXPECT_TRUE(log.Contains(c.logged)) << c.name;
        }
    }
}

// A good name loses its .wav and gains the folder, keeping any subfolder: old/record.wav becomes
// Dialogues/old/record. Names that climb upwards, start at a root, a host or a drive, or lack a
// stem or the .wav ending give no path.
TEST(DialogueFile, ClipNamesStayInsideTheClipsFolder) {
    const std::pair<const char*, const char*> cases[] = {
        {"record_doctor.wav", "Dialogues/record_doctor"}, {"old/record.wav", "Dialogues/old/record"},
        {"../x.wav", ""}, {"a/../../x.wav", ""}, {"/etc/passwd.wav", ""}, {"\\\\host\\x.wav", ""},
        {"C:x.wav", ""}, {"x", ""}, {".wav", ""}};
    for (auto [name, path] : cases) EXPECT_EQ(DialogueManager::ClipPath(name), path) << name;
}

class DialogueTest : public ClockTest {
protected:
    void SetUp() override {
        ClockTest::SetUp();
        // The process ID and the test name keep tests that run at the same time out of each
        // other's folder.
        root = std::filesystem::temp_directory_path() /
               ("bw_dialogue_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(root / "text");
        std::filesystem::create_directories(root / "Dialogues");
        // Has to be set before a manager is made, because the dialogue file and the clips are
        // looked up under this root.
        Resources::SetContentRoot(root);
        // Keeps the language and subtitle settings that the tests change in memory.
        PlayerPrefs::OpenInMemory();
        RegisterAudioComponents();
        AudioSystem::Initialize(AudioBackendChoice::Null);
        // A 12 s voice and a 4 s one; "lost" names a clip that is not there.
        Write("Dialogues/long.json", R"({"length": 12, "rate": 8000, "layers": [{"wave": "sine", "freq": 200}]})");
        Write("Dialogues/short.json", R"({"length": 4, "rate": 8000, "layers": [{"wave": "sine", "freq": 300}]})");
        // The dialogue "long" carries the timing cases: three lines sharing the start 3, then one
        // at 8, all within a voice of 12 s.
        Write("text/dialogues_en.txt",
              ":dialog\nID: long\nAudioFile: long.wav\nS\nLine\nStarts: 3\nText: One\nLine\nStarts: 3\nText: Two\n"
              "Line\nStarts: 3\nText: Three\nLine\nStarts: 8\nText: Four\n"
              ":dialog\nID: short\nAudioFile: short.wav\nS\nLine\nStarts: 0\nText: Hello\n"
              ":dialog\nID: lost\nAudioFile: lost.wav\nS\nLine\nStarts: 0\nText: A\nLine\nStarts: 2\nText: B\n");
    }
    void TearDown() override {
        ClockTest::TearDown();
        AudioSystem::Terminate();
        std::filesystem::remove_all(root);
    }
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // on return. It does not create folders; SetUp has to have made them.
    void Write(const std::string& rel, const std::string& text) { std::ofstream(root / rel) << text; }
    // The object stays inactive until the file name and the text component are set, so the manager
    // wakes with both in place. Settings such as the language have to be stored before this call.
    DialogueManager* Make() {
        GameObject* go = GameObject::Create("Dialogues");
        go->SetActive(false);
        auto* m = go->AddComponent<DialogueManager>();
        m->DialogueFile = "text/dialogues_en";
        GameObject* ui = GameObject::Create("Subtitles", &go->transform());
        text = ui->AddComponent<Text>();
        m->SubtitlesTextUI = text;
        go->SetActive(true);
        Frames(1);
        return m;
    }
    // Frames until the game clock passes `t` seconds since the start of the dialogue.
    void Until(DialogueManager* m, float t) {
        while (m->current() && m->current()->timePlaying() < t) Frames(1);
    }
    std::filesystem::path root;
    // Replaced by every Make(), so it belongs to the newest manager.
    Text* text = nullptr;
};

// Three lines are due at 3 s, yet each gets its turn: the first as the dialogue starts, the second
// once the clock passes 3, the third a frame later.
TEST_F(DialogueTest, LinesShowAtTheirTimesOnePerFrameAndTheEndClears) {
    DialogueManager* m = Make();
    m->PlayDialogue("long");
    // The first line at once, though it starts at 3 s.
    EXPECT_EQ(text->text(), "One");
    EXPECT_TRUE(m->source()->isPlaying());
    Until(m, 2.9f);
    EXPECT_EQ(text->text(), "One");
    Until(m, 3.01f);
    // Two lines due together come on successive frames.
    EXPECT_EQ(text->text(), "Two");
    Frames(1);
    EXPECT_EQ(text->text(), "Three");
    Until(m, 8.01f);
    EXPECT_EQ(text->text(), "Four");
    // The last line has no end of its own and stands until the voice is over. Ten frames from 11.9
    // s add about 0.17 s, which passes the 12 s.
    Until(m, 11.9f);
    EXPECT_EQ(text->text(), "Four");
    Frames(10);
    EXPECT_EQ(m->current(), nullptr);
    EXPECT_EQ(text->text(), "");
}

// No frame runs between a call and its checks, so PlayDialogue has to switch voice and text
// itself.
TEST_F(DialogueTest, ANewDialogueCutsTheOldAudioAndText) {
    DialogueManager* m = Make();
    m->PlayDialogue("long");
    Frames(30);
    m->PlayDialogue("short");
    EXPECT_EQ(text->text(), "Hello");
    EXPECT_EQ(m->source()->clip()->name(), "short");
    // The old voice was about half a second in, so this shows that the new clip starts from its
    // beginning.
    EXPECT_LT(m->source()->time(), 0.05f);
    // An unknown ID still ends the dialogue that was playing; it does not leave the old one
    // running.
    m->PlayDialogue("nothing-by-that-name");
    EXPECT_EQ(m->current(), nullptr);
    EXPECT_FALSE(m->source()->isPlaying());
    EXPECT_EQ(text->text(), "");
}

// Switching subtitles off hides the text only. The dialogue keeps track of its current line, which
// is how switching them on can show it without waiting for the next.
TEST_F(DialogueTest, WithSubtitlesOffTheVoicePlaysAndNoTextShowsUntilTheyAreOnAgain) {
    PlayerPrefs::SetInt("Subtitles", 0);
    DialogueManager* m = Make();
    EXPECT_FALSE(m->SubtitlesOn());
    m->PlayDialogue("long");
    Frames(5);
    EXPECT_TRUE(m->source()->isPlaying());
    EXPECT_EQ(text->text(), "");
    m->SetSubtitlesOn(true);  // mid-dialogue: the line being spoken shows at once
    EXPECT_EQ(text->text(), "One");
    // The switch also writes the stored setting, the one a manager starts from.
    EXPECT_EQ(PlayerPrefs::GetInt("Subtitles"), 1);
    m->SetSubtitlesOn(false);
    EXPECT_EQ(text->text(), "");
}

// Without a clip there is no length to go by, so the end is the last start plus 3: line B starts
// at 2 and the dialogue ends at 5 s. It still runs at 4.9, and ten frames later it is over.
TEST_F(DialogueTest, AMissingClipPlaysSilentAndEndsThreeSecondsAfterItsLastLine) {
    LogCapture log;
    DialogueManager* m = Make();
    // The missing clip is reported while the manager loads, before anything plays, so the capture
    // has to exist before Make().
    EXPECT_TRUE(log.Contains("no clip \"Dialogues/lost\""));
    m->PlayDialogue("lost");
    EXPECT_EQ(text->text(), "A");
    Until(m, 4.9f);
    EXPECT_EQ(text->text(), "B");
    ASSERT_NE(m->current(), nullptr);
    Frames(10);
    EXPECT_EQ(m->current(), nullptr);
    EXPECT_EQ(text->text(), "");
}

TEST_F(DialogueTest, APauseHoldsTheLinesAndTheVoiceTogether) {
    DialogueManager* m = Make();
    m->PlayDialogue("long");
    Frames(60);
    const float voice = m->source()->time();
    const float lines = m->current()->timePlaying();
    engine->SetPaused(true);
    // About five seconds' worth of frames, so a clock that ignored the pause would miss the
    // tolerance by far.
    Frames(300);
    engine->SetPaused(false);
    EXPECT_NEAR(m->source()->time(), voice, 0.05f);
    EXPECT_NEAR(m->current()->timePlaying(), lines, 0.05f);
    Frames(60);
    // Compares the gap between the two clocks, not their values: if only one resumed, the gap
    // would grow by about a second.
    EXPECT_NEAR(m->source()->time() - m->current()->timePlaying(), voice - lines, 0.05f);
}

// The translation is laid over the English table, first by ID and then line by line. With two of
// four lines translated, "long" becomes Eins, Zwei, Three, Four and one warning names it.
TEST_F(DialogueTest, WhatATranslationLacksIsSpokenAndShownInEnglishWithOneWarningNamingIt) {
    struct Case {
        const char* name;
        const char* language;
        const char* translation;  // text/dialogues_<language>.txt; null: no such file
        const char* shortLine;    // the first line of "short"
        std::vector<std::string> longLines;
        std::vector<std::string> warnings;  // each logged exactly once
    };
    // A missing file gives a single warning, not one for each dialogue, while a file holding only
    // "short" gives one each for "long" and "lost". A language that is not a plain name falls back
    // to English without a warning.
    const Case cases[] = {
        {"English", "en", nullptr, "Hello", {"One", "Two", "Three", "Four"}, {}},
        {"no file for the language", "de", nullptr, "Hello", {"One", "Two", "Three", "Four"},
         {"no dialogue file \"text/dialogues_de\""}},
        {"a dialogue missing", "de", ":dialog\nID: short\nAudioFile: short.wav\nS\nLine\nStarts: 0\nText: Hallo\n",
         "Hallo", {"One", "Two", "Three", "Four"},
         {"text/dialogues_de: no dialogue long", "text/dialogues_de: no dialogue lost"}},
        {"lines missing past the last translated one", "de",
         ":dialog\nID: long\nAudioFile: long.wav\nS\nLine\nStarts: 3\nText: Eins\nLine\nStarts: 3\nText: Zwei\n"
         ":dialog\nID: short\nAudioFile: short.wav\nS\nLine\nStarts: 0\nText: Hallo\n"
         ":dialog\nID: lost\nAudioFile: lost.wav\nS\nLine\nStarts: 0\nText: A\nLine\nStarts: 2\nText: B\n",
         "Hallo", {"Eins", "Zwei", "Three", "Four"}, {"text/dialogues_de: dialogue long has 2 of the 4"}},
        {"a language that is no name", "../text/x", nullptr, "Hello", {"One", "Two", "Three", "Four"}, {}},
    };
    for (const Case& c : cases) {
        // Removes what the previous case wrote, so a case without a translation really finds no
        // file.
        std::filesystem::remove(root / "text" / "dialogues_de.txt");
        if (c.translation) Write("text/dialogues_de.txt", c.translation);
        PlayerPrefs::SetString("Language", c.language);
        LogCapture log;
        DialogueManager* m = Make();
        m->PlayDialogue("short");
        EXPECT_EQ(text->text(), c.shortLine) << c.name;
        std::vector<std::string> lines;
        // Read from the manager's table, so the merged lines can be checked without playing them
        // through.
        for (const SubtitleLine& l : m->dialogues().at("long").Subtitles) lines.push_back(l.Line);
        EXPECT_EQ(lines, c.longLines) << c.name;
        // The voice stays the English clip wherever the translation names none of its own.
        EXPECT_NE(m->dialogues().at("long").Audio, nullptr) << c.name;
        // The exact count catches repeated or extra warnings, which the search for each text would
        // let pass.
        EXPECT_EQ(log.Count(LogLevel::Warning), int(c.warnings.size())) << c.name;
        for (const std::string& w : c.warnings) EXPECT_TRUE(log.Contains(LogLevel::Warning, w)) << c.name << ": " << w;
        // The manager goes before the next round, so each case runs with just its own.
        Object::DestroyImmediate(&m->gameObject());
    }
}

}  // namespace bw::test
