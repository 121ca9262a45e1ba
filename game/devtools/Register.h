// Registration of the development tools' component types for scene files.
#pragma once

namespace bw {

void RegisterDevtoolsComponents();

}  // namespace bw
