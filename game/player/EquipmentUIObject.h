// One slot of the equipment panel: the item's spinning model, its outline and its backdrop, the highlight
// while aimed at, and the red shake of a wrong item.
#pragma once
#include "engine/core/Ref.h"
#include "engine/core/Transform.h"
#include "engine/math/Color.h"
#include "engine/render/Renderers.h"
#include "game/player/EquipmentObject.h"

namespace bw {

class EquipmentUIObject : public Behaviour {
    BW_COMPONENT(EquipmentUIObject, Behaviour)
public:
    static constexpr float highlightLength = 1.3f;
    // How long the wrong-use outline takes to go red (and the shake to die), and when it is back.
    static constexpr float WrongRiseTime = 2.0f, WrongEndTime = 3.0f;

    EquipmentObject Object;
    bool HasObject = false;

    void Initialize();
    void GoodUse();
    void WrongUse();
    void ShowHighlight(float speed) {
        (void)speed;  // the highlight is immediate
        _highlightTimer = highlightLength;
    }
    void DisableHighlight() { _highlightTimer = 0; }
    void Rotate(const Vector3& eulerAngles, Space relativeTo);
    GameObject* GetMeshObject() const;
    // Lowers the model's alpha by frame time x speed; true once it is gone.
    bool FadeOutObject(float speed);
    void ResetPosition();

    // Read by the panel and tests.
    bool isWrong() const { return _wrong; }
    float highlight() const { return _highlightTimer; }
    Color contourColor() const;
    MeshRenderer* meshRenderer() const { return _meshRenderer.get(); }
    MeshRenderer* contourRenderer() const { return _contourMeshRenderer.get(); }
    MeshRenderer* backgroundRenderer() const { return _backgroundMeshRenderer.get(); }

    static void DescribeFields(FieldTable& t);

protected:
    void Update() override;

private:
    void SetContourColor(const Color& c);

    Ref<MeshRenderer> _backgroundMeshRenderer;
    Ref<MeshRenderer> _meshRenderer;
    Ref<MeshFilter> _meshFilter;
    Ref<MeshRenderer> _contourMeshRenderer;
    Ref<MeshFilter> _contourMeshFilter;
    float _contourScale = 0.05f;
    Color _initColor = Color::white();
    Color _colorBeforeWrongUse = Color::white();
    Vector3 _localPosition;
    float _timer = 0;
    float _highlightTimer = 0;
    bool _wrong = false;
    bool _rise = true;
    bool _used = false;
};

}  // namespace bw
