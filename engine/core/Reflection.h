// Type information, field tables and methods callable by name: the engine's only reflection.
// One table per component type serves scene loading, saved JSON state, instantiation and debugging.
#pragma once
#include <cmath>
#include <cstdint>
#include <limits>
#include <functional>
#include <concepts>
#include <map>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/EnumNames.h"
#include "engine/core/Layers.h"
#include "engine/core/Resources.h"
#include "engine/core/Variant.h"
#include "engine/math/AnimationCurve.h"
#include "engine/math/Color.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"

namespace bw {

using Json = nlohmann::ordered_json;

class Object;
class GameObject;
class Component;
class TypeInfo;
class ContentCheck;

enum class Visibility : uint8_t { Public, Protected, Private };

namespace FieldFlags {
constexpr uint32_t None = 0;
constexpr uint32_t DoNotSave = 1u << 0;   // left out of saved states
constexpr uint32_t Serialized = 1u << 1;  // a non-public field that is still serialised
constexpr uint32_t Editor = 1u << 2;      // set by the scene author (references, templates, tuning)
}  // namespace FieldFlags

// Resolves references while fields are read from a scene file, and collects errors.
class FieldReadContext {
public:
    virtual ~FieldReadContext() = default;
    // An object of the same file, by id or by slash-separated path. Null when unknown.
    virtual GameObject* ResolveRef(const std::string& idOrPath) { return nullptr; }
    // A template (prefab asset), by path under content/prefabs. Null when missing.
    virtual GameObject* ResolvePrefab(const std::string& path) { return nullptr; }
    // Scene building overrides it to keep the object path and the field apart for the content checker.
    virtual void Error(const std::string& message);
    std::string where;  // "file: object path: field" prefix for errors
    std::vector<std::string> errors;
};

// Original-to-copy object map used when a template is instantiated.
class RemapTable {
public:
    void Add(const Object* original, Object* copy) { _map[original] = copy; }
    Object* Find(const Object* original) const {
        auto it = _map.find(original);
        return it == _map.end() ? nullptr : it->second;
    }

private:
    std::unordered_map<const Object*, Object*> _map;
};

// Per-type field behaviour. Specialised for each field kind the engine knows; modules may add their own.
template <class T, class Enable = void>
struct FieldCodec;

struct FieldAccess {
    virtual ~FieldAccess() = default;
    virtual void* Addr(void* owner) const = 0;
    virtual bool Read(const Json& j, void* field, FieldReadContext& ctx) const = 0;
    virtual void Write(Json& out, const void* field) const = 0;
    virtual void Copy(void* dst, const void* src) const = 0;
    virtual void Remap(void* field, const RemapTable& table) const = 0;
};

struct FieldInfo {
    std::string name;
    std::string declaringClass;
    Visibility visibility = Visibility::Public;
    uint32_t flags = 0;
    std::shared_ptr<const FieldAccess> access;
    // The documented range of a number field (scene files outside it are errors); open when not given.
    double min = -std::numeric_limits<double>::infinity();
    double max = std::numeric_limits<double>::infinity();

    bool hasRange() const { return std::isfinite(min) || std::isfinite(max); }
    bool doNotSave() const { return flags & FieldFlags::DoNotSave; }
    // Owner is a Component* for component types, or the struct itself for plain records.
    void* Addr(void* owner) const { return access->Addr(owner); }
    const void* Addr(const void* owner) const { return access->Addr(const_cast<void*>(owner)); }
};

struct MethodInfo {
    std::string name;
    int argCount = 0;
    std::function<void(void* owner, const Variant& arg)> call;
};

namespace detail {
template <class C>
C* OwnerCast(void* owner) {
    if constexpr (std::is_base_of_v<Component, C>) return static_cast<C*>(static_cast<Component*>(owner));
    else return static_cast<C*>(owner);
}
template <class C, class M>
struct FieldAccessImpl final : FieldAccess {
    M C::*ptr;
    explicit FieldAccessImpl(M C::*p) : ptr(p) {}
    void* Addr(void* owner) const override { return &(OwnerCast<C>(owner)->*ptr); }
    bool Read(const Json& j, void* f, FieldReadContext& ctx) const override {
        return FieldCodec<M>::Read(j, *static_cast<M*>(f), ctx);
    }
    void Write(Json& out, const void* f) const override { FieldCodec<M>::Write(out, *static_cast<const M*>(f)); }
    void Copy(void* d, const void* s) const override { *static_cast<M*>(d) = *static_cast<const M*>(s); }
    void Remap(void* f, const RemapTable& t) const override { FieldCodec<M>::Remap(*static_cast<M*>(f), t); }
};

template <class T>
T ArgAs(const Variant& v) {
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<U, bool>) return v.AsBool();
    else if constexpr (std::is_same_v<U, int>) return v.AsInt();
    else if constexpr (std::is_same_v<U, float>) return v.AsFloat();
    else if constexpr (std::is_enum_v<U>) return static_cast<U>(v.AsInt());
    else if constexpr (std::is_same_v<U, std::string> || std::is_same_v<U, std::string_view>) return v.AsString();
    else static_assert(sizeof(U) == 0, "methods callable by name take none or one bool/int/float/enum/string");
}
}  // namespace detail

class FieldTable {
public:
    FieldTable() = default;

    template <class C, class M>
    FieldTable& Public(std::string_view name, M C::*p, uint32_t flags = 0) {
        return Add(name, p, Visibility::Public, flags);
    }
    template <class C, class M>
    FieldTable& Protected(std::string_view name, M C::*p, uint32_t flags = 0) {
        return Add(name, p, Visibility::Protected, flags | FieldFlags::Serialized);
    }
    template <class C, class M>
    FieldTable& Serialized(std::string_view name, M C::*p, uint32_t flags = 0) {
        return Add(name, p, Visibility::Private, flags | FieldFlags::Serialized);
    }
    // A private field set by the scene author.
    template <class C, class M>
    FieldTable& Editor(std::string_view name, M C::*p, uint32_t flags = 0) {
        return Add(name, p, Visibility::Private, flags | FieldFlags::Serialized | FieldFlags::Editor);
    }

    template <class C, class R, class... A>
    FieldTable& Method(std::string_view name, R (C::*fn)(A...)) {
        static_assert(sizeof...(A) <= 1, "methods callable by name take at most one argument");
        MethodInfo m;
        m.name = std::string(name);
        m.argCount = int(sizeof...(A));
        m.call = [fn](void* owner, const Variant& arg) {
            C* self = detail::OwnerCast<C>(owner);
            if constexpr (sizeof...(A) == 0) (self->*fn)();
            else (self->*fn)(detail::ArgAs<A...>(arg));
        };
        _methods.push_back(std::move(m));
        return *this;
    }

    // The documented range of the field described last: t.Public("volume", &S::volume).Range(0, 1).
    FieldTable& Range(double min, double max) {
        if (!_fields.empty()) {
            _fields.back().min = min;
            _fields.back().max = max;
        }
        return *this;
    }

    const std::vector<FieldInfo>& fields() const { return _fields; }
    const std::vector<MethodInfo>& methods() const { return _methods; }
    const FieldInfo* FindField(std::string_view name) const;
    const MethodInfo* FindMethod(std::string_view name) const;

    void SetCurrentClass(std::string name) { _currentClass = std::move(name); }
    void Append(const FieldTable& base);

private:
    template <class C, class M>
    FieldTable& Add(std::string_view name, M C::*p, Visibility vis, uint32_t flags) {
        FieldInfo f;
        f.name = std::string(name);
        f.declaringClass = _currentClass;
        f.visibility = vis;
        f.flags = flags;
        f.access = std::make_shared<detail::FieldAccessImpl<C, M>>(p);
        _fields.push_back(std::move(f));
        return *this;
    }
    std::string _currentClass;
    std::vector<FieldInfo> _fields;
    std::vector<MethodInfo> _methods;
};

// What the engine knows of a component type: name, base, factory, fields, methods and which hooks it has.
class TypeInfo {
public:
    std::string name;
    const TypeInfo* base = nullptr;
    Component* (*create)() = nullptr;
    FieldTable table;  // every field, base class first, each class in declaration order
    int executionOrder = 0;
    bool hasUpdate = false, hasLateUpdate = false, hasFixedUpdate = false;
    // Calls one per-frame hook (0 Update, 1 LateUpdate, 2 FixedUpdate) on each live entry of a run of the frame's
    // list, without a virtual call for the components of exactly this type, so the hook inlines into the loop.
    // Null where the type has no such hook or is abstract; the engine then calls the hook virtually.
    using HookRunner = void (*)(Component* const* first, Component* const* last);
    HookRunner runHook[3] = {nullptr, nullptr, nullptr};
    bool hasAnimatorMove = false, hasAnimatorIK = false;  // the animation module calls these only where overridden
    // The type's own content check (a static CheckContent beside DescribeFields), without its bases'.
    void (*check)(const Component&, ContentCheck&) = nullptr;
    std::type_index type = typeid(void);

    bool IsA(const TypeInfo& other) const {
        for (const TypeInfo* t = this; t; t = t->base)
            if (t == &other) return true;
        return false;
    }
    const FieldInfo* FindField(std::string_view n) const { return table.FindField(n); }
    const MethodInfo* FindMethod(std::string_view n) const { return table.FindMethod(n); }

    template <class T>
    static const TypeInfo& Of();
};

// The names scene files use to create components.
class ComponentRegistry {
public:
    template <class T>
    static const TypeInfo& Register() {
        const TypeInfo& t = TypeInfo::Of<T>();
        Add(t);
        return t;
    }
    static void Add(const TypeInfo& t);
    static const TypeInfo* Find(std::string_view name);
    static const std::vector<const TypeInfo*>& All();
};

// Plain records (nested serialisable structs) carry a field table of their own.
template <class S>
const FieldTable& RecordFields() {
    static const FieldTable table = [] {
        FieldTable t;
        t.SetCurrentClass(typeid(S).name());
        S::DescribeFields(t);
        return t;
    }();
    return table;
}

template <class T>
concept PlainRecord = requires(FieldTable& t) { T::DescribeFields(t); } && !std::is_base_of_v<Component, T>;

// ---- codecs for the built-in kinds ----
namespace detail {
bool ReadFloats(const Json& j, float* out, int n, const char* const* names, FieldReadContext& ctx);
}

template <>
struct FieldCodec<bool> {
    static bool Read(const Json& j, bool& v, FieldReadContext& ctx);
    static void Write(Json& o, const bool& v) { o = v; }
    static void Remap(bool&, const RemapTable&) {}
};
template <>
struct FieldCodec<int> {
    static bool Read(const Json& j, int& v, FieldReadContext& ctx);
    static void Write(Json& o, const int& v) { o = v; }
    static void Remap(int&, const RemapTable&) {}
};
template <>
struct FieldCodec<uint32_t> {
    static bool Read(const Json& j, uint32_t& v, FieldReadContext& ctx);
    static void Write(Json& o, const uint32_t& v) { o = v; }
    static void Remap(uint32_t&, const RemapTable&) {}
};
template <>
struct FieldCodec<float> {
    static bool Read(const Json& j, float& v, FieldReadContext& ctx);
    static void Write(Json& o, const float& v) { o = v; }
    static void Remap(float&, const RemapTable&) {}
};
template <>
struct FieldCodec<double> {
    static bool Read(const Json& j, double& v, FieldReadContext& ctx);
    static void Write(Json& o, const double& v) { o = v; }
    static void Remap(double&, const RemapTable&) {}
};
template <>
struct FieldCodec<std::string> {
    static bool Read(const Json& j, std::string& v, FieldReadContext& ctx);
    static void Write(Json& o, const std::string& v) { o = v; }
    static void Remap(std::string&, const RemapTable&) {}
};
namespace detail {
template <class E>
concept NamedEnum = std::is_enum_v<E> && requires(const E* e) {
    { BwEnumNames(e) } -> std::convertible_to<std::span<const char* const>>;
};
// Reads a name or a number into an index; the number must lie in [lo, hi].
bool ReadEnumIndex(const Json& j, long long& out, long long lo, long long hi, std::span<const char* const> names,
                   FieldReadContext& ctx);
}  // namespace detail

// The names of a named enum, empty for others (debug menus and error lines use them).
template <class E>
std::span<const char* const> EnumNames() {
    if constexpr (detail::NamedEnum<E>) return BwEnumNames(static_cast<const E*>(nullptr));
    else return {};
}

template <class E>
struct FieldCodec<E, std::enable_if_t<std::is_enum_v<E>>> {
    static bool Read(const Json& j, E& v, FieldReadContext& ctx) {
        using U = std::underlying_type_t<E>;
        std::span<const char* const> names = EnumNames<E>();
        long long lo = names.empty() ? (long long)std::numeric_limits<U>::min() : 0;
        long long hi = names.empty() ? (long long)std::numeric_limits<U>::max() : (long long)names.size() - 1;
        if constexpr (std::is_unsigned_v<U> && sizeof(U) >= sizeof(long long)) hi = std::numeric_limits<long long>::max();
        long long i = 0;
        if (!detail::ReadEnumIndex(j, i, lo, hi, names, ctx)) return false;
        v = static_cast<E>(i);
        return true;
    }
    static void Write(Json& o, const E& v) { o = static_cast<long long>(v); }
    static void Remap(E&, const RemapTable&) {}
};
template <>
struct FieldCodec<Vector2> {
    static bool Read(const Json& j, Vector2& v, FieldReadContext& ctx);
    static void Write(Json& o, const Vector2& v);
    static void Remap(Vector2&, const RemapTable&) {}
};
template <>
struct FieldCodec<Vector3> {
    static bool Read(const Json& j, Vector3& v, FieldReadContext& ctx);
    static void Write(Json& o, const Vector3& v);
    static void Remap(Vector3&, const RemapTable&) {}
};
template <>
struct FieldCodec<Vector4> {
    static bool Read(const Json& j, Vector4& v, FieldReadContext& ctx);
    static void Write(Json& o, const Vector4& v);
    static void Remap(Vector4&, const RemapTable&) {}
};
template <>
struct FieldCodec<Quaternion> {
    // Scene files may give Euler angles ([x,y,z] or {"euler":[...]}) or {"x","y","z","w"}.
    static bool Read(const Json& j, Quaternion& v, FieldReadContext& ctx);
    static void Write(Json& o, const Quaternion& v);
    static void Remap(Quaternion&, const RemapTable&) {}
};
template <>
struct FieldCodec<Color> {
    static bool Read(const Json& j, Color& v, FieldReadContext& ctx);
    static void Write(Json& o, const Color& v);
    static void Remap(Color&, const RemapTable&) {}
};
template <>
struct FieldCodec<LayerMask> {
    // An int, or a list of layer names.
    static bool Read(const Json& j, LayerMask& v, FieldReadContext& ctx);
    static void Write(Json& o, const LayerMask& v) { o = v.value; }
    static void Remap(LayerMask&, const RemapTable&) {}
};
template <>
struct FieldCodec<AnimationCurve> {
    // [[time, value, inTangent, outTangent], ...] or {"keys": [...]}.
    static bool Read(const Json& j, AnimationCurve& v, FieldReadContext& ctx);
    static void Write(Json& o, const AnimationCurve& v);
    static void Remap(AnimationCurve&, const RemapTable&) {}
};
template <class E>
struct FieldCodec<std::vector<E>> {
    static bool Read(const Json& j, std::vector<E>& v, FieldReadContext& ctx) {
        if (!j.is_array()) {
            ctx.Error("expected an array");
            return false;
        }
        std::vector<E> out;
        out.reserve(j.size());
        bool ok = true;
        for (const auto& e : j) {
            E item{};
            ok = FieldCodec<E>::Read(e, item, ctx) && ok;
            out.push_back(std::move(item));
        }
        v = std::move(out);
        return ok;
    }
    static void Write(Json& o, const std::vector<E>& v) {
        o = Json::array();
        for (const auto& e : v) {
            Json item;
            FieldCodec<E>::Write(item, e);
            o.push_back(std::move(item));
        }
    }
    static void Remap(std::vector<E>& v, const RemapTable& t) {
        for (auto& e : v) FieldCodec<E>::Remap(e, t);
    }
};

// Assets loaded through Resources: {"asset": "path"} or a plain path string; null for none.
bool ReadAssetPath(const Json& j, std::string& path, bool& isNull, FieldReadContext& ctx);
// The path an asset is written back as: the one the asset cache holds it under.
std::string AssetPathOf(const void* asset);

template <class A>
struct FieldCodec<std::shared_ptr<A>> {
    static bool Read(const Json& j, std::shared_ptr<A>& v, FieldReadContext& ctx) {
        std::string path;
        bool isNull = false;
        if (!ReadAssetPath(j, path, isNull, ctx)) return false;
        if (isNull) {
            v = nullptr;
            return true;
        }
        v = Resources::Load<A>(path);
        if (!v) {
            ctx.Error("missing asset '" + path + "'");
            return false;
        }
        return true;
    }
    static void Write(Json& o, const std::shared_ptr<A>& v) {
        if (!v) o = nullptr;
        else o = AssetPathOf(v.get());
    }
    static void Remap(std::shared_ptr<A>&, const RemapTable&) {}
};

// Plain records: written as objects with their own fields; absent members keep their values.
bool ReadRecord(const Json& j, void* record, const FieldTable& table, FieldReadContext& ctx);
void WriteRecord(Json& o, const void* record, const FieldTable& table);
void RemapRecord(void* record, const FieldTable& table, const RemapTable& t);

template <PlainRecord S>
struct FieldCodec<S> {
    static bool Read(const Json& j, S& v, FieldReadContext& ctx) { return ReadRecord(j, &v, RecordFields<S>(), ctx); }
    static void Write(Json& o, const S& v) { WriteRecord(o, &v, RecordFields<S>()); }
    static void Remap(S& v, const RemapTable& t) { RemapRecord(&v, RecordFields<S>(), t); }
};

}  // namespace bw
