// Saving and restoring one object's state, and cutting the stored text down to its saved members.
#include "game/core/SaveItem.h"

#include <algorithm>

#include "engine/base/Log.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/JsonUtility.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/core/Transform.h"
#include "game/core/GameFlow.h"

namespace bw {

void SaveItem::Start() {
    GameFlow* gc = GameFlow::Current();
    if (!gc) return;
    if (gc->ShouldObjectLoadState(UniqueID)) LoadState();
    else ClearState();
    gc->SetObjectMet(UniqueID);
}

void SaveItem::SaveState() {
    GameFlow* gc = GameFlow::Current();
    if (!gc) return;
    PreSave();
    gc->SaveObject(*this);
    PostSave();
}

void SaveItem::LoadState() {
    GameFlow* gc = GameFlow::Current();
    if (!gc) return;
    PreLoad();
    std::string text = gc->GetObjectState(*this);
    if (text.find_first_not_of(" \n\r\t") == std::string::npos) return;
    // A member missing from the text, or unreadable, must keep the object's current value, not the field's
    // zero: a state without "_scale" would otherwise shrink the object to nothing in PostLoad.
    _position = transform().position();
    _rotation = transform().eulerAngles();
    _scale = transform().localScale();
    _enabled = enabled();
    std::vector<std::string> errors;
    // Only saved members apply: a stored text cannot rewire what the scene author set.
    bool parsed = JsonUtility::FromJsonOverwrite(text, *this, &errors, JsonFields::SavedOnly);
    if (!parsed) {
        // Nothing was read: the object keeps its authored state rather than jumping to the fields' zero values.
        Debug::LogError("SaveItem {0} ({1}): the stored state cannot be read", UniqueID, gameObject().name());
        for (const auto& e : errors) Debug::LogError("{0}", e);
        return;
    }
    for (const auto& e : errors) Debug::LogWarning("SaveItem {0} ({1}): {2}", UniqueID, gameObject().name(), e);
    PostLoad();
}

void SaveItem::ClearState() {
    const std::string key = UniqueID + "_save";
    if (PlayerPrefs::HasKey(key)) PlayerPrefs::DeleteKey(key);
}

void SaveItem::PreSave() {
    _position = transform().position();
    _rotation = transform().eulerAngles();
    _scale = transform().localScale();
    _enabled = enabled();
    Raise(_onPreSave);
}

void SaveItem::PostSave() { Raise(_onPostSave); }

void SaveItem::PreLoad() { Raise(_onPreLoad); }

void SaveItem::PostLoad() {
    transform().SetPosition(_position);
    transform().SetRotation(Quaternion::Euler(_rotation));
    transform().SetLocalScale(_scale);
    SetEnabled(_enabled);
    Raise(_onPostLoad);
}

void SaveItem::OnApplicationQuit() { _isApplicationQuiting = true; }

void SaveItem::OnDestroy() {
    if (_isApplicationQuiting) return;
    if (Engine* e = Engine::Instance(); !e || e->quitting()) return;
    GameFlow* flow = GameFlow::Current();
    if (flow && flow->PlayerAlive()) SaveState();
}

// ---- cutting the stored text ----

namespace {

// Scans one JSON value starting at `i` (no leading blanks); returns the index just past it.
size_t SkipString(const std::string& s, size_t i) {
    // s[i] == '"'
    ++i;
    while (i < s.size()) {
        if (s[i] == '\\') i += 2;
        else if (s[i] == '"') return i + 1;
        else ++i;
    }
    return s.size();
}

size_t SkipValue(const std::string& s, size_t i) {
    if (i >= s.size()) return i;
    char c = s[i];
    if (c == '"') return SkipString(s, i);
    if (c == '{' || c == '[') {
        int depth = 0;
        while (i < s.size()) {
            char d = s[i];
            if (d == '"') {
                i = SkipString(s, i);
                continue;
            }
            if (d == '{' || d == '[') ++depth;
            else if (d == '}' || d == ']') {
                if (--depth == 0) return i + 1;
            }
            ++i;
        }
        return s.size();
    }
    // A plain value (number, true, false, null) ends before a comma, a line break or a closing bracket.
    while (i < s.size() && s[i] != ',' && s[i] != '\n' && s[i] != '\r' && s[i] != '}' && s[i] != ']') ++i;
    return i;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string DecodeKey(const std::string& s, size_t begin, size_t end) {
    // The key between its quotes; escapes are rare in field names, so only the two that matter are undone.
    std::string out;
    for (size_t i = begin + 1; i + 1 < end; ++i) {
        if (s[i] == '\\' && i + 2 < end) {
            ++i;
            out.push_back(s[i]);
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

}  // namespace

std::string SaveItem::CutOffFields(const std::vector<std::string>& names, const std::string& json) {
    if (names.empty()) return json;
    // Find the members of the top-level object whose keys are among `names`: from the key's opening quote
    // to the end of its value, plus the comma directly after it. Keys inside nested values, and text inside
    // strings, are never taken for a member.
    std::vector<std::pair<size_t, size_t>> cuts;
    size_t i = 0;
    while (i < json.size() && IsBlank(json[i])) ++i;
    if (i >= json.size() || json[i] != '{') return json;
    ++i;
    std::vector<bool> done(names.size(), false);
    while (i < json.size()) {
        while (i < json.size() && (IsBlank(json[i]) || json[i] == ',')) ++i;
        if (i >= json.size() || json[i] == '}') break;
        if (json[i] != '"') return json;  // not the form the serialiser writes: leave it alone
        size_t keyBegin = i;
        size_t keyEnd = SkipString(json, i);
        std::string key = DecodeKey(json, keyBegin, keyEnd);
        i = keyEnd;
        while (i < json.size() && IsBlank(json[i])) ++i;
        if (i >= json.size() || json[i] != ':') return json;
        ++i;
        while (i < json.size() && IsBlank(json[i])) ++i;
        size_t valueEnd = SkipValue(json, i);
        i = valueEnd;
        for (size_t n = 0; n < names.size(); ++n) {
            if (done[n] || names[n] != key) continue;
            done[n] = true;
            size_t cutEnd = valueEnd;
            if (cutEnd < json.size() && json[cutEnd] == ',') ++cutEnd;
            cuts.emplace_back(keyBegin, cutEnd);
            break;
        }
    }
    std::string out;
    out.reserve(json.size());
    size_t from = 0;
    for (const auto& [b, e] : cuts) {
        out.append(json, from, b - from);
        from = e;
    }
    out.append(json, from, std::string::npos);
    // No line breaks; JSON strings cannot hold raw ones, so every one is layout.
    out.erase(std::remove_if(out.begin(), out.end(), [](char c) { return c == '\n' || c == '\r'; }), out.end());
    // No comma before the final brace.
    size_t close = out.find_last_of('}');
    if (close != std::string::npos) {
        size_t j = close;
        while (j > 0 && IsBlank(out[j - 1])) --j;
        if (j > 0 && out[j - 1] == ',') out.erase(j - 1, close - (j - 1));
    }
    return out;
}

std::string SaveItem::CutOffUnnecessaryFields(const SaveItem& saveItem, const std::string& jsonCreatedString) {
    // Every DoNotSave field of the item's whole class chain, whatever its access.
    std::vector<std::string> names;
    for (const FieldInfo& f : saveItem.GetTypeInfo().table.fields())
        if (f.doNotSave() && std::find(names.begin(), names.end(), f.name) == names.end()) names.push_back(f.name);
    return CutOffFields(names, jsonCreatedString);
}

}  // namespace bw
