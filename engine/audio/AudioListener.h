// AudioListener: the ears of the scene (on the camera), plus the master volume.
#pragma once

#include "engine/core/Behaviour.h"

namespace bw {

class AudioListener : public Behaviour {
    BW_COMPONENT(AudioListener, Behaviour)
public:
    // Master gain over every source, 0 to 1 (the game's audio on/off switch sets 0 or 1).
    static float volume();
    static void SetVolume(float v);

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnApplicationPause(bool paused) override;
};

} // namespace bw
