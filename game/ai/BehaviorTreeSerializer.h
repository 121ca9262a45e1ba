// Tree texts: one node per line, its class name, then its children between brace lines indented by depth.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "game/ai/BehaviorTree.h"

namespace bw::AI {

// A tree stored as data: content/BehaviorTrees/NAME.json holding {"BehaviorTreeSerialized": "..."}.
struct BehaviorTreeAsset {
    std::string name;
    std::string BehaviorTreeSerialized;
};

class BehaviorTreeSerializer {
public:
    // Deeper texts are refused rather than read by a recursion without end.
    static constexpr int MaxDepth = 64;

    // The tree's text in an asset named `name`; null for no tree. Keeping the asset is the caller's business.
    static std::shared_ptr<BehaviorTreeAsset> Serialize(const BehaviorTree* behaviorTree, std::string_view name);
    // Reads "BehaviorTrees/{name}". No asset, a name that is not a plain relative one, or a malformed text
    // give no tree (the last two with a warning).
    static std::shared_ptr<BehaviorTree> Deserialize(std::string_view name);
    // The asset's text under a fresh root.
    static std::shared_ptr<BehaviorTree> Deserialize(const BehaviorTreeAsset& asset);

    static std::string SerializeINode(const BehaviorTreeNode* node, int depth);
    // One node and its subtree from its text; null when the text names no registered class.
    static std::shared_ptr<BehaviorTreeNode> DeserializeChildren(std::string_view text, std::string_view treeName = {},
                                                                 int depth = 0);
    // The lines i..j (inclusive), each followed by a line feed.
    static std::string ConstructChildrenText(const std::vector<std::string_view>& lines, int i, int j);
    // Asset names stay inside the folder: relative, without "..", root, drive or back slashes.
    static bool IsSafeAssetName(std::string_view name);
    // Reads an asset file's JSON; null (with a warning naming `origin`) when it is not one.
    static std::shared_ptr<BehaviorTreeAsset> ParseAsset(std::string_view json, std::string_view name);
};

}  // namespace bw::AI
