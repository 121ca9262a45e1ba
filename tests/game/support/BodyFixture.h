// A clock-driven world with an in-memory store, for the body's own components: a body on the player's 1.8 x 0.3
// capsule (or on none) carrying the component under test, and plain boxes for it to stand on or run into.
#pragma once
#include <gtest/gtest.h>

#include "engine/core/PlayerPrefs.h"
#include "engine/physics/Collider.h"
#include "game/support/ClockFixture.h"

namespace bw::test {

class BodyTest : public ClockTest {
protected:
    void SetUp() override {
        ClockTest::SetUp();
        PlayerPrefs::OpenInMemory();
    }
    void TearDown() override {
        ClockTest::TearDown();
        PlayerPrefs::Close();
    }
    // An object "Body" with its origin at `at`, on the capsule when `capsule` (0.98 rests on a floor whose top is
    // 0), with C added; `more` sees it before it wakes, to set the capsule or add components.
    template <class C, class More>
    C* MakeBody(Vector3 at, bool capsule, More more) {
        GameObject* go = GameObject::Create("Body");
        go->SetActive(false);
        go->transform().SetPosition(at);
        if (capsule) {
            auto* cc = go->AddComponent<CharacterController>();
            cc->SetHeight(1.8f);
            cc->SetRadius(0.3f);
        }
        more(*go);
        auto* c = go->AddComponent<C>();
        go->SetActive(true);
        return c;
    }
    template <class C>
    C* MakeBody(Vector3 at, bool capsule) {
        return MakeBody<C>(at, capsule, [](GameObject&) {});
    }
    BoxCollider* Box(Vector3 centre, Vector3 size, Quaternion rotation = Quaternion::identity()) {
        GameObject* go = GameObject::Create("Box");
        go->transform().SetPosition(centre);
        go->transform().SetRotation(rotation);
        auto* box = go->AddComponent<BoxCollider>();
        box->SetSize(size);
        return box;
    }
};

}  // namespace bw::test
