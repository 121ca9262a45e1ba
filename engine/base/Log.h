// Debug logging: levels, "{0}" formatting, console/file/custom sinks, and a capture helper for tests.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/base/Format.h"

namespace bw {

enum class LogLevel { Info, Warning, Error };

// Lines look like "[I] text", "[W] text", "[E] text", with " [context]" appended for context variants
// and "[12.34] " in front once a time provider is set. Info goes to stdout, warnings and errors to
// stderr. Safe to call from any thread; sinks run on the logging thread, one message at a time.
struct Debug {
    using Sink = std::function<void(LogLevel, std::string_view message)>;

    template <class... Args>
    static void Log(std::string_view fmt, const Args&... args) { Write(LogLevel::Info, {}, Format(fmt, args...)); }
    template <class... Args>
    static void LogWarning(std::string_view fmt, const Args&... args) {
        Write(LogLevel::Warning, {}, Format(fmt, args...));
    }
    template <class... Args>
    static void LogError(std::string_view fmt, const Args&... args) { Write(LogLevel::Error, {}, Format(fmt, args...)); }

    // A lone non-text value, as in Log(count) or Log(position): printed like "{0}".
    template <class T>
        requires(!std::is_convertible_v<const T&, std::string_view>)
    static void Log(const T& value) { Write(LogLevel::Info, {}, Format("{0}", value)); }
    template <class T>
        requires(!std::is_convertible_v<const T&, std::string_view>)
    static void LogWarning(const T& value) { Write(LogLevel::Warning, {}, Format("{0}", value)); }
    template <class T>
        requires(!std::is_convertible_v<const T&, std::string_view>)
    static void LogError(const T& value) { Write(LogLevel::Error, {}, Format("{0}", value)); }

    // context: the name or path of the object the message is about.
    template <class... Args>
    static void LogWithContext(std::string_view context, std::string_view fmt, const Args&... args) {
        Write(LogLevel::Info, context, Format(fmt, args...));
    }
    template <class... Args>
    static void LogWarningWithContext(std::string_view context, std::string_view fmt, const Args&... args) {
        Write(LogLevel::Warning, context, Format(fmt, args...));
    }
    template <class... Args>
    static void LogErrorWithContext(std::string_view context, std::string_view fmt, const Args&... args) {
        Write(LogLevel::Error, context, Format(fmt, args...));
    }

    // Already-formatted text (no placeholder processing).
    static void Write(LogLevel level, std::string_view context, std::string_view text);

    // The engine sets this to its game clock; an empty function removes the prefix. It is called on
    // whichever thread logs, under the logger's lock, so it should only read a value.
    static void SetTimeProvider(std::function<double()> provider);
    // Appends every line to path as well; an empty path closes the file. False when it cannot be opened.
    static bool SetLogFile(const std::string& path);
    static void SetConsoleEnabled(bool enabled);
    static bool ConsoleEnabled();

    // The sink receives the message text with its context suffix, without level or time prefix.
    // A sink that logs from inside itself is not called again for that nested message.
    static int AddSink(Sink sink);
    static void RemoveSink(int id);
};

// Collects every message logged while it lives. Lines read "[I] text" etc. (no time prefix).
class LogCapture {
public:
    struct Entry {
        LogLevel level;
        std::string message;
    };

    LogCapture();
    // Keeps at most about `maxEntries` lines, dropping the oldest quarter when full (long runs).
    explicit LogCapture(size_t maxEntries);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    bool Contains(std::string_view text) const;
    bool Contains(LogLevel level, std::string_view text) const;
    int Count(LogLevel level) const;
    std::vector<std::string> lines() const;
    std::vector<Entry> entries() const;
    void Clear();

private:
    mutable std::mutex _mutex;
    std::vector<Entry> _entries;
    size_t _maxEntries = 0;  // 0: unbounded
    int _sink = 0;
};

const char* LogLevelTag(LogLevel level);  // "[I]", "[W]", "[E]"

}  // namespace bw
