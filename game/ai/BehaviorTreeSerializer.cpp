// Writing and reading tree texts. The reader follows the writer's layout, and refuses what it cannot
// have written: a text without braces, a closing brace before its opening one, unbalanced braces, or a
// nesting deeper than MaxDepth.
#include "game/ai/BehaviorTreeSerializer.h"

#include <nlohmann/json.hpp>

#include "engine/base/Log.h"
#include "engine/core/Resources.h"

namespace bw::AI {

namespace {

// The braces of a whole text, as the reader will count them: balanced, never closing before opening.
bool BracesWellFormed(std::string_view text, int& maxDepth) {
    // On an early return maxDepth holds only the depth reached so far, so it is meaningful only
    // when the result is true. For "{{}{}}" it ends at 2.
    int depth = 0;
    maxDepth = 0;
    bool any = false;
    for (char c : text) {
        if (c == '{') {
            any = true;
            maxDepth = std::max(maxDepth, ++depth);
        } else if (c == '}') {
            if (--depth < 0) return false;
        }
    }
    // The flag refuses a text with no braces at all, which would otherwise pass with depth 0.
    // Deserialize relies on it: after a true result, both its find and its rfind hit a brace.
    return any && depth == 0;
}

// Drops line feeds, tabs and carriage returns, but keeps spaces, so a space around a class name
// stays part of the name that is looked up.
std::string StripBlanks(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s)
        if (c != '\n' && c != '\t' && c != '\r') out += c;
    return out;
}

}  // namespace

// Recurses depth first. The node's own name gets no indentation here because the caller has
// already written it, so a root A with one child B gives "A\n{\n\tB\n\t{\n\t}\n}". A childless
// node still writes both braces. The node must not be null.
std::string BehaviorTreeSerializer::SerializeINode(const BehaviorTreeNode* node, int depth) {
    std::string s(node->TypeName());
    s += '\n';
    s.append(size_t(depth), '\t');
    s += '{';
    for (int i = 0; i < node->GetChildCount(); ++i) {
        const BehaviorTreeNode* child = node->GetChildAt(i);
        if (!child) continue;
        s += '\n';
        s.append(size_t(depth + 1), '\t');
        s += SerializeINode(child, depth + 1);
    }
    s += '\n';
    s.append(size_t(depth), '\t');
    s += '}';
    return s;
}

std::shared_ptr<BehaviorTreeAsset> BehaviorTreeSerializer::Serialize(const BehaviorTree* behaviorTree, std::string_view name) {
    if (!behaviorTree) return nullptr;
    auto asset = std::make_shared<BehaviorTreeAsset>();
    asset->name = std::string(name);
    asset->BehaviorTreeSerialized = SerializeINode(behaviorTree, 0);
    return asset;
}

bool BehaviorTreeSerializer::IsSafeAssetName(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos ||
        name.find(':') != std::string_view::npos || name.find('\0') != std::string_view::npos)
        return false;
    // Each part between slashes is compared whole, so "a..b" passes while "a/../b" does not. The
    // loop condition includes name.size() so that a trailing slash yields a last, empty part: "a/"
    // is refused just as "a//b" is.
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        std::string_view part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

std::shared_ptr<BehaviorTreeAsset> BehaviorTreeSerializer::ParseAsset(std::string_view json, std::string_view name) {
    // With exceptions turned off, malformed JSON comes back as a discarded value, which the next
    // check turns into a null result.
    nlohmann::json j = nlohmann::json::parse(json.begin(), json.end(), nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("BehaviorTreeSerialized") ||
        !j["BehaviorTreeSerialized"].is_string()) {
        Debug::LogWarning("behaviour tree asset BehaviorTrees/{0} is not an object with a BehaviorTreeSerialized text",
                          std::string(name));
        return nullptr;
    }
    auto asset = std::make_shared<BehaviorTreeAsset>();
    asset->name = std::string(name);
    asset->BehaviorTreeSerialized = j["BehaviorTreeSerialized"].get<std::string>();
    return asset;
}

std::shared_ptr<BehaviorTree> BehaviorTreeSerializer::Deserialize(std::string_view name) {
    // Checked before the name is joined to the folder, so a refused name never reaches the file
    // read.
    if (!IsSafeAssetName(name)) {
        Debug::LogWarning("behaviour tree name '{0}' refused: asset names are plain paths inside BehaviorTrees/",
                          std::string(name));
        return nullptr;
    }
    std::string path = "BehaviorTrees/" + std::string(name);
    auto text = Resources::ReadFile(path + ".json");
    if (!text) return nullptr;
    auto asset = ParseAsset(*text, name);
    if (!asset) return nullptr;
    return Deserialize(*asset);
}

std::shared_ptr<BehaviorTree> BehaviorTreeSerializer::Deserialize(const BehaviorTreeAsset& asset) {
    const std::string& t = asset.BehaviorTreeSerialized;
    int depth = 0;
    if (!BracesWellFormed(t, depth)) {
        Debug::LogWarning("behaviour tree {0}: its braces do not pair up; no tree", asset.name);
        return nullptr;
    }
    // Tested before any node is made, because DeserializeChildren recurses once per nesting level.
    // A depth of exactly MaxDepth still passes.
    if (depth > MaxDepth) {
        Debug::LogWarning("behaviour tree {0}: nested {1} deep, more than {2}; no tree", asset.name, depth, MaxDepth);
        return nullptr;
    }
    // The root is always a new BehaviorTree; the type name written before the first brace is not
    // read back.
    auto root = std::make_shared<BehaviorTree>();
    // The body runs from past the first brace and its line feed up to the last brace.
    size_t first = t.find('{');
    size_t last = t.rfind('}');
    // The min covers a text such as "{}": first is 0 and last is 1, so begin becomes 1 and the
    // body is empty instead of its length wrapping around.
    size_t begin = std::min(first + 2, last);
    std::string_view body = std::string_view(t).substr(begin, last - begin);
    // The body is read as a single node. An empty one gives null, which leaves the root without a
    // child.
    if (auto child = DeserializeChildren(body, asset.name, 1)) root->AddChild(std::move(child));
    return root;
}

std::string BehaviorTreeSerializer::ConstructChildrenText(const std::vector<std::string_view>& lines, int i, int j) {
    std::string s;
    // Both ends are clamped to the list, and j before i gives an empty string. The line feeds lost
    // in splitting are put back so that the next recursion can split the text again.
    for (int k = std::max(i, 0); k <= j && k < int(lines.size()); ++k) {
        s.append(lines[size_t(k)]);
        s += '\n';
    }
    return s;
}

std::shared_ptr<BehaviorTreeNode> BehaviorTreeSerializer::DeserializeChildren(std::string_view text,
                                                                                std::string_view treeName, int depth) {
    // Deserialize has already bounded the nesting; this also bounds calls made directly with some
    // other text.
    if (depth > MaxDepth) {
        Debug::LogWarning("behaviour tree {0}: nested more than {1} deep; the subtree is dropped", std::string(treeName),
                          MaxDepth);
        return nullptr;
    }
    size_t open = text.find('{');
    std::string head = StripBlanks(text.substr(0, open == std::string_view::npos ? text.size() : open));
    // No name means no node, without a warning: this is the normal outcome for the body of a root
    // that has no children.
    if (head.empty()) return nullptr;
    auto node = BehaviorTreeNodeRegistry::Create(head);
    if (!node) {
        Debug::LogWarning("behaviour tree {0}: no node class is named '{1}'; the subtree is dropped",
                          std::string(treeName), head);
        return nullptr;
    }
    // A name without braces is accepted as a node with no children.
    if (open == std::string_view::npos) return node;
    size_t close = text.rfind('}');
    if (close == std::string_view::npos || close < open) {
        Debug::LogWarning("behaviour tree {0}: node {1} opens a brace it never closes", std::string(treeName), head);
        return node;
    }
    std::string_view inner = text.substr(open + 1, close - open - 1);
    std::vector<std::string_view> lines;
    for (size_t s = 0; s <= inner.size();) {
        size_t e = inner.find('\n', s);
        if (e == std::string_view::npos) e = inner.size();
        // Empty lines are dropped because the scan below expects a child's name on the entry right
        // before its opening brace.
        if (e > s) lines.push_back(inner.substr(s, e - s));
        s = e + 1;
    }
    int counter = 0, start = 0;
    for (int i = 0; i < int(lines.size()); ++i) {
        std::string_view line = lines[size_t(i)];
        if (line.find('{') != std::string_view::npos) {
            // The child's class name is on the line before its opening brace.
            if (counter == 0) start = std::max(i - 1, 0);
            counter++;
        } else if (line.find('}') != std::string_view::npos) {
            if (counter == 1) {
                std::string childText = ConstructChildrenText(lines, start, i);
                // A child that comes back null is left out, while its siblings and this node are
                // kept.
                if (auto child = DeserializeChildren(childText, treeName, depth + 1)) node->AddChild(std::move(child));
                counter = 0;
            } else {
                counter--;
            }
        }
    }
    return node;
}

}  // namespace bw::AI
