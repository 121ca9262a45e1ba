// Shared by the fuzz targets: a quiet log (the loaders report every fault they see, which is the point, but
// printing millions of lines would be the whole cost of a run) and the content root of the checkout.
#pragma once
#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/base/Log.h"

namespace bw::fuzz {

// BW_FUZZ_LOG=1 keeps the log on the console, to see what an input does.
inline void QuietLog() {
    if (!std::getenv("BW_FUZZ_LOG")) Debug::SetConsoleEnabled(false);
}

inline std::string_view Text(const uint8_t* data, size_t size) { return {reinterpret_cast<const char*>(data), size}; }

// The checkout's content folder: BW_CONTENT when set, else the one this target was built from.
std::string ContentRoot();

}  // namespace bw::fuzz
