// A panel of tone buttons: each button's use plays one of the panel's tones at the panel. The tones are
// clips (content/audio recipes), played through the sound manager's effect pool when there is one, so they
// take its volume and audio switch like every other effect.
#pragma once
#include <memory>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Reflection.h"

namespace bw {

class TonePanel : public Behaviour {
    BW_COMPONENT(TonePanel, Behaviour)
public:
    // Plays tone `index` (from 0); an index the panel has no tone for plays nothing and says so.
    void PlayTone(int index);
    // How many tones were played since the panel started, and the last one (-1 before any).
    int playedCount() const { return _playedCount; }
    int lastTone() const { return _lastTone; }
    size_t toneCount() const { return _tones.size(); }

    static void DescribeFields(FieldTable& t) {
        t.Editor("_tones", &TonePanel::_tones);
        t.Editor("_volume", &TonePanel::_volume).Range(0, 1);
        t.Editor("_maxDistance", &TonePanel::_maxDistance).Range(0.1, 100);
        t.Method("PlayTone", &TonePanel::PlayTone);
    }
    static void CheckContent(const TonePanel& p, ContentCheck& check);

private:
    std::vector<std::shared_ptr<AudioClip>> _tones;
    float _volume = 0.8f;
    float _maxDistance = 12.0f;
    int _playedCount = 0;
    int _lastTone = -1;
};

}  // namespace bw
