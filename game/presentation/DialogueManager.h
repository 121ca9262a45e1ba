// Spoken lines: whole dialogues (a voice clip and its timed subtitle lines, all described in one text file)
// played from the camera, with the subtitles on a readable backdrop in the lower part of the view; and the
// small base of scripted sequences that hold the player still while they run.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Behaviour.h"
#include "engine/core/EventList.h"
#include "engine/core/Layers.h"
#include "engine/core/Ref.h"
#include "engine/render/UI.h"
#include "game/core/Singleton.h"

namespace bw {

class Collider;
class DialogueManager;

struct SubtitleLine {
    int Starts = 0;  // whole seconds from the dialogue's start
    std::string Line;
    bool operator==(const SubtitleLine&) const = default;
};

class Dialogue {
public:
    // A clip that cannot be loaded still shows its lines; it ends this long after the last one starts.
    static constexpr float SilentTail = 3.0f;

    std::string ID;
    std::string AudioFile;  // as the file names it, for messages
    std::shared_ptr<AudioClip> Audio;
    std::vector<SubtitleLine> Subtitles;

    void StartPlaying(DialogueManager& manager);
    void EndPlaying(DialogueManager& manager);
    // One frame of `dt` seconds of game time: at most one line advances.
    void Update(DialogueManager& manager, float dt);
    bool IsPlaying() const { return _isPlaying; }
    float timePlaying() const { return _timePlaying; }
    int currentSubtitleIndex() const { return _currentSubtitleIndex; }
    const std::string& CurrentLine() const;
    // How long it plays: the clip's length, or the silent tail after the last line without a clip.
    float Length() const;

private:
    float _timePlaying = 0;
    int _currentSubtitleIndex = 0;
    bool _isPlaying = false;
};

class DialogueManager : public Singleton<DialogueManager> {
    BW_COMPONENT(DialogueManager, Singleton<DialogueManager>)
public:
    static constexpr const char* _subtitlesPlayerPrefsHeader = "Subtitles";
    static constexpr const char* BackgroundPrefsKey = "SubtitleBackground";
    static constexpr const char* SizePrefsKey = "SubtitleSize";
    static constexpr const char* ClipFolder = "Dialogues/";

    using DialogueTable = std::map<std::string, Dialogue>;
    // Reads a dialogue file; `fileName` names it in messages. Clips are not loaded here.
    static void ReadDialogueFile(std::string_view text, const std::string& fileName, DialogueTable& out);
    // Puts a translation's dialogues over the English ones read from the same file's English version. What the
    // translation lacks (a dialogue, or the lines past its last) stays English, with a warning naming
    // `fileName` and the dialogue.
    static void MergeTranslation(DialogueTable& english, DialogueTable translated, const std::string& fileName);
    // The resource path of a dialogue's clip, or empty for a name that would leave the clips' folder.
    static std::string ClipPath(const std::string& audioFile);

    // Stops what plays and starts `id`; an unknown id leaves nothing playing.
    void PlayDialogue(std::string id);
    void StopDialogue();
    bool SubtitlesOn() const { return _subtitlesOn; }
    void SetSubtitlesOn(bool on);
    // The backdrop and the text size from their preferences (the options board calls it after a change).
    void ApplySubtitleLook();

    const DialogueTable& dialogues() const { return _dialogues; }
    const Dialogue* current() const { return _currentPlayingDialogue; }
    AudioSource* source() const { return _source.get(); }
    // What the subtitle element shows now ("" when nothing).
    std::string SubtitleText() const;
    Text* subtitleText() const { return SubtitlesTextUI.get(); }
    Image* backdrop() const { return _backdrop.get(); }

    // ---- used by the dialogues ----
    void ShowLine(const std::string& line);
    void ClearText();

    static void DescribeFields(FieldTable& t);

    std::string DialogueFile;
    Ref<Text> SubtitlesTextUI;

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    void LoadDialogues();
    void FitBackdrop();
    // Puts the subtitles and the voice under the camera the rig draws with now (a headset's rig has its own).
    void FollowCamera();
    void UseSource(AudioSource& s);

    bool _subtitlesOn = true;
    Ref<Image> _backdrop;
    DialogueTable _dialogues;
    Dialogue* _currentPlayingDialogue = nullptr;
    Ref<AudioSource> _source;
    Ref<Transform> _camera;
    bool _loaded = false;
    bool _backdropDirty = false;
    float _authoredUnits = 0;
};

// Raises its scene event when something of the given layers walks in (a voice from a record, a scripted scare).
class SceneEventTrigger : public Behaviour {
    BW_COMPONENT(SceneEventTrigger, Behaviour)
public:
    static void DescribeFields(FieldTable& t) {
        t.Editor("_onEnter", &SceneEventTrigger::_onEnter);
        t.Editor("_layers", &SceneEventTrigger::_layers);
        t.Editor("_once", &SceneEventTrigger::_once);
    }

protected:
    void OnTriggerEnter(Collider& other) override;

private:
    EventList _onEnter;
    LayerMask _layers;
    bool _once = true;
};

// A scripted sequence that blocks the player's movement while it plays.
class CutsceneBase : public Behaviour {
    BW_COMPONENT(CutsceneBase, Behaviour)
public:
    bool IsCutscenePlaying() const { return _isPlaying; }
    void PlayCutscene();
    void StopCutscene();

    static void DescribeFields(FieldTable& t) {
        t.Method("PlayCutscene", &CutsceneBase::PlayCutscene);
        t.Method("StopCutscene", &CutsceneBase::StopCutscene);
    }

protected:
    virtual void OnCutsceneUpdate() {}
    virtual void OnCutsceneBegin() {}
    virtual void OnCutsceneStop() {}
    void Update() override;
    void OnDestroy() override;

private:
    bool _isPlaying = false;
};

}  // namespace bw
