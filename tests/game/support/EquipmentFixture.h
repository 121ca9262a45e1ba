// The equipment as the player scene builds it, on the rig of RigFixture: a panel with a backdrop collider,
// six slots in a 3 x 2 grid 0.5 apart (each with its model, outline and backdrop, and a collider on the
// equipment layer) a little towards the player (the panel's forward axis faces him), the exit image; and
// items to put into it.
#pragma once
#include <vector>

#include "engine/physics/Collider.h"
#include "engine/render/Mesh.h"
#include "engine/render/UI.h"
#include "game/core/LayerManager.h"
#include "game/player/Equipment.h"
#include "game/support/RigFixture.h"

namespace bw::test {

struct Panel {
    Equipment* equipment = nullptr;
    GameObject* panel = nullptr;
    GameObject* background = nullptr;
    std::vector<EquipmentUIObject*> slots;
};

inline Panel MakePanel(int slots = 6) {
    Panel p;
    const int layer = LayerManager::EquipmentLayer();
    GameObject* root = GameObject::Create("Equipment");
    root->SetActive(false);
    p.panel = GameObject::Create("Panel", &root->transform());
    p.background = GameObject::Create("Background", &p.panel->transform());
    p.background->SetLayer(layer);
    p.background->AddComponent<BoxCollider>()->SetSize({2.0f, 1.4f, 0.02f});
    p.background->AddComponent<MeshFilter>()->SetMesh(Mesh::CreateQuad(2.0f, 1.4f));
    p.background->AddComponent<MeshRenderer>();
    GameObject* exit = GameObject::Create("Exit", &p.panel->transform());
    exit->transform().SetLocalPosition({0, -0.9f, 0});
    Image* exitImage = exit->AddComponent<Image>();
    std::vector<Ref<EquipmentUIObject>> refs;
    for (int i = 0; i < slots; ++i) {
        GameObject* s = GameObject::Create("Slot" + std::to_string(i), &p.panel->transform());
        s->transform().SetLocalPosition({(i % 3 - 1) * 0.5f, i < 3 ? 0.25f : -0.25f, 0.05f});
        s->SetLayer(layer);
        s->AddComponent<BoxCollider>()->SetSize({0.4f, 0.4f, 0.1f});
        auto make = [&](const char* name) {
            GameObject* c = GameObject::Create(name, &s->transform());
            return std::pair{c->AddComponent<MeshFilter>(), c->AddComponent<MeshRenderer>()};
        };
        auto [bf, br] = make("Backdrop");
        bf->SetMesh(Mesh::CreateQuad(0.45f, 0.45f));
        auto [mf, mr] = make("Model");
        auto [cf, cr] = make("Contour");
        auto* slot = s->AddComponent<EquipmentUIObject>();
        FieldOf<Ref<MeshRenderer>>(slot, "_backgroundMeshRenderer") = br;
        FieldOf<Ref<MeshRenderer>>(slot, "_meshRenderer") = mr;
        FieldOf<Ref<MeshFilter>>(slot, "_meshFilter") = mf;
        FieldOf<Ref<MeshRenderer>>(slot, "_contourMeshRenderer") = cr;
        FieldOf<Ref<MeshFilter>>(slot, "_contourMeshFilter") = cf;
        p.slots.push_back(slot);
        refs.emplace_back(slot);
    }
    p.equipment = root->AddComponent<Equipment>();
    p.equipment->UniqueID = "Player/Equipment";
    FieldOf<Ref<GameObject>>(p.equipment, "_panel") = p.panel;
    FieldOf<Ref<GameObject>>(p.equipment, "_background") = p.background;
    FieldOf<std::vector<Ref<EquipmentUIObject>>>(p.equipment, "_uiObjects") = refs;
    FieldOf<Ref<Image>>(p.equipment, "_exitImage") = exitImage;
    root->SetActive(true);
    return p;
}

// An item of `id` whose world object is a fresh object named after it; its model is a small box.
inline EquipmentObject MakeItem(Equipment_ID id, const char* name = "Item") {
    static std::shared_ptr<Mesh> box = Mesh::CreateBox({0.3f, 0.2f, 0.1f});
    EquipmentObject o;
    o.Object = GameObject::Create(name);
    o.Mesh = box;
    o.ID = id;
    return o;
}

}  // namespace bw::test
