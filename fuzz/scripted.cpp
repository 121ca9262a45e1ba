// Stored scripted-action lists as a scene holds them: read into a collection, copied and converted into
// actions; each action's own text must read back into an action of its type.
#include "FuzzCommon.h"
#include "engine/core/JsonUtility.h"
#include "game/ai/ScriptedAction.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = (bw::fuzz::QuietLog(), true);
    (void)once;
    bw::ScriptedActionCollection stored;
    if (!bw::JsonUtility::FromJsonOverwrite(bw::fuzz::Text(data, size), stored)) return 0;
    bw::ScriptedActionCollection list = stored.Copy();
    list.Convert();
    for (int i = 0; i < list.Count(); ++i) {
        const bw::ScriptedActions::ScriptedAction* action = list[i];
        if (!action) __builtin_trap();
        if (!bw::ScriptedActions::ScriptedAction::FromJson(action->ToJson(), action->TypeName())) __builtin_trap();
    }
    return 0;
}
