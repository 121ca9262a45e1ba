// Debug sinks: console, log file and registered callbacks behind one lock.
#include "engine/base/Log.h"

#include <algorithm>

#include <cstdio>
#include <fstream>
#include <memory>

namespace bw {

namespace {

// Each message is built once, then written to the console and the log file and handed to the
// registered callbacks, all under one lock. The state is shared by the whole process, and a
// callback or the time provider may log again on the same thread. Such nested calls use their own
// buffers and skip the callbacks. Removing a callback during delivery only empties its entry, and
// the outermost write erases it afterwards. LogCapture is itself such a callback, which keeps
// copies of messages under its own mutex.
struct SinkEntry {
    int id;
    // Shared so a sink being called survives another sink adding or removing entries meanwhile;
    // null once removed while a message was being delivered.
    std::shared_ptr<Debug::Sink> fn;
};

struct LogState {
    // Recursive because a sink or the time provider may call back into Debug on the thread that
    // already holds it.
    std::recursive_mutex mutex;
    std::function<double()> time;
    std::ofstream file;
    bool console = true;
    std::vector<SinkEntry> sinks;
    int nextId = 1;
    // Number of Write calls in progress. While it is not zero, entries must not be erased from
    // sinks, since a loop may be indexing them.
    int delivering = 0;
    std::string line;  // reused so steady logging does not allocate per message
    std::string message;
};

LogState& State() {
    static LogState* s = new LogState();  // never destroyed: logging may happen during static teardown
    return *s;
}

// Set while this thread runs sinks. A message logged by a sink still reaches console and file but
// no sinks, which stops endless recursion.
thread_local bool t_inSink = false;
thread_local bool t_inTime = false;

}  // namespace

const char* LogLevelTag(LogLevel level) {
    switch (level) {
        case LogLevel::Info: return "[I]";
        case LogLevel::Warning: return "[W]";
        case LogLevel::Error: return "[E]";
    }
    return "[?]";
}

void Debug::Write(LogLevel level, std::string_view context, std::string_view text) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    // Nested calls (from a sink or the time provider) must not clobber the buffers in use.
    std::string nestedLine, nestedMessage;
    // The outermost call sees 0 and takes the shared buffers, while calls nested inside it see 1
    // or more.
    bool nested = s.delivering++ > 0;
    std::string& message = nested ? nestedMessage : s.message;
    std::string& line = nested ? nestedLine : s.line;

    // Sinks get this text with its context, while the time and level tag go only into line.
    message.assign(text);
    if (!context.empty()) {
        message += " [";
        message += context;
        message += ']';
    }
    line.clear();
    if (s.time && !t_inTime) {
        t_inTime = true;  // a provider that logs gets its own line without asking itself again
        double now = 0;
        bool ok = true;
        // If the provider throws, the message is still logged, just without a time.
        try {
            now = s.time();
        } catch (...) {
            ok = false;
        }
        t_inTime = false;
        if (ok) {
            char buf[48];
            std::snprintf(buf, sizeof buf, "[%.2f] ", now);
            line += buf;
        }
    }
    line += LogLevelTag(level);
    line += ' ';
    line += message;
    line += '\n';

    if (s.console) {
        FILE* f = level == LogLevel::Info ? stdout : stderr;
        std::fwrite(line.data(), 1, line.size(), f);
        std::fflush(f);
    }
    if (s.file.is_open()) {
        s.file.write(line.data(), std::streamsize(line.size()));
        // Flushed for each message, so little is lost if the process ends abruptly.
        s.file.flush();
    }
    if (!t_inSink) {
        t_inSink = true;
        // By index: a sink may add or remove sinks while we iterate.
        for (size_t i = 0; i < s.sinks.size(); ++i) {
            // The copied pointer keeps the callable alive even if it removes itself or the vector
            // reallocates during the call.
            std::shared_ptr<Sink> fn = s.sinks[i].fn;
            if (!fn) continue;
            try {
                (*fn)(level, message);
            } catch (...) {
                // A throwing sink must not take the logger down with it.
            }
        }
        t_inSink = false;
    }
    if (--s.delivering == 0) {
        std::erase_if(s.sinks, [](const SinkEntry& e) { return !e.fn; });
    }
}

void Debug::SetTimeProvider(std::function<double()> provider) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    s.time = std::move(provider);
}

// The old file is closed first, so a failed open leaves no log file active. An empty path just
// turns file logging off and counts as success.
bool Debug::SetLogFile(const std::string& path) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    if (s.file.is_open()) s.file.close();
    if (path.empty()) return true;
    s.file.clear();
    s.file.open(path, std::ios::out | std::ios::app | std::ios::binary);
    return s.file.is_open();
}

void Debug::SetConsoleEnabled(bool enabled) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    s.console = enabled;
}

bool Debug::ConsoleEnabled() {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    return s.console;
}

int Debug::AddSink(Sink sink) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    int id = s.nextId++;
    // An empty sink gets an id but no entry. A sink added by another sink goes to the end, so the
    // running loop still reaches it with the current message.
    if (sink) s.sinks.push_back({id, std::make_shared<Sink>(std::move(sink))});
    return id;
}

// An unknown id changes nothing. During a delivery the entry is only emptied, and Write erases it
// later.
void Debug::RemoveSink(int id) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    for (auto& e : s.sinks)
        if (e.id == id) e.fn = nullptr;
    if (s.delivering == 0) std::erase_if(s.sinks, [](const SinkEntry& e) { return !e.fn; });
}

LogCapture::LogCapture() : LogCapture(0) {}

LogCapture::LogCapture(size_t maxEntries) : _maxEntries(maxEntries) {
    // The callback holds this, so the object must stay at the same address while registered.
    _sink = Debug::AddSink([this](LogLevel level, std::string_view message) {
        std::lock_guard lock(_mutex);
        // Drops the oldest quarter at once rather than one entry per message: with a limit of 100,
        // 25 go and 76 remain after the push. Limits below 4 drop one, and 0 means no limit.
        if (_maxEntries && _entries.size() >= _maxEntries)
            _entries.erase(_entries.begin(), _entries.begin() + std::ptrdiff_t(std::max<size_t>(1, _maxEntries / 4)));
        _entries.push_back({level, std::string(message)});
    });
}

// RemoveSink waits for the lock Write holds, so another thread's delivery is over before the
// members are destroyed.
LogCapture::~LogCapture() { Debug::RemoveSink(_sink); }

// Matches case-sensitively on the message without its level tag.
bool LogCapture::Contains(std::string_view text) const {
    std::lock_guard lock(_mutex);
    for (const auto& e : _entries)
        if (e.message.find(text) != std::string::npos) return true;
    return false;
}

bool LogCapture::Contains(LogLevel level, std::string_view text) const {
    std::lock_guard lock(_mutex);
    for (const auto& e : _entries)
        if (e.level == level && e.message.find(text) != std::string::npos) return true;
    return false;
}

int LogCapture::Count(LogLevel level) const {
    std::lock_guard lock(_mutex);
    int n = 0;
    for (const auto& e : _entries) n += e.level == level;
    return n;
}

std::vector<std::string> LogCapture::lines() const {
    std::lock_guard lock(_mutex);
    std::vector<std::string> out;
    out.reserve(_entries.size());
    for (const auto& e : _entries) out.push_back(std::string(LogLevelTag(e.level)) + " " + e.message);
    return out;
}

// Returns a copy, so the caller can walk it while other threads keep logging.
std::vector<LogCapture::Entry> LogCapture::entries() const {
    std::lock_guard lock(_mutex);
    return _entries;
}

void LogCapture::Clear() {
    std::lock_guard lock(_mutex);
    _entries.clear();
}

}  // namespace bw
