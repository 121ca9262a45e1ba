// Fog by trigger boxes: each volume measures how deep the player stands in it (full density in an
// inner box, fading to none at the outer edge), and the one manager turns the densest volume into
// the engine's exponential-squared fog and the cameras' background colour.
#pragma once

#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/core/Reflection.h"
#include "engine/math/Bounds.h"
#include "engine/math/Color.h"
#include "engine/math/Vector3.h"

namespace bw {

class BoxCollider;
class Camera;

class FogVolume : public Behaviour {
    BW_COMPONENT(FogVolume, Behaviour)
public:
    const Color& fogColor() const { return _fogColor; }
    bool isPlayerIn() const { return _isPlayerIn; }
    float targetDensity() const { return _targetDensity; }
    float currentDensity() const { return _currentDensity; }
    const Color& cameraClearColor() const { return _cameraClearColor; }
    float densityFactor() const { return _densityFactor; }
    const Bounds& innerBounds() const { return _innerBounds; }

    // How deep `player` stands in the volume: 1 inside the inner box, falling with the squared
    // horizontal distance to 0 at the outer box's edge.
    float DepthFactor(Vector3 player) const;
    // Where the horizontal ray from `origin` along `direction` leaves a box of centre `centre` and
    // half size `half` (world axes); the result's height is 0.
    static Vector3 HorizontalExitPoint(const Vector3& origin, const Vector3& direction, const Vector3& centre,
                                       const Vector3& half);
    // Takes the collider and recomputes the inner box (what the content tools do on edit too).
    void ComputeInnerBounds();

    static void DescribeFields(FieldTable& t);

protected:
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;
    void Update() override;

private:
    Color _fogColor = Color::gray();
    float _fogDensity = 0.1f;
    float _scale = 0.5f;
    Bounds _innerBounds;
    Ref<BoxCollider> _outerArea;
    Vector3 _innerClosestPoint, _outerClosestPoint, _innerToPlayer, _playerToOuter, _playerPosition;
    bool _isPlayerIn = false;
    float _targetDensity = 0;
    float _currentDensity = 0;
    Color _cameraClearColor = Color::black();
    float _densityFactor = 0;
};

class FogVolumeManager : public Behaviour {
    BW_COMPONENT(FogVolumeManager, Behaviour)
public:
    static FogVolumeManager* OneAndOnly() { return _oneAndOnly.get(); }
    void AddFogVolume(FogVolume* v);
    void RemoveFogVolume(FogVolume* v);

    const std::vector<Ref<FogVolume>>& volumes() const { return fogVolumes; }
    const Color& currentColor() const { return currentFogColor; }

    static void DescribeFields(FieldTable& t);

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void CollectCameras();

    static inline Ref<FogVolumeManager> _oneAndOnly;
    std::vector<Ref<FogVolume>> fogVolumes;
    std::vector<Camera*> cameras;
    Color targetFogColor = Color::gray();
    Color currentFogColor = Color::gray();
};

}  // namespace bw
