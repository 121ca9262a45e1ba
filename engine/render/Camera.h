// Camera component: projection, clear, depth order, target texture, culling mask; Camera::main().
#pragma once

#include <memory>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Layers.h"
#include "engine/math/Color.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Ray.h"
#include "engine/math/Vector4.h"
#include "engine/render/Texture.h"

namespace bw {

enum class CameraClearFlags { SolidColor = 0, Depth = 1, Nothing = 2 };
BW_ENUM_NAMES(CameraClearFlags, "SolidColor", "Depth", "Nothing")

class Camera : public Behaviour {
    BW_COMPONENT(Camera, Behaviour)
public:
    float fieldOfView = 60;       // vertical, degrees
    float nearClipPlane = 0.05f;
    float farClipPlane = 1000;
    CameraClearFlags clearFlags = CameraClearFlags::SolidColor;
    Color backgroundColor = Color(0.0f, 0.0f, 0.0f, 1);
    float depth = 0;              // lower draws first
    LayerMask cullingMask = LayerMask(-1);
    Vector4 rect{0, 0, 1, 1};     // normalised viewport x, y, width, height
    std::shared_ptr<RenderTexture> targetTexture;

    // The first enabled camera tagged "MainCamera" on an active object; nullptr if none.
    static Camera* main();
    static const std::vector<Camera*>& allCameras();

    float aspect() const;
    Matrix4x4 worldToCameraMatrix() const;
    Matrix4x4 projectionMatrix() const;
    // Screen pixels (origin bottom-left) for the last output size.
    Vector3 WorldToScreenPoint(const Vector3& p) const;
    Ray ScreenPointToRay(const Vector3& screen) const;
    // Renders this camera now into its target texture (or the screen when it has none).
    void Render();

    static void DescribeFields(FieldTable& t);

protected:
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace bw
