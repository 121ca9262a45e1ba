#include "game/player/Reticle.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/render/Texture.h"
#include "game/core/LayerManager.h"
#include "game/player/InteractionHelper.h"

namespace bw {

namespace {
// A light disc in a dark ring: it reads on a lamp as well as on a black wall.
std::shared_ptr<Texture> DotSprite() {
    static std::weak_ptr<Texture> cache;
    if (auto t = cache.lock()) return t;
    constexpr int n = 32;
    auto t = std::make_shared<Texture>(n, n, Color(0, 0, 0, 0));
    t->name = "reticle";
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            float d = std::hypot(float(x) - (n - 1) * 0.5f, float(y) - (n - 1) * 0.5f) / (n * 0.5f);
            if (d < 0.5f) t->SetPixel(x, y, Color(1, 0.96f, 0.88f, 1));
            else if (d < 0.85f) t->SetPixel(x, y, Color(0.05f, 0.04f, 0.03f, 0.7f));
        }
    cache = t;
    return t;
}

// What the gaze can rest on: solid things, not the player's own body nor the points' reach spheres.
int RestMask() {
    int mask = Physics::DefaultRaycastLayers;
    for (int layer : {LayerManager::PlayerLayer(), LayerManager::HeadLayer(), LayerManager::BodyLayer(),
                      LayerManager::InteractionPointLayer()})
        if (layer >= 0) mask &= ~(1 << layer);
    return mask;
}
}  // namespace

void Reticle::Awake() {
    GameObject* go = GameObject::Create("ReticleDot", &transform());
    go->SetLayer(gameObject().layer());
    Image* image = go->AddComponent<Image>();
    image->sprite = DotSprite();
    image->size = Vector2(_sizePerMetre, _sizePerMetre);
    image->SetColor(Color(1, 1, 1, 0.9f));
    _dot = image;
}

bool Reticle::shown() const {
    Image* image = _dot.get();
    return image && image->gameObject().activeSelf();
}

void Reticle::LateUpdate() {
    Image* image = _dot.get();
    if (!image) return;
    Transform* cam = InteractionHelper::ViewCamera();
    bool wanted = cam && PlayerPrefs::GetInt(ReticleKey, 1) != 0;
    if (image->gameObject().activeSelf() != wanted) image->gameObject().SetActive(wanted);
    if (!wanted) return;

    Vector3 eye = cam->position();
    Vector3 forward = cam->forward();
    float distance = _restDistance;
    RaycastHit hit;
    if (Physics::Raycast(eye, forward, hit, _reach, RestMask(), QueryTriggerInteraction::Ignore))
        distance = std::max(hit.distance * 0.98f, 0.05f);  // just in front of the surface, never in the eye
    Transform& t = image->transform();
    t.SetPosition(eye + forward * distance);
    t.SetRotation(cam->rotation());
    t.SetLocalScale(Vector3::one() * distance);
}

void Reticle::OnDestroy() {
    if (Image* image = _dot.get()) Object::Destroy(&image->gameObject());
}

}  // namespace bw
