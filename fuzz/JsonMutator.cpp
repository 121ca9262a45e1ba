// A structure-aware mutator for the JSON loaders: it parses the input, changes one value the way bad content
// does (a value of another type, an extreme number, a member deleted, an element repeated, a level of nesting
// added) and writes it back. Plain byte flips almost never get past the parser; these reach the loaders.
// Inputs that are not JSON fall back to libFuzzer's own mutations.
#include <cctype>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {
using Json = nlohmann::ordered_json;

// Every value of the tree, parents before children, without recursion.
void Collect(Json& root, std::vector<Json*>& out) {
    std::vector<Json*> todo{&root};
    while (!todo.empty() && out.size() < 20000) {
        Json* j = todo.back();
        todo.pop_back();
        out.push_back(j);
        if (j->is_object())
            for (auto& [k, v] : j->items()) todo.push_back(&v);
        else if (j->is_array())
            for (auto& v : *j) todo.push_back(&v);
    }
}

Json Extreme(std::mt19937_64& rng) {
    static const Json values[] = {0, -1, 1, 2147483647, 2147483648LL, -2147483649LL, 4294967296LL,
                                  9223372036854775807LL, Json(18446744073709551615ULL), 1e300, -1e300, 1e-300,
                                  3.4028235e38, 3.5e38, 0.5, -0.0, 1e9, 65536, 4096, 100000};
    return values[rng() % std::size(values)];
}

Json OtherType(const Json& j, std::mt19937_64& rng) {
    switch (rng() % 7) {
        case 0: return j.is_string() ? Json(7) : Json("x");
        case 1: return j.is_boolean() ? Json(1) : Json(true);
        case 2: return nullptr;
        case 3: return Json::array({j});
        case 4: return Json::object({{"x", j}});
        case 5: return Extreme(rng);
        default: return j.is_number() ? Json("#zz0000") : Json(1e300);
    }
}

bool MutateTree(Json& root, std::mt19937_64& rng) {
    std::vector<Json*> nodes;
    Collect(root, nodes);
    if (nodes.empty()) return false;
    Json& n = *nodes[rng() % nodes.size()];
    switch (rng() % 8) {
        case 0:
        case 1: n = OtherType(n, rng); return true;
        case 2:
            if (!n.is_number()) return false;
            n = Extreme(rng);
            return true;
        case 3:  // delete a member or an element
            if (n.is_object() && !n.empty()) {
                auto it = n.begin();
                std::advance(it, long(rng() % n.size()));
                n.erase(it);
                return true;
            }
            if (n.is_array() && !n.empty()) {
                n.erase(n.begin() + long(rng() % n.size()));
                return true;
            }
            return false;
        case 4:  // repeat an element many times
            if (n.is_array() && !n.empty()) {
                Json e = n[rng() % n.size()];
                size_t times = 1 + rng() % 64;
                for (size_t i = 0; i < times; ++i) n.push_back(e);
                return true;
            }
            return false;
        case 5:  // copy one member of an object into another place
            if (n.is_object() && !n.empty()) {
                auto it = n.begin();
                std::advance(it, long(rng() % n.size()));
                Json& other = *nodes[rng() % nodes.size()];
                if (other.is_object()) other[it.key()] = it.value();
                else return false;
                return true;
            }
            return false;
        case 6:  // nest the value one level deeper inside itself
            if (n.is_structured()) {
                Json copy = n;
                if (n.is_array()) n.push_back(copy);
                else n["children"] = Json::array({copy});
                return true;
            }
            return false;
        default:  // strings: empty, long, or a path that leaves the content folder
            if (!n.is_string()) return false;
            static const char* texts[] = {"", "../../etc/passwd", "%%%", "\xff\xfe", "a/b/c", "#12345678"};
            n = (rng() % 4 == 0) ? Json(std::string(size_t(rng() % 5000), 'a')) : Json(texts[rng() % std::size(texts)]);
            return true;
    }
}
}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
    std::mt19937_64 rng(seed);
    if (rng() % 5 != 0) {
        Json j = Json::parse(data, data + size, nullptr, false);
        if (!j.is_discarded()) {
            for (int tries = 0; tries < 8; ++tries) {
                if (!MutateTree(j, rng)) continue;
                // Invalid UTF-8 in strings is kept as replacement characters rather than thrown over.
                std::string out = j.dump(-1, ' ', false, Json::error_handler_t::replace);
                // Numbers the library cannot hold only exist as text: put one in place of a number now and then.
                if (rng() % 8 == 0) {
                    size_t p = out.find(':', size_t(rng() % (out.size() + 1)));
                    if (p != std::string::npos && p + 1 < out.size() && (std::isdigit((unsigned char)out[p + 1]) || out[p + 1] == '-')) {
                        size_t end = out.find_first_not_of("0123456789+-.eE", p + 1);
                        out.replace(p + 1, (end == std::string::npos ? out.size() : end) - p - 1, rng() % 2 ? "1e400" : "-1e400");
                    }
                }
                if (out.size() <= maxSize) {
                    std::memcpy(data, out.data(), out.size());
                    return out.size();
                }
                break;
            }
        }
    }
    return LLVMFuzzerMutate(data, size, maxSize);
}
