// Components of one size are carved from shared slabs, so the components the frame loop walks sit
// close together in memory instead of being scattered between their objects' other allocations.
#pragma once
#include <cstddef>

namespace bw::detail {

void* AllocateComponent(std::size_t size);
void FreeComponent(void* p, std::size_t size) noexcept;

}  // namespace bw::detail
