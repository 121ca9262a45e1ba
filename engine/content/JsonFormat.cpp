// The canonical JSON layout of content files.
#include "engine/content/JsonFormat.h"

namespace bw {

namespace {

// Text outside ASCII is written as it is, not escaped, and invalid UTF-8 is replaced instead of
// making dump throw.
std::string Scalar(const Json& v) { return v.dump(-1, ' ', false, Json::error_handler_t::replace); }

bool IsContainer(const Json& v) { return v.is_object() || v.is_array(); }

// The one-line form, or empty when the value must be spread over lines.
std::string Inline(const Json& v, bool top) {
    if (!IsContainer(v)) return Scalar(v);
    if (v.empty()) return v.is_object() ? "{}" : "[]";
    std::string s = v.is_object() ? "{ " : "[";
    bool first = true;
    for (auto it = v.begin(); it != v.end(); ++it) {
        // Arrays may nest one level below the top: [[1, 2], [3, 4]] can stay on one line, but
        // [[[1]]] cannot.
        if (it->is_object() || (it->is_array() && !top)) return "";  // objects inside never stay on one line
        std::string inner = Inline(*it, false);
        // Empty can only mean "must be spread", since even an empty string is written with its two
        // quotes.
        if (inner.empty()) return "";
        if (!first) s += ", ";
        first = false;
        if (v.is_object()) s += Scalar(Json(it.key())) + ": ";
        s += inner;
    }
    s += v.is_object() ? " }" : "]";
    return s;
}

bool AllNumbers(const Json& v) {
    if (!v.is_array() || v.empty()) return false;
    for (const Json& e : v)
        if (!e.is_number()) return false;
    return true;
}

// column is where the value starts on its line, after any indent and key, so a long key leaves
// less room for the one-line form.
void Write(const Json& v, int indent, int column, std::string& out) {
    if (!IsContainer(v)) {
        out += Scalar(v);  // however long: a string is never split
        return;
    }
    const std::string pad(size_t(indent) * 2, ' ');
    const std::string padIn(size_t(indent + 1) * 2, ' ');
    std::string one = Inline(v, true);
    if (!one.empty() && int(one.size()) <= kJsonInlineWidth && column + int(one.size()) <= kJsonLineWidth) {
        out += one;
        return;
    }
    if (AllNumbers(v)) {
        // Packed: as many numbers per line as fit.
        out += "[\n" + padIn;
        int col = int(padIn.size());
        for (size_t i = 0; i < v.size(); ++i) {
            std::string n = Scalar(v[i]) + (i + 1 < v.size() ? "," : "");
            // The extra 1 is the space before the number. The first number on a line is always
            // written, even if too wide, so no line is left blank.
            if (col > int(padIn.size()) && col + 1 + int(n.size()) > kJsonLineWidth) {
                out += "\n" + padIn;
                col = int(padIn.size());
            } else if (col > int(padIn.size())) {
                out += " ";
                ++col;
            }
            out += n;
            col += int(n.size());
        }
        out += "\n" + pad + "]";
        return;
    }
    out += v.is_object() ? "{\n" : "[\n";
    size_t i = 0;
    for (auto it = v.begin(); it != v.end(); ++it, ++i) {
        out += padIn;
        int col = int(padIn.size());
        if (v.is_object()) {
            std::string key = Scalar(Json(it.key())) + ": ";
            out += key;
            col += int(key.size());
        }
        Write(*it, indent + 1, col, out);
        // JSON allows no comma after the last element.
        if (i + 1 < v.size()) out += ",";
        out += "\n";
    }
    out += pad + (v.is_object() ? "}" : "]");
}

}  // namespace

std::string FormatJson(const Json& value) {
    std::string out;
    Write(value, 0, 0, out);
    // The file ends with exactly one newline, because Write adds none after the outermost value.
    out += "\n";
    return out;
}

}  // namespace bw
