// Messages by name to every component of an object that handles them, while handlers change the object.
#include "CoreFixture.h"

namespace bw {
namespace {
using test::Journal;

class Hears : public Behaviour {
    BW_COMPONENT(Hears, Behaviour)
public:
    std::string label = "H";
    std::function<void(Hears&)> onPing;
    void Ping(int n) {
        Journal().push_back(label + ":" + std::to_string(n));
        if (onPing) onPing(*this);
    }
    static void DescribeFields(FieldTable& t) { t.Method("Ping", &Hears::Ping); }
};

class Deaf : public Behaviour {
    BW_COMPONENT(Deaf, Behaviour)
};

using Messages = test::CoreTest;

// Few receivers stay on the stack, many spill to the heap: both paths call each receiver once, in order.
TEST_F(Messages, EveryReceiverPresentAtTheStartIsCalledOnceInOrder) {
    for (int receivers : {1, 3, 8, 9, 20}) {
        Journal().clear();
        GameObject* go = GameObject::Create("Crowd");
        std::vector<std::string> expected;
        for (int i = 0; i < receivers; ++i) {
            go->AddComponent<Deaf>();
            go->AddComponent<Hears>()->label = "H" + std::to_string(i);
            expected.push_back("H" + std::to_string(i) + ":7");
        }
        EXPECT_TRUE(go->SendMessage("Ping", Variant(7))) << receivers;
        EXPECT_EQ(Journal(), expected) << receivers;
        EXPECT_FALSE(go->SendMessage("Pong")) << receivers;
    }
}

TEST_F(Messages, HandlersThatAddOrDestroyComponentsTouchOnlyTheLiveOnesOfTheStart) {
    for (int receivers : {3, 12}) {  // on the stack and spilled
        Journal().clear();
        GameObject* go = GameObject::Create("Busy");
        std::vector<Hears*> h;
        for (int i = 0; i < receivers; ++i) {
            h.push_back(go->AddComponent<Hears>());
            h.back()->label = "H" + std::to_string(i);
        }
        // The first adds a receiver (not called this time) and destroys the last at once (never called).
        bool fired = false;
        h[0]->onPing = [&](Hears& self) {
            if (fired) return;
            fired = true;
            self.gameObject().AddComponent<Hears>()->label = "New";
            Object::DestroyImmediate(h.back());
        };
        EXPECT_TRUE(go->SendMessage("Ping", Variant(1)));
        ASSERT_EQ(Journal().size(), size_t(receivers - 1)) << receivers;
        EXPECT_EQ(Journal().front(), "H0:1");
        EXPECT_EQ(Journal().back(), "H" + std::to_string(receivers - 2) + ":1");

        // Once its only receiver is gone, a message goes unanswered.
        GameObject* pair = GameObject::Create("Pair");
        pair->AddComponent<Deaf>();
        Hears* only = pair->AddComponent<Hears>();
        Journal().clear();
        EXPECT_TRUE(go->SendMessage("Ping", Variant(2)));  // the new one answers now
        EXPECT_NE(std::find(Journal().begin(), Journal().end(), "New:2"), Journal().end());
        Object::DestroyImmediate(only);
        EXPECT_FALSE(pair->SendMessage("Ping", Variant(3)));
    }
}

}  // namespace
}  // namespace bw
