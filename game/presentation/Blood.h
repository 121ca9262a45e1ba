// Stand-in for the death-blood effect, to be replaced by the real one: it reports its end after a set time.
#pragma once
#include <functional>

#include "game/core/Singleton.h"

namespace bw {

class Blood : public Singleton<Blood> {
    BW_COMPONENT(Blood, Singleton<Blood>)
public:
    void StartBlood(std::function<void()> onBloodFinished);
    void Vanish();
    bool showing() const { return _showing; }

    static void DescribeFields(FieldTable& t) { t.Editor("_duration", &Blood::_duration); }

private:
    Routine Run(std::function<void()> onBloodFinished);
    float _duration = 1.0f;
    bool _showing = false;
    Coroutine _run;
};

}  // namespace bw
