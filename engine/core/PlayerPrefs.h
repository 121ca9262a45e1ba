// PlayerPrefs: the typed key/value preference store the whole save game lives in, kept in SQLite.
#pragma once

#include <string>
#include <string_view>

namespace bw {

// Values live in memory; Save() writes every change made since the last Save() in one SQLite
// transaction, so a process killed in the middle leaves the file with the old or the new content,
// never a mix. Each key holds one value of one type: setting a float replaces an int under the
// same key, and reading a key with the wrong getter gives the default.
//
// Until Open() or OpenInMemory() is called the store is an empty in-memory one (nothing reaches a
// disk). Main thread use is the intent; the calls are nevertheless serialised internally so a
// worker reading a setting cannot corrupt the cache.
class PlayerPrefs {
public:
    static int GetInt(std::string_view key, int defaultValue = 0);
    static void SetInt(std::string_view key, int value);
    static float GetFloat(std::string_view key, float defaultValue = 0.0f);
    static void SetFloat(std::string_view key, float value);
    static std::string GetString(std::string_view key, std::string_view defaultValue = {});
    static void SetString(std::string_view key, std::string_view value);
    static bool HasKey(std::string_view key);
    static void DeleteKey(std::string_view key);
    static void DeleteAll();

    // Writes pending changes; returns false (and logs) when the disk refused them. Failed changes
    // stay pending and are retried by the next Save(). With nothing pending it touches no file.
    // Never waits for another program's lock on the file: then it returns false at once and the engine's
    // frame loop retries through RetryPendingSave() until the write goes through.
    static bool Save();
    // Tries a save that found the file locked again, at most every 250 ms; true when it went through.
    static bool RetryPendingSave();
    // A save is pending because another program held the file's lock.
    static bool waitingForLock();

    // Opens (creating folders and file as needed) the store at `path`, closing any open one first.
    // A damaged file (corrupt, not a database, or a `prefs` table of another shape: other columns, no
    // primary key, a view) is logged, renamed to "<path>.corrupt-<UTC timestamp>" and replaced by an
    // empty store. Only a regular file is moved: a folder or device at `path`, or a file that cannot be
    // written, is an error naming it and the store runs in memory. Returns whether the file at `path`
    // is in use.
    static bool Open(const std::string& path);
    static void OpenInMemory();
    // Saves pending changes, then releases the file. Afterwards the store is empty and in memory.
    static void Close();

    // $XDG_DATA_HOME/brasswick/prefs.sqlite, or ~/.local/share/brasswick/prefs.sqlite.
    static std::string DefaultPath();
    // The file in use; empty for an in-memory store.
    static std::string path();
    static bool hasUnsavedChanges();
};

} // namespace bw
