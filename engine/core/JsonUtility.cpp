// JsonUtility: writes field tables as JSON text in a fixed pretty form and overwrites fields from text.
#include "engine/core/JsonUtility.h"

#include "engine/base/Log.h"
#include "engine/core/Component.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace bw {
namespace {

// Turns field tables into JSON text and applies such text back to fields. For writing, ToJson has
// each field's codec fill one member of a JSON object, and Dump passes that object to the
// recursive Write, which appends to a single output string. For reading, FromJsonOverwrite parses
// the whole text first and then hands each known member to its field's codec. Codec errors are
// gathered in a context and do not stop the remaining members.
void AppendIndent(std::string& out, int depth) { out.append(static_cast<size_t>(depth) * 4, ' '); }

// Length of the valid UTF-8 sequence starting at s[i], or 0 when it is not one.
size_t Utf8Length(std::string_view s, size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    size_t n = 0;
    uint32_t cp = 0;
    // ASCII is its own sequence. Otherwise the lead byte gives the length and the top bits of the
    // code point: for C3 A9, n is 2 and cp starts as 3, then the loop makes it 3 << 6 | 0x29 =
    // 0xE9.
    if (b < 0x80) return 1;
    if ((b & 0xE0) == 0xC0) n = 2, cp = b & 0x1F;
    else if ((b & 0xF0) == 0xE0) n = 3, cp = b & 0x0F;
    else if ((b & 0xF8) == 0xF0) n = 4, cp = b & 0x07;
    else return 0;
    // A sequence cut off by the end of the text is rejected before the loop could read past it.
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not text.
    static constexpr uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    // kMin holds the smallest code point that needs n bytes. C0 80 decodes to 0, below kMin[2] =
    // 0x80, so it is refused as overlong.
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

void AppendString(std::string& out, std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        switch (c) {
        case '"': out += "\\\""; ++i; continue;
        case '\\': out += "\\\\"; ++i; continue;
        case '\n': out += "\\n"; ++i; continue;
        case '\r': out += "\\r"; ++i; continue;
        case '\t': out += "\\t"; ++i; continue;
        case '\b': out += "\\b"; ++i; continue;
        case '\f': out += "\\f"; ++i; continue;
        default: break;
        }
        if (c < 0x20) {
            out += "\\u00";
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
            ++i;
            continue;
        }
        const size_t n = Utf8Length(s, i);
        if (n == 0) {
            out += "\\ufffd";  // a stray byte would make the whole text unreadable
            // Only one byte is skipped, so valid text right after a stray byte is still kept.
            ++i;
            continue;
        }
        out.append(s.substr(i, n));
        i += n;
    }
    out.push_back('"');
}

// Field values arrive as doubles; one that is exactly a float is written as the shortest text that
// reads back to that float (0.1f gives "0.1", not "0.10000000149011612").
void AppendNumber(std::string& out, double d) {
    if (!std::isfinite(d)) {
        out += "null";
        return;
    }
    char buf[64];
    std::to_chars_result r;
    const auto f = static_cast<float>(d);
    // The float overload of to_chars gives the shortest text for a float, so it is chosen only
    // when the round trip through float loses nothing.
    if (static_cast<double>(f) == d)
        r = std::to_chars(buf, buf + sizeof buf, f);
    else
        r = std::to_chars(buf, buf + sizeof buf, d);
    std::string_view text(buf, static_cast<size_t>(r.ptr - buf));
    out += text;
    // Whole values come out of to_chars without a point, so 1 becomes 1.0 and parses as a
    // floating-point number again. Text with an exponent, such as 1e+20, already does and is left
    // alone.
    if (text.find_first_of(".e") == std::string_view::npos) out += ".0";
}

// The caller has already placed the cursor, so a value never indents its own first line. depth is
// the level of the line it opens on: members go one level deeper and the closing bracket returns
// to depth.
void Write(std::string& out, const Json& j, bool pretty, int depth) {
    switch (j.type()) {
    case Json::value_t::object: {
        if (j.empty()) {
            out += "{}";
            return;
        }
        out.push_back('{');
        size_t i = 0;
        for (auto it = j.begin(); it != j.end(); ++it, ++i) {
            if (pretty) {
                out.push_back('\n');
                AppendIndent(out, depth + 1);
            }
            AppendString(out, it.key());
            out += pretty ? ": " : ":";
            Write(out, it.value(), pretty, depth + 1);
            // The index exists only to tell the last member apart, as JSON allows no trailing
            // comma.
            if (i + 1 < j.size()) out.push_back(',');
        }
        if (pretty) {
            out.push_back('\n');
            AppendIndent(out, depth);
        }
        out.push_back('}');
        return;
    }
    case Json::value_t::array: {
        if (j.empty()) {
            out += "[]";
            return;
        }
        out.push_back('[');
        for (size_t i = 0; i < j.size(); ++i) {
            if (pretty) {
                out.push_back('\n');
                AppendIndent(out, depth + 1);
            }
            Write(out, j[i], pretty, depth + 1);
            if (i + 1 < j.size()) out.push_back(',');
        }
        if (pretty) {
            out.push_back('\n');
            AppendIndent(out, depth);
        }
        out.push_back(']');
        return;
    }
    case Json::value_t::string: AppendString(out, j.get_ref<const std::string&>()); return;
    case Json::value_t::boolean: out += j.get<bool>() ? "true" : "false"; return;
    case Json::value_t::number_integer: {
        char buf[32];
        auto r = std::to_chars(buf, buf + sizeof buf, j.get<std::int64_t>());
        out.append(buf, r.ptr);
        return;
    }
    // Kept apart from the signed case because values above the int64 maximum, such as
    // 18446744073709551615, would not fit there.
    case Json::value_t::number_unsigned: {
        char buf[32];
        auto r = std::to_chars(buf, buf + sizeof buf, j.get<std::uint64_t>());
        out.append(buf, r.ptr);
        return;
    }
    case Json::value_t::number_float: AppendNumber(out, j.get<double>()); return;
    // JSON has no binary type, so the bytes become an array of numbers, on one line even in the
    // pretty form.
    case Json::value_t::binary: {
        out.push_back('[');
        const auto& bytes = j.get_binary();
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (i) out.push_back(',');
            out += std::to_string(bytes[i]);
        }
        out.push_back(']');
        return;
    }
    case Json::value_t::null:
    case Json::value_t::discarded: out += "null"; return;
    }
}

// The class that owns the table, for messages: the declaring class of its last field.
std::string_view TableName(const FieldTable& table) {
    // Tables list base class fields first, so the last field belongs to the most derived class
    // that declares any.
    return table.fields().empty() ? std::string_view("record") : std::string_view(table.fields().back().declaringClass);
}

class OverwriteContext final : public FieldReadContext {};

} // namespace

std::string JsonUtility::Dump(const Json& value, bool prettyPrint) {
    std::string out;
    Write(out, value, prettyPrint, 0);
    return out;
}

std::string JsonUtility::ToJson(const void* owner, const FieldTable& table, bool prettyPrint, JsonFields which) {
    Json obj = Json::object();
    for (const FieldInfo& f : table.fields()) {
        // Filtering comes before the duplicate check, so a field left out here does not claim its
        // name.
        if (which == JsonFields::SavedOnly && f.doNotSave()) continue;
        // The first field of a name wins, which in table order is the one nearest the base class.
        if (obj.contains(f.name)) {
            // Two members of one name would make the text ambiguous to read and to cut.
            Debug::LogError("JsonUtility: {0} declares the field '{1}' twice; the one from {2} is not written",
                            TableName(table), f.name, f.declaringClass);
            continue;
        }
        // Indexing inserts a null member, and the codec then fills it in place through the
        // reference.
        Json& v = obj[f.name];
        f.access->Write(v, f.Addr(owner));
    }
    return Dump(obj, prettyPrint);
}

std::string JsonUtility::ToJson(const Component& c, bool prettyPrint, JsonFields which) {
    // The conversion to void* starts from a Component pointer because that is what FieldInfo::Addr
    // expects to get back. Starting from a derived class pointer could give another address under
    // multiple inheritance.
    return ToJson(static_cast<const void*>(&c), c.GetTypeInfo().table, prettyPrint, which);
}

bool JsonUtility::FromJsonOverwrite(std::string_view json, void* owner, const FieldTable& table,
                                    std::vector<std::string>* errors, JsonFields which) {
    Json parsed;
    try {
        parsed = Json::parse(json.begin(), json.end());
    } catch (const Json::exception& e) {
        if (errors) errors->push_back(e.what());
        return false;
    }
    // Arrays, numbers and other valid JSON stop here, before any field has been touched.
    if (!parsed.is_object()) {
        if (errors) errors->push_back(std::string("expected a JSON object, found ") + parsed.type_name());
        return false;
    }
    OverwriteContext ctx;
    // The loop follows the text and not the table, which is what leaves fields without a member
    // unchanged.
    for (auto it = parsed.begin(); it != parsed.end(); ++it) {
        const FieldInfo* f = table.FindField(it.key());
        if (!f) continue;
        if (which == JsonFields::SavedOnly && f->doNotSave()) continue;
        // Set before Read so that an error raised for this member carries its field name.
        ctx.where = f->name;
        try {
            f->access->Read(it.value(), f->Addr(owner), ctx);
        } catch (const std::exception& e) {
            // A codec that trips over an unexpected value must not take the rest of the state with it.
            ctx.Error(e.what());
        }
    }
    // Appended after whatever the caller's list already holds. The result is true even with errors
    // here, so a caller that cares about single fields must look at the list.
    if (errors) errors->insert(errors->end(), ctx.errors.begin(), ctx.errors.end());
    return true;
}

bool JsonUtility::FromJsonOverwrite(std::string_view json, Component& c, std::vector<std::string>* errors,
                                    JsonFields which) {
    return FromJsonOverwrite(json, static_cast<void*>(&c), c.GetTypeInfo().table, errors, which);
}

} // namespace bw
