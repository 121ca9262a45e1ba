// ParentedGO: what a carrier (the moving platform) remembers of an object it has taken on board.
#pragma once
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"

namespace bw {

struct ParentedGO {
    ParentedGO(GameObject* go, Scene originalScene, Transform* originalParent, bool isPlayer)
        : GO(go), OriginalScene(originalScene), OriginalParent(originalParent), _isPlayer(isPlayer) {}

    Ref<GameObject> GO;
    Scene OriginalScene;
    Ref<Transform> OriginalParent;  // may be none
    bool IsPlayer() const { return _isPlayer; }

private:
    bool _isPlayer;
};

}  // namespace bw
