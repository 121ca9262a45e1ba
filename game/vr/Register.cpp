// Every component type of game/vr that scene files may name.
#include "game/vr/Register.h"

#include "engine/core/Reflection.h"
#include "game/vr/GyroscopeChecker.h"
#include "game/vr/MxDebugMenu.h"
#include "game/vr/MxEditorRemoteController.h"
#include "game/vr/MxHandsetRemoteController.h"
#include "game/vr/MxInput.h"
#include "game/vr/MxPointerRemoteController.h"
#include "game/vr/RemoteDevices.h"
#include "game/vr/VRController.h"

namespace bw {

// Enters each component type below in the registry, one call per type and with no state of its
// own, so that a type a scene file should name needs its own line here.
void RegisterVrComponents() {
    ComponentRegistry::Register<MxDebugMenu>();
    ComponentRegistry::Register<MxInput>();
    ComponentRegistry::Register<VRController>();
    ComponentRegistry::Register<GyroscopeChecker>();
    ComponentRegistry::Register<PointerRemoteService>();
    ComponentRegistry::Register<HandsetControllerModel>();
    // The remote variants are listed singly because their base, MxRemoteController, is abstract
    // and cannot be created.
    ComponentRegistry::Register<MxPointerRemoteController>();
    ComponentRegistry::Register<MxHandsetRemoteController>();
    ComponentRegistry::Register<MxEditorRemoteController>();
}

}  // namespace bw
