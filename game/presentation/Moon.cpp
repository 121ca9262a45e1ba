// Moon and SetGlobalScaleShader.
#include "game/presentation/Moon.h"

#include "engine/core/GameObject.h"
#include "engine/render/Shader.h"
#include "game/vr/VRController.h"

namespace bw {

void Moon::DescribeFields(FieldTable& t) { t.Serialized("_mainCameraTransform", &Moon::_mainCameraTransform); }

void Moon::Start() {
    if (VRController* vr = VRController::Instance()) _mainCameraTransform = vr->CameraTransform();
}

void Moon::Update() {
    Transform* cam = _mainCameraTransform.get();
    if (!cam) return;
    // Pointing from the camera through the moon: its face (the back of its forward axis) looks at us.
    Vector3 away = cam->position() - transform().position();
    if (away.sqrMagnitude() > 0) transform().SetForward(-away.normalized());
}

void SetGlobalScaleShader::Update() {
    static const int id = Shader::PropertyToID("_Scale");
    Shader::SetGlobal(id, ShaderValue::Vec(Vector4(transform().localScale(), 0)));
}

}  // namespace bw
