// The items of the equipment: their ids, a mechanism's judgement of one, and the record of how an item
// shows in the panel.
#pragma once
#include <memory>

#include "engine/core/EnumNames.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/core/Reflection.h"
#include "engine/math/Color.h"
#include "engine/math/Vector3.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"

namespace bw {

enum class Equipment_ID {
    EID_Key = 0,
    EID_Lid = 1,
    EID_Picklock = 2,
    EID_ButtonPipe = 3,
    EID_GramophoneDisk = 4,
    EID_Coal = 5,
    EID_KeroseneLamp = 6,
    EID_SteamDoorCog = 7,
    EID_Explosives = 8,
    EID_AthanorPipe = 9,
    EID_KeyToOutdoors = 10,
};
BW_ENUM_NAMES(Equipment_ID, "EID_Key", "EID_Lid", "EID_Picklock", "EID_ButtonPipe", "EID_GramophoneDisk", "EID_Coal",
              "EID_KeroseneLamp", "EID_SteamDoorCog", "EID_Explosives", "EID_AthanorPipe", "EID_KeyToOutdoors")
inline constexpr int Equipment_ID_Count = 11;

enum class EquipmentOnUseReturn { WRONG_ITEM = 0, USED_BUT_NO_HIDE = 1, USED_AND_HIDE = 2 };
BW_ENUM_NAMES(EquipmentOnUseReturn, "WRONG_ITEM", "USED_BUT_NO_HIDE", "USED_AND_HIDE")

// One item as the panel shows it; filled in the scene on the item lying in the world.
struct EquipmentObject {
    Ref<GameObject> Object;
    std::shared_ptr<::bw::Mesh> Mesh;
    std::shared_ptr<::bw::Material> Material;
    Vector3 Rotation;  // world Euler degrees of the model in its slot
    Vector3 Scale = Vector3::one();
    Color ContourColor = Color::white();
    bool ScaleContourInShader = false;
    Equipment_ID ID = Equipment_ID::EID_Key;

    static void DescribeFields(FieldTable& t) {
        t.Public("Object", &EquipmentObject::Object);
        t.Public("Mesh", &EquipmentObject::Mesh);
        t.Public("Material", &EquipmentObject::Material);
        t.Public("Rotation", &EquipmentObject::Rotation);
        t.Public("Scale", &EquipmentObject::Scale);
        t.Public("ContourColor", &EquipmentObject::ContourColor);
        t.Public("ScaleContourInShader", &EquipmentObject::ScaleContourInShader);
        t.Public("ID", &EquipmentObject::ID);
    }
};

}  // namespace bw
