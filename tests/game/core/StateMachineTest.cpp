// The generic state machine: state objects kept per class, change order, table growth, nested changes, reload.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/core/StateMachine.h"

namespace bw::test {

namespace {
// Each Probe logs its construction, enter, exit and update here as "name:event", so a test can
// compare the whole order of calls with one vector. The tests share it, which is why SetUp clears
// it before each one.
std::vector<std::string> journal;

struct Probe : StateMachine::State {
    explicit Probe(const char* n) : name(n) { journal.push_back(std::string(name) + ":new"); }
    void OnEnter(StateMachine&) override {
        ++enters;
        // Restarts on each enter while enters and note carry over, so timer tells a re-entry (0)
        // from a state left running (still counting).
        timer = 0;
        journal.push_back(std::string(name) + ":enter");
    }
    void OnExit(StateMachine&) override { journal.push_back(std::string(name) + ":exit"); }
    void Update(StateMachine&) override {
        timer += 1;
        journal.push_back(std::string(name) + ":update");
    }
    const char* name;
    int enters = 0;
    int timer = 0;
    // No hook touches this, so a value written by a test shows whether the same object came back.
    int note = 0;
};
struct A : Probe {
    A() : Probe("A") {}
};
struct B : Probe {
    B() : Probe("B") {}
};
struct C : Probe {
    C() : Probe("C") {}
};
struct D : Probe {
    D() : Probe("D") {}
};
// Adds nothing to A and even logs under its name; only the class differs, and that is what states
// are kept by.
struct DerivedA : A {};

// Changes to B from inside its own Update and checks that the machine already reports B.
struct Jumper : Probe {
    Jumper() : Probe("J") {}
    void Update(StateMachine& m) override {
        Probe::Update(m);
        m.ChangeState<B>();
        sawB = m.IsInState<B>();
    }
    bool sawB = false;
};
// Changes on to C from inside its own OnEnter.
struct Passer : Probe {
    Passer() : Probe("P") {}
    void OnEnter(StateMachine& m) override {
        Probe::OnEnter(m);
        m.ChangeState<C>();
    }
};
}  // namespace

class StateMachineTest : public ::testing::Test {
protected:
    void SetUp() override {
        journal.clear();
        sm.Init(nullptr);
    }
    StateMachine sm;
};

TEST_F(StateMachineTest, EmptyMachineAfterInit) {
    EXPECT_FALSE(sm.IsInState<A>());
    EXPECT_EQ(sm.CurrentStateObject(), nullptr);
    EXPECT_EQ(sm.StatesTableLength(), 0u);
    // With no current state an update must do nothing, not even fail.
    sm.Update();
    sm.Reload();  // nothing remembered: nothing happens
    EXPECT_TRUE(journal.empty());
}

TEST_F(StateMachineTest, ChangeOrderIsCreateExitSwitchEnter) {
    sm.ChangeState<A>();
    sm.ChangeState<B>();
    sm.ChangeState<A>();
    // "B:new" stands before "A:exit": the new object exists before the old state is left. The last
    // change to A has no "A:new", since the first object is used again.
    const std::vector<std::string> expected = {"A:new", "A:enter", "B:new", "A:exit", "B:enter", "B:exit", "A:enter"};
    EXPECT_EQ(journal, expected);
}

TEST_F(StateMachineTest, SameClassWithoutForceChangesNothingWithForceReenters) {
    sm.ChangeState<A>();
    auto* a = static_cast<A*>(sm.CurrentStateObject());
    sm.Update();
    sm.Update();
    // Without force neither exit nor enter runs, so timer stays at the 2 it reached in two
    // updates.
    sm.ChangeState<A>();
    EXPECT_EQ(a->enters, 1);
    EXPECT_EQ(a->timer, 2);  // keeps counting
    journal.clear();
    // Forced, the same object is left and entered again, and its OnEnter takes timer from 2 back
    // to 0.
    sm.ChangeState<A>(true);
    EXPECT_EQ(sm.CurrentStateObject(), a);
    EXPECT_EQ(a->timer, 0);
    EXPECT_EQ(journal, (std::vector<std::string>{"A:exit", "A:enter"}));
}

TEST_F(StateMachineTest, ReenteringReusesTheObjectWithItsFields) {
    sm.ChangeState<A>();
    auto* a = static_cast<A*>(sm.CurrentStateObject());
    a->note = 42;
    sm.ChangeState<B>();
    sm.ChangeState<A>();
    EXPECT_EQ(sm.CurrentStateObject(), a);
    EXPECT_EQ(a->note, 42);
    // Three changes but two classes, so two objects.
    EXPECT_EQ(sm.StatesCount(), 2);
}

TEST_F(StateMachineTest, TableDoublesWhenTheCountReachesItsLength) {
    sm.ChangeState<A>();
    EXPECT_EQ(sm.StatesTableLength(), 1u);
    sm.ChangeState<B>();
    EXPECT_EQ(sm.StatesTableLength(), 2u);
    sm.ChangeState<C>();
    EXPECT_EQ(sm.StatesTableLength(), 4u);
    sm.ChangeState<D>();
    // The count including the new state is what meets the old length: the third state against 2
    // gives 4, and the fourth against 4 already gives 8, though four entries would have fitted.
    EXPECT_EQ(sm.StatesTableLength(), 8u);
    // A known class adds no entry, so the table must not grow.
    sm.ChangeState<A>();
    EXPECT_EQ(sm.StatesTableLength(), 8u);
    EXPECT_EQ(sm.StatesCount(), 4);
}

TEST_F(StateMachineTest, DerivedClassIsNotTheBaseState) {
    sm.ChangeState<DerivedA>();
    // The object is an A to C++, but the match is on the exact class; a test by inheritance would
    // fail here.
    EXPECT_FALSE(sm.IsInState<A>());
    EXPECT_TRUE(sm.IsInState<DerivedA>());
    sm.ChangeState<A>();  // a different class: a new object
    EXPECT_TRUE(sm.IsInState<A>());
    EXPECT_EQ(sm.StatesCount(), 2);
}

TEST_F(StateMachineTest, InitDiscardsStatesWithoutExit) {
    sm.ChangeState<A>();
    sm.ChangeState<B>();
    journal.clear();
    sm.Init(nullptr);
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(sm.CurrentStateObject(), nullptr);
    sm.ChangeState<A>();
    // "A:new" appears again, which proves that the object from before Init is gone.
    EXPECT_EQ(journal, (std::vector<std::string>{"A:new", "A:enter"}));
}

TEST_F(StateMachineTest, ChangeDuringUpdateIsVisibleAtOnceAndTheNewStateUpdatesNextFrame) {
    sm.ChangeState<Jumper>();
    journal.clear();
    sm.Update();
    auto* b = static_cast<B*>(sm.CurrentStateObject());
    EXPECT_TRUE(sm.IsInState<B>());
    // B was entered inside the Jumper's Update, and the same Update call must not go on to update
    // B as well.
    EXPECT_EQ(b->timer, 0);
    EXPECT_EQ(journal, (std::vector<std::string>{"J:update", "B:new", "J:exit", "B:enter"}));
    sm.Update();
    EXPECT_EQ(b->timer, 1);
}

TEST_F(StateMachineTest, ChangeFromOnEnterIsSoundAlsoForTheFirstState) {
    // Passer's OnEnter starts the change to C while the change to Passer is still running. The
    // outer change must not make Passer current again once the inner one has finished.
    sm.ChangeState<Passer>();
    EXPECT_TRUE(sm.IsInState<C>());
    EXPECT_EQ(journal, (std::vector<std::string>{"P:new", "P:enter", "C:new", "P:exit", "C:enter"}));
    sm.ChangeState<A>();
    sm.ChangeState<Passer>();  // again from a full table
    EXPECT_TRUE(sm.IsInState<C>());
}

TEST_F(StateMachineTest, SaveAndReloadReenterTheRememberedStateAlone) {
    sm.ChangeState<A>();
    auto* a = static_cast<A*>(sm.CurrentStateObject());
    sm.Save();
    sm.ChangeState<B>();
    sm.ChangeState<C>();
    journal.clear();
    sm.Reload();
    // No "A:new" here: the remembered object itself is entered, and its note and enters would
    // survive.
    EXPECT_EQ(journal, (std::vector<std::string>{"C:exit", "A:enter"}));
    EXPECT_EQ(sm.CurrentStateObject(), a);
    EXPECT_EQ(sm.StatesCount(), 1);
    EXPECT_EQ(sm.StatesTableLength(), 1u);
    sm.ChangeState<B>();  // a fresh B: the old one went with the old table
    EXPECT_EQ(journal.back(), "B:enter");
    // The last three entries are "B:new", "A:exit", "B:enter", so the third from the end is the
    // creation.
    EXPECT_EQ(journal[journal.size() - 3], "B:new");
}

namespace {
struct ReinitFromUpdate : Probe {
    ReinitFromUpdate() : Probe("R") {}
    void Update(StateMachine& m) override {
        m.Init(nullptr);
        name = "R";  // the object is still alive after the machine dropped it
        Probe::Update(m);
    }
};
struct OtherMachine : StateMachine {};
struct TypedProbe : TimedState<OtherMachine> {};
}  // namespace

TEST_F(StateMachineTest, InitFromInsideAStateUpdateDoesNotFreeTheRunningState) {
    sm.ChangeState<ReinitFromUpdate>();
    sm.Update();  // ASan catches a use after free here
    EXPECT_EQ(sm.CurrentStateObject(), nullptr);
    // This entry is written after Init returned, so the rest of the state's Update ran to its end
    // on a live object.
    EXPECT_EQ(journal.back(), "R:update");
}

TEST_F(StateMachineTest, PerMachineBaseStateRejectsAnotherMachineType) {
    // The state is tied to OtherMachine by its template argument and sm is a plain StateMachine,
    // so the change must fail with an exception, not run on the wrong type.
    EXPECT_THROW(sm.ChangeState<TypedProbe>(), std::bad_cast);
    OtherMachine other;
    other.Init(nullptr);
    EXPECT_NO_THROW(other.ChangeState<TypedProbe>());
}

}  // namespace bw::test
