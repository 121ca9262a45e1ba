// Collects the errors met while reading an animation asset file, each prefixed with the asset's name.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace bw::anim_detail {

struct Reader {
    std::string_view asset;
    std::vector<std::string>* errors;
    void Error(const std::string& what) const {
        if (errors) errors->push_back(std::string(asset) + ": " + what);
    }
};

}  // namespace bw::anim_detail
