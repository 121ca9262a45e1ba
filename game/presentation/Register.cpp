// Every component type of game/presentation that scene files may name.
#include "game/presentation/Register.h"

#include "engine/core/Reflection.h"
#include "game/presentation/BlackSmearCorrection.h"
#include "game/presentation/Blood.h"
#include "game/presentation/CustomLight.h"
#include "game/presentation/FogVolume.h"
#include "game/presentation/LightFaker.h"
#include "game/presentation/Moon.h"
#include "game/presentation/Fader.h"
#include "game/presentation/DialogueManager.h"
#include "game/presentation/HintSystem.h"
#include "game/presentation/SoundManager.h"

namespace bw {

// Adds this folder's component types to the component registry, one call for each type, so that
// scene loading can create them by name. It has to run before a scene that names one of them is
// loaded. A new component that scenes may name needs its header included above and a line of its
// own here.
void RegisterPresentationComponents() {
    ComponentRegistry::Register<Fader>();
    ComponentRegistry::Register<BlackSmearCorrection>();
    ComponentRegistry::Register<BlackSmearCorrectionEffect>();
    ComponentRegistry::Register<SoundManager>();
    ComponentRegistry::Register<SoundEffect>();
    ComponentRegistry::Register<AudioSourceController>();
    ComponentRegistry::Register<AmbientSoundArea>();
    ComponentRegistry::Register<SFXOnTrigger>();
    ComponentRegistry::Register<SFXOnParticleCollision>();
    ComponentRegistry::Register<SoundOnCollision>();
    ComponentRegistry::Register<VolumeTrigger>();
    ComponentRegistry::Register<HintSystem>();
    // HintSystem refers to a Hint through its _hintObject field, so registering the system alone
    // would not be enough for a scene that holds both.
    ComponentRegistry::Register<Hint>();
    ComponentRegistry::Register<HintTrigger>();
    ComponentRegistry::Register<DialogueManager>();
    ComponentRegistry::Register<CutsceneBase>();
    ComponentRegistry::Register<SceneEventTrigger>();
    // Stand-ins until their own Parts land.
    ComponentRegistry::Register<Blood>();
    ComponentRegistry::Register<CustomLight>();
    ComponentRegistry::Register<CustomLightReset>();
    ComponentRegistry::Register<RoomLightSwitch>();
    ComponentRegistry::Register<LightFaker>();
    ComponentRegistry::Register<FogVolume>();
    ComponentRegistry::Register<FogVolumeManager>();
    ComponentRegistry::Register<Moon>();
    // Declared in the same header as Moon; including a header registers nothing, so each type in
    // it needs its own call.
    ComponentRegistry::Register<SetGlobalScaleShader>();
}

}  // namespace bw
