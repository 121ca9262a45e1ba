// Stereo display state.
#include "engine/render/Stereo.h"

namespace bw {

namespace {
bool g_available = false;
// Starting true makes Stereo::active() follow availability alone until Request(false).
bool g_requested = true;
}  // namespace

bool Stereo::available() { return g_available; }
void Stereo::SetAvailable(bool available) { g_available = available; }
bool Stereo::requested() { return g_requested; }
void Stereo::Request(bool stereo) { g_requested = stereo; }
// These values must match the initial ones above.
void Stereo::Reset() {
    g_available = false;
    g_requested = true;
}

}  // namespace bw
