// Field tables, the component registry and the codecs of the built-in field kinds.
#include "engine/core/Reflection.h"

#include <cmath>
#include <limits>
#include <mutex>
#include <unordered_map>

#include "engine/base/Log.h"
#include "engine/core/Engine.h"
#include "engine/core/EventList.h"
#include "engine/core/GameObject.h"
#include "engine/core/JsonRead.h"

namespace bw {

// Converts component and record fields between JSON and memory, and finds types, fields and
// methods by name. ReadRecord, WriteRecord and RemapRecord walk a FieldTable and hand each field's
// address to its FieldAccess, which forwards to the FieldCodec of the field's type; nested records
// come back through the same functions. Codecs return false on bad input and report through the
// FieldReadContext, so one pass can gather several errors. Event lists join the two halves:
// reading checks component and method names against the registry, and Invoke looks them up again
// to make the calls. Types must therefore be registered before event entries naming them are read
// or invoked.
void FieldReadContext::Error(const std::string& message) {
    errors.push_back(where.empty() ? message : where + ": " + message);
}

// Scans from the front, so if a base and a derived class describe the same name, the entry added
// first wins, the opposite of FindMethod. The pointer goes into the table's vector, and describing
// or appending more fields can invalidate it.
const FieldInfo* FieldTable::FindField(std::string_view name) const {
    for (const auto& f : _fields)
        if (f.name == name) return &f;
    return nullptr;
}

const MethodInfo* FieldTable::FindMethod(std::string_view name) const {
    // Derived classes are described after their bases: the last entry of a name is the most derived.
    for (auto it = _methods.rbegin(); it != _methods.rend(); ++it)
        if (it->name == name) return &*it;
    return nullptr;
}

// Adds the base's entries at the end of this table. Call it before describing the class's own
// members, or FindMethod, which searches from the back, would prefer the base's method to the
// derived one. The copied fields share their FieldAccess with the base table.
void FieldTable::Append(const FieldTable& base) {
    _fields.insert(_fields.end(), base._fields.begin(), base._fields.end());
    _methods.insert(_methods.end(), base._methods.begin(), base._methods.end());
}

// ---- registry ----
namespace {
// Two views of one set: byName serves lookups, all keeps registration order for listing. Both hold
// plain pointers, so a registered TypeInfo must outlive the registry.
struct RegistryData {
    std::unordered_map<std::string, const TypeInfo*> byName;
    std::vector<const TypeInfo*> all;
};
RegistryData& Registry() {
    // Built on the first call, so types can register during static initialisation whatever order
    // the source files are initialised in.
    static RegistryData r;
    return r;
}
}  // namespace

void ComponentRegistry::Add(const TypeInfo& t) {
    auto& r = Registry();
    // emplace leaves an existing entry alone. Registering the same TypeInfo twice does nothing; a
    // different one under a taken name is logged and the first stays in force.
    auto [it, inserted] = r.byName.emplace(t.name, &t);
    if (inserted) r.all.push_back(&t);
    else if (it->second != &t) Debug::LogError("Two component types registered under the name '{0}'", t.name);
}

const TypeInfo* ComponentRegistry::Find(std::string_view name) {
    auto& r = Registry();
    // The map has std::string keys and no transparent hash, so the view has to be copied into a
    // string for the lookup.
    auto it = r.byName.find(std::string(name));
    return it == r.byName.end() ? nullptr : it->second;
}

const std::vector<const TypeInfo*>& ComponentRegistry::All() { return Registry().all; }

// ---- scalar codecs ----

// Errors of the field codecs carry no field name: the reader's `where` already ends with it.
namespace {
jsonread::Place Here(FieldReadContext& ctx, std::vector<std::string>& sink) { return {std::string(), &sink}; }
// Runs one typed read and moves its error (if any) into the context, which adds "file: object: field".
template <class Fn>
bool Typed(FieldReadContext& ctx, Fn&& fn) {
    // The jsonread functions append their messages to a plain vector. Passing them on through
    // ctx.Error adds the `where` prefix and lets a context that overrides Error see them.
    std::vector<std::string> sink;
    bool ok = fn(Here(ctx, sink));
    for (auto& e : sink) ctx.Error(e);
    return ok;
}
}  // namespace

bool FieldCodec<bool>::Read(const Json& j, bool& v, FieldReadContext& ctx) {
    // 0 and 1 stay readable: older scene files wrote flags as numbers.
    if (j.is_number_integer() && (j.get<int64_t>() == 0 || j.get<int64_t>() == 1)) {
        // Other integers, such as 2, do not get here and go on to jsonread::Bool.
        v = j.get<int64_t>() != 0;
        return true;
    }
    return Typed(ctx, [&](const jsonread::Place& at) { return jsonread::Bool(j, v, at, ""); });
}

bool FieldCodec<int>::Read(const Json& j, int& v, FieldReadContext& ctx) {
    // The mirror of the bool codec: a field that changed from a flag to a number still reads, with
    // true as 1 and false as 0.
    if (j.is_boolean()) {
        v = j.get<bool>() ? 1 : 0;
        return true;
    }
    return Typed(ctx, [&](const jsonread::Place& at) { return jsonread::Integer(j, v, at, ""); });
}

bool FieldCodec<uint32_t>::Read(const Json& j, uint32_t& v, FieldReadContext& ctx) {
    // Masks are often written as -1 for "everything": accept the signed form too.
    long long i = 0;
    if (!Typed(ctx, [&](const jsonread::Place& at) {
            // The range joins the signed and unsigned 32-bit ranges, hence the long long in
            // between. The cast below wraps modulo 2^32: -1 becomes 4294967295, all bits set, the
            // same value as writing 4294967295 directly.
            return jsonread::Integer(j, i, at, "", std::numeric_limits<int32_t>::min(), std::numeric_limits<uint32_t>::max());
        }))
        return false;
    v = uint32_t(i);
    return true;
}

bool FieldCodec<float>::Read(const Json& j, float& v, FieldReadContext& ctx) {
    return Typed(ctx, [&](const jsonread::Place& at) { return jsonread::Number(j, v, at, ""); });
}

bool FieldCodec<double>::Read(const Json& j, double& v, FieldReadContext& ctx) {
    return Typed(ctx, [&](const jsonread::Place& at) { return jsonread::Number(j, v, at, ""); });
}

bool FieldCodec<std::string>::Read(const Json& j, std::string& v, FieldReadContext& ctx) {
    // null counts as an empty string and is not an error.
    if (j.is_null()) {
        v.clear();
        return true;
    }
    return Typed(ctx, [&](const jsonread::Place& at) { return jsonread::String(j, v, at, ""); });
}

// Tries a name first, then a number. With names {"Off", "On"}, both "On" and 1 give 1. For an enum
// without names a string goes on to the integer read. `out` is the position in `names`, so the
// list must follow the enum's values from 0 without gaps.
bool detail::ReadEnumIndex(const Json& j, long long& out, long long lo, long long hi, std::span<const char* const> names,
                           FieldReadContext& ctx) {
    if (j.is_string() && !names.empty()) {
        const std::string s = j.get<std::string>();
        for (size_t i = 0; i < names.size(); ++i)
            if (s == names[i]) {
                out = (long long)i;
                return true;
            }
        std::string known;
        // Joins the names for the message, for example "Off, On"; the separator is left out while
        // the list is still empty.
        for (const char* n : names) known += std::string(known.empty() ? "" : ", ") + n;
        ctx.Error("unknown value '" + s + "' (expected one of " + known + ")");
        return false;
    }
    // Refused before the integer read, with a message that mentions names just where the enum has
    // some.
    if (j.is_boolean()) {
        ctx.Error(names.empty() ? jsonread::Expected("an integer", j) : jsonread::Expected("a name or a number", j));
        return false;
    }
    if (!j.is_number() && !names.empty()) {
        ctx.Error(jsonread::Expected("a name or a number", j));
        return false;
    }
    return Typed(ctx, [&](const jsonread::Place& at) { return jsonread::Integer(j, out, at, "", lo, hi); });
}

// Reads n floats from an array of exactly n numbers or from an object with named members; `names`
// needs at least n entries. A failure part way leaves the earlier elements of `out` already
// written, which is why the codecs here pass a local copy and assign the field after success.
bool detail::ReadFloats(const Json& j, float* out, int n, const char* const* names, FieldReadContext& ctx) {
    if (j.is_array()) {
        if (int(j.size()) != n) {
            ctx.Error("expected " + std::to_string(n) + " numbers");
            return false;
        }
        for (int i = 0; i < n; ++i) {
            if (!Typed(ctx, [&](const jsonread::Place& at) {
                    // The index becomes the label of the error, such as "[2]" for the third
                    // element.
                    return jsonread::Number(j[size_t(i)], out[i], at, "[" + std::to_string(i) + "]");
                }))
                return false;
        }
        return true;
    }
    if (j.is_object()) {
        // Looks up the expected names instead of walking the object, so extra members are passed
        // over without an error.
        for (int i = 0; i < n; ++i) {
            auto it = j.find(names[i]);
            if (it == j.end()) continue;  // absent members keep their values
            if (!Typed(ctx, [&](const jsonread::Place& at) { return jsonread::Number(*it, out[i], at, names[i]); }))
                return false;
        }
        return true;
    }
    ctx.Error(jsonread::Expected("an array or an object of numbers", j));
    return false;
}

namespace {
// Shared by the two, three and four component types: n decides how many names are used, so the
// order must stay x, y, z, w.
const char* const kXYZW[] = {"x", "y", "z", "w"};
const char* const kRGBA[] = {"r", "g", "b", "a"};
bool AllFinite(const float* f, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(f[i])) return false;
    return true;
}
}  // namespace

bool FieldCodec<Vector2>::Read(const Json& j, Vector2& v, FieldReadContext& ctx) {
    // Starts from the current value because an object may name just some members: {"y": 5} on (1,
    // 2) gives (1, 5).
    float f[2] = {v.x, v.y};
    if (!detail::ReadFloats(j, f, 2, kXYZW, ctx)) return false;
    v = Vector2(f[0], f[1]);
    return true;
}
void FieldCodec<Vector2>::Write(Json& o, const Vector2& v) {
    o = Json::object();
    o["x"] = v.x;
    o["y"] = v.y;
}

bool FieldCodec<Vector3>::Read(const Json& j, Vector3& v, FieldReadContext& ctx) {
    float f[3] = {v.x, v.y, v.z};
    if (!detail::ReadFloats(j, f, 3, kXYZW, ctx)) return false;
    // Checked before the assignment, so an infinity or a NaN leaves the field as it was.
    if (!AllFinite(f, 3)) {
        ctx.Error("the vector is not finite");
        return false;
    }
    v = Vector3(f[0], f[1], f[2]);
    return true;
}
void FieldCodec<Vector3>::Write(Json& o, const Vector3& v) {
    o = Json::object();
    o["x"] = v.x;
    o["y"] = v.y;
    o["z"] = v.z;
}

bool FieldCodec<Vector4>::Read(const Json& j, Vector4& v, FieldReadContext& ctx) {
    float f[4] = {v.x, v.y, v.z, v.w};
    if (!detail::ReadFloats(j, f, 4, kXYZW, ctx)) return false;
    v = Vector4(f[0], f[1], f[2], f[3]);
    return true;
}
void FieldCodec<Vector4>::Write(Json& o, const Vector4& v) {
    o = Json::object();
    o["x"] = v.x;
    o["y"] = v.y;
    o["z"] = v.z;
    o["w"] = v.w;
}

bool FieldCodec<Quaternion>::Read(const Json& j, Quaternion& v, FieldReadContext& ctx) {
    // Must come before the four-number read, which would reject an array of three. The length
    // alone tells the forms apart: three numbers are Euler angles, four are x, y, z, w.
    if (j.is_array() && j.size() == 3) {
        Vector3 e;
        if (!FieldCodec<Vector3>::Read(j, e, ctx)) return false;
        v = Quaternion::Euler(e);
        return true;
    }
    // "euler" wins over x, y, z, w members in the same object. Its value can take either form of a
    // Vector3; members missing from an object form keep the defaults of the fresh `e`, not the
    // angles of the current rotation.
    if (j.is_object() && j.contains("euler")) {
        Vector3 e;
        if (!FieldCodec<Vector3>::Read(j["euler"], e, ctx)) return false;
        v = Quaternion::Euler(e);
        return true;
    }
    float f[4] = {v.x, v.y, v.z, v.w};
    if (!detail::ReadFloats(j, f, 4, kXYZW, ctx)) return false;
    if (!AllFinite(f, 4)) {
        ctx.Error("the rotation is not finite");
        return false;
    }
    v = Quaternion(f[0], f[1], f[2], f[3]);
    return true;
}
void FieldCodec<Quaternion>::Write(Json& o, const Quaternion& v) {
    o = Json::object();
    o["x"] = v.x;
    o["y"] = v.y;
    o["z"] = v.z;
    o["w"] = v.w;
}

bool FieldCodec<Color>::Read(const Json& j, Color& v, FieldReadContext& ctx) {
    float f[4] = {v.r, v.g, v.b, v.a};
    // Three numbers mean an opaque colour: alpha becomes 1 whatever it was before. An object
    // without "a" takes the last branch instead and keeps the current alpha.
    if (j.is_array() && j.size() == 3) {
        if (!detail::ReadFloats(j, f, 3, kRGBA, ctx)) return false;
        f[3] = 1;
    } else if (j.is_string()) {
        // "#rrggbb" or "#rrggbbaa"
        std::string s = j.get<std::string>();
        // The length check also protects the loop below: after '#' there are 6 or 8 characters, so
        // s[i + 1] exists for each i it visits.
        if ((s.size() != 7 && s.size() != 9) || s[0] != '#') {
            ctx.Error("expected a colour '#rrggbb'");
            return false;
        }
        // Value of one hex digit in either case, or -1 for another character.
        auto hex = [](char c) {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        for (size_t i = 1; i < s.size(); i += 2) {
            int hi = hex(s[i]), lo = hex(s[i + 1]);
            if (hi < 0 || lo < 0) {
                ctx.Error("'" + s + "' is not a colour '#rrggbb' (hex digits)");
                return false;
            }
            // i runs over 1, 3, 5 and, with alpha, 7, so i / 2 gives slots 0 to 3. In "#ff8000"
            // the pair "80" at i = 3 gives 8 * 16 + 0 = 128, and 128 / 255 is about 0.502 in the
            // green slot.
            f[i / 2] = float(hi * 16 + lo) / 255.f;
        }
        // No alpha digits were given, so the colour is opaque instead of keeping the old alpha.
        if (s.size() == 7) f[3] = 1;
    } else if (!detail::ReadFloats(j, f, 4, kRGBA, ctx)) {
        return false;
    }
    v = Color(f[0], f[1], f[2], f[3]);
    return true;
}
void FieldCodec<Color>::Write(Json& o, const Color& v) {
    o = Json::object();
    o["r"] = v.r;
    o["g"] = v.g;
    o["b"] = v.b;
    o["a"] = v.a;
}

bool FieldCodec<LayerMask>::Read(const Json& j, LayerMask& v, FieldReadContext& ctx) {
    if (j.is_number_integer()) {
        // The mask is kept as 32 signed bits, so -1 sets them all.
        v = LayerMask(int32_t(j.get<int64_t>()));
        return true;
    }
    if (j.is_array()) {
        // Names are gathered in a local mask, so an unknown layer leaves the field unchanged. An
        // empty list gives 0, a mask with no layers.
        int32_t m = 0;
        for (const auto& e : j) {
            if (!e.is_string()) {
                ctx.Error("a layer mask lists layer names");
                return false;
            }
            int l = LayerMask::NameToLayer(e.get<std::string>());
            if (l < 0) {
                ctx.Error("unknown layer '" + e.get<std::string>() + "'");
                return false;
            }
            // One bit per layer: layers 0 and 3 give 1 | 8 = 9. The unsigned 1 keeps the shift
            // well defined for layer 31, and naming a layer twice changes nothing.
            m |= int32_t(1u << l);
        }
        v = LayerMask(m);
        return true;
    }
    ctx.Error("expected a layer mask (an integer or a list of layer names)");
    return false;
}

bool FieldCodec<AnimationCurve>::Read(const Json& j, AnimationCurve& v, FieldReadContext& ctx) {
    // A pointer lets the bare list and the {"keys": [...]} form share the code below without
    // copying the JSON.
    const Json* keys = &j;
    if (j.is_object() && j.contains("keys")) keys = &j["keys"];
    if (!keys->is_array()) {
        ctx.Error(jsonread::Expected("a curve: a list of [time, value, inTangent, outTangent]", *keys));
        return false;
    }
    // Built aside and moved into v at the end, so a bad key leaves the old curve whole. Reading
    // replaces the curve and does not merge keys into it.
    AnimationCurve c;
    size_t index = 0;
    for (const auto& k : *keys) {
        Keyframe kf;
        // Counts from 0, so the first entry is reported as "key 0".
        const std::string at = "key " + std::to_string(index++);
        // The order matches both the positions in an array key and the names list below; change
        // them together, and Write as well.
        float* slots[4] = {&kf.time, &kf.value, &kf.inTangent, &kf.outTangent};
        bool ok = true;
        // Tangents may be left out: [0, 1] sets time and value, and the tangents keep the defaults
        // of Keyframe.
        if (k.is_array() && k.size() >= 2 && k.size() <= 4) {
            for (size_t i = 0; i < k.size() && ok; ++i)
                ok = Typed(ctx, [&](const jsonread::Place& p) { return jsonread::Number(k[i], *slots[i], p, at); });
        } else if (k.is_object()) {
            const char* names[4] = {"time", "value", "inTangent", "outTangent"};
            // A missing member is no error here, not even time or value; its slot keeps the
            // Keyframe default.
            for (int i = 0; i < 4 && ok; ++i)
                if (const Json* m = jsonread::Member(k, names[i]))
                    ok = Typed(ctx, [&](const jsonread::Place& p) { return jsonread::Number(*m, *slots[i], p, at + "." + names[i]); });
        } else {
            ctx.Error(at + ": a curve key is [time, value, inTangent, outTangent], got " + jsonread::KindOf(k));
            return false;
        }
        if (!ok) return false;
        c.AddKey(kf);
    }
    v = std::move(c);
    return true;
}
void FieldCodec<AnimationCurve>::Write(Json& o, const AnimationCurve& v) {
    o = Json::array();
    // The four-element array form that Read accepts, with the slots in the same order.
    for (const auto& k : v.keys) o.push_back(Json::array({k.time, k.value, k.inTangent, k.outTangent}));
}

// ---- assets ----

bool ReadAssetPath(const Json& j, std::string& path, bool& isNull, FieldReadContext& ctx) {
    isNull = false;
    if (j.is_null()) {
        isNull = true;
        return true;
    }
    if (j.is_string()) {
        path = j.get<std::string>();
        isNull = path.empty();
        return true;
    }
    if (j.is_object() && j.contains("asset") && j["asset"].is_string()) {
        path = j["asset"].get<std::string>();
        return true;
    }
    ctx.Error("expected an asset: {\"asset\": \"path\"}");
    return false;
}

std::string AssetPathOf(const void* asset) { return Resources::PathOf(asset); }

// ---- records ----

bool ReadRecord(const Json& j, void* record, const FieldTable& table, FieldReadContext& ctx) {
    if (!j.is_object()) {
        ctx.Error("expected an object");
        return false;
    }
    bool ok = true;
    for (auto it = j.begin(); it != j.end(); ++it) {
        const FieldInfo* f = table.FindField(it.key());
        if (!f) {
            ctx.Error("unknown field '" + it.key() + "'");
            ok = false;
            continue;
        }
        // The read stands left of && so that it still runs after an earlier failure; the other way
        // round, the first error would skip the remaining fields.
        ok = f->access->Read(it.value(), f->Addr(record), ctx) && ok;
    }
    return ok;
}

void WriteRecord(Json& o, const void* record, const FieldTable& table) {
    o = Json::object();
    // o[f.name] creates the member, and ordered_json keeps insertion order, so the output follows
    // the table: base class fields first, then declaration order.
    for (const auto& f : table.fields()) f.access->Write(o[f.name], f.Addr(record));
}

// Run on a copied record: each codec swaps references to originals for their copies. Kinds that
// hold no references have an empty Remap.
void RemapRecord(void* record, const FieldTable& table, const RemapTable& t) {
    for (const auto& f : table.fields()) f.access->Remap(f.Addr(record), t);
}

// ---- references ----

bool detail::ReadRefTarget(const Json& j, GameObject*& out, FieldReadContext& ctx, bool& isNull) {
    isNull = false;
    if (j.is_null()) {
        isNull = true;
        return true;
    }
    if (j.is_object() && j.contains("ref") && j["ref"].is_string()) {
        std::string id = j["ref"].get<std::string>();
        // The base FieldReadContext resolves nothing, so references need a context that overrides
        // ResolveRef, and templates one that overrides ResolvePrefab.
        out = ctx.ResolveRef(id);
        if (!out) {
            ctx.Error("unknown reference '" + id + "'");
            return false;
        }
        return true;
    }
    if (j.is_object() && j.contains("asset") && j["asset"].is_string()) {
        std::string p = j["asset"].get<std::string>();
        out = ctx.ResolvePrefab(p);
        if (!out) {
            ctx.Error("missing template '" + p + "'");
            return false;
        }
        return true;
    }
    ctx.Error("expected a reference {\"ref\": id} or a template {\"asset\": path}");
    return false;
}

void detail::WriteRefTarget(Json& o, const GameObject* go) {
    // References cannot outlive the process; saved states record the object's path for debugging only.
    if (!go) o = nullptr;
    else o = Json::object({{"ref", go->path()}});
}

// ---- event lists ----

int EventList::AddListener(std::function<void()> fn) {
    // Ids come from a rising counter that removal does not reset, so a stale id cannot remove a
    // listener added later.
    int id = _nextId++;
    _listeners.emplace_back(id, std::move(fn));
    return id;
}

void EventList::RemoveListener(int id) {
    for (auto it = _listeners.begin(); it != _listeners.end(); ++it)
        if (it->first == id) {
            // erase invalidates the iterator, so the loop must end here; ids are unique within the
            // list, so nothing more could match. An id that is not found is ignored.
            _listeners.erase(it);
            return;
        }
}

// Clears just the listeners added from code; the entries read from a scene stay and are still
// invoked.
void EventList::RemoveAllListeners() { _listeners.clear(); }

// Runs the scene's entries in order, then the listeners added from code. An entry that cannot be
// resolved is logged and skipped, and the rest still run.
void EventList::Invoke() const {
    // Copies: a call may add or remove listeners of this very list.
    std::vector<Entry> entriesCopy = entries;
    for (const Entry& e : entriesCopy) {
        Component* target = nullptr;
        if (!e.singletonType.empty()) {
            // The singleton is looked up anew on each call, so the entry holds no pointer to it
            // and follows whichever active object has the component at that moment.
            const TypeInfo* t = ComponentRegistry::Find(e.singletonType);
            if (t)
                detail::ForEachLoadedObject([&](GameObject& go) {
                    if (!go.activeInHierarchy()) return false;
                    target = go.GetComponent(*t);
                    return target != nullptr;
                });
        } else if (GameObject* go = e.target.get()) {
            // With no component name the call is meant for the object itself, so target stays null
            // and SetActive is handled directly below.
            target = e.component.empty() ? nullptr : go->GetComponent(e.component);
            if (e.component.empty() || e.component == "GameObject") {
                // Methods on the object itself: SetActive is the one the scenes use.
                if (e.method == "SetActive") {
                    go->SetActive(e.arg.AsBool());
                    // target can be null here, so falling through would log a missing target after
                    // a call that worked.
                    continue;
                }
            }
        }
        if (!target) {
            Debug::LogError("Event call {0}.{1}: the target is missing", e.component.empty() ? e.singletonType : e.component,
                            e.method);
            continue;
        }
        // Looked up in the target's own type, where the search from the back finds the most
        // derived description of the method.
        const MethodInfo* m = target->GetTypeInfo().FindMethod(e.method);
        if (!m) {
            Debug::LogErrorWithContext(target->gameObject().path(), "Event call: {0} has no method '{1}'",
                                       target->GetTypeInfo().name, e.method);
            continue;
        }
        // The wrapper takes a void* and casts it back to Component* before going to the concrete
        // class, so it must be given a Component* and not a pointer to the derived type.
        m->call(target, e.arg);
    }
    // Copied after the entries have run: a listener added by an entry's call still runs this time,
    // while one added by another listener waits for the next Invoke. In the same way, a listener
    // removed by an earlier one still gets this call.
    auto listeners = _listeners;
    // An empty std::function is skipped, since calling one throws.
    for (auto& [id, fn] : listeners)
        if (fn) fn();
}

bool FieldCodec<EventList>::Read(const Json& j, EventList& v, FieldReadContext& ctx) {
    if (!j.is_array()) {
        ctx.Error("an event list is an array of {target, component, method, arg}");
        return false;
    }
    bool ok = true;
    // Comes after the array check, so a value of the wrong kind leaves the old list alone. From
    // here on good entries are kept and bad ones dropped: three entries with a faulty second leave
    // two in the list and return false.
    v.entries.clear();
    for (const auto& e : j) {
        if (!e.is_object() || !e.contains("method") || !e["method"].is_string()) {
            ctx.Error("an event entry needs a method name");
            ok = false;
            continue;
        }
        EventList::Entry entry;
        entry.method = e["method"].get<std::string>();
        // Filled directly instead of through Typed, so that messages carry the event's method name
        // and both typed reads below can report before the entry is dropped.
        std::vector<std::string> sink;
        const jsonread::Place at{"event '" + entry.method + "'", &sink};
        bool typed = true;
        if (const Json* c = jsonread::Member(e, "component")) typed = jsonread::String(*c, entry.component, at, "component");
        const Json* single = nullptr;
        if (const Json* t = jsonread::Member(e, "target"); t && t->is_object()) single = jsonread::Member(*t, "singleton");
        // The read stands first in the && so that it reports its own error even when the component
        // name was already bad.
        if (single) typed = jsonread::String(*single, entry.singletonType, at, "target.singleton") && typed;
        for (auto& m : sink) ctx.Error(m);
        if (!typed) {
            ok = false;
            continue;
        }
        if (e.contains("target")) {
            const Json& t = e["target"];
            if (single) {
                if (!ComponentRegistry::Find(entry.singletonType)) {
                    ctx.Error("unknown singleton type '" + entry.singletonType + "'");
                    ok = false;
                    continue;
                }
            } else {
                GameObject* go = nullptr;
                // A null target is accepted: go stays null and the entry is kept without a target
                // object.
                bool isNull = false;
                if (!detail::ReadRefTarget(t, go, ctx, isNull)) {
                    ok = false;
                    continue;
                }
                entry.target = go;
            }
        }
        // Checked at load so that a wrong name shows up with the scene file and not when the event
        // first fires. Entries for the object itself have no component type to check against, and
        // singleton entries without a component name are skipped too, so a wrong method there is
        // logged by Invoke.
        if (!entry.component.empty() && entry.component != "GameObject") {
            const TypeInfo* type = ComponentRegistry::Find(entry.component);
            if (!type) {
                ctx.Error("unknown component type '" + entry.component + "' in an event entry");
                ok = false;
                continue;
            }
            if (!type->FindMethod(entry.method)) {
                ctx.Error(entry.component + " has no method '" + entry.method + "'");
                ok = false;
                continue;
            }
        }
        if (e.contains("arg")) {
            // The order of the tests picks the Variant's type: true is a bool, 5 an int, 1.5 a
            // float. An integer too big for int, such as 3000000000, falls through to float and
            // may lose precision. The magnitude limit turns away numbers like 1e39 that a float
            // cannot hold. Without "arg" the entry keeps its default Variant.
            const Json& a = e["arg"];
            if (a.is_boolean()) entry.arg = Variant(a.get<bool>());
            else if (a.is_number_integer() && a.get<int64_t>() >= std::numeric_limits<int>::min() &&
                     a.get<int64_t>() <= std::numeric_limits<int>::max())
                entry.arg = Variant(int(a.get<int64_t>()));
            else if (a.is_number() && std::isfinite(a.get<double>()) && std::fabs(a.get<double>()) < 3e38)
                entry.arg = Variant(a.get<float>());
            else if (a.is_string()) entry.arg = Variant(a.get<std::string>());
            else {
                ctx.Error("event '" + entry.method + "': arg: expected a boolean, a number or a string, got " + jsonread::KindOf(a));
                ok = false;
                continue;
            }
        }
        v.entries.push_back(std::move(entry));
    }
    return ok;
}

void FieldCodec<EventList>::Write(Json& o, const EventList& v) {
    o = Json::array();
    for (const auto& e : v.entries) {
        Json item = Json::object();
        item["component"] = e.component;
        item["method"] = e.method;
        o.push_back(std::move(item));
    }
}

// Redirects targets inside the instantiated template to their copies. A target missing from the
// table, such as an object outside the template, stays as it is, and singleton entries need
// nothing because Invoke finds their object by type.
void FieldCodec<EventList>::Remap(EventList& v, const RemapTable& t) {
    for (auto& e : v.entries)
        if (GameObject* go = e.target.get())
            if (Object* copy = t.Find(go)) e.target = static_cast<GameObject*>(copy);
}

}  // namespace bw
