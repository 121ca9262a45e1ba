// Distance attenuation of audio sources: logarithmic, linear, or a custom curve over world distance.
#pragma once

#include "engine/core/EnumNames.h"
#include "engine/math/AnimationCurve.h"

namespace bw {

enum class AudioRolloffMode { Logarithmic = 0, Linear = 1, Custom = 2 };

// The mixer group a source is heard through; each group has its own volume (AudioSystem::SetGroupVolume),
// so the options can turn the music down without touching the footsteps.
enum class AudioGroup { Effects = 0, Ambience = 1, Music = 2, Voice = 3, Count = 4 };
BW_ENUM_NAMES(AudioGroup, "Effects", "Ambience", "Music", "Voice")

// Gain in [0, 1] for a listener `distance` world units away.
// - Logarithmic: 1 up to minDistance, then minDistance / distance, held from maxDistance on.
// - Linear: 1 up to minDistance, falling linearly to 0 at maxDistance.
// - Custom: curve(distance) clamped to [0, 1]; 0 beyond the last key; an empty curve does not attenuate.
float DistanceAttenuation(AudioRolloffMode mode, float minDistance, float maxDistance, const AnimationCurve& curve,
                          float distance);

// The curve the game's sound emitters use: full volume to minDistance, silent at maxDistance, flat tangents.
AnimationCurve MakeRolloffCurve(float minDistance, float maxDistance);

} // namespace bw
