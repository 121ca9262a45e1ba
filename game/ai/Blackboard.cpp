#include "game/ai/Blackboard.h"

namespace bw::AI {

Blackboard& Blackboard::Instance() {
    static Blackboard* board = new Blackboard();  // lives for the process: trees may read it during teardown
    return *board;
}

void Blackboard::Clear() {
    _vector3Variables.clear();
    _floatVariables.clear();
    _intVariables.clear();
    _boolVariables.clear();
    _otherVariables.clear();
    ++_generation;
}

}  // namespace bw::AI
