// Tests for PlayerPrefs: typed values, persistence, all-or-nothing saves, damaged files.
#include "engine/core/PlayerPrefs.h"

#include "engine/base/Log.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <bit>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using bw::PlayerPrefs;

namespace {

// A fresh folder per test, removed afterwards; the store is closed on both ends so no test sees
// another's values.
class PlayerPrefsFile : public ::testing::Test {
protected:
    // ASSERT_NE here relies on running SetUp: if no folder can be made, the fatal failure skips
    // the test body, so no test runs with an unset path.
    void SetUp() override {
        PlayerPrefs::Close();
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and tmpl
        // holds the real folder name only after the call.
        std::string tmpl = (fs::temp_directory_path() / "bw_prefs_XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        // The folder "sub" is deliberately left uncreated. Open has to make it, and a test that
        // puts its own file there before Open must create it first.
        file = (dir / "sub" / "prefs.sqlite").string();
    }
    void TearDown() override {
        // Closing comes before the removal because Close writes pending changes and needs its
        // folder to still exist.
        PlayerPrefs::Close();
        // The error_code form of remove_all reports a failed cleanup through ec instead of
        // throwing out of TearDown.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Drops the values held in memory so that later reads come from the file. Close also saves, so
    // a test about Save must check Save's own result before calling this.
    void Reopen() {
        PlayerPrefs::Close();
        ASSERT_TRUE(PlayerPrefs::Open(file));
    }
    // Looks only in the store's own folder, which must exist or directory_iterator throws. The
    // order of the result is unspecified.
    std::vector<fs::path> FilesStartingWith(const std::string& prefix) const {
        std::vector<fs::path> out;
        for (auto& e : fs::directory_iterator(fs::path(file).parent_path()))
            if (e.path().filename().string().starts_with(prefix)) out.push_back(e.path());
        return out;
    }
    // Runs one statement on the file through a connection of its own, as another program would.
    void Sql(const std::string& sql) const {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        char* msg = nullptr;
        int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg);
        // The message belongs to SQLite and is copied before it is freed. The connection is closed
        // before the assertion too, because a failing ASSERT returns at once and would leave the
        // file open.
        std::string err = msg ? msg : "";
        sqlite3_free(msg);
        sqlite3_close(db);
        ASSERT_EQ(rc, SQLITE_OK) << err;
    }

    fs::path dir;
    std::string file;
};

// Comparing bit patterns is stricter than comparing floats: 0.0f == -0.0f is true although their
// bits differ, and a NaN never equals itself although its bits do.
std::uint32_t Bits(float f) { return std::bit_cast<std::uint32_t>(f); }

} // namespace

TEST_F(PlayerPrefsFile, ValuesSurviveReopenExactly) {
    const std::vector<int> ints = {0, 1, -1, INT_MAX, INT_MIN, 123456789};
    const std::vector<float> floats = {0.0f,
                                       -0.0f,
                                       0.1f,
                                       1e-7f,
                                       123456.789f,
                                       std::numeric_limits<float>::denorm_min(),
                                       std::numeric_limits<float>::max(),
                                       -std::numeric_limits<float>::infinity(),
                                       std::numeric_limits<float>::quiet_NaN()};
    // One mebibyte, to cover a value far larger than a database page. The repeating alphabet makes
    // a lost or shifted block visible, which a run of one letter would hide.
    std::string big(1 << 20, 'x');
    for (size_t i = 0; i < big.size(); ++i) big[i] = char('a' + i % 26);
    // The string with a zero byte is built with its length, 10, since a plain literal would end at
    // "nul". It fails if the store treats text as zero-terminated anywhere on the way.
    const std::vector<std::string> strings = {
        "",
        "plain",
        "Zimmer für Gäste — 東京 🔑",
        "a%%%b%%%",
        "{\"_position\": {\"x\": 1.5, \"y\": 0, \"z\": -2}, \"_enabled\": true}",
        "line\nbreak\r\ttab",
        std::string("nul\0inside", 10),
        big,
    };

    ASSERT_TRUE(PlayerPrefs::Open(file));
    EXPECT_TRUE(fs::exists(file)) << "Open creates the missing folder and file";
    for (size_t i = 0; i < ints.size(); ++i) PlayerPrefs::SetInt("i" + std::to_string(i), ints[i]);
    for (size_t i = 0; i < floats.size(); ++i) PlayerPrefs::SetFloat("f" + std::to_string(i), floats[i]);
    for (size_t i = 0; i < strings.size(); ++i) PlayerPrefs::SetString("s" + std::to_string(i), strings[i]);
    PlayerPrefs::SetString("Schlüssel mit Leerzeichen", "ok");
    ASSERT_TRUE(PlayerPrefs::Save());
    Reopen();

    // The fallbacks 7, 7.0f and "default" occur in none of the lists, so a missing or mistyped key
    // cannot pass for a stored value.
    for (size_t i = 0; i < ints.size(); ++i) EXPECT_EQ(PlayerPrefs::GetInt("i" + std::to_string(i), 7), ints[i]);
    for (size_t i = 0; i < floats.size(); ++i)
        EXPECT_EQ(Bits(PlayerPrefs::GetFloat("f" + std::to_string(i), 7.0f)), Bits(floats[i])) << "float #" << i;
    for (size_t i = 0; i < strings.size(); ++i)
        EXPECT_EQ(PlayerPrefs::GetString("s" + std::to_string(i), "default"), strings[i]) << "string #" << i;
    EXPECT_EQ(PlayerPrefs::GetString("Schlüssel mit Leerzeichen"), "ok");
}

// Uses the in-memory store, since only the typing rules matter here: a key holds one value of one
// type, and a getter of another type returns its fallback without converting.
TEST(PlayerPrefs, TypesAreDistinctAndWrongTypeGivesDefault) {
    PlayerPrefs::OpenInMemory();
    PlayerPrefs::SetInt("k", 5);
    EXPECT_EQ(PlayerPrefs::GetInt("k", 1), 5);
    // A conversion would give 5.0f here; the fallback 2.5f shows that none takes place.
    EXPECT_EQ(PlayerPrefs::GetFloat("k", 2.5f), 2.5f);
    EXPECT_EQ(PlayerPrefs::GetString("k", "d"), "d");
    // HasKey ignores the type, so a key can be present while two of the three getters return their
    // fallbacks.
    EXPECT_TRUE(PlayerPrefs::HasKey("k"));

    PlayerPrefs::SetFloat("k", 5.0f);  // replaces the int
    EXPECT_EQ(PlayerPrefs::GetInt("k", 1), 1);
    EXPECT_EQ(PlayerPrefs::GetFloat("k", 2.5f), 5.0f);

    // The text "5" would parse as a number, yet both numeric getters still have to return their
    // fallbacks.
    PlayerPrefs::SetString("k", "5");
    EXPECT_EQ(PlayerPrefs::GetInt("k", 1), 1);
    EXPECT_EQ(PlayerPrefs::GetFloat("k", 2.5f), 2.5f);
    EXPECT_EQ(PlayerPrefs::GetString("k"), "5");

    // Without a fallback argument the getters return 0, 0.0f and the empty string, so only HasKey
    // can tell a missing key from one that stores such a value.
    EXPECT_EQ(PlayerPrefs::GetInt("missing"), 0);
    EXPECT_EQ(PlayerPrefs::GetFloat("missing"), 0.0f);
    EXPECT_EQ(PlayerPrefs::GetString("missing"), "");
    EXPECT_FALSE(PlayerPrefs::HasKey("missing"));
    PlayerPrefs::Close();
}

TEST_F(PlayerPrefsFile, TypeChangeAndDeletionsPersist) {
    ASSERT_TRUE(PlayerPrefs::Open(file));
    PlayerPrefs::SetInt("a", 1);
    PlayerPrefs::SetInt("b", 2);
    PlayerPrefs::SetString("c", "three");
    ASSERT_TRUE(PlayerPrefs::Save());

    // The second save has to replace a stored row with one of another type, remove a row, and cope
    // with deleting a key that was never stored.
    PlayerPrefs::SetFloat("a", 1.5f);
    PlayerPrefs::DeleteKey("b");
    PlayerPrefs::DeleteKey("never-there");
    ASSERT_TRUE(PlayerPrefs::Save());
    Reopen();
    // The old int was 1, so reading the fallback -1 proves the int is gone and not merely shadowed
    // by the float.
    EXPECT_EQ(PlayerPrefs::GetInt("a", -1), -1);
    EXPECT_EQ(PlayerPrefs::GetFloat("a"), 1.5f);
    EXPECT_FALSE(PlayerPrefs::HasKey("b"));
    // This key was not touched between the two saves, so it shows that a save leaves unchanged
    // rows alone.
    EXPECT_EQ(PlayerPrefs::GetString("c"), "three");

    // DeleteAll followed by new values: only the new values reach the file.
    PlayerPrefs::DeleteAll();
    EXPECT_FALSE(PlayerPrefs::HasKey("c"));
    PlayerPrefs::SetInt("SAVE", 1);
    ASSERT_TRUE(PlayerPrefs::Save());
    Reopen();
    EXPECT_FALSE(PlayerPrefs::HasKey("a"));
    EXPECT_FALSE(PlayerPrefs::HasKey("c"));
    EXPECT_EQ(PlayerPrefs::GetInt("SAVE"), 1);

    // Delete then set again before saving keeps the later value.
    PlayerPrefs::DeleteKey("SAVE");
    // Storing 0 with a fallback of 9 below separates a kept zero from a key that the earlier
    // delete removed.
    PlayerPrefs::SetInt("SAVE", 0);
    ASSERT_TRUE(PlayerPrefs::Save());
    Reopen();
    EXPECT_TRUE(PlayerPrefs::HasKey("SAVE"));
    EXPECT_EQ(PlayerPrefs::GetInt("SAVE", 9), 0);
}

// Save is never called here: whatever reaches the file was written by Close.
TEST_F(PlayerPrefsFile, ChangesSetBeforeEarlierSavesAreAllWrittenAndCloseSaves) {
    ASSERT_TRUE(PlayerPrefs::Open(file));
    PlayerPrefs::SetInt("SAVE", 0);  // a new game sets this without saving
    PlayerPrefs::DeleteKey("ObjectsMet");
    PlayerPrefs::SetFloat("GameplayTime", 12.25f);
    PlayerPrefs::Close();  // an orderly shutdown keeps them
    ASSERT_TRUE(PlayerPrefs::Open(file));
    EXPECT_EQ(PlayerPrefs::GetInt("SAVE", 9), 0);
    EXPECT_EQ(PlayerPrefs::GetFloat("GameplayTime"), 12.25f);
}

TEST_F(PlayerPrefsFile, SaveWithoutChangesDoesNotWrite) {
    ASSERT_TRUE(PlayerPrefs::Open(file));
    PlayerPrefs::SetString("s", "v");
    PlayerPrefs::SetInt("i", 3);
    ASSERT_TRUE(PlayerPrefs::Save());

    // data_version moves whenever another connection commits to the file.
    sqlite3* watcher = nullptr;
    // The watcher stays open for the whole test because data_version values can only be compared
    // when they come from the same connection.
    ASSERT_EQ(sqlite3_open(file.c_str(), &watcher), SQLITE_OK);
    // The statement is finalized on each call, so the watcher holds no read lock between calls
    // that could get in the way of a save.
    auto version = [&] {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(watcher, "PRAGMA data_version", -1, &st, nullptr);
        sqlite3_step(st);
        long long v = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        return v;
    };
    const long long before = version();
    EXPECT_TRUE(PlayerPrefs::Save());
    // Setting a key to the value it already has must not mark the store as changed; otherwise the
    // next Save would commit and move the version.
    PlayerPrefs::SetString("s", "v");  // same value again
    PlayerPrefs::SetInt("i", 3);
    EXPECT_FALSE(PlayerPrefs::hasUnsavedChanges());
    EXPECT_TRUE(PlayerPrefs::Save());
    EXPECT_EQ(version(), before);

    // The counter-check: a real change must move the version, which proves that the watcher would
    // have noticed an unwanted write above.
    PlayerPrefs::SetInt("i", 4);
    EXPECT_TRUE(PlayerPrefs::hasUnsavedChanges());
    EXPECT_TRUE(PlayerPrefs::Save());
    EXPECT_NE(version(), before);
    sqlite3_close(watcher);
}

// A save must be one transaction. RAISE(ABORT) undoes only the failing statement, so the writes
// before it disappear only if the store rolls the whole save back.
TEST_F(PlayerPrefsFile, SaveFailingHalfWayKeepsOldContentAndRetries) {
    ASSERT_TRUE(PlayerPrefs::Open(file));
    for (int i = 0; i < 100; ++i) PlayerPrefs::SetString("k" + std::to_string(i), "old");
    ASSERT_TRUE(PlayerPrefs::Save());

    // Another program plants a trigger that makes the 50th write of the next save fail.
    Sql("CREATE TRIGGER fail BEFORE INSERT ON prefs WHEN NEW.key = 'k50' BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    // All 100 keys are pending, so the failing one lies among many others that would succeed on
    // their own.
    for (int i = 0; i < 100; ++i) PlayerPrefs::SetString("k" + std::to_string(i), "new");
    {
        bw::LogCapture log;
        EXPECT_FALSE(PlayerPrefs::Save());
        EXPECT_TRUE(log.Contains(bw::LogLevel::Error, file));
    }
    // The changes must stay marked as pending, since the second Save below gets no new Set calls
    // and has only them to write.
    EXPECT_TRUE(PlayerPrefs::hasUnsavedChanges());
    EXPECT_EQ(PlayerPrefs::GetString("k0"), "new") << "the values in memory stay";

    {
        // A separate connection sees only what was committed. Had half of the writes been kept,
        // the count of 'old' would be about 50 instead of 100.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM prefs WHERE value = 'old'", -1, &st, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(st, 0), 100) << "a failed save leaves the file as it was";
        sqlite3_finalize(st);
        sqlite3_close(db);
    }

    Sql("DROP TRIGGER fail");
    // With the trigger gone the same pending changes go through, so one failure does not stop
    // later saves.
    EXPECT_TRUE(PlayerPrefs::Save());
    Reopen();
    for (int i = 0; i < 100; ++i) EXPECT_EQ(PlayerPrefs::GetString("k" + std::to_string(i)), "new") << i;
}

TEST_F(PlayerPrefsFile, DamagedFileIsMovedAsideAndStoreStartsEmpty) {
    // Each damage function must leave a file at the given path and hold nothing open, because the
    // test measures the file and opens the store on it straight afterwards.
    struct Case {
        const char* name;
        std::function<void(const std::string&)> damage;
    };
    const std::vector<Case> cases = {
        {"garbage", [](const std::string& f) { std::ofstream(f, std::ios::binary) << "this is not a database"; }},
        {"truncated",
         [](const std::string& f) {
             // A real store cut in half, as a full disk or a bad copy would leave it.
             PlayerPrefs::Open(f);
             // 400 values of 300 bytes make 120,000 bytes of text, far more than one page holds,
             // so cutting the file in half removes real data.
             for (int i = 0; i < 400; ++i) PlayerPrefs::SetString("k" + std::to_string(i), std::string(300, 'v'));
             // Close must precede the cut: it writes the values, and it would otherwise still hold
             // the file while its size changes.
             PlayerPrefs::Close();
             fs::resize_file(f, fs::file_size(f) / 2);
         }},
        {"zeroed header",
         [](const std::string& f) {
             PlayerPrefs::Open(f);
             PlayerPrefs::SetInt("k", 1);
             PlayerPrefs::Close();
             // Opening for both input and output keeps the existing content. An output stream
             // alone would empty the file, and this case needs intact pages behind a wiped header.
             std::fstream io(f, std::ios::in | std::ios::out | std::ios::binary);
             io.write(std::string(100, '\0').data(), 100);
         }},
        {"foreign table",
         [](const std::string& f) {
             sqlite3* db = nullptr;
             sqlite3_open(f.c_str(), &db);
             // A valid database whose prefs table lacks the expected columns, so a check that
             // SQLite can read the file is not enough.
             sqlite3_exec(db, "CREATE TABLE prefs(name TEXT)", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         }},
        // Shapes that read fine but would lose progress: duplicates appended, or nothing ever written.
        {"table without a primary key",
         [](const std::string& f) {
             sqlite3* db = nullptr;
             sqlite3_open(f.c_str(), &db);
             // Without a key constraint, writing 'k' again conflicts with nothing and adds a
             // second row instead of replacing the first.
             sqlite3_exec(db, "CREATE TABLE prefs(key TEXT, type INTEGER, value); INSERT INTO prefs VALUES('k', 1, 1)",
                          nullptr, nullptr, nullptr);
             sqlite3_close(db);
         }},
        {"view",
         [](const std::string& f) {
             sqlite3* db = nullptr;
             sqlite3_open(f.c_str(), &db);
             // Selecting from the view works like reading the table, but SQLite refuses inserts
             // into a view that has no INSTEAD OF trigger.
             sqlite3_exec(db, "CREATE TABLE t(key TEXT PRIMARY KEY, type INTEGER, value); INSERT INTO t VALUES('k', 1, 1);"
                          "CREATE VIEW prefs AS SELECT * FROM t", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         }},
        {"extra column",
         [](const std::string& f) {
             sqlite3* db = nullptr;
             sqlite3_open(f.c_str(), &db);
             // The three needed columns are all correct here; the additional one alone is enough
             // for the file to be set aside.
             sqlite3_exec(db, "CREATE TABLE prefs(key TEXT PRIMARY KEY, type INTEGER, value, extra)", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         }},
        {"key on the wrong column",
         [](const std::string& f) {
             sqlite3* db = nullptr;
             sqlite3_open(f.c_str(), &db);
             // With the key on type there can be only one row per type, so a second int would
             // clash with the first whatever its name.
             sqlite3_exec(db, "CREATE TABLE prefs(key TEXT, type INTEGER PRIMARY KEY, value)", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case left its store open; it must be closed before its folder is deleted
        // and rebuilt.
        PlayerPrefs::Close();
        fs::remove_all(fs::path(file).parent_path());
        fs::create_directories(fs::path(file).parent_path());
        c.damage(file);
        // Measured before Open, because afterwards this path holds the fresh store and the damaged
        // file has another name.
        const auto damagedSize = fs::file_size(file);

        // Capturing starts after the damage is done, so the count of errors covers only the Open
        // under test.
        bw::LogCapture log;
        EXPECT_TRUE(PlayerPrefs::Open(file));
        EXPECT_EQ(log.Count(bw::LogLevel::Error), 1);
        EXPECT_TRUE(log.Contains(bw::LogLevel::Error, file)) << "the error names the file";
        // Several of the damaged files did hold k0 or k. Neither may show up, since the store
        // starts empty rather than with whatever could be salvaged.
        EXPECT_FALSE(PlayerPrefs::HasKey("k0"));
        EXPECT_FALSE(PlayerPrefs::HasKey("k"));
        auto moved = FilesStartingWith("prefs.sqlite.corrupt-");
        // The folder is rebuilt for each case, so exactly one moved file can be expected and none
        // is left from an earlier case.
        ASSERT_EQ(moved.size(), 1u);
        EXPECT_TRUE(log.Contains(moved[0].string())) << "and says where it went";
        EXPECT_EQ(fs::file_size(moved[0]), damagedSize) << "the damaged file is kept, untouched";

        // The fresh store works and persists.
        PlayerPrefs::SetInt("after", 42);
        EXPECT_TRUE(PlayerPrefs::Save());
        // Opening again proves that the replacement at the original path is a valid store and is
        // not set aside in its turn.
        Reopen();
        EXPECT_EQ(PlayerPrefs::GetInt("after"), 42);
    }
}

TEST_F(PlayerPrefsFile, UnusablePathFallsBackToMemory) {
    fs::create_directories(dir);
    // A path that leads through a regular file can be neither created nor opened, whatever rights
    // the user running the test has.
    std::ofstream(dir / "blocker") << "a file where a folder should be";
    const std::string bad = (dir / "blocker" / "prefs.sqlite").string();
    EXPECT_FALSE(PlayerPrefs::Open(bad));
    // An empty path is how a caller can tell that the store lives in memory only.
    EXPECT_EQ(PlayerPrefs::path(), "");
    PlayerPrefs::SetInt("k", 1);
    EXPECT_EQ(PlayerPrefs::GetInt("k"), 1);
    // Save reports success without a file, so callers need no special case when the game runs on
    // the fallback.
    EXPECT_TRUE(PlayerPrefs::Save());
}

TEST_F(PlayerPrefsFile, OnlyARegularFileIsEverMovedAside) {
    // A folder at the path is the player's: an error naming it, never renamed.
    fs::create_directories(file);
    // A file inside lets the test check that the folder's content survived, not just its name.
    std::ofstream(fs::path(file) / "photo.png") << "keep me";
    {
        bw::LogCapture log;
        EXPECT_FALSE(PlayerPrefs::Open(file));
        // The message must state the actual cause and the path, so that the player can find the
        // folder that is in the way.
        EXPECT_TRUE(log.Contains(bw::LogLevel::Error, "'" + file + "' is not a file"));
    }
    EXPECT_TRUE(fs::is_directory(file));
    EXPECT_TRUE(fs::exists(fs::path(file) / "photo.png"));
    EXPECT_TRUE(FilesStartingWith("prefs.sqlite.corrupt-").empty());
    PlayerPrefs::SetInt("k", 1);  // the game goes on in memory
    EXPECT_EQ(PlayerPrefs::GetInt("k"), 1);
}

TEST_F(PlayerPrefsFile, ASaveNeverWaitsForAnotherProgramsLockAndGoesThroughLater) {
    ASSERT_TRUE(PlayerPrefs::Open(file));
    PlayerPrefs::SetInt("SAVE", 1);
    ASSERT_TRUE(PlayerPrefs::Save());

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once; a plain BEGIN would take none until its first
    // write, and the Save below would succeed.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    PlayerPrefs::SetString("ObjectsMet", "a%%%b%%%");
    {
        bw::LogCapture log;
        EXPECT_FALSE(PlayerPrefs::Save());
        EXPECT_TRUE(log.Contains(bw::LogLevel::Error, "another program holds it"));
        EXPECT_TRUE(log.Contains(file));
    }
    // waitingForLock sets this failure apart from others: the changes are intact and a later retry
    // can succeed without new Set calls.
    EXPECT_TRUE(PlayerPrefs::waitingForLock());
    EXPECT_TRUE(PlayerPrefs::hasUnsavedChanges());
    EXPECT_FALSE(PlayerPrefs::RetryPendingSave()) << "still locked (or too soon)";

    // The other transaction wrote nothing, so the commit only releases the lock.
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    bool saved = false;
    // A retry may be refused for coming too soon, so it is polled: 100 tries of 50 ms allow about
    // five seconds, and the loop ends at the first success.
    for (int i = 0; i < 100 && !saved; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        saved = PlayerPrefs::RetryPendingSave();
    }
    // This is the proof that the retry wrote the data; the Reopen below could not show it, because
    // Close saves pending changes as well.
    EXPECT_TRUE(saved);
    EXPECT_FALSE(PlayerPrefs::waitingForLock());
    Reopen();
    EXPECT_EQ(PlayerPrefs::GetString("ObjectsMet"), "a%%%b%%%");
}

TEST_F(PlayerPrefsFile, AnEmptyFileAndAValueOfTheWrongTypeAreReported) {
    fs::create_directories(fs::path(file).parent_path());
    // Opening and closing the stream leaves a file of 0 bytes. It is accepted as a new store with
    // a warning, unlike the damaged files, which are logged as errors.
    std::ofstream(file).close();
    {
        bw::LogCapture log;
        EXPECT_TRUE(PlayerPrefs::Open(file));
        EXPECT_TRUE(log.Contains(bw::LogLevel::Warning, "'" + file + "' is empty (0 bytes)"));
    }
    PlayerPrefs::SetString("SAVE", "1");
    // A new capture after Open, so the count below holds only the warnings caused by the two
    // reads.
    bw::LogCapture log;
    EXPECT_EQ(PlayerPrefs::GetInt("SAVE", 0), 0);
    EXPECT_EQ(PlayerPrefs::GetInt("SAVE", 0), 0);
    EXPECT_TRUE(log.Contains(bw::LogLevel::Warning, "'SAVE' holds a string, read as an int"));
    EXPECT_EQ(log.Count(bw::LogLevel::Warning), 1) << "once per key, not once per read";
}

TEST(PlayerPrefs, DefaultPathFollowsXdgDataHome) {
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    const char* oldHome = std::getenv("HOME");
    // Copied at once because setenv and unsetenv may invalidate what getenv returned. Later the
    // old pointers serve only to tell whether each variable was set.
    const std::string savedXdg = oldXdg ? oldXdg : "", savedHome = oldHome ? oldHome : "";

    setenv("HOME", "/home/tester", 1);
    setenv("XDG_DATA_HOME", "/data/xdg", 1);
    EXPECT_EQ(PlayerPrefs::DefaultPath(), "/data/xdg/brasswick/prefs.sqlite");
    // An empty variable counts as unset, so the path under HOME applies.
    setenv("XDG_DATA_HOME", "", 1);
    EXPECT_EQ(PlayerPrefs::DefaultPath(), "/home/tester/.local/share/brasswick/prefs.sqlite");
    // A relative path is ignored as well; it would make the place of the file depend on the
    // working directory.
    setenv("XDG_DATA_HOME", "relative/dir", 1);
    EXPECT_EQ(PlayerPrefs::DefaultPath(), "/home/tester/.local/share/brasswick/prefs.sqlite");
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(PlayerPrefs::DefaultPath(), "/home/tester/.local/share/brasswick/prefs.sqlite");

    // XDG_DATA_HOME was unset just above, so only a previous value needs restoring. HOME still
    // holds the test value and needs both branches.
    if (oldXdg) setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
    if (oldHome) setenv("HOME", savedHome.c_str(), 1); else unsetenv("HOME");
}

// What generation `g` of the crash test stores: types move between keys and some keys vanish, so a
// mixed result shows up as a value, type or presence from the wrong generation.
namespace {
// Enough entries for a save to take measurable time, so that a kill can land inside it. Each of
// the four kinds below gets 750 of them.
constexpr int kCrashEntries = 3000;

std::string Key(int i) { return "entry" + std::to_string(i); }
// Both numbers go into the text and the filler: g = 2, i = 5 gives "g2/5" followed by 200 times
// 'h', since (2 + 5) % 26 is 7.
std::string Text(int g, int i) { return "g" + std::to_string(g) + "/" + std::to_string(i) + std::string(200, char('a' + (g + i) % 26)); }

// Only stages the values; the caller must save. It sets or deletes every entry, so the result does
// not depend on which generation was there before.
void WriteGeneration(int g) {
    PlayerPrefs::SetInt("generation", g);
    for (int i = 0; i < kCrashEntries; ++i) {
        // An entry changes its kind with each generation: entry 0 is an int in generation 1, a
        // float in 2, a string in 3 and absent in 4.
        switch ((i + g) % 4) {
        case 0: PlayerPrefs::DeleteKey(Key(i)); break;
        // i stays below 100000, so the value shows both parts: generation 2, entry 7 stores
        // 200007.
        case 1: PlayerPrefs::SetInt(Key(i), g * 100000 + i); break;
        // i / 4096 is below 1 and needs at most 12 binary digits, so the sum is exact in a float
        // for these small generations and can be compared with !=. Generation 2, entry 1024 gives
        // 2.25.
        case 2: PlayerPrefs::SetFloat(Key(i), float(g) + float(i) / 4096.0f); break;
        default: PlayerPrefs::SetString(Key(i), Text(g, i)); break;
        }
    }
}

// Returns the number of entries that do not belong to generation g.
int Mismatches(int g) {
    int bad = 0;
    for (int i = 0; i < kCrashEntries; ++i) {
        const std::string k = Key(i);
        // Must mirror the switch in WriteGeneration case by case. The comparisons add 1 for a
        // wrong entry, and the fallbacks -1 and -1.0f are never stored values.
        switch ((i + g) % 4) {
        case 0: bad += PlayerPrefs::HasKey(k); break;
        case 1: bad += PlayerPrefs::GetInt(k, -1) != g * 100000 + i; break;
        case 2: bad += PlayerPrefs::GetFloat(k, -1.0f) != float(g) + float(i) / 4096.0f; break;
        default: bad += PlayerPrefs::GetString(k) != Text(g, i); break;
        }
    }
    return bad;
}

// Forks a child that opens the store, stages generation g and saves. Returns the child's pid once
// it is about to call Save(); `doneFd` becomes readable when Save() returned.
pid_t StartSavingChild(const std::string& file, int g, int& doneFd) {
    // Two pipes carry one byte each from child to parent: one just before Save, the other after
    // it.
    int ready[2], done[2];
    if (pipe(ready) != 0 || pipe(done) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        close(done[0]);
        // The child opens its own connection, because an SQLite connection must not be carried
        // across a fork. The parent therefore has to close its store before calling this function.
        PlayerPrefs::Open(file);
        WriteGeneration(g);
        char c = 'r';
        // Sent only after staging, so the parent's timing and delays cover the save and not the
        // work of preparing 3000 entries.
        if (write(ready[1], &c, 1) != 1) _exit(3);
        bool ok = PlayerPrefs::Save();
        c = ok ? 'd' : 'f';
        if (write(done[1], &c, 1) != 1) _exit(3);
        // _exit ends the copied process without running the test framework's exit code or flushing
        // inherited output twice. Status 0 means saved, 2 a failed save, 3 a failed pipe write.
        _exit(ok ? 0 : 2);
    }
    // The parent must drop its copies of the write ends; otherwise a child that died early would
    // leave the read below blocked instead of ending it with 0 bytes.
    close(ready[1]);
    close(done[1]);
    char c = 0;
    if (read(ready[0], &c, 1) != 1) pid = -1;
    close(ready[0]);
    // The caller now owns this descriptor and must close it, and must also reap the child.
    doneFd = done[0];
    return pid;
}
} // namespace

TEST_F(PlayerPrefsFile, KilledDuringSaveLeavesOldOrNewContentEntirely) {
    ASSERT_TRUE(PlayerPrefs::Open(file));
    WriteGeneration(0);
    ASSERT_TRUE(PlayerPrefs::Save());
    // Closed before the first fork, so that parent and child never share a connection.
    PlayerPrefs::Close();

    // Time a complete save of one generation so the kills can be spread across it.
    int doneFd = -1;
    pid_t pid = StartSavingChild(file, 1, doneFd);
    ASSERT_GT(pid, 0);
    auto t1 = std::chrono::steady_clock::now();
    int status = 0;
    char c = 0;
    // Blocks until the child's Save has returned, so the time measured leaves out the child's
    // exit.
    ASSERT_EQ(read(doneFd, &c, 1), 1);
    auto saveTime = std::chrono::steady_clock::now() - t1;
    close(doneFd);
    waitpid(pid, &status, 0);
    // Success here means that generation 1 is in the file, which is why committed starts at 1
    // below.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto saveUs = std::max<long long>(
        200, std::chrono::duration_cast<std::chrono::microseconds>(saveTime).count());

    std::mt19937 rng(20261223);
    // The delays reach half as far again as the measured save: 4000 us gives 0 to 6000, so some
    // kills fall before the commit and some after it.
    std::uniform_int_distribution<long long> delay(0, saveUs * 3 / 2);
    int committed = 1, keptOld = 0, gotNew = 0;
    const int iterations = 40;
    for (int g = 2; g < 2 + iterations; ++g) {
        pid = StartSavingChild(file, g, doneFd);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(delay(rng)));
        // SIGKILL cannot be caught, so the child gets no chance to clean up. If it has already
        // finished, it is still unreaped and its pid cannot belong to another process.
        kill(pid, SIGKILL);
        // Waiting makes sure that the child is gone and its file locks are released before the
        // parent opens the store.
        waitpid(pid, &status, 0);
        close(doneFd);

        ASSERT_TRUE(PlayerPrefs::Open(file));
        const int found = PlayerPrefs::GetInt("generation", -1);
        // The generation key must name the last complete save or the one just killed. The fallback
        // -1 matches neither, so a lost key fails here.
        ASSERT_TRUE(found == committed || found == g) << "generation " << found << " after killing the save of " << g
                                                      << " (last complete: " << committed << ")";
        // The key alone could be new while entries are old, so all 3000 are checked against the
        // generation it names.
        EXPECT_EQ(Mismatches(found), 0) << "generation " << found << " is only partly there";
        EXPECT_TRUE(FilesStartingWith("prefs.sqlite.corrupt-").empty()) << "a killed save damaged the file";
        (found == g ? gotNew : keptOld)++;
        // The next round compares with what was actually found: if the save of 2 was killed early,
        // generation 3 is staged over 1 and both 1 and 3 are valid results.
        committed = found;
        PlayerPrefs::Close();
    }
    // For information only. How the kills split depends on the machine's timing, so no particular
    // ratio is asserted.
    std::printf("[          ] full save %lld us; %d kills kept the old content, %d came after the commit\n", saveUs,
                keptOld, gotNew);
}
