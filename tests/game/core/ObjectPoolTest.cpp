// The component pool, the general object pool and the position list.
#include <gtest/gtest.h>

#include "game/support/ClockFixture.h"
#include "engine/base/Log.h"
#include "game/core/ObjectPool.h"

namespace bw::test {

namespace {
// A component with no behaviour of its own, there to give the component pool a type to copy.
struct Pooled : Behaviour {
    BW_COMPONENT(Pooled, Behaviour)
};
}  // namespace

// Gives every test a fresh parent and an active template, so a copy found inactive was made so by
// the pool.
class ObjectPoolTest : public ClockTest {
protected:
    void SetUp() override {
        ClockTest::SetUp();
        parent = GameObject::Create("Pool");
        templ = GameObject::Create("Effect")->AddComponent<Pooled>();
    }
    GameObject* parent = nullptr;
    Pooled* templ = nullptr;
};

TEST_F(ObjectPoolTest, ComponentPoolMakesInactiveCopiesAndHandsOutTheFreeOnes) {
    ComponentObjectPool<Pooled> pool(templ, &parent->transform(), 3);
    ASSERT_EQ(pool.Size(), 3);
    for (const Ref<Pooled>& p : pool.Pool()) {
        ASSERT_TRUE(p);
        EXPECT_FALSE(p->gameObject().activeSelf());
        EXPECT_EQ(p->transform().parent(), &parent->transform());
        EXPECT_NE(p.get(), templ);
    }
    // The pool does not activate: asking twice without activating gives the same object.
    Pooled* a = pool.GetPooledObject();
    EXPECT_EQ(pool.GetPooledObject(), a);
    a->gameObject().SetActive(true);
    Pooled* b = pool.GetPooledObject();
    EXPECT_NE(b, a);
    b->gameObject().SetActive(true);
    // Now a and the untouched third copy are both free and only b is in use. The checks below
    // accept either free one, so they do not fix the search order.
    a->gameObject().SetActive(false);  // free again as soon as it is inactive
    Pooled* c = pool.GetPooledObject();
    EXPECT_NE(c, b);
    EXPECT_FALSE(c->gameObject().activeSelf());
}

TEST_F(ObjectPoolTest, ComponentPoolGrowsByExactlyOnePerRequestWhenAllAreActive) {
    ComponentObjectPool<Pooled> pool(templ, &parent->transform(), 2);
    for (const Ref<Pooled>& p : pool.Pool()) p->gameObject().SetActive(true);
    // Activating the new copy at the end of each pass leaves the pool full again, so every request
    // has to grow it: 3, 4, 5, then 6.
    for (int expected = 3; expected <= 6; ++expected) {
        Pooled* grown = pool.GetPooledObject();
        ASSERT_NE(grown, nullptr);
        EXPECT_FALSE(grown->gameObject().activeSelf());
        EXPECT_EQ(pool.Size(), expected);
        EXPECT_EQ(int(pool.Pool().size()), expected);
        grown->gameObject().SetActive(true);
    }
    pool.DisableAllObjects();
    for (const Ref<Pooled>& p : pool.Pool()) EXPECT_FALSE(p->gameObject().activeSelf());
    EXPECT_EQ(pool.GetPooledObject(), pool.Pool()[size_t(0)].get());
}

TEST_F(ObjectPoolTest, ComponentPoolReplacesACopyDestroyedUnderIt) {
    ComponentObjectPool<Pooled> pool(templ, &parent->transform(), 1);
    // DestroyImmediate takes effect at once, so the pool's reference is already empty when the
    // request comes. The size stays 1 because the dead entry is replaced, not kept beside a new
    // one.
    Object::DestroyImmediate(&pool.Pool()[0]->gameObject());
    Pooled* p = pool.GetPooledObject();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(pool.Size(), 1);
    EXPECT_FALSE(p->gameObject().activeSelf());
}

TEST_F(ObjectPoolTest, ComponentPoolWithoutTemplateOrSizeIsSafe) {
    // The capture has to exist before the pool is built, or an error logged by the constructor
    // would be missed.
    LogCapture log;
    // Without a template there is nothing to copy, so a request returns null even though four were
    // asked for; a size of 0 with a template still works, by growing.
    ComponentObjectPool<Pooled> none(nullptr, &parent->transform(), 4);
    EXPECT_EQ(none.GetPooledObject(), nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "no template"));
    ComponentObjectPool<Pooled> empty(templ, &parent->transform(), 0);
    ASSERT_NE(empty.GetPooledObject(), nullptr);  // grows from nothing
    EXPECT_EQ(empty.Size(), 1);
}

TEST_F(ObjectPoolTest, GeneralPoolCopiesTemplatesRoundRobinAndGrowsFromTheNext) {
    GameObject* t0 = GameObject::Create("T0");
    GameObject* t1 = GameObject::Create("T1");
    ObjectPool pool;
    pool.AddObjectToPool(t0);
    pool.AddObjectToPool(nullptr);  // ignored
    pool.AddObjectToPool(t1);
    // Moves the template before Init copies it, so the zero local positions checked below show
    // that a copy does not keep its template's place.
    t0->transform().SetPosition({5, 5, 5});
    pool.Init(5, true, &parent->transform());
    ASSERT_EQ(pool.Pool().size(), 5u);
    EXPECT_EQ(pool.Capacity(), 10);
    const char* expected[] = {"T0", "T1", "T0", "T1", "T0"};
    for (size_t i = 0; i < 5; ++i) {
        GameObject* copy = pool.Pool()[i].get();
        // Searching backwards from index 0 is a starts-with test, so a copy may carry a suffix
        // after its template's name.
        EXPECT_EQ(copy->name().rfind(expected[i], 0), 0u) << copy->name();
        EXPECT_FALSE(copy->activeSelf());
        EXPECT_EQ(copy->transform().localPosition(), Vector3::zero());
    }
    for (int i = 0; i < 5; ++i) {
        GameObject* go = pool.GetPooledObject();
        ASSERT_NE(go, nullptr);
        EXPECT_EQ(go, pool.Pool()[size_t(i)].get());
        go->SetActive(true);
    }
    GameObject* grown = pool.GetPooledObject();
    ASSERT_NE(grown, nullptr);
    // The template for a new copy is picked by the pool's size modulo the number of templates: 5 %
    // 2 = 1 gives T1, and with six copies 6 % 2 = 0 gives T0.
    EXPECT_EQ(grown->name().rfind("T1", 0), 0u);  // 5 modulo 2
    grown->SetActive(true);
    EXPECT_EQ(pool.GetPooledObject()->name().rfind("T0", 0), 0u);
    pool.DisableAllObjects();
    for (const Ref<GameObject>& g : pool.Pool()) EXPECT_FALSE(g->activeSelf());
}

// Unlike the component pool, this one remembers where it last found a free object and looks on
// from there, so two requests in a row differ even if nothing was activated in between.
TEST_F(ObjectPoolTest, GeneralPoolSearchesOnFromTheLastFoundAndRefusesToGrowWhenNotAllowed) {
    GameObject* t0 = GameObject::Create("T0");
    ObjectPool pool;
    pool.AddObjectToPool(t0);
    pool.Init(3, false, &parent->transform());
    GameObject* first = pool.GetPooledObject();
    EXPECT_EQ(first, pool.Pool()[0].get());
    EXPECT_EQ(pool.GetPooledObject(), pool.Pool()[1].get());  // moves on even though the first is still free
    for (const Ref<GameObject>& g : pool.Pool()) g->SetActive(true);
    EXPECT_EQ(pool.GetPooledObject(), nullptr);
    // The last find was index 1, so the search has to pass the end to reach the one free object at
    // index 0.
    pool.Pool()[0]->SetActive(false);
    EXPECT_EQ(pool.GetPooledObject(), pool.Pool()[0].get());  // wraps around to the start
}

TEST_F(ObjectPoolTest, GeneralPoolInitIgnoresBadArguments) {
    ObjectPool pool;
    pool.Init(4, true, &parent->transform());  // no templates
    EXPECT_TRUE(pool.Pool().empty());
    EXPECT_EQ(pool.GetPooledObject(), nullptr);
    // With a template present, the next two calls can be turned down only for their own argument:
    // a size of 0, then a null parent. Both leave the pool empty.
    pool.AddObjectToPool(GameObject::Create("T0"));
    pool.Init(0, true, &parent->transform());
    pool.Init(4, true, nullptr);
    EXPECT_TRUE(pool.Pool().empty());
}

TEST(ReorderablePositionList, EditsAndGuardsItsIndex) {
    ReorderablePositionList list;
    EXPECT_EQ(list.Length(), 0);
    list.Add({1, 0, 0});
    list.Add({2, 0, 0});
    list.Add({3, 0, 0});
    // Removing from the middle closes the gap, so the third position moves down to index 1 and
    // later indices shift by one.
    list.RemoveAt(1);
    ASSERT_EQ(list.Length(), 2);
    EXPECT_EQ(list[1], Vector3(3, 0, 0));
    list.Set(0, {9, 9, 9});
    EXPECT_EQ(list[0], Vector3(9, 9, 9));
    LogCapture log;
    // Three bad indices: past the end, negative, and 2, which equals the length and is the first
    // invalid one. Each logs one error and changes nothing; the read returns zero.
    EXPECT_EQ(list[5], Vector3::zero());
    list.RemoveAt(-1);
    list.Set(2, {1, 1, 1});
    EXPECT_EQ(list.Length(), 2);
    EXPECT_EQ(log.Count(LogLevel::Error), 3);
    list.Clear();
    EXPECT_EQ(list.Length(), 0);
}

}  // namespace bw::test
