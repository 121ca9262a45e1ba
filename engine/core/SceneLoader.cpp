// Scene files: JSON parsing with templates, then building objects and reading their fields.
#include "engine/core/SceneLoader.h"

#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <set>
#include <unordered_map>

#include "engine/base/Log.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Instantiate.h"
#include "engine/core/JsonRead.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneInternal.h"

namespace bw {

// Turns scene JSON into objects in two stages. Parsing reads the file, lets registered expanders
// handle extra top-level members and gathers the templates the scene names. Building then creates
// the objects, reads component fields, applies template overrides and fills in save ids, in that
// order, so a field can refer to an object that comes later in the file. SceneBuilder::Build works
// to a time budget and keeps its place between calls. Errors become ContentError records and
// mostly cost just the entry at fault. Templates go through the same builder and are kept by path
// in PrefabCache.
std::string ContentError::ToString() const {
    std::string s = file;
    // Empty parts leave no separator behind: file "a", no object path, field "F" and message "m"
    // give "a: F: m".
    for (const std::string* part : {&objectPath, &field, &message})
        if (!part->empty()) s += (s.empty() ? "" : ": ") + *part;
    return s;
}

namespace {

// Guards the expander map. It is not recursive, so no expander may be run while it is held.
std::mutex& ExpanderMutex() {
    static std::mutex m;
    return m;
}
std::map<std::string, SceneExpander>& Expanders() {
    static std::map<std::string, SceneExpander> m;
    return m;
}

// "Props/Lamp" becomes "prefabs/Props/Lamp.prefab.json".
std::string PrefabFile(const std::string& path) { return "prefabs/" + path + ".prefab.json"; }

// Both kinds of failure put the file's path and ": " in front of the message; Build relies on that
// form when it splits the file off again.
bool ParseJsonFile(const std::string& relative, Json& out, std::string& error) {
    auto text = Resources::ReadFile(relative);
    if (!text) {
        error = relative + ": file not found";
        return false;
    }
    if (!jsonread::Parse(*text, out, error)) {
        error = relative + ": " + error;
        return false;
    }
    return true;
}

// Every {"asset": p} and "prefab": p under a node whose file exists as a template. An explicit stack, not
// recursion: the tree's depth comes from the file.
void CollectPrefabPaths(const Json& root, std::set<std::string>& out) {
    std::vector<const Json*> todo{&root};
    while (!todo.empty()) {
        const Json& j = *todo.back();
        todo.pop_back();
        if (j.is_object()) {
            for (auto it = j.begin(); it != j.end(); ++it) {
                // An "asset" string may name something other than a template, so candidates are
                // gathered unchecked here and ParsePrefabsOf drops those without a template file.
                if ((it.key() == "prefab" || it.key() == "asset") && it.value().is_string()) out.insert(it.value());
                else if (it.value().is_structured()) todo.push_back(&it.value());
            }
        } else if (j.is_array()) {
            for (const auto& e : j)
                if (e.is_structured()) todo.push_back(&e);
        }
    }
}

void ParsePrefabsOf(const Json& root, std::map<std::string, Json>& prefabs) {
    // Templates inside templates: a work list of the files still to read.
    std::set<std::string> paths;
    CollectPrefabPaths(root, paths);
    std::vector<std::string> todo(paths.begin(), paths.end());
    while (!todo.empty()) {
        std::string p = std::move(todo.back());
        todo.pop_back();
        // Skipping what is already parsed also ends cycles: if A names B and B names A, A is
        // stored before B is read, so it is not queued a second time.
        if (prefabs.count(p) || !Resources::Resolve(PrefabFile(p))) continue;
        Json j;
        std::string err;
        if (!ParseJsonFile(PrefabFile(p), j, err)) {
            Debug::LogError("{0}", err);
            continue;
        }
        std::set<std::string> inner;
        // Must come before the move below, which empties j.
        CollectPrefabPaths(j, inner);
        prefabs[p] = std::move(j);
        for (const auto& q : inner)
            if (!prefabs.count(q)) todo.push_back(q);
    }
}

// Members an object entry may have. Another one is reported, but the object is still built.
// "comment" and "//" are accepted and not read, so a file can carry notes.
const std::set<std::string> kObjectKeys = {"id",         "name",      "active",   "layer", "tag",
                                           "static",     "transform", "components", "children", "prefab",
                                           "overrides",  "comment",   "//"};
const std::set<std::string> kComponentKeys = {"type", "enabled", "fields", "comment", "//"};

// Reads references and templates while the fields of one file are read.
struct BuildContext : FieldReadContext {
    std::string file;
    std::string sceneName;  // empty for templates
    std::string objectPath, field;  // what is being read, for the structured errors
    std::vector<ContentError> structured;
    int sceneHandle = 0;
    const std::map<std::string, Json>* prefabs = nullptr;
    // Objects by the "id" of their entry; the first object to claim an id keeps it.
    std::unordered_map<std::string, GameObject*> ids;
    std::vector<GameObject*> roots;

    // Typed reads report through Error(), so they reach the structured records too.
    jsonread::Place place() {
        jsonread::Place p;
        // The callback holds this context, so a Place must not outlive it.
        p.report = [this](const std::string& m) { Error(m); };
        return p;
    }

    // An id wins over a path. Otherwise the part before the first slash names a root and the rest
    // is looked up below it: "Level/Door/Handle" finds root "Level", then "Door/Handle". Roots may
    // share a name, so one without the child does not end the search. Null when nothing matches.
    GameObject* ResolveRef(const std::string& idOrPath) override {
        if (auto it = ids.find(idOrPath); it != ids.end()) return it->second;
        size_t slash = idOrPath.find('/');
        std::string first = idOrPath.substr(0, slash);
        for (GameObject* r : roots) {
            if (r->name() != first) continue;
            if (slash == std::string::npos) return r;
            if (Transform* t = r->transform().Find(idOrPath.substr(slash + 1))) return &t->gameObject();
        }
        return nullptr;
    }
    // Keeps each message twice: as text for the log and as a structured record. The record takes
    // its file, object and field from the members above, so they must be set before anything is
    // read.
    void Error(const std::string& message) override {
        FieldReadContext::Error(message);
        structured.push_back({file, objectPath, field, message});
    }
    // Passes on the JSON gathered while parsing, if there is any, so that the cache need not read
    // the file during the build.
    GameObject* ResolvePrefab(const std::string& path) override {
        const Json* pre = nullptr;
        if (prefabs)
            if (auto it = prefabs->find(path); it != prefabs->end()) pre = &it->second;
        return PrefabCache::Get(path, pre);
    }
};

// Component fields waiting to be read once the objects exist. The entry points into the parsed
// JSON, which must stay unchanged until then.
struct FieldJob {
    Component* component;
    const Json* entry;  // {"type", "enabled", "fields"}
    std::string objectPath;
};
struct OverrideJob {
    GameObject* root;
    const Json* overrides;
    std::string objectPath;
};

bool ReadNumberArray(const Json& j, Vector3& out, BuildContext& ctx, const char* what) {
    FieldReadContext& base = ctx;
    if (FieldCodec<Vector3>::Read(j, out, base)) return true;
    ctx.Error(std::string("bad ") + what);
    return false;
}

void ApplyTransform(GameObject* go, const Json& t, BuildContext& ctx) {
    if (!t.is_object()) {
        ctx.Error("'transform' must be an object");
        return;
    }
    Transform& tr = go->transform();
    // A member that cannot be read leaves that part of the transform as it was. "euler" and
    // "rotation" both set the local rotation, so with both given the one visited later wins.
    for (auto it = t.begin(); it != t.end(); ++it) {
        const std::string& k = it.key();
        if (k == "position") {
            Vector3 p = tr.localPosition();
            if (ReadNumberArray(it.value(), p, ctx, "position")) tr.SetLocalPosition(p);
        } else if (k == "euler") {
            Vector3 e;
            if (ReadNumberArray(it.value(), e, ctx, "euler")) tr.SetLocalRotation(Quaternion::Euler(e));
        } else if (k == "rotation") {
            Quaternion q = tr.localRotation();
            FieldReadContext& base = ctx;
            if (FieldCodec<Quaternion>::Read(it.value(), q, base)) tr.SetLocalRotation(q);
        } else if (k == "scale") {
            Vector3 s = tr.localScale();
            if (ReadNumberArray(it.value(), s, ctx, "scale")) tr.SetLocalScale(s);
        } else {
            ctx.Error("unknown transform member '" + k + "'");
        }
    }
}

// Serves new objects and template clones alike. A member that is not given changes nothing, so a
// clone keeps the template's value there.
void ApplyObjectHeader(GameObject* go, const Json& node, BuildContext& ctx) {
    const jsonread::Place at = ctx.place();
    std::string text;
    if (jsonread::String(node, "name", text, at)) go->SetName(text);
    if (jsonread::String(node, "tag", text, at)) go->SetTag(text);
    if (bool b = false; jsonread::Bool(node, "static", b, at)) go->SetStatic(b);
    if (auto it = node.find("layer"); it != node.end()) {
        // A negative value means no layer was found, and the object keeps the one it has.
        int l = -1;
        if (it->is_string()) {
            l = LayerMask::NameToLayer(it->get<std::string>());
            if (l < 0) ctx.Error("unknown layer '" + it->get<std::string>() + "'");
        } else if (it->is_number()) {
            jsonread::Integer(*it, l, at, "layer", 0, 31);
        } else {
            at.Error("layer", jsonread::Expected("a layer name", *it));
        }
        if (l >= 0) go->SetLayer(l);
    }
    if (bool b = false; jsonread::Bool(node, "active", b, at)) go->SetActive(b);
    if (auto it = node.find("transform"); it != node.end()) ApplyTransform(go, *it, ctx);
}

}  // namespace

// Registering a member again replaces its earlier expander.
void RegisterSceneExpander(const std::string& member, SceneExpander expander) {
    std::lock_guard lock(ExpanderMutex());
    Expanders()[member] = std::move(expander);
}

bool HasSceneExpander(const std::string& member) {
    std::lock_guard lock(ExpanderMutex());
    return Expanders().count(member) > 0;
}

namespace {
void FinishParse(ParsedScene& parsed) {
    Json& root = parsed.root;
    // The test for the member comes before the indexing, because indexing a mutable JSON object
    // adds a missing key.
    if (!root.is_object() || !root.contains("objects") || !root["objects"].is_array()) {
        parsed.error = parsed.file + ": a scene file is an object with an \"objects\" array";
        return;
    }
    // The expanders are copied out under the lock and run after it is released. They may then use
    // the registry themselves, and may change the root without disturbing the loop over its
    // members.
    std::vector<std::pair<std::string, SceneExpander>> toRun;
    {
        std::lock_guard lock(ExpanderMutex());
        for (auto it = root.begin(); it != root.end(); ++it) {
            const std::string& k = it.key();
            if (k == "scene" || k == "objects" || k == "standalone" || k == "comment" || k == "//") continue;
            if (auto e = Expanders().find(k); e != Expanders().end()) toRun.emplace_back(k, e->second);
            else parsed.expandErrors.push_back({parsed.file, "", "", "unknown member '" + k + "'"});
        }
    }
    for (auto& [member, expand] : toRun) {
        Json copy = root[member];  // the expander appends to root["objects"]
        // The loader's edge: an expander that trips over a value of the wrong type costs its member, not the game.
        try {
            expand(copy, parsed);
        } catch (const std::exception& e) {
            parsed.expandErrors.push_back({parsed.file, "", member, std::string("skipped: ") + e.what()});
        }
    }
    // Done last, so that templates named by objects the expanders added are found too.
    ParsePrefabsOf(root, parsed.prefabs);
}
}  // namespace

// Never returns null: a failure is left in the error member, and the builder reports it. "Cave" is
// read from "scenes/Cave.scene.json".
std::shared_ptr<ParsedScene> ParseSceneFile(const std::string& sceneName) {
    auto parsed = std::make_shared<ParsedScene>();
    parsed->name = sceneName;
    parsed->file = "scenes/" + sceneName + ".scene.json";
    if (!ParseJsonFile(parsed->file, parsed->root, parsed->error)) return parsed;
    FinishParse(*parsed);
    return parsed;
}

// The file name only labels the errors here; nothing is read from it.
std::shared_ptr<ParsedScene> ParseSceneText(const std::string& sceneName, const std::string& file,
                                            const std::string& text) {
    auto parsed = std::make_shared<ParsedScene>();
    parsed->name = sceneName;
    parsed->file = file;
    try {
        parsed->root = Json::parse(text);
    } catch (const std::exception& e) {
        parsed->error = file + ": malformed JSON: " + e.what();
        return parsed;
    }
    FinishParse(*parsed);
    return parsed;
}

// ---- building ----

struct SceneBuilder::Impl {
    // Owns the JSON and templates that the jobs and the context point into, so it must be kept as
    // long as they are.
    std::shared_ptr<ParsedScene> parsed;
    BuildContext ctx;
    struct NodeJob {
        const Json* node;
        Transform* parent;
        std::string parentPath;
    };
    std::vector<NodeJob> nodes;  // a stack, so the file order is kept depth-first
    std::vector<FieldJob> fields;
    std::vector<OverrideJob> overrides;
    // The next job to run in each list. They outlast a call to Build, which picks up here after
    // its budget ran out.
    size_t fieldIndex = 0, overrideIndex = 0;
    // Counts the entries that became objects. A template clone counts once, however many objects
    // it brings.
    size_t created = 0;
    bool started = false;

    // The loader's edge: whatever the JSON library or a codec throws skips this entry, never the scene.
    template <class Fn>
    void Guard(Fn&& fn) {
        try {
            fn();
        } catch (const std::exception& e) {
            ctx.Error(std::string("skipped: ") + e.what());
        }
    }

    void PushChildren(const Json& list, Transform* parent, const std::string& parentPath) {
        // Pushed in reverse because the stack is popped from the end: for [A, B], B goes in first
        // and A comes out first, and A's children then land above B.
        for (auto it = list.rbegin(); it != list.rend(); ++it) nodes.push_back({&*it, parent, parentPath});
    }

    void CreateNode(const NodeJob& job) {
        const Json& node = *job.node;
        // The label names the object in errors before its fields are read: name, else id, else "?".
        std::string label = "?";
        if (node.is_object()) {
            if (auto n = node.find("name"); n != node.end() && n->is_string()) label = n->get<std::string>();
            else if (auto i = node.find("id"); i != node.end() && i->is_string()) label = i->get<std::string>();
        }
        // Under parent path "Level/Door", the label "Handle" gives "Level/Door/Handle".
        std::string path = job.parentPath.empty() ? label : job.parentPath + "/" + label;
        ctx.where = ctx.file + ": " + path;
        ctx.objectPath = path;
        ctx.field.clear();
        if (!node.is_object()) {
            ctx.Error("an object entry must be a JSON object");
            return;
        }
        for (auto it = node.begin(); it != node.end(); ++it)
            if (!kObjectKeys.count(it.key())) ctx.Error("unknown member '" + it.key() + "'");

        GameObject* go = nullptr;
        if (auto p = node.find("prefab"); p != node.end()) {
            if (!p->is_string()) {
                ctx.Error("'prefab' must be a template path");
                return;
            }
            GameObject* tmpl = ctx.ResolvePrefab(p->get<std::string>());
            // Children are queued at the end of this method, so leaving here drops the entry's
            // whole subtree.
            if (!tmpl) {
                ctx.Error("missing template '" + p->get<std::string>() + "'");
                return;
            }
            go = detail::CloneSubtree(*tmpl, job.parent, job.parent ? 0 : ctx.sceneHandle);
            // A clone has its components from the template. Changes to them are queued and applied
            // after the ordinary fields have been read.
            if (auto o = node.find("overrides"); o != node.end()) overrides.push_back({go, &*o, path});
        } else {
            go = GameObject::CreateTemplate(label == "?" ? "GameObject" : label);
            if (job.parent) go->transform().SetParent(job.parent, false);
            else detail::AdoptAsRoot(go, ctx.sceneHandle);
            if (auto c = node.find("components"); c != node.end()) {
                if (!c->is_array()) ctx.Error("'components' must be an array");
                else
                    for (const Json& entry : *c) {
                        // ReadFields relies on this check: it takes the type from the entry
                        // without testing it again.
                        if (!entry.is_object() || !entry.contains("type") || !entry["type"].is_string()) {
                            ctx.Error("a component entry needs a \"type\"");
                            continue;
                        }
                        std::string type = entry["type"].get<std::string>();
                        const TypeInfo* t = ComponentRegistry::Find(type);
                        if (!t) {
                            ctx.Error("unknown component '" + type + "'");
                            continue;
                        }
                        // The object already has its Transform, so an entry of that type reads
                        // into the existing one instead of adding another.
                        Component* comp = type == "Transform" ? &go->transform() : go->AddComponent(*t);
                        if (comp) fields.push_back({comp, &entry, path});
                    }
            }
        }
        ApplyObjectHeader(go, node, ctx);
        // Only entries at the top level become roots, the starting points for ResolveRef and
        // FillUniqueIds.
        if (!job.parent) ctx.roots.push_back(go);
        if (std::string id; jsonread::String(node, "id", id, ctx.place())) {
            // A repeated id is reported and still leads to the first object; the second one is
            // built but cannot be reached by that id.
            if (!ctx.ids.emplace(id, go).second) ctx.Error("duplicate id '" + id + "'");
        }
        ++created;
        // These children are added below a template clone as well, next to those it brought from
        // the template.
        if (auto ch = node.find("children"); ch != node.end()) {
            if (ch->is_array()) PushChildren(*ch, &go->transform(), path);
            else ctx.Error("'children' must be an array");
        }
    }

    void ReadFields(const FieldJob& job) {
        Component* comp = job.component;
        const Json& entry = *job.entry;
        std::string type = entry["type"].get<std::string>();
        ctx.where = ctx.file + ": " + job.objectPath + ": " + type;
        ctx.objectPath = job.objectPath;
        ctx.field = type;
        for (auto it = entry.begin(); it != entry.end(); ++it)
            if (!kComponentKeys.count(it.key())) ctx.Error("unknown member '" + it.key() + "'");
        // The enabled state is set before the fields are read. Components that are not behaviours
        // have no such state, hence the cast.
        if (auto e = entry.find("enabled"); e != entry.end()) {
            auto* b = dynamic_cast<Behaviour*>(comp);
            bool on = true;
            if (!b) ctx.Error("enabled: only a behaviour can be enabled or disabled");
            else if (jsonread::Bool(*e, on, ctx.place(), "enabled")) b->SetEnabled(on);
        }
        if (auto f = entry.find("fields"); f != entry.end()) ReadComponentFields(comp, *f);
    }

    // Shared by component entries and overrides. Only the fields named in the JSON are written;
    // the others keep their defaults or the template's values.
    void ReadComponentFields(Component* comp, const Json& f) {
        if (!f.is_object()) {
            ctx.Error("'fields' must be an object");
            return;
        }
        // Restored at the end so that later messages do not name the last field. If a read throws
        // instead, Guard reports it with the failing field, and the next job sets its own place.
        const std::string where = ctx.where;
        const TypeInfo& type = comp->GetTypeInfo();
        for (auto it = f.begin(); it != f.end(); ++it) {
            const FieldInfo* fi = type.FindField(it.key());
            ctx.where = where + "." + it.key();
            ctx.field = type.name + "." + it.key();
            if (!fi) {
                ctx.Error("unknown field");
                continue;
            }
            // The range is checked after the value has been stored, so a value outside it is
            // reported but stays in the field.
            if (fi->access->Read(it.value(), fi->Addr(static_cast<Component*>(comp)), ctx) && fi->hasRange())
                CheckRange(*fi, it.value());
        }
        ctx.where = where;
        ctx.field = type.name;
    }

    // A number, or each number of an array, inside the field's documented range.
    void CheckRange(const FieldInfo& fi, const Json& v) {
        // Both limits belong to the range. With 0 to 1, the array [0.5, 3] is reported because of
        // the 3; entries that are not numbers are passed over.
        auto bad = [&](const Json& n) { return n.is_number() && (n.get<double>() < fi.min || n.get<double>() > fi.max); };
        bool out = bad(v);
        if (v.is_array())
            for (const Json& e : v) out = out || bad(e);
        if (!out) return;
        auto num = [](double d) {
            if (std::isinf(d)) return std::string(d < 0 ? "-inf" : "inf");
            // to_string writes six decimals, so 0.5 comes as "0.500000" and is cut to "0.5", while
            // 10 goes from "10.000000" to "10." and then "10".
            std::string s = std::to_string(d);
            s.erase(s.find_last_not_of('0') + 1);
            if (!s.empty() && s.back() == '.') s.pop_back();
            return s;
        };
        ctx.Error("value " + v.dump() + " is outside [" + num(fi.min) + ", " + num(fi.max) + "]");
    }

    // Save ids not given in the file are the scene's name and the object's path, as authors write them.
    void FillUniqueIds() {
        // A template has no scene name and keeps its empty ids. Its clones are filled in when the
        // scene that holds them is built, each from its own path.
        if (ctx.sceneName.empty()) return;
        std::function<void(GameObject*, const std::string&)> walk = [&](GameObject* go, const std::string& path) {
            for (Component* c : go->components()) {
                const FieldInfo* fi = c->GetTypeInfo().FindField("UniqueID");
                if (!fi) continue;
                Json cur;
                // Going through JSON lets the field be examined without knowing the component's
                // class.
                fi->access->Write(cur, fi->Addr(c));
                // Only an empty string is filled in; an id set by the file or an override is kept.
                // In scene "Cave", the object "Level/Door" gets "Cave/Level/Door".
                if (!cur.is_string() || !cur.get<std::string>().empty()) continue;
                fi->access->Read(Json(ctx.sceneName + "/" + path), fi->Addr(c), ctx);
            }
            Transform& t = go->transform();
            for (int i = 0; i < t.childCount(); ++i) {
                GameObject& child = t.GetChild(i)->gameObject();
                walk(&child, path + "/" + child.name());
            }
        };
        for (GameObject* r : ctx.roots) walk(r, r->name());
    }

    void ApplyOverrides(const OverrideJob& job) {
        ctx.where = ctx.file + ": " + job.objectPath;
        ctx.objectPath = job.objectPath;
        ctx.field.clear();
        if (!job.overrides->is_object()) {
            ctx.Error("'overrides' must be an object of component type -> fields");
            return;
        }
        for (auto it = job.overrides->begin(); it != job.overrides->end(); ++it) {
            // "Type" on the template's root, or "Child/Path:Type" on one of its descendants.
            std::string key = it.key();
            GameObject* target = job.root;
            // "Arm/Hand:Light" goes to the Light component of the descendant "Arm/Hand"; plain
            // "Light" goes to the root.
            size_t colon = key.find(':');
            if (colon != std::string::npos) {
                Transform* t = job.root->transform().Find(key.substr(0, colon));
                if (!t) {
                    ctx.Error("override: no child '" + key.substr(0, colon) + "' in the template");
                    continue;
                }
                target = &t->gameObject();
                key = key.substr(colon + 1);
            }
            Component* comp = target->GetComponent(key);
            if (!comp) {
                ctx.Error("override: the template has no component '" + key + "'");
                continue;
            }
            const std::string where = ctx.where;
            ctx.where = where + ": " + key;
            ctx.field = key;
            // An object with "enabled" alone switches the behaviour on or off. With any other
            // member beside it, the whole object is read as fields, and "enabled" is then looked
            // up as a field name.
            if (it.value().is_object() && it.value().contains("enabled") && it.value().size() == 1) {
                auto* b = dynamic_cast<Behaviour*>(comp);
                bool on = true;
                if (!b) ctx.Error("enabled: only a behaviour can be enabled or disabled");
                else if (jsonread::Bool(it.value()["enabled"], on, ctx.place(), "enabled")) b->SetEnabled(on);
            } else {
                ReadComponentFields(comp, it.value());
            }
            ctx.where = where;
        }
    }
};

SceneBuilder::SceneBuilder(std::shared_ptr<ParsedScene> parsed, int sceneHandle) : _impl(std::make_unique<Impl>()) {
    _impl->parsed = std::move(parsed);
    _impl->ctx.file = _impl->parsed->file;
    _impl->ctx.sceneName = _impl->parsed->name;
    _impl->ctx.sceneHandle = sceneHandle;
    // Points into the parsed scene, which the builder shares ownership of.
    _impl->ctx.prefabs = &_impl->parsed->prefabs;
}

SceneBuilder::~SceneBuilder() = default;

size_t SceneBuilder::objectCount() const { return _impl->created; }
const std::vector<GameObject*>& SceneBuilder::roots() const { return _impl->ctx.roots; }
const std::vector<ContentError>& SceneBuilder::errors() const { return _impl->ctx.structured; }

// Returns false when the time is used up, and must then be called again until it returns true.
// Creating objects and reading fields can be split over calls; overrides and save ids run to the
// end in one go.
bool SceneBuilder::Build(double budgetMs) {
    Impl& m = *_impl;
    auto start = std::chrono::steady_clock::now();
    auto spent = [&] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    // Problems from parsing are reported once, on the first call. If the file itself failed, there
    // is nothing to build and the work is done.
    if (!m.started) {
        m.started = true;
        for (const ContentError& e : m.parsed->expandErrors) {
            m.ctx.structured.push_back(e);
            Debug::LogError("{0}", e.ToString());
        }
        if (!m.parsed->error.empty()) {
            std::string msg = m.parsed->error;
            // The record has its own file member, so "scenes/Cave.scene.json: file not found" is
            // cut to "file not found".
            if (msg.rfind(m.parsed->file + ": ", 0) == 0) msg = msg.substr(m.parsed->file.size() + 2);
            m.ctx.structured.push_back({m.parsed->file, "", "", msg});
            return true;
        }
        m.PushChildren(m.parsed->root["objects"], nullptr, "");
    }
    int n = 0;
    while (!m.nodes.empty()) {
        // Copied, because the entry is popped at once and CreateNode pushes onto the same vector.
        Impl::NodeJob job = m.nodes.back();
        m.nodes.pop_back();
        m.Guard([&] { m.CreateNode(job); });
        // The clock is read after every 32 jobs, so even a budget of zero makes progress with each
        // call.
        if ((++n & 31) == 0 && spent() > budgetMs) return false;
    }
    // Starts only when no nodes are left, so references can be resolved to objects from anywhere
    // in the file.
    while (m.fieldIndex < m.fields.size()) {
        const FieldJob& job = m.fields[m.fieldIndex++];
        m.Guard([&] { m.ReadFields(job); });
        if ((++n & 31) == 0 && spent() > budgetMs) return false;
    }
    while (m.overrideIndex < m.overrides.size()) {
        const OverrideJob& job = m.overrides[m.overrideIndex++];
        m.Guard([&] { m.ApplyOverrides(job); });
    }
    m.FillUniqueIds();
    for (const auto& e : m.ctx.errors) Debug::LogError("{0}", e);
    // Clears only the text messages already logged; the structured records stay available through
    // errors().
    m.ctx.errors.clear();
    return true;
}

std::vector<GameObject*> BuildObjectsNow(const Json& objects, const std::string& file, int sceneHandle,
                                         const std::map<std::string, Json>* prefabs,
                                         std::vector<ContentError>* errors) {
    // The scene name stays empty, so no save ids are filled in for these objects.
    auto parsed = std::make_shared<ParsedScene>();
    parsed->file = file;
    parsed->root = Json::object({{"objects", objects}});
    if (prefabs) parsed->prefabs = *prefabs;
    SceneBuilder b(parsed, sceneHandle);
    // The budget is so large that one call finishes the work, which matters because the builder
    // ends with this function.
    b.Build(1e12);
    if (errors) errors->insert(errors->end(), b.errors().begin(), b.errors().end());
    return b.roots();
}

// ---- templates ----
namespace {
// A template is either built, failed or being built. Failure is remembered, so a missing or broken
// file is not tried again until Clear.
struct PrefabEntry {
    GameObject* root = nullptr;
    bool failed = false;
    bool building = false;
};
std::map<std::string, PrefabEntry>& Prefabs() {
    static std::map<std::string, PrefabEntry> m;
    return m;
}
}  // namespace

GameObject* PrefabCache::Get(const std::string& path, const Json* preParsed) {
    auto& entry = Prefabs()[path];
    if (entry.root) return entry.root;
    if (entry.failed) return nullptr;
    // Reached when a template's own build asks for it again, directly or through another template.
    // Returning null ends the recursion.
    if (entry.building) {
        Debug::LogError("{0}: the template contains itself", PrefabFile(path));
        return nullptr;
    }
    Json j;
    if (preParsed) {
        j = *preParsed;
    } else {
        std::string err;
        if (!Resources::Resolve(PrefabFile(path))) {
            entry.failed = true;
            return nullptr;  // not a template: the caller reports the missing asset
        }
        if (!ParseJsonFile(PrefabFile(path), j, err)) {
            Debug::LogError("{0}", err);
            entry.failed = true;
            return nullptr;
        }
    }
    // A template file holds one object, either directly or as {"object": {...}}.
    const Json& obj = j.contains("object") ? j["object"] : j;
    entry.building = true;
    std::map<std::string, Json> nested;
    // Reads the templates this one names in advance, so that building it finds their JSON ready.
    ParsePrefabsOf(obj, nested);
    // The list has one entry, so at most one root comes back. Handle 0 is the value of a default
    // Scene.
    auto roots = BuildObjectsNow(Json::array({obj}), PrefabFile(path), 0, &nested);
    Prefabs()[path].building = false;
    // No root means the object entry itself was skipped. A template with errors only in its fields
    // still counts as built.
    if (roots.empty()) {
        Prefabs()[path].failed = true;
        return nullptr;
    }
    Prefabs()[path].root = roots.front();
    return roots.front();
}

// Pointers handed out by Get are invalid after this. Failed entries are forgotten too, so the next
// request tries their files again.
void PrefabCache::Clear() {
    for (auto& [path, e] : Prefabs())
        if (e.root) Object::DestroyImmediate(e.root);
    Prefabs().clear();
}

}  // namespace bw
