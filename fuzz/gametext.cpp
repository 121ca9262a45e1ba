// The game's text files as they come from disk: hint files (a key and its text per line) and the dialogue
// file (fixed-width labels, groups of three entries), both read from the same bytes.
#include <string>

#include "FuzzCommon.h"
#include "game/presentation/DialogueManager.h"
#include "game/presentation/HintSystem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = (bw::fuzz::QuietLog(), true);
    (void)once;
    const std::string_view text = bw::fuzz::Text(data, size);
    bw::HintSystem::HintTable hints;
    bw::HintSystem::ReadHintFile(text, hints);
    for (const auto& [key, texts] : hints)
        if (key.empty() || texts.empty()) __builtin_trap();  // every key found has a text, maybe an empty one
    bw::DialogueManager::DialogueTable dialogues;
    bw::DialogueManager::ReadDialogueFile(text, "fuzz", dialogues);
    for (const auto& [id, d] : dialogues) {
        if (id.empty() || id != d.ID) __builtin_trap();
        // A clip path never leaves the clips' folder.
        const std::string path = bw::DialogueManager::ClipPath(d.AudioFile);
        if (!path.empty() && (path.rfind("Dialogues/", 0) != 0 || path.find("..") != std::string::npos))
            __builtin_trap();
    }
    return 0;
}
