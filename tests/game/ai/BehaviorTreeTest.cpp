// Behaviour trees: the tick rules of every node kind, the controller's timing, the text format and its
// reader's refusals, and the blackboard's defaults.
#include <gtest/gtest.h>

#include <random>

#include "game/support/ClockFixture.h"
#include "engine/base/Log.h"
#include "game/ai/AIController.h"
#include "game/ai/BehaviorTreeSerializer.h"
#include "game/ai/Blackboard.h"

namespace bw::test {

using namespace AI;

namespace {

constexpr NodeStatus F = NodeStatus::TS_FAILURE, S = NodeStatus::TS_SUCCESS, R = NodeStatus::TS_RUNNING;

// A leaf answering a set status; running, it names itself as the running node.
class FixedLeaf final : public BehaviorTreeNode {
public:
    explicit FixedLeaf(NodeStatus s = S) : answer(s) {}
    NodeStatus Tick(BehaviorTreeNode*& nodeRunning) override {
        ++ticks;
        nodeRunning = answer == R ? this : nullptr;
        return answer;
    }
    std::string_view TypeName() const override { return "Test.FixedLeaf"; }
    NodeStatus answer;
    int ticks = 0;
};

std::shared_ptr<BehaviorTreeNode> Make(std::string_view kind) { return BehaviorTreeNodeRegistry::Create(kind); }

std::string Example() {
    return "AI.BehaviorTree\n{\n\tAI.Sequence\n\t{\n\t\tAI.AlwaysSucceed\n\t\t{\n\t\t}\n\t\tAI.AlwaysSucceed\n\t\t{\n\t\t}\n\t}\n}";
}

std::string Shape(const BehaviorTreeNode* n) {
    std::string s(n->TypeName());
    s += "(";
    for (int i = 0; i < n->GetChildCount(); ++i)
        if (const BehaviorTreeNode* c = n->GetChildAt(i)) s += Shape(c) + " ";
    return s + ")";
}

}  // namespace

TEST(BehaviorTreeTick, EveryKindAgainstItsChildrensAnswers) {
    struct Case {
        const char* kind;
        std::vector<NodeStatus> children;
        NodeStatus want;
        int runningChild;      // index of the child left as running node, -1 for none
        int ticksOfLastChild;  // whether the last child was reached
    } cases[] = {
        {"AI.Sequence", {}, S, -1, 0},
        {"AI.Sequence", {S, S}, S, -1, 1},
        {"AI.Sequence", {S, F, S}, F, -1, 0},
        {"AI.Sequence", {S, R, S}, R, 1, 0},
        {"AI.Selector", {}, F, -1, 0},
        {"AI.Selector", {F, F}, F, -1, 1},
        {"AI.Selector", {F, S, F}, S, -1, 0},
        {"AI.Selector", {F, R, S}, R, 1, 0},
        {"AI.Reverter", {}, F, -1, 0},
        {"AI.Reverter", {S}, F, -1, 1},
        {"AI.Reverter", {F}, S, -1, 1},
        {"AI.Reverter", {R}, R, 0, 1},
        {"AI.AlwaysSucceed", {}, S, -1, 0},
        {"AI.AlwaysSucceed", {F}, S, -1, 1},
        {"AI.AlwaysSucceed", {R}, S, -1, 1},
        {"AI.AlwaysFail", {}, F, -1, 0},
        {"AI.AlwaysFail", {S}, F, -1, 1},
        {"AI.AlwaysFail", {R}, F, -1, 1},
        {"AI.BehaviorTree", {}, F, -1, 0},
        {"AI.BehaviorTree", {S}, S, -1, 1},
        {"AI.BehaviorTree", {R}, R, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " with " + std::to_string(c.children.size()) + " children");
        auto node = Make(c.kind);
        ASSERT_TRUE(node);
        std::vector<std::shared_ptr<FixedLeaf>> leaves;
        for (NodeStatus s : c.children) {
            leaves.push_back(std::make_shared<FixedLeaf>(s));
            node->AddChild(leaves.back());
        }
        FixedLeaf stale;
        BehaviorTreeNode* running = &stale;  // whatever was there before
        EXPECT_EQ(node->Tick(running), c.want);
        EXPECT_EQ(running, c.runningChild < 0 ? nullptr : leaves[size_t(c.runningChild)].get());
        if (!leaves.empty()) {
            EXPECT_EQ(leaves.back()->ticks, c.ticksOfLastChild);
        }
    }
}

TEST(BehaviorTreeTick, ChildManagementOfListAndSingleNodes) {
    auto seq = Make("AI.Sequence");
    auto a = std::make_shared<FixedLeaf>(), b = std::make_shared<FixedLeaf>();
    seq->AddChild(a);
    seq->AddChild(b);
    EXPECT_EQ(seq->GetChildCount(), 2);
    EXPECT_EQ(seq->GetChildAt(1), b.get());
    EXPECT_EQ(seq->GetChildAt(2), nullptr);
    EXPECT_EQ(seq->GetChildAt(-1), nullptr);
    seq->RemoveChild(a.get());
    EXPECT_EQ(seq->GetChildAt(0), b.get());
    seq->ClearChildren();
    EXPECT_EQ(seq->GetChildCount(), 0);

    auto rev = Make("AI.Reverter");
    EXPECT_EQ(rev->GetChildCount(), 1);  // even when empty
    rev->AddChild(a);
    rev->AddChild(b);                    // replaces
    EXPECT_EQ(rev->GetChildAt(7), b.get());
    rev->RemoveChild(a.get());           // whatever node is passed
    EXPECT_EQ(rev->GetChildAt(0), nullptr);
    EXPECT_EQ(rev->GetChildCount(), 1);
}

// The root ticks from a flat list of leaves. Against the nodes' own Ticks on random trees of every kind
// (empty and null children, nested roots, a composite class of another kind, leaves that name themselves
// running while they answer something else): the same answer, the same leaves ticked in the same order, the
// same running node. The shape changed after the first tick is seen by the next.
namespace {
std::vector<const BehaviorTreeNode*>& TickOrder() {
    static std::vector<const BehaviorTreeNode*> order;
    return order;
}

class ScriptedLeaf final : public BehaviorTreeNode {
public:
    NodeStatus Tick(BehaviorTreeNode*& nodeRunning) override {
        TickOrder().push_back(this);
        if (claimsRunning || answer == R) nodeRunning = this;
        else if (clears) nodeRunning = nullptr;
        return answer;
    }
    std::string_view TypeName() const override { return "Test.ScriptedLeaf"; }
    NodeStatus answer = S;
    bool claimsRunning = false;  // names itself running whatever it answers
    bool clears = true;          // leaves nodeRunning alone when false
};

// Another composite class: the flat list ticks it as a leaf, and it ticks its children itself.
class EveryChild final : public CompositeNode {
public:
    NodeStatus Tick(BehaviorTreeNode*& nodeRunning) override {
        NodeStatus last = F;
        for (auto& c : _children)
            if (c) last = c->Tick(nodeRunning);
        return last;
    }
    std::string_view TypeName() const override { return "Test.EveryChild"; }
};

std::shared_ptr<BehaviorTreeNode> RandomTree(std::mt19937& rng, int depth,
                                             std::vector<std::shared_ptr<ScriptedLeaf>>& leaves) {
    static const char* kinds[] = {"AI.Sequence", "AI.Selector", "AI.Reverter", "AI.AlwaysSucceed",
                                  "AI.AlwaysFail", "AI.BehaviorTree"};
    const unsigned roll = rng() % 10;
    if (depth >= 5 || roll < 3) {
        auto leaf = std::make_shared<ScriptedLeaf>();
        leaves.push_back(leaf);  // kept alive also when a single-child node replaces it
        return leaf;
    }
    std::shared_ptr<BehaviorTreeNode> n =
        roll == 9 ? std::make_shared<EveryChild>() : BehaviorTreeNodeRegistry::Create(kinds[rng() % 6]);
    const int children = int(rng() % 4);  // single-child kinds keep the last
    for (int i = 0; i < children; ++i) n->AddChild(rng() % 12 == 0 ? nullptr : RandomTree(rng, depth + 1, leaves));
    return n;
}
}  // namespace

TEST(BehaviorTreeTick, TheFlatListAnswersAsTheNodesThemselves) {
    std::mt19937 rng(11);
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE("tree " + std::to_string(round));
        std::vector<std::shared_ptr<ScriptedLeaf>> leaves;
        auto tree = std::make_shared<BehaviorTree>();
        auto top = RandomTree(rng, 0, leaves);
        tree->AddChild(top);
        tree->Init(nullptr);
        for (int situation = 0; situation < 6; ++situation) {
            for (auto& l : leaves) {
                const unsigned r = rng() % 10;
                l->answer = r < 4 ? S : r < 8 ? F : R;
                l->claimsRunning = rng() % 8 == 0;
                l->clears = rng() % 4 != 0;
            }
            FixedLeaf stale;
            BehaviorTreeNode* wantRunning = nullptr;  // as the root clears it before its child
            TickOrder().clear();
            const NodeStatus want = top->Tick(wantRunning);
            const auto wantOrder = TickOrder();

            BehaviorTreeNode* gotRunning = &stale;
            TickOrder().clear();
            const NodeStatus got = tree->Tick(gotRunning);
            ASSERT_EQ(got, want) << Shape(tree.get());
            ASSERT_EQ(gotRunning, wantRunning) << Shape(tree.get());
            ASSERT_EQ(TickOrder(), wantOrder) << Shape(tree.get());
        }
    }

    // Reshaped after its first tick: a sequence that gains a failing leaf now fails.
    auto tree = std::make_shared<BehaviorTree>();
    auto seq = Make("AI.Sequence");
    auto ok = std::make_shared<FixedLeaf>(S);
    seq->AddChild(ok);
    tree->AddChild(seq);
    tree->Init(nullptr);
    BehaviorTreeNode* running = nullptr;
    EXPECT_EQ(tree->Tick(running), S);
    seq->AddChild(std::make_shared<FixedLeaf>(F));
    EXPECT_EQ(tree->Tick(running), F);
    seq->RemoveChild(ok.get());
    seq->ClearChildren();
    EXPECT_EQ(tree->Tick(running), S);
    EXPECT_EQ(tree->CompiledLeafCount(), 0);
}

class AIControllerTest : public ClockTest {};

TEST_F(AIControllerTest, WaitsTheDelayThenTicksARunningNodeAloneEachFrame) {
    auto* ai = GameObject::Create("Brain")->AddComponent<AIController>();
    ai->TickDelay = 0.5f;
    auto tree = std::make_shared<BehaviorTree>();
    auto seq = Make("AI.Sequence");
    auto first = std::make_shared<FixedLeaf>(S), worker = std::make_shared<FixedLeaf>(R);
    seq->AddChild(first);
    seq->AddChild(worker);
    tree->AddChild(seq);
    ai->SetBehaviorTree(tree);

    for (int i = 0; i < 5; ++i) ai->Tick(0.1f);  // 0.5 s: not yet past the delay
    EXPECT_EQ(first->ticks, 0);
    ai->Tick(0.1f);
    EXPECT_EQ(first->ticks, 1);
    EXPECT_EQ(worker->ticks, 1);
    EXPECT_EQ(ai->nodeRunning(), worker.get());
    EXPECT_EQ(ai->timer(), 0.0f);
    // Running: only the worker, every frame, with no wait.
    ai->Tick(0.01f);
    ai->Tick(0.01f);
    EXPECT_EQ(worker->ticks, 3);
    EXPECT_EQ(first->ticks, 1);
    // It finishes: the running node clears, and the whole tree waits for the delay again.
    worker->answer = S;
    ai->Tick(0.01f);
    EXPECT_EQ(ai->nodeRunning(), nullptr);
    EXPECT_EQ(worker->ticks, 4);
    ai->Tick(0.01f);
    EXPECT_EQ(first->ticks, 1);  // timer ran on while the worker ran: 0.04 s, below the delay
    for (int i = 0; i < 5; ++i) ai->Tick(0.1f);
    EXPECT_EQ(first->ticks, 2);
}

TEST_F(AIControllerTest, EnablingReadsTheAssetUnderBehaviorTrees) {
    GameObject* go = GameObject::Create("Brain");
    go->SetActive(false);
    auto* ai = go->AddComponent<AIController>();
    ai->BehaviorTreeAsset = "TestTree";
    go->SetActive(true);
    ASSERT_NE(ai->behaviorTree(), nullptr);
    EXPECT_EQ(Shape(ai->behaviorTree()), "AI.BehaviorTree(AI.Sequence(AI.AlwaysSucceed() AI.AlwaysSucceed() ) )");
    Frames(3);
    EXPECT_EQ(ai->nodeRunning(), nullptr);
}

TEST(BehaviorTreeText, WritesTheExampleByteForByteAndReadsItBack) {
    auto tree = std::make_shared<BehaviorTree>();
    auto seq = Make("AI.Sequence");
    seq->AddChild(Make("AI.AlwaysSucceed"));
    seq->AddChild(Make("AI.AlwaysSucceed"));
    tree->AddChild(seq);
    auto asset = BehaviorTreeSerializer::Serialize(tree.get(), "Two");
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->name, "Two");
    EXPECT_EQ(asset->BehaviorTreeSerialized, Example());
    EXPECT_EQ(BehaviorTreeSerializer::Serialize(nullptr, "None"), nullptr);

    // An empty single-child node writes its braces and nothing between.
    auto lone = std::make_shared<BehaviorTree>();
    lone->AddChild(Make("AI.Reverter"));
    EXPECT_EQ(BehaviorTreeSerializer::Serialize(lone.get(), "x")->BehaviorTreeSerialized,
              "AI.BehaviorTree\n{\n\tAI.Reverter\n\t{\n\t}\n}");

    // A deeper mixed tree survives the round trip with its shape.
    auto deep = std::make_shared<BehaviorTree>();
    auto sel = Make("AI.Selector");
    auto rev = Make("AI.Reverter");
    auto inner = Make("AI.Sequence");
    inner->AddChild(Make("AI.AlwaysFail"));
    inner->AddChild(Make("AI.Selector"));
    rev->AddChild(inner);
    sel->AddChild(rev);
    sel->AddChild(Make("AI.AlwaysSucceed"));
    sel->AddChild(Make("AI.BehaviorTree"));
    deep->AddChild(sel);
    auto text = BehaviorTreeSerializer::Serialize(deep.get(), "deep");
    auto back = BehaviorTreeSerializer::Deserialize(*text);
    ASSERT_TRUE(back);
    EXPECT_EQ(Shape(back.get()), Shape(deep.get()));
    EXPECT_EQ(BehaviorTreeSerializer::Serialize(back.get(), "deep")->BehaviorTreeSerialized, text->BehaviorTreeSerialized);
}

TEST(BehaviorTreeText, MalformedTextsGiveNoTreeAndAWarning) {
    struct Case {
        const char* what;
        std::string text;
        bool tree;        // a root comes back
        bool child;       // and it has a child
        bool warns;
    } cases[] = {
        {"empty", "", false, false, true},
        {"no brace", "AI.BehaviorTree", false, false, true},
        {"closing first", "AI.BehaviorTree\n}\n\tAI.Sequence\n{", false, false, true},
        {"unbalanced", "AI.BehaviorTree\n{\n\tAI.Sequence\n\t{\n}", false, false, true},
        {"one brace only", "{", false, false, true},
        {"braces only", "{}", true, false, false},
        {"unknown class", "AI.BehaviorTree\n{\n\tGame.Nonesuch\n\t{\n\t}\n}", true, false, true},
        {"a type that is no node", "AI.BehaviorTree\n{\n\tstd.string\n\t{\n\t}\n}", true, false, true},
        {"opening brace with no name line", "AI.BehaviorTree\n{\n\t{\n\t}\n}", true, false, false},
        {"carriage returns", "AI.BehaviorTree\r\n{\r\n\tAI.Selector\r\n\t{\r\n\t}\r\n}", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        auto tree = BehaviorTreeSerializer::Deserialize(BehaviorTreeAsset{"bad", c.text});
        EXPECT_EQ(tree != nullptr, c.tree);
        if (tree) {
            EXPECT_EQ(tree->GetChildAt(0) != nullptr, c.child);
        }
        EXPECT_EQ(log.Count(LogLevel::Warning) > 0, c.warns);
    }
}

TEST(BehaviorTreeText, NestingBeyondTheLimitIsRefused) {
    auto nested = [](int levels) {
        std::string open, close;
        for (int d = 0; d < levels; ++d) {
            std::string tabs(size_t(d), '\t');
            open += (d ? "\n" + tabs : std::string()) + (d ? "AI.AlwaysSucceed" : "AI.BehaviorTree") + "\n" + tabs + "{";
            close = "\n" + tabs + "}" + close;
        }
        return open + close;
    };
    auto ok = BehaviorTreeSerializer::Deserialize(BehaviorTreeAsset{"ok", nested(BehaviorTreeSerializer::MaxDepth)});
    ASSERT_TRUE(ok);
    int depth = 0;
    for (const BehaviorTreeNode* n = ok.get(); n; n = n->GetChildAt(0)) depth++;
    EXPECT_EQ(depth, BehaviorTreeSerializer::MaxDepth);
    LogCapture log;
    EXPECT_EQ(BehaviorTreeSerializer::Deserialize(BehaviorTreeAsset{"deep", nested(BehaviorTreeSerializer::MaxDepth + 1)}),
              nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "deep"));
    // Far deeper than any stack would take if read by plain recursion.
    EXPECT_EQ(BehaviorTreeSerializer::Deserialize(BehaviorTreeAsset{"abyss", std::string(200000, '{') + std::string(200000, '}')}),
              nullptr);
}

TEST(BehaviorTreeText, OnlyRegisteredClassesMakeNodes) {
    // A fresh name each run, as the registry lives for the process (repeated runs of the test).
    static int run = 0;
    const std::string name = "Test.Probe" + std::to_string(run++);
    const std::string text = "AI.BehaviorTree\n{\n\t" + name + "\n\t{\n\t}\n}";
    EXPECT_EQ(BehaviorTreeSerializer::Deserialize(BehaviorTreeAsset{"t", text})->GetChildAt(0), nullptr);
    // A leaf class joins the registry from its own code, once.
    EXPECT_TRUE(BehaviorTreeNodeRegistry::Register<FixedLeaf>(name));
    EXPECT_FALSE(BehaviorTreeNodeRegistry::Register<FixedLeaf>(name));
    EXPECT_FALSE(BehaviorTreeNodeRegistry::Register<FixedLeaf>("AI.Sequence"));
    auto tree = BehaviorTreeSerializer::Deserialize(BehaviorTreeAsset{"t", text});
    ASSERT_NE(tree->GetChildAt(0), nullptr);
    EXPECT_EQ(tree->GetChildAt(0)->TypeName(), "Test.FixedLeaf");
}

TEST(BehaviorTreeText, AssetNamesStayInsideTheirFolder) {
    struct Case {
        const char* name;
        bool safe;
    } cases[] = {
        {"TestTree", true}, {"Zombies/Hunter", true}, {"", false}, {"../scenes/MainScene.scene", false},
        {"a/../../x", false}, {"/etc/passwd", false}, {"C:tree", false}, {"a\\b", false}, {"a//b", false},
        {"./TestTree", false}, {"a/", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BehaviorTreeSerializer::IsSafeAssetName(c.name), c.safe);
        if (!c.safe) {
            EXPECT_EQ(BehaviorTreeSerializer::Deserialize(std::string_view(c.name)), nullptr);
        }
    }
    // The shipped asset reads; a missing one gives no tree and no complaint; a damaged file gives a warning.
    EXPECT_NE(BehaviorTreeSerializer::Deserialize(std::string_view("TestTree")), nullptr);
    LogCapture log;
    EXPECT_EQ(BehaviorTreeSerializer::Deserialize(std::string_view("NoSuchTree")), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Warning), 0);
    EXPECT_EQ(BehaviorTreeSerializer::ParseAsset("{\"BehaviorTreeSerialized\": 3}", "odd"), nullptr);
    EXPECT_EQ(BehaviorTreeSerializer::ParseAsset("not json", "odd"), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Warning), 2);
}

TEST(BehaviorTreeText, MutatedTextsNeverBreakTheReader) {
    std::mt19937 rng(5);
    const std::string alphabet = "{}\n\t\rAI.Sequence";
    std::string base = Example();
    LogCapture quiet;
    for (int round = 0; round < 3000; ++round) {
        std::string t = base;
        int edits = 1 + int(rng() % 6);
        for (int e = 0; e < edits; ++e) {
            size_t at = t.empty() ? 0 : rng() % t.size();
            switch (rng() % 3) {
                case 0: t.insert(t.begin() + long(at), alphabet[rng() % alphabet.size()]); break;
                case 1: if (!t.empty()) t.erase(at, 1); break;
                default: if (!t.empty()) t[at] = alphabet[rng() % alphabet.size()]; break;
            }
        }
        auto tree = BehaviorTreeSerializer::Deserialize(BehaviorTreeAsset{"m", t});
        if (tree) {
            BehaviorTreeNode* running = nullptr;
            tree->Tick(running);
            BehaviorTreeSerializer::Serialize(tree.get(), "m");
        }
    }
}

TEST(Blackboard, StoresAndAnswersDefaultsForUnknownNames) {
    Blackboard& b = Blackboard::Instance();
    EXPECT_EQ(&b, &Blackboard::Instance());
    b.Clear();
    EXPECT_EQ(b.GetVector3Variable("where"), Vector3::zero());
    EXPECT_EQ(b.GetFloatVariable("f"), 0.0f);
    EXPECT_EQ(b.GetIntVariable("i"), 0);
    EXPECT_FALSE(b.GetBoolVariable("b"));
    EXPECT_FALSE(b.GetVariable("o").has_value());
    EXPECT_EQ(b.GetVariable<std::string>("o"), "");
    b.UpdateVector3Variable("where", {1, 2, 3});
    b.UpdateVector3Variable("where", {4, 5, 6});
    b.UpdateFloatVariable("f", 2.5f);
    b.UpdateIntVariable("i", 7);
    b.UpdateBoolVariable("b", true);
    b.UpdateVariable("o", std::string("door"));
    EXPECT_EQ(b.GetVector3Variable("where"), Vector3(4, 5, 6));
    EXPECT_EQ(b.GetFloatVariable("f"), 2.5f);
    EXPECT_EQ(b.GetIntVariable("i"), 7);
    EXPECT_TRUE(b.GetBoolVariable("b"));
    EXPECT_EQ(b.GetVariable<std::string>("o"), "door");
    EXPECT_THROW(b.GetVariable<int>("o"), std::bad_any_cast);
    // The maps are separate: a float of one name is no int of that name.
    EXPECT_EQ(b.GetIntVariable("f"), 0);
    b.Clear();
}

// Keys share the board with the names: what one writes the other reads, before and after a Clear, and a
// key's first use makes nothing that reads differently from a missing variable.
TEST(Blackboard, KeysResolvedOnceSeeTheNamedVariables) {
    Blackboard& b = Blackboard::Instance();
    b.Clear();
    BlackboardKey<float> speed("speed");
    BlackboardKey<Vector3> target("target");
    BlackboardKey<bool> alert("alert");
    EXPECT_EQ(speed.Get(), 0.0f);
    EXPECT_FALSE(alert.Get());
    EXPECT_EQ(b.GetFloatVariable("speed"), 0.0f);
    b.UpdateFloatVariable("speed", 1.5f);
    EXPECT_EQ(speed.Get(), 1.5f);
    target.Set({1, 2, 3});
    EXPECT_EQ(b.GetVector3Variable("target"), Vector3(1, 2, 3));
    b.UpdateIntVariable("alert", 4);  // another type's map
    EXPECT_FALSE(alert.Get());

    b.Clear();
    EXPECT_EQ(speed.Get(), 0.0f);  // found again, not the forgotten value
    b.UpdateFloatVariable("speed", 2.0f);
    EXPECT_EQ(speed.Get(), 2.0f);
    speed.Set(3.0f);
    EXPECT_EQ(b.GetFloatVariable("speed"), 3.0f);
    b.Clear();
}

}  // namespace bw::test
