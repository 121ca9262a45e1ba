// Camera component.
#include "engine/render/Camera.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/render/EnumCodecs.h"
#include "engine/render/RenderSystem.h"

namespace bw {

// Keeps enabled cameras in the RenderSystem's list and turns a camera's fields into view and
// projection matrices, which the screen and ray helpers combine. Enabling adds the component,
// disabling removes it, and main() and allCameras() read that same list. No matrix is cached: each
// call works from the current transform, fields and output size, with 1280 by 720 standing in when
// there is no RenderSystem.
void Camera::DescribeFields(FieldTable& t) {
    t.Public("fieldOfView", &Camera::fieldOfView);
    t.Public("nearClipPlane", &Camera::nearClipPlane);
    t.Public("farClipPlane", &Camera::farClipPlane);
    t.Public("clearFlags", &Camera::clearFlags);
    t.Public("backgroundColor", &Camera::backgroundColor);
    t.Public("depth", &Camera::depth);
    t.Public("cullingMask", &Camera::cullingMask);
    t.Public("rect", &Camera::rect);
}

void Camera::OnEnable() { RenderSystem::AddCamera(this); }
void Camera::OnDisable() { RenderSystem::RemoveCamera(this); }

Camera* Camera::main() {
    for (Camera* c : RenderSystem::cameras())
        if (c->CompareTag("MainCamera")) return c;
    return nullptr;
}

const std::vector<Camera*>& Camera::allCameras() { return RenderSystem::cameras(); }

float Camera::aspect() const {
    float w = 1280, h = 720;
    if (targetTexture) {
        w = float(targetTexture->width());
        h = float(targetTexture->height());
    } else if (RenderSystem* rs = RenderSystem::Instance()) {
        // Stereo gives each eye half the output width: 1920 by 1080 becomes 960 by 1080, an aspect
        // of about 0.89.
        w = float(rs->options().width) * (rs->stereo() ? 0.5f : 1.0f);
        h = float(rs->options().height);
    }
    w *= std::max(rect.z, 1e-3f);
    h *= std::max(rect.w, 1e-3f);
    return h > 0 ? w / h : 1.0f;
}

Matrix4x4 Camera::worldToCameraMatrix() const {
    // The scale is fixed at one so that a scaled object does not stretch the view.
    return Matrix4x4::TRS(transform().position(), transform().rotation(), Vector3::one()).inverse();
}

Matrix4x4 Camera::projectionMatrix() const {
    // Keeps the far plane at least 0.01 past the near one, so equal or swapped values do not
    // collapse the depth range.
    return Matrix4x4::Perspective(fieldOfView, aspect(), nearClipPlane, std::max(farClipPlane, nearClipPlane + 0.01f));
}

Vector3 Camera::WorldToScreenPoint(const Vector3& p) const {
    Vector4 clip = projectionMatrix() * (worldToCameraMatrix() * Vector4(p, 1));
    float w = clip.w != 0 ? clip.w : 1e-6f;
    float sw = 1280, sh = 720;
    if (RenderSystem* rs = RenderSystem::Instance()) {
        sw = float(rs->options().width);
        sh = float(rs->options().height);
    }
    // Maps -1..1 to pixels, so 0 lands on 640 of 1280. The returned z is the raw clip w, before
    // the zero guard.
    return {(clip.x / w * 0.5f + 0.5f) * sw, (clip.y / w * 0.5f + 0.5f) * sh, clip.w};
}

Ray Camera::ScreenPointToRay(const Vector3& s) const {
    float sw = 1280, sh = 720;
    if (RenderSystem* rs = RenderSystem::Instance()) {
        sw = float(rs->options().width);
        sh = float(rs->options().height);
    }
    float nx = s.x / sw * 2 - 1, ny = s.y / sh * 2 - 1;
    Matrix4x4 inv = (projectionMatrix() * worldToCameraMatrix()).inverse();
    // Unprojects the same pixel at both ends of clip depth, -1 and 1; the ray starts on the near
    // plane.
    Vector3 nearP = inv.MultiplyPoint(Vector3(nx, ny, -1)), farP = inv.MultiplyPoint(Vector3(nx, ny, 1));
    return Ray(nearP, farP - nearP);
}

void Camera::Render() {
    if (RenderSystem* rs = RenderSystem::Instance()) rs->RenderCameraNow(*this);
}

}  // namespace bw
