// Makes buttons for interaction points from a template, and names the camera the ring and the icons face.
#pragma once
#include <functional>

namespace bw {

class InteractionButton;
class InteractionPoint;
class Transform;

class InteractionHelper {
public:
    // A copy of `buttonTemplate` under `point`'s object, hidden until the point shows its buttons, with
    // `listener` on its use event and a world scale of `scale` whatever the scale of the point's parents.
    // None without a template or a point.
    static InteractionButton* AddButtonToInteractionPoint(const InteractionButton* buttonTemplate,
                                                          InteractionPoint* point, std::function<void()> listener,
                                                          float scale);

    // The camera the player sees through: the rig's, else the scene's main camera; none when neither exists.
    static Transform* ViewCamera();
};

}  // namespace bw
