// Loading and querying the layer collision matrix.
#include "engine/physics/LayerTable.h"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/core/JsonRead.h"

namespace bw {

// Holds which of 32 layers collide, as one 32-bit mask per layer, together with the layer names.
// LoadFile reads a file's text and passes it to LoadJson, which wraps Parse and turns exceptions
// into an error string. Parse checks names first, then the pairs that refer to them, and replaces
// the members only after everything has passed. Both halves of a pair are written together, so a
// lookup gives the same answer in either order.
LayerCollisionTable::LayerCollisionTable() {
    SetAll(true);
    _names[0] = "Default";
}

void LayerCollisionTable::Set(int a, int b, bool collide) {
    if (a < 0 || a >= 32 || b < 0 || b >= 32) return;
    if (collide) {
        // Set(2, 5, true) sets bit 5 in row 2 and bit 2 in row 5. The unsigned 1u matters for
        // layer 31, whose bit is the top one.
        _rows[size_t(a)] |= 1u << b;
        _rows[size_t(b)] |= 1u << a;
    } else {
        _rows[size_t(a)] &= ~(1u << b);
        _rows[size_t(b)] &= ~(1u << a);
    }
}

void LayerCollisionTable::SetAll(bool collide) { _rows.fill(collide ? 0xffffffffu : 0u); }

int LayerCollisionTable::NameToLayer(std::string_view name) const {
    // Unnamed layers hold empty strings, so an empty name would otherwise match the first of them.
    if (name.empty()) return -1;
    for (int i = 0; i < 32; ++i)
        if (_names[size_t(i)] == name) return i;
    return -1;
}

std::string_view LayerCollisionTable::LayerToName(int layer) const {
    if (layer < 0 || layer >= 32) return {};
    // The view points into _names, so it must not be kept across a successful load. An unnamed
    // layer gives an empty view, as an index out of range does.
    return _names[size_t(layer)];
}

bool LayerCollisionTable::LoadJson(std::string_view text, std::string_view sourceName, std::string& error) {
    // The loader's edge: nothing the JSON library throws leaves it.
    try {
        return Parse(text, sourceName, error);
    } catch (const std::exception& e) {
        error = std::string(sourceName) + ": unreadable: " + e.what();
        return false;
    }
}

bool LayerCollisionTable::Parse(std::string_view text, std::string_view sourceName, std::string& error) {
    using nlohmann::json;
    json doc;
    auto fail = [&](const std::string& what) {
        error = std::string(sourceName) + ": " + what;
        return false;
    };
    if (std::string err; !jsonread::Parse(text, doc, err)) return fail(err);
    if (!doc.is_object()) return fail(jsonread::Expected("an object", doc));
    const json* layers = doc.contains("layers") ? &doc["layers"] : nullptr;
    if (!layers || !layers->is_object()) return fail("missing object \"layers\" (name -> index)");

    std::array<std::string, 32> names{};
    for (auto it = layers->begin(); it != layers->end(); ++it) {
        int idx = -1;
        std::vector<std::string> why;
        // The limits 0 and 31 keep idx valid for the array access below.
        if (!jsonread::Integer(it.value(), idx, jsonread::Place{"layers", &why}, it.key(), 0, 31)) return fail(why.front());
        // An empty string marks a free slot in names, so the duplicate check below depends on real
        // names not being empty.
        if (it.key().empty()) return fail("empty layer name");
        if (!names[size_t(idx)].empty())
            return fail("layers \"" + names[size_t(idx)] + "\" and \"" + it.key() + "\" share an index");
        names[size_t(idx)] = it.key();
    }
    // Searches the names just read; NameToLayer would still answer from the table being replaced.
    auto find = [&](const std::string& n) {
        for (int i = 0; i < 32; ++i)
            if (names[size_t(i)] == n) return i;
        return -1;
    };

    // Rows list the layers each layer collides with; the matrix is symmetric, so listing a pair once suffices.
    std::array<uint32_t, 32> rows{};
    // The new rows start at zero, so a pair that is not listed does not collide, the opposite of a
    // newly constructed table. A layer collides with itself only if it lists itself.
    const json* collide = doc.contains("collide") ? &doc["collide"] : nullptr;
    if (!collide || !collide->is_object()) return fail("missing object \"collide\" (layer -> [layers])");
    for (auto it = collide->begin(); it != collide->end(); ++it) {
        int a = find(it.key());
        if (a < 0) return fail("\"collide\" names unknown layer \"" + it.key() + "\"");
        if (!it.value().is_array()) return fail("\"collide\"." + it.key() + " is not an array");
        for (const auto& other : it.value()) {
            if (!other.is_string()) return fail("\"collide\"." + it.key() + " holds a non-string");
            int b = find(other.get<std::string>());
            if (b < 0) return fail("\"collide\"." + it.key() + " names unknown layer \"" + other.get<std::string>() + "\"");
            rows[size_t(a)] |= 1u << b;
            rows[size_t(b)] |= 1u << a;
        }
    }
    // Nothing below this point can return an error, so a refused file leaves the old names and
    // rows in force.
    _names = names;
    _rows = rows;
    return true;
}

bool LayerCollisionTable::LoadFile(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot open";
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    // The path doubles as the source name, so parse errors name the file too.
    return LoadJson(ss.str(), path, error);
}

}  // namespace bw
