/*
 * Finds the content folder from the environment or build.
 */
#include "FuzzCommon.h"

#include <cstdlib>

namespace bw::fuzz {

// An empty BW_CONTENT counts as unset.
std::string ContentRoot() {
    const char* env = std::getenv("BW_CONTENT");
    return env && *env ? env : std::string(BW_SOURCE_DIR) + "/content";
}

}  // namespace bw::fuzz
