// Debug logging: line shapes per level, context, time prefix, console routing, file, sinks, threads, asserts.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/base/Assert.h"
#include "engine/base/Log.h"

using namespace bw;

namespace {

// Keeps the test output clean and restores the shared logger afterwards.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override { Debug::SetConsoleEnabled(false); }
    // The Debug settings are static and outlive a test, so each one changed here would leak into
    // the next. GoogleTest runs this even after a failed ASSERT. Sinks are not reset, so a test
    // must remove those it adds.
    void TearDown() override {
        Debug::SetConsoleEnabled(true);
        Debug::SetTimeProvider({});
        Debug::SetLogFile("");
    }
};

// Binary mode keeps newline bytes as written, so the result can be compared exactly. A file that
// cannot be opened yields an empty string.
std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

}  // namespace

TEST_F(LogTest, CaptureSeesLevelsAndContext) {
    LogCapture cap;
    Debug::Log("Check point trigger: {0} from scene: {1}", "cp1", "Zone2");
    Debug::LogWarning("Hey, FadeScreen state machine is now fading");
    Debug::LogError("Error {0} performing scripter action ({1}): {2}.", 3, "Walk", "no path");
    Debug::LogErrorWithContext("Level/Zombie (1)", "Make sure that the first child of Zombie object is {0}", "ok");
    Debug::LogWithContext("Player", "picked {0}", 2);
    Debug::LogWarningWithContext("", "no context given");
    // Captured lines carry the level tag in front and the context in brackets at the end; an empty
    // context adds no brackets.
    const std::vector<std::string> want = {
        "[I] Check point trigger: cp1 from scene: Zone2",
        "[W] Hey, FadeScreen state machine is now fading",
        "[E] Error 3 performing scripter action (Walk): no path.",
        "[E] Make sure that the first child of Zombie object is ok [Level/Zombie (1)]",
        "[I] picked 2 [Player]",
        "[W] no context given",
    };
    EXPECT_EQ(cap.lines(), want);
    EXPECT_TRUE(cap.Contains("scripter action (Walk)"));
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "Zombie"));
    // "Zombie" occurs only in an error line, so the level must filter the search as well as the
    // text.
    EXPECT_FALSE(cap.Contains(LogLevel::Info, "Zombie"));
    EXPECT_EQ(cap.Count(LogLevel::Error), 2);
    cap.Clear();
    EXPECT_TRUE(cap.lines().empty());
}

TEST_F(LogTest, ConsoleRoutesByLevelWithTimePrefix) {
    // SetUp switched the console off, and this test reads what the console prints.
    Debug::SetConsoleEnabled(true);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    Debug::Log("plain");
    // Set after "plain" so that the first line shows the form without a prefix; 12.344 is then
    // printed with two decimals as "[12.34]".
    Debug::SetTimeProvider([] { return 12.344; });
    Debug::Log("[{0}]Enable VRController.", 3);
    Debug::LogWarning("careful");
    Debug::LogError("broken");
    // Fetching the text also ends the capture, which has to happen before the second half of the
    // test starts a new one. Info lines land on stdout, warnings and errors on stderr.
    std::string out = ::testing::internal::GetCapturedStdout();
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "[I] plain\n[12.34] [I] [3]Enable VRController.\n");
    EXPECT_EQ(err, "[12.34] [W] careful\n[12.34] [E] broken\n");

    Debug::SetConsoleEnabled(false);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    LogCapture cap;
    Debug::Log("silent");
    Debug::LogError("silent too");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(cap.lines().size(), 2u);  // sinks still hear it
}

TEST_F(LogTest, LogFileAppendsAndBadPathIsReported) {
    // The process id keeps test processes running at the same time from sharing one file.
    auto path = std::filesystem::temp_directory_path() / ("bw_log_test_" + std::to_string(::getpid()) + ".log");
    // Logging appends, so a file left by an earlier run with the same id would add its lines to
    // the comparison.
    std::filesystem::remove(path);
    ASSERT_TRUE(Debug::SetLogFile(path.string()));
    Debug::Log("first {0}", 1);
    Debug::SetLogFile("");
    ASSERT_TRUE(Debug::SetLogFile(path.string()));  // reopening keeps what was there
    Debug::LogError("second");
    Debug::SetLogFile("");
    // Logged after the empty path has ended file output, so it must be absent from the text read
    // back.
    Debug::Log("not in the file");
    EXPECT_EQ(ReadFile(path), "[I] first 1\n[E] second\n");
    std::filesystem::remove(path);

    // A path that cannot be opened is reported by the return value alone; the logger goes on
    // serving its sinks.
    EXPECT_FALSE(Debug::SetLogFile("/nonexistent-dir/for/sure/x.log"));
    LogCapture cap;
    Debug::Log("still logging");
    EXPECT_TRUE(cap.Contains("still logging"));
}

TEST_F(LogTest, SinksAddRemoveAndMisbehave) {
    std::vector<std::string> a, b;
    // A sink gets the message without the level tag, hence "one" and not "[I] one". Both lambdas
    // hold references to local vectors, so they must be removed before the test returns.
    int ida = Debug::AddSink([&](LogLevel, std::string_view m) { a.emplace_back(m); });
    int idb = Debug::AddSink([&](LogLevel l, std::string_view m) {
        if (l == LogLevel::Warning) b.emplace_back(m);
    });
    EXPECT_NE(ida, idb);
    Debug::Log("one");
    Debug::LogWarning("two");
    Debug::RemoveSink(ida);
    Debug::Log("three");
    Debug::RemoveSink(idb);
    Debug::RemoveSink(12345);  // unknown id: nothing happens
    EXPECT_EQ(a, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(b, (std::vector<std::string>{"two"}));

    // A sink that logs, throws, and removes itself mid-delivery must not recurse, crash or starve others.
    int calls = 0;
    // Declared ahead of the AddSink call because the lambda refers to it and reads the id only
    // when a message arrives, after the assignment.
    int self = 0;
    self = Debug::AddSink([&](LogLevel, std::string_view) {
        ++calls;
        Debug::LogError("from inside a sink");
        Debug::RemoveSink(self);
        throw std::runtime_error("sink failure");
    });
    // Registered after the throwing sink, so hearing "trigger" shows that the exception did not
    // end delivery.
    LogCapture cap;
    Debug::Log("trigger");
    Debug::Log("again");
    // One call in total: the nested LogError does not re-enter the sink, and having removed itself
    // it does not hear "again".
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(cap.Contains("trigger"));
    EXPECT_TRUE(cap.Contains("again"));
    EXPECT_FALSE(cap.Contains("from inside a sink"));  // nested message reaches console/file only

    // Adding sinks from inside a sink may grow the list under the running sink; it must stay valid.
    std::vector<int> added;
    std::string seenAfterAdd;
    int grower = Debug::AddSink([&](LogLevel, std::string_view m) {
        // Sixteen additions make it likely that a growing container moves its elements while this
        // lambda is still running.
        for (int i = 0; i < 16; ++i) added.push_back(Debug::AddSink([](LogLevel, std::string_view) {}));
        seenAfterAdd = std::string(m);  // touches captures after the list grew
    });
    Debug::Log("grow");
    EXPECT_EQ(seenAfterAdd, "grow");
    Debug::RemoveSink(grower);
    for (int id : added) Debug::RemoveSink(id);
}

TEST_F(LogTest, ConcurrentLoggingKeepsLinesWhole) {
    LogCapture cap;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 500; ++i) Debug::Log("thread {0} message {1}", t, i);
        });
    // Joining first ensures that all 4 x 500 = 2000 messages have been logged before the lines are
    // copied.
    for (auto& th : threads) th.join();
    auto lines = cap.lines();
    ASSERT_EQ(lines.size(), 2000u);
    // rfind with position 0 can only match at the start, so this is a prefix test; a line broken
    // into by another thread would tend to fail it.
    for (const auto& l : lines) EXPECT_EQ(l.rfind("[I] thread ", 0), 0u) << l;
    EXPECT_TRUE(cap.Contains("thread 3 message 499"));
}

TEST_F(LogTest, AssertLogsWhereAndContinues) {
    LogCapture cap;
    int evaluated = 0;
    BW_ASSERT(++evaluated == 1, "holds");
    EXPECT_EQ(cap.lines().size(), 0u);
    // Holds the number of the line directly below, so the two must stay adjacent; even a comment
    // between them would break the location check.
    int line = __LINE__ + 1;
    BW_ASSERT(++evaluated == 5, "Max items = 0");
    // The first assertion raised the counter to 1 and held; the second raised it to 2 and failed
    // against 5. A macro that evaluated its condition again for the message would leave a higher
    // count.
    EXPECT_EQ(evaluated, 2);  // condition evaluated once, and we are still running
    ASSERT_EQ(cap.Count(LogLevel::Error), 1);
    EXPECT_TRUE(cap.Contains("Max items = 0"));
    EXPECT_TRUE(cap.Contains("LogTests.cpp:" + std::to_string(line)));
    EXPECT_TRUE(cap.Contains("++evaluated == 5"));
}

TEST_F(LogTest, LoneValuesAndMisbehavingTimeProvider) {
    LogCapture cap;
    // A single value of another type is accepted in place of a format string and printed as Format
    // prints it, so true becomes "True".
    Debug::Log(42);
    Debug::LogWarning(1.5f);
    Debug::LogError(true);
    EXPECT_EQ(cap.lines(), (std::vector<std::string>{"[I] 42", "[W] 1.5", "[E] True"}));
    cap.Clear();
    // A clock that logs or throws must neither recurse nor wedge the logger.
    Debug::SetTimeProvider([]() -> double {
        // Logging from the clock would normally ask the clock for the time again, which is the
        // recursion this case guards against.
        Debug::Log("clock read");
        return 1;
    });
    Debug::Log("with a chatty clock");
    Debug::SetTimeProvider([]() -> double { throw std::runtime_error("no clock"); });
    Debug::Log("with a broken clock");
    // Returns to no clock before the last message, which shows that the logger still works once
    // the throwing provider is gone.
    Debug::SetTimeProvider({});
    Debug::Log("after");
    EXPECT_TRUE(cap.Contains("clock read"));
    EXPECT_TRUE(cap.Contains("with a chatty clock"));
    EXPECT_TRUE(cap.Contains("with a broken clock"));
    EXPECT_TRUE(cap.Contains("after"));
}
