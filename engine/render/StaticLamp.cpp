// StaticLamp: the registry of the rooms' fixed lamps.
#include "engine/render/StaticLamp.h"

#include <algorithm>
#include <limits>

#include "engine/core/GameObject.h"

namespace bw {

namespace {
// The list is built on the first call, so it exists whenever a lamp first registers.
std::vector<StaticLamp*>& Lamps() {
    static std::vector<StaticLamp*> v;
    return v;
}
}  // namespace

void StaticLamp::DescribeFields(FieldTable& t) {
    t.Public("color", &StaticLamp::color);
    t.Public("range", &StaticLamp::range).Range(0, std::numeric_limits<double>::infinity());
    t.Public("intensity", &StaticLamp::intensity).Range(0, std::numeric_limits<double>::infinity());
}

// This is the live list, not a copy: enabling or disabling a lamp while walking it can invalidate
// the iterators.
const std::vector<StaticLamp*>& StaticLamp::all() { return Lamps(); }

void StaticLamp::OnEnable() {
    auto& v = Lamps();
    // A lamp is listed once, even if enabled twice.
    if (std::find(v.begin(), v.end(), this) == v.end()) v.push_back(this);
}

void StaticLamp::OnDisable() {
    auto& v = Lamps();
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

}  // namespace bw
