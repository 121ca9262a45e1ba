/*
 * Looks up display words by key in a table parsed on demand and kept for the life of the process.
 * Each look-up takes one mutex, lets Loaded() decide whether the held table still fits the content
 * root and localised path, then searches the map. Reload() only marks the table as unread, so the
 * parsing falls to the next look-up. A label component asks once, when it wakes, so its text does
 * not follow a later reload.
 */
#include "game/flow/UiText.h"

#include <mutex>
#include <set>
#include <unordered_map>

#include "engine/base/Log.h"
#include "engine/core/ContentCheck.h"
#include "engine/core/GameObject.h"
#include "engine/core/Resources.h"
#include "engine/render/Renderers.h"
#include "game/presentation/HintSystem.h"

namespace bw {

namespace {
struct Table {
    bool read = false;
    std::string source;  // the content root and file it was read from: another root reads again
    std::string path;  // the file read, as the log names it
    std::unordered_map<std::string, std::string> labels;
    // Missing keys already logged, so a label asked for repeatedly gives one error per reading of
    // the file.
    std::set<std::string, std::less<>> reported;
};

std::mutex& TableMutex() {
    static std::mutex m;
    return m;
}
Table& TheTable() {
    static Table t;
    return t;
}

// Under the lock: reads the file on the first look-up after a reload or a change of content root or language.
Table& Loaded() {
    Table& t = TheTable();
    const std::string path = HintSystem::LocalisedPath(UiText::File);
    std::string source = Resources::contentRoot().string() + "|" + path;
    if (t.read && t.source == source) return t;
    // Set before the file is opened: a missing file counts as read too, so its error is not
    // repeated at each look-up.
    t.read = true;
    t.source = std::move(source);
    t.labels.clear();
    t.reported.clear();
    t.path = path + ".txt";
    auto asset = Resources::LoadText(path);
    if (!asset) {
        Debug::LogError("{0}: the label file is missing; labels show their keys", t.path);
        return t;
    }
    size_t begin = 0;
    int lineNumber = 0;
    const std::string& text = asset->text;
    // The <= also takes the text after the last newline as a line. For "a b\n" (size 4) lines
    // begin at 0 and 4, then begin becomes 5 and the loop ends.
    while (begin <= text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + begin, end - begin);
        begin = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const size_t keyStart = line.find_first_not_of(" \t");
        if (keyStart == std::string_view::npos || line[keyStart] == '#') continue;
        const size_t keyEnd = line.find_first_of(" \t", keyStart);
        // "  start   New game " gives the key "start" and the value "New game": only the outer
        // blanks go.
        std::string key(line.substr(keyStart, keyEnd == std::string_view::npos ? std::string_view::npos : keyEnd - keyStart));
        std::string value;
        if (keyEnd != std::string_view::npos) {
            const size_t valueStart = line.find_first_not_of(" \t", keyEnd);
            if (valueStart != std::string_view::npos) value = std::string(line.substr(valueStart));
            while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
        }
        if (value.empty()) {
            Debug::LogWarning("{0}:{1}: the label {2} has no text", t.path, lineNumber, key);
            continue;
        }
        if (!t.labels.emplace(key, std::move(value)).second)
            Debug::LogWarning("{0}:{1}: the label {2} is given twice; the first stands", t.path, lineNumber, key);
    }
    return t;
}
}  // namespace

namespace UiText {

std::string Get(std::string_view key) {
    std::lock_guard lock(TableMutex());
    Table& t = Loaded();
    if (auto it = t.labels.find(std::string(key)); it != t.labels.end()) return it->second;
    if (t.reported.insert(std::string(key)).second) Debug::LogError("{0}: no label {1}; showing the key", t.path, key);
    return std::string(key);
}

bool Has(std::string_view key) {
    std::lock_guard lock(TableMutex());
    return Loaded().labels.count(std::string(key)) > 0;
}

void Check(const Component& c, std::string_view field, const std::string& key, ContentCheck& check) {
    // Has() takes the non-recursive mutex itself, so this must not be called with the lock held.
    if (key.empty()) check.Fail(c, field, "no label key");
    else if (!Has(key)) check.Fail(c, field, Format("no label {0} in {1}.txt", key, File));
}

void Reload() {
    std::lock_guard lock(TableMutex());
    // The old labels stay in memory until Loaded() clears them.
    TheTable().read = false;
}

}  // namespace UiText

void UiLabel::CheckContent(const UiLabel& self, ContentCheck& check) {
    UiText::Check(self, "_key", self._key, check);
    if (!self.gameObject().GetComponent<TextMesh>()) check.Fail(self, "_key", "no TextMesh on the object to set");
}

void UiLabel::Awake() {
    if (TextMesh* t = GetComponent<TextMesh>()) t->SetText(UiText::Get(_key));
}

}  // namespace bw
