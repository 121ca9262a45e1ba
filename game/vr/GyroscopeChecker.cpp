// The gyroscope check.
#include "game/vr/GyroscopeChecker.h"

#include "game/vr/MxInput.h"
#include "game/vr/VRController.h"

namespace bw {

void GyroscopeChecker::Start() {
    // Input swallowed this frame reads as no gyroscope, like a phone without one.
    if (MxInput::IsGyroAvailable() && MxInput::Gyro()) {
        MxInput::SetGyroEnabled(true);
        if (GameObject* text = _noGyroscopeText.get()) text->SetActive(false);
        SetEnabled(false);
        return;
    }
    if (GameObject* text = _noGyroscopeText.get()) text->SetActive(true);
    if (VRController* vr = VRController::Instance()) vr->AddFastTapEvent({this, &GyroscopeChecker::OnTap});
}

void GyroscopeChecker::OnTap() {
    if (VRController* vr = VRController::Instance()) vr->RemoveFastTapEvent({this, &GyroscopeChecker::OnTap});
    if (GameObject* text = _noGyroscopeText.get()) text->SetActive(false);
    SetEnabled(false);
}

}  // namespace bw
