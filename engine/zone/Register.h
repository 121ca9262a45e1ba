// The zone module's component types and scene expanders.
#pragma once

namespace bw {
void RegisterZoneComponents();
}
