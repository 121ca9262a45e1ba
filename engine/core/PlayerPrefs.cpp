// PlayerPrefs: in-memory cache of typed values, written to one SQLite table in one transaction per Save().
#include "engine/core/PlayerPrefs.h"

#include "engine/base/Log.h"

#include <sqlite3.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <system_error>

namespace bw {
namespace {

// Stored in the `type` column; the numbers are part of the file format.
enum class PrefType : int { Int = 1, Float = 2, String = 3 };

// `type` says which one of `i`, `f` and `s` holds the value; the other fields keep their defaults
// and are not compared or saved.
struct PrefValue {
    PrefType type = PrefType::Int;
    int i = 0;
    float f = 0.0f;
    std::string s;

    bool SameAs(const PrefValue& o) const {
        if (type != o.type) return false;
        switch (type) {
        case PrefType::Int: return i == o.i;
        // Comparing bits lets a NaN equal itself, so setting the same NaN twice does not mark the
        // key as changed. It also tells 0.0 from -0.0, which == would treat as the same and leave
        // unsaved.
        case PrefType::Float: return std::bit_cast<std::uint32_t>(f) == std::bit_cast<std::uint32_t>(o.f);
        case PrefType::String: return s == o.s;
        }
        return false;
    }
};

// Finalizes on scope exit, so the early returns in SchemaProblem and TryOpen need no cleanup of
// their own. Finalizing a null statement does nothing, which covers a failed prepare.
struct Statement {
    sqlite3_stmt* stmt = nullptr;
    ~Statement() { sqlite3_finalize(stmt); }
};

// Getters and setters work on `values` alone; the database is read while opening and written while
// saving. `dirty` holds just keys: SaveLocked looks each one up when it writes, and a key with no
// value left means its row must be deleted. The helpers that take a Store& do not lock, so their
// callers must already hold `mutex`.
struct Store {
    std::mutex mutex;
    std::map<std::string, PrefValue, std::less<>> values;
    std::set<std::string, std::less<>> dirty;  // keys set or deleted since the last successful Save
    bool clearAll = false;                     // DeleteAll happened since the last successful Save
    sqlite3* db = nullptr;
    sqlite3_stmt* upsert = nullptr;
    sqlite3_stmt* erase = nullptr;
    std::string path;  // empty: in memory
    bool explicitlyOpened = false;
    bool warnedUnopened = false;
    // Another program held the file's lock at the last Save(): the changes stay pending and the frame loop
    // retries (RetryPendingSave) instead of the save waiting on the lock.
    bool lockedOut = false;
    std::chrono::steady_clock::time_point nextRetry;
    std::set<std::string, std::less<>> wrongTypeWarned;  // keys already reported as read with the wrong type
};

// A function-local static is built on first use and its initialisation is thread-safe, so
// preferences can be used during other static initialisation.
Store& Prefs() {
    static Store store;
    return store;
}

void CloseDb(Store& s) {
    // Statements go before the connection they belong to. Resetting the pointers to null makes a
    // second call harmless. Pending changes are not written here, so a caller that wants them kept
    // must save first.
    sqlite3_finalize(s.upsert);
    sqlite3_finalize(s.erase);
    s.upsert = s.erase = nullptr;
    if (s.db) sqlite3_close_v2(s.db);
    s.db = nullptr;
}

// Stores a value and marks its key for the next save. If "a" holds int 3, setting int 3 again
// returns early, but setting float 3.0 differs in type, so it replaces the value and marks the
// key.
void Touch(Store& s, std::string_view key, PrefValue v) {
    auto it = s.values.find(key);
    if (it != s.values.end()) {
        if (it->second.SameAs(v)) return;  // unchanged values leave Save() with nothing to do
        it->second = std::move(v);
    } else {
        s.values.emplace(std::string(key), std::move(v));
    }
    // The lookup avoids building a std::string for a key that is already pending, the usual case
    // for a value set many times between saves.
    if (!s.dirty.contains(key)) s.dirty.emplace(key);
}

const char* TypeName(PrefType t) {
    switch (t) {
    case PrefType::Int: return "an int";
    case PrefType::Float: return "a float";
    case PrefType::String: return "a string";
    }
    return "?";
}

// Returns null both for a missing key and for one of another type, so getters handle the two
// alike. The pointer leads into the map and holds only while the mutex is held; getters copy the
// value out before they unlock.
const PrefValue* Find(Store& s, std::string_view key, PrefType type) {
    auto it = s.values.find(key);
    if (it == s.values.end()) return nullptr;
    if (it->second.type != type) {
        // The default is the answer, but a value of another type usually means a damaged or hand-edited
        // store (a "SAVE" of "1" would silently turn Continue off): say so once per key.
        if (s.wrongTypeWarned.emplace(key).second)
            Debug::LogWarning("PlayerPrefs: '{0}' holds {1}, read as {2}; using the default", key, TypeName(it->second.type),
                              TypeName(type));
        return nullptr;
    }
    return &it->second;
}

// Result of trying to bring a database file into use.
struct OpenResult {
    bool ok = false;
    bool busy = false;     // another process holds the file: never move it aside for that
    bool damaged = false;  // not a store of ours (corrupt, not a database, another schema): move it aside
    std::string error;
};

// The low byte of a SQLite result is the primary code and the higher bits carry detail. For
// example 267 (SQLITE_CORRUPT_VTAB) & 0xff is 11, SQLITE_CORRUPT, so extended codes are recognised
// too.
bool IsDamage(int rc) { return (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB; }

// Copies the text, because SQLite may overwrite its message on the next call and frees it with the
// connection. Call this before closing `db`.
std::string DbError(sqlite3* db, std::string_view what) {
    return std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
}

int g_lastExecRc = SQLITE_OK;  // of the last failed Exec, under the store's mutex

// `error` and `busy` are written on failure only; success leaves both as they were. SaveLocked
// relies on that when it rolls back.
bool Exec(sqlite3* db, const char* sql, std::string& error, bool& busy) {
    char* msg = nullptr;
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, &msg);
    if (rc == SQLITE_OK) return true;
    g_lastExecRc = rc;
    busy = rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
    error = std::string(sql) + ": " + (msg ? msg : sqlite3_errstr(rc));
    sqlite3_free(msg);
    return false;
}

// Empty when `prefs` is the table this store writes: a table (not a view) of exactly key, type and value with
// key as the primary key. Without the key INSERT OR REPLACE would append duplicates and the next start would
// read the oldest row; through a view nothing is ever saved.
std::string SchemaProblem(sqlite3* db) {
    Statement kind;
    if (sqlite3_prepare_v2(db, "SELECT type FROM sqlite_master WHERE name = 'prefs'", -1, &kind.stmt, nullptr) != SQLITE_OK)
        return DbError(db, "reading the schema");
    if (sqlite3_step(kind.stmt) != SQLITE_ROW) return "no 'prefs' table";
    const char* type = reinterpret_cast<const char*>(sqlite3_column_text(kind.stmt, 0));
    if (!type || std::string_view(type) != "table") return std::string("'prefs' is a ") + (type ? type : "?") + ", not a table";
    Statement info;
    if (sqlite3_prepare_v2(db, "PRAGMA table_info(prefs)", -1, &info.stmt, nullptr) != SQLITE_OK)
        return DbError(db, "reading the schema");
    std::set<std::string> columns;
    std::string key;
    int keys = 0;
    while (sqlite3_step(info.stmt) == SQLITE_ROW) {
        const char* name = reinterpret_cast<const char*>(sqlite3_column_text(info.stmt, 1));
        columns.insert(name ? name : "");
        // Column 5 of table_info is the column's 1-based place in the primary key, or 0 if it is
        // not part of it. A key over (key, type) therefore counts 2 and is refused below.
        if (sqlite3_column_int(info.stmt, 5) > 0) {
            ++keys;
            key = name ? name : "";
        }
    }
    // Comparing sets ignores column order, which does not matter because the statements here name
    // their columns.
    if (columns != std::set<std::string>{"key", "type", "value"})
        return "the 'prefs' table does not have exactly the columns key, type, value";
    if (keys != 1 || key != "key") return "the 'prefs' table does not have 'key' as its primary key";
    return {};
}

// Opens `file` (":memory:" for a transient store), checks it and loads every row into `values`.
OpenResult TryOpen(const std::string& file, sqlite3*& outDb, std::map<std::string, PrefValue, std::less<>>& values) {
    OpenResult r;
    values.clear();
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        r.error = DbError(db, "open");
        // SQLite usually hands back a connection even when opening fails, and it still has to be
        // closed. Neither `busy` nor `damaged` is set on this path, so Open leaves the file where
        // it is.
        sqlite3_close_v2(db);
        return r;
    }
    // Opening happens at start-up, where waiting a moment for another program is fine; saves never wait
    // (see SaveLocked).
    sqlite3_busy_timeout(db, 2000);
    bool busy = false;
    // Common exit for failures after opening. `busy` is captured by reference, so it must be set
    // before the call; a busy file is never reported as damaged, whatever the caller passes.
    auto fail = [&](std::string msg, bool damaged = false) {
        r.error = std::move(msg);
        r.busy = busy;
        r.damaged = damaged && !busy;
        // Callers may still have `check` or `sel` alive at this point. sqlite3_close_v2 accepts
        // that and frees the connection once the last statement is finalized, where sqlite3_close
        // would refuse.
        sqlite3_close_v2(db);
        values.clear();
        return r;
    };
    auto failExec = [&](std::string msg) { return fail(std::move(msg), IsDamage(g_lastExecRc)); };
    // WAL keeps a commit to one fsync; if the file system cannot do WAL the rollback journal is
    // just as all-or-nothing, so whichever mode sticks is fine.
    std::string err;
    if (!Exec(db, "PRAGMA journal_mode=WAL", err, busy)) return failExec(err);
    if (!Exec(db, "PRAGMA synchronous=FULL", err, busy)) return failExec(err);
    // SQLITE_OPEN_READWRITE falls back to read-only access on a write-protected file without an
    // error, so this has to be asked separately.
    if (file != ":memory:" && sqlite3_db_readonly(db, "main") == 1) return fail("the file cannot be written");

    {
        Statement check;
        if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &check.stmt, nullptr) != SQLITE_OK)
            return fail(DbError(db, "quick_check"));
        // quick_check yields a single row "ok" for a sound file and otherwise rows describing
        // problems, so the first row is enough to decide.
        rc = sqlite3_step(check.stmt);
        if (rc == SQLITE_ROW) {
            const char* verdict = reinterpret_cast<const char*>(sqlite3_column_text(check.stmt, 0));
            if (!verdict || std::string_view(verdict) != "ok")
                return fail(std::string("integrity check failed: ") + (verdict ? verdict : "?"), true);
        } else {
            busy = rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
            return fail(DbError(db, "quick_check"), IsDamage(rc));
        }
    }
    // `value` has no declared type on purpose of storage: SQLite then keeps what was bound. With a
    // numeric type a REAL 2.0 could come back as an integer, and the loader below would take it
    // for the bits of a float.
    if (!Exec(db,
              "CREATE TABLE IF NOT EXISTS prefs("
              "key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value)",
              err, busy))
        return failExec(err);
    // CREATE TABLE IF NOT EXISTS leaves an existing table or view called `prefs` as it is, so its
    // shape still needs checking.
    if (std::string schema = SchemaProblem(db); !schema.empty()) return fail(schema, true);

    Statement sel;
    if (sqlite3_prepare_v2(db, "SELECT key, type, value FROM prefs", -1, &sel.stmt, nullptr) != SQLITE_OK)
        return fail(DbError(db, "reading the table"), true);
    while ((rc = sqlite3_step(sel.stmt)) == SQLITE_ROW) {
        auto keyPtr = static_cast<const char*>(sqlite3_column_blob(sel.stmt, 0));
        // Built from pointer and byte count, so a key with an embedded zero byte survives. The
        // pointer may be null for an empty value, hence the fallback to "".
        std::string key(keyPtr ? keyPtr : "", static_cast<size_t>(sqlite3_column_bytes(sel.stmt, 0)));
        PrefValue v;
        int type = sqlite3_column_int(sel.stmt, 1);
        // Asked before the value is read, because a converting read can make the reported type
        // undefined.
        int valueType = sqlite3_column_type(sel.stmt, 2);
        switch (type) {
        case int(PrefType::Int):
            v.type = PrefType::Int;
            v.i = static_cast<int>(sqlite3_column_int64(sel.stmt, 2));
            break;
        case int(PrefType::Float):
            v.type = PrefType::Float;
            // NaN has no REAL form in SQLite (it becomes NULL), so Save() writes floats as their bits
            // when needed; REAL covers every other float exactly.
            if (valueType == SQLITE_INTEGER)
                v.f = std::bit_cast<float>(static_cast<std::uint32_t>(sqlite3_column_int64(sel.stmt, 2)));
            else
                v.f = static_cast<float>(sqlite3_column_double(sel.stmt, 2));
            break;
        case int(PrefType::String): {
            v.type = PrefType::String;
            auto p = static_cast<const char*>(sqlite3_column_blob(sel.stmt, 2));
            v.s.assign(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(sel.stmt, 2)));
            break;
        }
        default:
            Debug::LogWarning("PlayerPrefs: '{0}' holds key '{1}' of unknown type {2}; ignored", file, key, type);
            continue;
        }
        values.emplace(std::move(key), std::move(v));
    }
    // Anything but SQLITE_DONE means reading stopped part way. The rows loaded so far are thrown
    // away by `fail`, so a partial set of preferences is not used.
    if (rc != SQLITE_DONE) {
        busy = rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
        return fail(DbError(db, "reading the table"), IsDamage(rc));
    }
    // From here on a lock conflict is reported at once, which SaveLocked needs so that it does not
    // stall a frame.
    sqlite3_busy_timeout(db, 0);
    // Assigned on success only, so after a failure the caller's pointer still has its earlier
    // value.
    outDb = db;
    r.ok = true;
    return r;
}

// May fail with `upsert` already prepared; both callers then run CloseDb, which finalizes
// whichever statement exists.
bool Prepare(Store& s) {
    return sqlite3_prepare_v2(s.db, "INSERT OR REPLACE INTO prefs(key, type, value) VALUES(?1, ?2, ?3)", -1,
                              &s.upsert, nullptr) == SQLITE_OK &&
           sqlite3_prepare_v2(s.db, "DELETE FROM prefs WHERE key = ?1", -1, &s.erase, nullptr) == SQLITE_OK;
}

std::string UtcStamp() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[32];
    // Gives 16 characters for a four-digit year, without colons or spaces, so it can go into a
    // file name.
    std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
    return buf;
}

// Renames the file and its SQLite side files to "<file>.corrupt-<stamp>[-n]"; returns the new name
// of the main file, or empty when it could not be moved.
std::string MoveAside(const std::string& file) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::string base = file + ".corrupt-" + UtcStamp();
    std::string target = base;
    // Looks for a name that neither a main file nor a WAL file uses. A second damaged file within
    // the same second gets "-1", the next "-2", so earlier copies are not overwritten.
    for (int n = 1; fs::exists(target, ec) || fs::exists(target + "-wal", ec); ++n)
        target = base + "-" + std::to_string(n);
    fs::rename(file, target, ec);
    // An error with the original gone still counts as moved, since nothing is left in the way of a
    // new store.
    if (ec && fs::exists(file)) return {};
    // The side files take the new main name so SQLite can still pair them with it. Left behind,
    // they would sit beside the new database created at the old path, so one that cannot be moved
    // is removed instead.
    for (const char* side : {"-wal", "-shm", "-journal"}) {
        std::error_code sideEc;
        if (fs::exists(file + side, sideEc)) fs::rename(file + side, target + side, sideEc);
        if (sideEc) fs::remove(file + side, sideEc);
    }
    return target;
}

// Fallback when no file can be used. If even this fails, `db` stays null and the store works from
// `values` alone.
void OpenTransient(Store& s) {
    std::map<std::string, PrefValue, std::less<>> ignored;
    sqlite3* db = nullptr;
    if (TryOpen(":memory:", db, ignored).ok) {
        s.db = db;
        if (!Prepare(s)) CloseDb(s);
    }
}

// Runs one prepared statement for one key; a null `v` binds just the key, as the DELETE needs.
// SQLITE_STATIC means SQLite does not copy the text, so `key` and `v` must stay unchanged until
// the step is done. Both point into the store's containers, which the held mutex keeps still.
bool BindAndStep(sqlite3_stmt* st, std::string_view key, const PrefValue* v) {
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    if (v) {
        sqlite3_bind_int(st, 2, static_cast<int>(v->type));
        switch (v->type) {
        case PrefType::Int: sqlite3_bind_int(st, 3, v->i); break;
        case PrefType::Float:
            // A NaN with bits 0x7FC00000 is stored as the integer 2143289344, and TryOpen casts it
            // back because it sees an integer. A value such as 1.5 is stored as REAL and returns
            // exactly, since a double can hold every float.
            if (std::isnan(v->f))
                sqlite3_bind_int64(st, 3, std::bit_cast<std::uint32_t>(v->f));
            else
                sqlite3_bind_double(st, 3, v->f);
            break;
        case PrefType::String:
            sqlite3_bind_text(st, 3, v->s.data(), static_cast<int>(v->s.size()), SQLITE_STATIC);
            break;
        }
    }
    int rc = sqlite3_step(st);
    // Resetting straight away leaves no statement active when COMMIT or ROLLBACK follows; `rc` was
    // taken first because it is the result that counts.
    sqlite3_reset(st);
    return rc == SQLITE_DONE;
}

// Writes the pending changes in one transaction, with the mutex held by the caller. The pending
// marks are cleared only after COMMIT succeeds, so a failed save can be repeated in full.
bool SaveLocked(Store& s) {
    if (!s.clearAll && s.dirty.empty()) return true;
    if (!s.db) {
        if (!s.explicitlyOpened && !s.warnedUnopened) {
            Debug::LogWarning("PlayerPrefs: Save() before PlayerPrefs::Open(); changes stay in memory");
            s.warnedUnopened = true;
        }
        // With no database there is nowhere to write. Dropping the marks makes this count as
        // saved, while `values` keeps answering the getters.
        s.dirty.clear();
        s.clearAll = false;
        return true;
    }
    const std::string where = s.path.empty() ? std::string("memory") : s.path;
    std::string err;
    bool busy = false;
    // IMMEDIATE takes the write lock up front, so a conflict with another writer shows here,
    // before any row has been touched.
    if (!Exec(s.db, "BEGIN IMMEDIATE", err, busy)) {
        if (busy) {
            // Another program holds the lock: waiting would stall the frame. Keep the changes and let the
            // frame loop try again shortly.
            if (!s.lockedOut)
                Debug::LogError("PlayerPrefs: could not save to '{0}' now, another program holds it ({1}); "
                                "retrying in the background",
                                where, err);
            s.lockedOut = true;
            // At 60 frames per second this is about 15 frames between attempts. The steady clock
            // keeps the interval right when the system time is changed.
            s.nextRetry = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
            return false;
        }
        Debug::LogError("PlayerPrefs: could not save to '{0}': {1}", where, err);
        return false;
    }
    bool ok = true;
    // The wipe must come before the single keys: after DeleteAll and then SetInt("a", 1), the
    // table should end up with just "a". The other order would delete it again.
    if (s.clearAll) ok = Exec(s.db, "DELETE FROM prefs", err, busy);
    for (auto it = s.dirty.begin(); ok && it != s.dirty.end(); ++it) {
        auto v = s.values.find(*it);
        // The value is looked up now, not when it was set, so ten changes to one key cost one
        // write of the last value. A key set and deleted between saves runs a DELETE that may
        // match no row, which still succeeds.
        ok = v != s.values.end() ? BindAndStep(s.upsert, *it, &v->second) : BindAndStep(s.erase, *it, nullptr);
        if (!ok) err = DbError(s.db, "writing '" + *it + "'");
    }
    if (ok) ok = Exec(s.db, "COMMIT", err, busy);
    if (!ok) {
        std::string ignored;
        // Uses a separate string so `err` keeps the failure that matters. When the rollback
        // succeeds, `busy` still tells whether a lock caused the COMMIT to fail.
        Exec(s.db, "ROLLBACK", ignored, busy);
        if (busy) {
            if (!s.lockedOut)
                Debug::LogError("PlayerPrefs: could not save to '{0}' now, another program holds it ({1}); "
                                "retrying in the background",
                                where, err);
            s.lockedOut = true;
            s.nextRetry = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
            return false;
        }
        Debug::LogError("PlayerPrefs: could not save to '{0}', the file keeps its previous content: {1}", where,
                        err);
        return false;
    }
    if (s.lockedOut) Debug::Log("PlayerPrefs: saved to '{0}' after the lock was released", where);
    s.lockedOut = false;
    s.dirty.clear();
    s.clearAll = false;
    return true;
}

// Drops everything without writing it, so Open and Close call SaveLocked first. `warnedUnopened`
// is left alone, which limits that warning to once per process.
void ResetLocked(Store& s) {
    CloseDb(s);
    s.values.clear();
    s.dirty.clear();
    s.clearAll = false;
    s.path.clear();
    s.explicitlyOpened = false;
    s.lockedOut = false;
    s.wrongTypeWarned.clear();
}

} // namespace

int PlayerPrefs::GetInt(std::string_view key, int defaultValue) {
    Store& s = Prefs();
    std::lock_guard lock(s.mutex);
    const PrefValue* v = Find(s, key, PrefType::Int);
    return v ? v->i : defaultValue;
}

void PlayerPrefs::SetInt(std::string_view key, int value) {
    Store& s = Prefs();
    std::lock_guard lock(s.mutex);
    PrefValue v;
    v.type = PrefType::Int;
    v.i = value;
    Touch(s, key, std::move(v));
}

float PlayerPrefs::GetFloat(std::string_view key, float defaultValue) {
    Store& s = Prefs();
    std::lock_guard lock(s.mutex);
    const PrefValue* v = Find(s, key, PrefType::Float);
    return v ? v->f : defaultValue;
}

void PlayerPrefs::SetFloat(std::string_view key, float value) {
    Store& s = Prefs();
    std::lock_guard lock(s.mutex);
    PrefValue v;
    v.type = PrefType::Float;
    v.f = value;
    Touch(s, key, std::move(v));
}

std::string PlayerPrefs::GetString(std::string_view key, std::string_view defaultValue) {
    Store& s = Prefs();
    std::lock_guard lock(s.mutex);
    const PrefValue* v = Find(s, key, PrefType::String);
    // Returns its own string, so the result stays valid after the lock is released and the key
    // changes.
    return v ? v->s : std::string(defaultValue);
}

void PlayerPrefs::SetString(std::string_view key, std::string_view value) {
    Store& s = Prefs();
    std::lock_guard lock(s.mutex);
    PrefValue v;
    v.type = PrefType::String;
    v.s = value;
    Touch(s, key, std::move(v));
}

bool PlayerPrefs::HasKey(std::string_view key) {
    Store& s = Prefs();
    std::lock_guard lock(s.mutex);
    // Ignores the type: for a key holding a string this is true, although GetInt on it gives the
    // default.
    return s.values.find(key) != s.values.end();
}

void PlayerPrefs::DeleteKey(std::string_view key) {
    Store& s = Prefs();
    std::lock_guard lock(s.mutex);
    auto it = s.values.find(key);
    // Deleting an unknown key marks nothing, so it does not cause a write.
    if (it == s.values.end()) return;
    s.values.erase(it);
    // The mark now stands without a value in `values`, which is how SaveLocked knows to delete the
    // row.
    if (!s.dirty.contains(key)) s.dirty.emplace(key);
}

void PlayerPrefs::DeleteAll() {
    Store& s = Prefs();
    std::lock_guard lock(s.mutex);
    s.values.clear();
    // Earlier marks are not needed because the whole table will be emptied. Keys set after this
    // are marked again and written after the wipe.
    s.dirty.clear();
    s.clearAll = true;
}

bool PlayerPrefs::Save() {
    Store& s = Prefs();
    std::lock_guard lock(s.mutex);
    return SaveLocked(s);
}

bool PlayerPrefs::Open(const std::string& path) {
    namespace fs = std::filesystem;
    Store& s = Prefs();
    std::lock_guard lock(s.mutex);
    // Pending changes belong to the previous file and must be written before ResetLocked closes
    // it.
    if (s.explicitlyOpened) SaveLocked(s);
    ResetLocked(s);
    // Set before anything can fail, so a store that falls back to memory does not later warn that
    // Open was never called.
    s.explicitlyOpened = true;

    std::error_code ec;
    // Only a regular file is ever ours to move aside: a folder, a device or a socket at the path is the
    // player's, and an error.
    auto st = fs::status(path, ec);
    if (!ec && fs::exists(st) && !fs::is_regular_file(st)) {
        Debug::LogError("PlayerPrefs: '{0}' is not a file (a folder or a device); preferences will not be kept", path);
        OpenTransient(s);
        return false;
    }
    if (!ec && fs::is_regular_file(st) && fs::file_size(path, ec) == 0 && !ec)
        Debug::LogWarning("PlayerPrefs: the preference file '{0}' is empty (0 bytes): no settings or saved game; "
                          "starting a new store",
                          path);
    // Clears what the checks above may have left, so the test below sees folder creation alone. A
    // bare file name has no parent, in which case nothing is created and `ec` stays clear.
    ec.clear();
    fs::path parent = fs::path(path).parent_path();
    if (!parent.empty()) fs::create_directories(parent, ec);
    if (ec) {
        Debug::LogError("PlayerPrefs: cannot create the folder '{0}' for '{1}' ({2}); preferences will not be kept",
                        parent.string(), path, ec.message());
        OpenTransient(s);
        return false;
    }

    // There are four outcomes: usable, unusable, damaged and busy. The file is moved only when
    // damaged, since a locked or unwritable one may hold good data.
    OpenResult r = TryOpen(path, s.db, s.values);
    if (!r.ok && !r.busy && !r.damaged) {
        Debug::LogError("PlayerPrefs: cannot use the preference file '{0}' ({1}); preferences will not be kept", path,
                        r.error);
    } else if (!r.ok && r.damaged) {
        std::string moved = MoveAside(path);
        if (moved.empty()) {
            Debug::LogError("PlayerPrefs: the preference file '{0}' is unreadable ({1}) and could not be moved "
                            "aside; preferences will not be kept",
                            path, r.error);
        } else {
            Debug::LogError("PlayerPrefs: the preference file '{0}' is unreadable ({1}); it was moved to '{2}' "
                            "and an empty store started",
                            path, r.error, moved);
            // The path is free now, so this creates a new file. Reusing `r` lets the checks below
            // treat a second failure like any other.
            r = TryOpen(path, s.db, s.values);
            if (!r.ok)
                Debug::LogError("PlayerPrefs: cannot create a new preference file '{0}' ({1}); preferences will "
                                "not be kept",
                                path, r.error);
        }
    } else if (!r.ok) {
        Debug::LogError("PlayerPrefs: the preference file '{0}' is in use by another process ({1}); preferences "
                        "will not be kept",
                        path, r.error);
    }
    if (r.ok && !Prepare(s)) {
        Debug::LogError("PlayerPrefs: cannot use '{0}': {1}", path, sqlite3_errmsg(s.db));
        CloseDb(s);
        // The rows had already been loaded; dropping them makes this failure start empty like the
        // others.
        s.values.clear();
        r.ok = false;
    }
    if (!r.ok) {
        // `path` stays empty here, which is how path() shows that the store is in memory.
        OpenTransient(s);
        return false;
    }
    s.path = path;
    return true;
}

void PlayerPrefs::OpenInMemory() {
    Store& s = Prefs();
    std::lock_guard lock(s.mutex);
    // Unlike Open and Close, this does not save first: pending changes of an earlier store are
    // discarded.
    ResetLocked(s);
    s.explicitlyOpened = true;
    OpenTransient(s);
}

void PlayerPrefs::Close() {
    Store& s = Prefs();
    std::lock_guard lock(s.mutex);
    if (s.explicitlyOpened) SaveLocked(s);
    ResetLocked(s);
}

std::string PlayerPrefs::DefaultPath() {
    namespace fs = std::filesystem;
    // XDG asks for relative values to be ignored.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    fs::path base;
    // An empty or relative value counts as unset, so XDG_DATA_HOME=data leads to the HOME branch.
    if (xdg && *xdg && fs::path(xdg).is_absolute()) {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        // Without HOME the path becomes relative to the working directory, under ./.local/share.
        base = fs::path(home && *home ? home : ".") / ".local" / "share";
    }
    return (base / "brasswick" / "prefs.sqlite").string();
}

std::string PlayerPrefs::path() {
    Store& s = Prefs();
    std::lock_guard lock(s.mutex);
    return s.path;
}

bool PlayerPrefs::RetryPendingSave() {
    Store& s = Prefs();
    std::lock_guard lock(s.mutex);
    // False covers both nothing waiting and too early to try. An attempt that finds the lock still
    // held sets `nextRetry` another 250 ms ahead, so this can be called every frame.
    if (!s.lockedOut || std::chrono::steady_clock::now() < s.nextRetry) return false;
    return SaveLocked(s);
}

bool PlayerPrefs::waitingForLock() {
    Store& s = Prefs();
    std::lock_guard lock(s.mutex);
    return s.lockedOut;
}

bool PlayerPrefs::hasUnsavedChanges() {
    Store& s = Prefs();
    std::lock_guard lock(s.mutex);
    // `clearAll` is tested too because DeleteAll empties `dirty` while its wipe is still to be
    // written.
    return s.clearAll || !s.dirty.empty();
}

} // namespace bw
