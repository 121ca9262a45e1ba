/*
 * Checks a tone panel's content and plays its tones by index, noting the count and the last index
 * before asking the sound manager for the effect, so both change even when there is no sound
 * manager.
 */
#include "game/world/TonePanel.h"

#include "engine/base/Log.h"
#include "engine/core/ContentCheck.h"
#include "engine/core/GameObject.h"
#include "game/presentation/SoundManager.h"

namespace bw {

void TonePanel::CheckContent(const TonePanel& p, ContentCheck& check) {
    if (p._tones.empty()) check.Fail(p, "_tones", "a tone panel needs at least one tone");
    for (size_t i = 0; i < p._tones.size(); ++i)
        if (!p._tones[i]) check.Fail(p, "_tones", "tone " + std::to_string(i) + " is missing");
}

void TonePanel::PlayTone(int index) {
    // The sign is tested before the cast, as -1 would turn into a huge size_t.
    if (index < 0 || size_t(index) >= _tones.size() || !_tones[size_t(index)]) {
        Debug::LogWarningWithContext(gameObject().path(), "tone panel has no tone {0} (it has {1})", index,
                                     _tones.size());
        return;
    }
    ++_playedCount;
    _lastTone = index;
    // Logged counting from 1, so index 0 reads as tone 1.
    Debug::LogWithContext(gameObject().path(), "Tone panel: tone {0}", index + 1);
    if (SoundManager* sound = SoundManager::Instance())
        sound->SpawnEffect(_tones[size_t(index)], transform().position(), _volume, 1.0f, true, 1.0f, _maxDistance);
}

}  // namespace bw
