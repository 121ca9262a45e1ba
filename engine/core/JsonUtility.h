// JsonUtility: a component's or plain record's fields to JSON text and back (saved object states).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Reflection.h"

namespace bw {

class Component;

// Which fields ToJson writes and FromJsonOverwrite applies.
enum class JsonFields {
    All,        // every field of the table
    SavedOnly,  // no DoNotSave fields: written texts never hold them, and a stored text that does
                // cannot rewire authored references
};

class JsonUtility {
public:
    // Every field of the table, base class first, each class in declaration order; DoNotSave fields
    // included (removing them is up to the caller). The pretty form puts one member per line as
    //     "name": value
    // with 4-space indentation, a comma directly after every value but the last, and nested objects
    // and arrays opening on their member's line. 3-vectors are {"x","y","z"}, quaternions add "w",
    // enums are ints. Numbers are locale-independent and read back to the same float: the shortest
    // such text, with ".0" on whole values. Strings are escaped, so no value holds a raw line break.
    // (A double field whose value is exactly some float is written in that float's form as well, and
    // reads back within half a float step.) NaN and infinities have no JSON form and are written as null.
    static std::string ToJson(const Component& c, bool prettyPrint = true, JsonFields which = JsonFields::All);

    // Members present overwrite fields, absent members leave them as they are, unknown members are
    // ignored. Returns false, changing nothing, when the text is not a JSON object; the parser's
    // message is then the first line of `errors`. A member of the wrong kind is reported in `errors`
    // and left out while the others still apply (the call then returns true).
    static bool FromJsonOverwrite(std::string_view json, Component& c, std::vector<std::string>* errors = nullptr,
                                  JsonFields which = JsonFields::All);

    // Plain records with their own `static void DescribeFields(FieldTable&)`.
    template <PlainRecord S>
    static std::string ToJson(const S& record, bool prettyPrint = true, JsonFields which = JsonFields::All) {
        return ToJson(static_cast<const void*>(&record), RecordFields<S>(), prettyPrint, which);
    }
    template <PlainRecord S>
    static bool FromJsonOverwrite(std::string_view json, S& record, std::vector<std::string>* errors = nullptr,
                                  JsonFields which = JsonFields::All) {
        return FromJsonOverwrite(json, static_cast<void*>(&record), RecordFields<S>(), errors, which);
    }

    // The table-driven forms behind the above. `owner` is what FieldInfo::Addr takes: a Component*
    // for component tables, the record itself for record tables.
    static std::string ToJson(const void* owner, const FieldTable& table, bool prettyPrint = true,
                              JsonFields which = JsonFields::All);
    static bool FromJsonOverwrite(std::string_view json, void* owner, const FieldTable& table,
                                  std::vector<std::string>* errors = nullptr, JsonFields which = JsonFields::All);
    static std::string ToJson(const void* owner, const TypeInfo& type, bool prettyPrint = true,
                              JsonFields which = JsonFields::All) {
        return ToJson(owner, type.table, prettyPrint, which);
    }
    static bool FromJsonOverwrite(std::string_view json, void* owner, const TypeInfo& type,
                                  std::vector<std::string>* errors = nullptr, JsonFields which = JsonFields::All) {
        return FromJsonOverwrite(json, owner, type.table, errors, which);
    }

    // Writes any JSON value in the same form as ToJson.
    static std::string Dump(const Json& value, bool prettyPrint = true);
};

} // namespace bw
