// The small dot the player aims with. It sits on the line of sight, drawn at whatever the gaze rests on (or
// 2 m ahead when nothing is in reach), so a headset's two eyes see it at the depth of the thing looked at and a
// desktop shows it at the centre of the screen. It keeps the same size on screen at any depth. The preference
// "Reticle" (1 by default) hides it at 0.
#pragma once
#include <memory>

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/render/UI.h"

namespace bw {

class Reticle : public Behaviour {
    BW_COMPONENT(Reticle, Behaviour)
public:
    static constexpr const char* ReticleKey = "Reticle";

    // Where the dot was put in the last frame (none when hidden).
    Image* dot() const { return _dot.get(); }
    bool shown() const;

    static void DescribeFields(FieldTable& t) {
        t.Editor("_reach", &Reticle::_reach).Range(0.1f, 100);
        t.Editor("_restDistance", &Reticle::_restDistance).Range(0.1f, 100);
        t.Editor("_sizePerMetre", &Reticle::_sizePerMetre).Range(0.001f, 0.2f);
    }

protected:
    void Awake() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    float _reach = 5;
    float _restDistance = 2;
    float _sizePerMetre = 0.012f;
    Ref<Image> _dot;
};

}  // namespace bw
