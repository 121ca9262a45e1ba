// The dialogue manager, its file, the dialogues' timing and the subtitle element; the cut-scene base.
#include "game/presentation/DialogueManager.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/core/Resources.h"
#include "engine/physics/Collider.h"
#include "game/core/TimeManager.h"
#include "game/presentation/Language.h"
#include "game/vr/MxDebugMenu.h"
#include "game/vr/VRController.h"

namespace bw {

namespace {
// Reads a text file of dialogues into a table and plays one at a time, as a voice clip with timed
// subtitles. LoadDialogues parses the file, lays a translation over it and loads the clips; it
// does its work once, from Start or from an earlier PlayDialogue. PlayDialogue points
// _currentPlayingDialogue into the table, and Update advances that dialogue, which calls back into
// ShowLine and ClearText. Those set the text and a dirty flag, and LateUpdate follows the camera
// and refits the backdrop. SceneEventTrigger and CutsceneBase work without the manager.
constexpr std::string_view kMarker = ":dialog";
// Labels are skipped by length and never compared, so a label of another width in the file would
// shift or cut the value behind it.
constexpr size_t kIdLabel = 4, kAudioLabel = 11, kStartsLabel = 8, kTextLabel = 6;

// The pieces of `text` between any of `separators`, empty ones dropped.
std::vector<std::string_view> SplitAny(std::string_view text, std::string_view separators) {
    // The pieces are views into `text`, which must outlive them. "a\r\n\tb" split at line ends and
    // tabs gives just "a" and "b".
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i <= text.size()) {
        size_t j = text.find_first_of(separators, i);
        if (j == std::string_view::npos) j = text.size();
        if (j > i) out.push_back(text.substr(i, j - i));
        i = j + 1;
    }
    return out;
}

bool ParseStarts(std::string_view s, int& value) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    // std::from_chars takes a minus sign but rejects a plus, so the plus is removed first.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // The whole rest must be a number: " +12 " gives 12, while "12s", "1.5" and a value too big
    // for int are refused.
    return ec == std::errc() && end == s.data() + s.size();
}

// Subtitle sizes 0, 1, 2: small, normal, large.
float SizeScale(int size) { return size <= 0 ? 0.8f : (size >= 2 ? 1.3f : 1.0f); }
}  // namespace

// ---------------------------------------------------------------- the file

void DialogueManager::ReadDialogueFile(std::string_view text, const std::string& fileName, DialogueTable& out) {
    // The marker stands before each dialogue; the pieces between markers are the dialogues.
    std::vector<std::string_view> pieces;
    size_t i = 0;
    while (i <= text.size()) {
        size_t j = text.find(kMarker, i);
        if (j == std::string_view::npos) j = text.size();
        if (j > i) pieces.push_back(text.substr(i, j - i));
        // For the last piece j is the text's size, so this step carries i past the end and stops
        // the loop.
        i = j + kMarker.size();
    }
    for (std::string_view piece : pieces) {
        // Fields are found by position: 0 is the ID, 1 the audio file, 2 is not read, and groups
        // of three follow. Dropping empty pieces keeps blank lines and indentation from shifting
        // them, but a tab inside a line would split it and move all that follows.
        std::vector<std::string_view> e = SplitAny(piece, "\n\t\r");
        if (e.empty()) continue;  // blank lines between two markers
        if (e[0].size() <= kIdLabel) {
            Debug::LogError("Dialogue file {0}: a dialogue without an ID (\"{1}\"); it is skipped", fileName,
                            std::string(e[0]));
            continue;
        }
        Dialogue d;
        d.ID = std::string(e[0].substr(kIdLabel));
        if (out.count(d.ID)) {
            Debug::LogWarning("Dialogue file {0}: dialogue {1} is given twice; the first one is kept", fileName, d.ID);
            continue;
        }
        if (e.size() > 1 && e[1].size() > kAudioLabel) d.AudioFile = std::string(e[1].substr(kAudioLabel));
        else Debug::LogError("Dialogue file {0}: dialogue {1} names no audio file; it plays silent", fileName, d.ID);
        // The first piece of each group is not read; the second holds the start and the third the
        // text. With 9 pieces k takes 3 and 6; with 8 it takes only 3, and the last two pieces are
        // reported below as incomplete.
        for (size_t k = 3; k + 2 < e.size(); k += 3) {
            std::string_view starts = e[k + 1], line = e[k + 2];
            int value = 0;
            // A text no longer than its label is kept as an empty line, which blanks the subtitle
            // at its start time. A bad start drops this one line, not the dialogue.
            if (starts.size() < kStartsLabel || line.size() < kTextLabel ||
                !ParseStarts(starts.substr(kStartsLabel), value)) {
                Debug::LogError("Something is wrong with starts value of dialogue {0} in file {1}", d.ID, fileName);
                continue;
            }
            d.Subtitles.push_back({value, std::string(line.substr(kTextLabel))});
        }
        // The subtraction is unsigned and wraps for fewer than three pieces; the size test keeps
        // such a dialogue from being reported here.
        if ((e.size() - 3) % 3 != 0 && e.size() > 3)
            Debug::LogWarning("Dialogue file {0}: dialogue {1} ends with an incomplete line; it is left out", fileName,
                              d.ID);
        out.emplace(d.ID, std::move(d));
    }
}

void DialogueManager::MergeTranslation(DialogueTable& english, DialogueTable translated, const std::string& fileName) {
    for (auto& [id, en] : english) {
        auto it = translated.find(id);
        if (it == translated.end()) {
            Debug::LogWarning("Dialogue file {0}: no dialogue {1}; the English one is spoken", fileName, id);
            continue;
        }
        Dialogue& local = it->second;
        // The lines are timed to the voice: a translation shorter than the English keeps the English lines
        // past its own, so no part of the voice goes without a subtitle.
        if (local.Subtitles.size() < en.Subtitles.size()) {
            Debug::LogWarning("Dialogue file {0}: dialogue {1} has {2} of the {3} English lines; the rest are shown "
                              "in English",
                              fileName, id, local.Subtitles.size(), en.Subtitles.size());
            // With 5 English lines and 3 translated ones, the English lines at index 3 and 4 are
            // appended with their own start times.
            local.Subtitles.insert(local.Subtitles.end(), en.Subtitles.begin() + std::ptrdiff_t(local.Subtitles.size()),
                                   en.Subtitles.end());
        }
        if (local.AudioFile.empty()) local.AudioFile = en.AudioFile;
        en = std::move(local);
        // `local` refers into this entry, so it is erased only after the move. What stays in
        // `translated` is then exactly what the English table lacks.
        translated.erase(it);
    }
    // Dialogues only the translation has are its own to play.
    for (auto& [id, d] : translated) english.emplace(id, std::move(d));
}

std::string DialogueManager::ClipPath(const std::string& audioFile) {
    // The file name carries a dot and a three-letter extension, which resource paths leave out.
    if (audioFile.size() <= 4) return {};
    // "intro.wav" becomes "intro" and the result "Dialogues/intro". The cut is four characters
    // whatever they are, so the extension must have three letters.
    const std::string name = audioFile.substr(0, audioFile.size() - 4);
    // Only a plain name inside the clips' folder: no way up, no root, no drive.
    if (name.empty() || name.find("..") != std::string::npos || name.front() == '/' || name.front() == '\\' ||
        name.find(':') != std::string::npos)
        return {};
    return std::string(ClipFolder) + name;
}

// ---------------------------------------------------------------- a dialogue

float Dialogue::Length() const {
    // A clip alone sets the length, even if lines start after its end. Without one, starts of 0, 4
    // and 9 give 12 seconds, and no lines at all give 3. The maximum is taken because nothing
    // sorts the lines.
    if (Audio) return Audio->length();
    float last = 0;
    for (const SubtitleLine& l : Subtitles) last = std::max(last, float(l.Starts));
    return last + SilentTail;
}

const std::string& Dialogue::CurrentLine() const {
    // The function returns a reference, so the empty case needs a string that outlives the call.
    static const std::string none;
    if (!_isPlaying || _currentSubtitleIndex >= int(Subtitles.size())) return none;
    return Subtitles[size_t(_currentSubtitleIndex)].Line;
}

void Dialogue::StartPlaying(DialogueManager& manager) {
    _timePlaying = 0;
    _currentSubtitleIndex = 0;
    _isPlaying = true;
    // The first line shows at once, whatever its start.
    if (!Subtitles.empty()) manager.ShowLine(Subtitles[0].Line);
}

void Dialogue::EndPlaying(DialogueManager& manager) {
    _isPlaying = false;
    // The source is stopped only while it still holds this dialogue's clip, so a clip set by
    // something else plays on.
    if (AudioSource* s = manager.source(); s && Audio && s->clip() == Audio) s->Stop();
    manager.ClearText();
}

void Dialogue::Update(DialogueManager& manager, float dt) {
    if (!_isPlaying) return;
    _timePlaying += dt;
    const int next = _currentSubtitleIndex + 1;
    // The index moves one step per frame even after a long one: with starts at 2 and 3 and a jump
    // to 4 seconds, the first shows now and the second in the next frame.
    if (next < int(Subtitles.size()) && _timePlaying > float(Subtitles[size_t(next)].Starts)) {
        _currentSubtitleIndex = next;
        manager.ShowLine(Subtitles[size_t(next)].Line);
    }
    // The end is judged by the dialogue's own clock, not by the audio source, so silent dialogues
    // finish the same way.
    if (_timePlaying > Length()) {
        _isPlaying = false;
        manager.ClearText();
    }
}

// ---------------------------------------------------------------- the manager

void DialogueManager::DescribeFields(FieldTable& t) {
    t.Public("DialogueFile", &DialogueManager::DialogueFile);
    t.Public("SubtitlesTextUI", &DialogueManager::SubtitlesTextUI);
    t.Editor("_backdrop", &DialogueManager::_backdrop);
    t.Method("PlayDialogue", &DialogueManager::PlayDialogue);
    t.Method("StopDialogue", &DialogueManager::StopDialogue);
}

void DialogueManager::Awake() {
    Base::Awake();
    _subtitlesOn = PlayerPrefs::GetInt(_subtitlesPlayerPrefsHeader, 1) == 1;
}

void DialogueManager::LoadDialogues() {
    if (_loaded) return;
    // Set before the work, so a missing file is reported once and not searched for again at every
    // PlayDialogue.
    _loaded = true;
    _dialogues.clear();
    if (DialogueFile.empty()) return;
    auto asset = Resources::LoadText(DialogueFile);
    if (!asset) {
        Debug::LogError("DialogueManager: no dialogue file \"{0}\"", DialogueFile);
        return;
    }
    ReadDialogueFile(asset->text, asset->name, _dialogues);
    if (const std::string translated = TranslatedTextPath(DialogueFile); !translated.empty()) {
        if (auto local = Resources::LoadText(translated)) {
            DialogueTable localTable;
            ReadDialogueFile(local->text, local->name, localTable);
            MergeTranslation(_dialogues, std::move(localTable), translated);
        } else {
            Debug::LogWarning("DialogueManager: no dialogue file \"{0}\"; the English \"{1}\" is spoken", translated,
                              DialogueFile);
        }
    }
    // Clips are loaded after the merge, so an English clip replaced by a translated one is not
    // loaded for its dialogue.
    for (auto& [id, d] : _dialogues) {
        const std::string path = ClipPath(d.AudioFile);
        if (path.empty() && !d.AudioFile.empty())
            Debug::LogError("Dialogue {0}: the audio file \"{1}\" is not a plain name under {2}; it plays silent", id,
                            d.AudioFile, ClipFolder);
        else if (!path.empty() && !(d.Audio = Resources::Load<AudioClip>(path)))
            Debug::LogError("Dialogue {0}: no clip \"{1}\"; it plays silent and ends {2} s after its last line", id,
                            path, Dialogue::SilentTail);
        // The command keeps a copy of the id and looks the manager up when it runs, so it holds no
        // pointer to this object.
        MxDebugMenu::AddCommand("Dialogues/Play " + id, [id = id] {
            if (DialogueManager* m = DialogueManager::Instance()) m->PlayDialogue(id);
        });
    }
}

// The source may be one already on the camera with settings of its own, so each setting the voice
// relies on is written again.
void DialogueManager::UseSource(AudioSource& s) {
    s.SetSpatialBlend(0);
    s.SetLoop(false);
    s.SetPlayOnAwake(false);
    s.SetVolume(1);
    s.SetMinDistance(1);
    s.SetMaxDistance(1000);
    s.SetGroup(AudioGroup::Voice);
    _source = &s;
}

void DialogueManager::Start() {
    LoadDialogues();
    // The camera is tried first; the fallback below is for when it gave no source.
    FollowCamera();
    if (!_source) {
        // No rig (a bare room): the voice comes from the manager itself.
        AudioSource* s = GetComponent<AudioSource>();
        UseSource(s ? *s : *gameObject().AddComponent<AudioSource>());
    }
    ApplySubtitleLook();
    ClearText();
}

void DialogueManager::FollowCamera() {
    VRController* vr = VRController::InstanceExists() ? VRController::Instance() : nullptr;
    Transform* cam = vr ? vr->CameraTransform() : nullptr;
    // This runs every LateUpdate, and the return makes it cheap while the camera stays the same.
    // With no camera, the last source and parent are kept.
    if (!cam || cam == _camera.get()) return;
    _camera = cam;
    // Head-locked where it was authored (its place under the camera kept), whichever camera draws.
    if (Text* t = SubtitlesTextUI.get(); t && t->transform().parent() != cam) t->transform().SetParent(cam, false);
    AudioSource* s = cam->gameObject().GetComponent<AudioSource>();
    UseSource(s ? *s : *cam->gameObject().AddComponent<AudioSource>());
    // The old camera's source went off with its rig: the voice carries on from the new one where it was.
    if (Dialogue* d = _currentPlayingDialogue; d && d->IsPlaying() && d->Audio && d->timePlaying() < d->Audio->length()) {
        _source->SetClip(d->Audio);
        _source->Play();
        _source->SetTime(d->timePlaying());
    }
}

void DialogueManager::OnDestroy() {
    // The names must match those built in LoadDialogues, or the menu would keep commands for
    // dialogues that are gone.
    for (const auto& [id, d] : _dialogues) MxDebugMenu::RemoveCommand("Dialogues/Play " + id);
    Base::OnDestroy();
}

void DialogueManager::PlayDialogue(std::string id) {
    // An event may ask for a dialogue before Start has run, so the table is filled here if needed.
    LoadDialogues();
    StopDialogue();
    auto it = _dialogues.find(id);
    if (it == _dialogues.end()) {
        Debug::LogWarning("DialogueManager: no dialogue \"{0}\"", id);
        return;
    }
    Dialogue& d = it->second;
    // std::map does not move its entries, so this pointer holds as long as the table keeps this
    // one. Clearing or refilling the table during play would leave it dangling.
    _currentPlayingDialogue = &d;
    Debug::Log("Dialogue: {0}", id);
    d.StartPlaying(*this);
    // Without a source or a clip the dialogue still runs, on its clock and subtitles alone.
    if (AudioSource* s = _source.get(); s && d.Audio) {
        s->SetClip(d.Audio);
        s->Play();
    }
}

void DialogueManager::StopDialogue() {
    if (Dialogue* d = _currentPlayingDialogue) {
        if (AudioSource* s = _source.get()) s->Stop();
        d->EndPlaying(*this);
    }
    _currentPlayingDialogue = nullptr;
}

void DialogueManager::Update() {
    if (Dialogue* d = _currentPlayingDialogue) {
        d->Update(*this, TimeManager::deltaTime());
        // A dialogue that ran out has only cleared its own flag and the text; the pointer is let
        // go here.
        if (!d->IsPlaying()) _currentPlayingDialogue = nullptr;
    }
}

void DialogueManager::LateUpdate() {
    FollowCamera();
    // The text is measured after all Updates, so several changes in one frame cost a single fit.
    if (_backdropDirty) FitBackdrop();
}

void DialogueManager::SetSubtitlesOn(bool on) {
    if (on == _subtitlesOn) return;
    _subtitlesOn = on;
    PlayerPrefs::SetInt(_subtitlesPlayerPrefsHeader, on ? 1 : 0);
    PlayerPrefs::Save();
    // Only the text goes. The voice and the line index carry on, which is how CurrentLine knows
    // the right line when subtitles return.
    if (!on) ClearText();
    // Switched on in the middle of a dialogue: the line being spoken shows at once.
    else if (Dialogue* d = _currentPlayingDialogue; d && d->IsPlaying()) ShowLine(d->CurrentLine());
}

std::string DialogueManager::SubtitleText() const {
    Text* t = SubtitlesTextUI.get();
    return t ? t->text() : std::string();
}

void DialogueManager::ShowLine(const std::string& line) {
    Text* t = SubtitlesTextUI.get();
    if (!_subtitlesOn || !t) return;
    t->SetText(line);
    Debug::Log("Subtitle: {0}", line);
    _backdropDirty = true;
}

void DialogueManager::ClearText() {
    if (Text* t = SubtitlesTextUI.get()) t->SetText("");
    _backdropDirty = true;
}

void DialogueManager::ApplySubtitleLook() {
    Text* t = SubtitlesTextUI.get();
    if (!t) return;
    // The authored size is the normal one; the preference scales it.
    if (_authoredUnits <= 0) _authoredUnits = t->unitsPerPixel;
    const int size = std::clamp(PlayerPrefs::GetInt(SizePrefsKey, 1), 0, 2);
    // The scale applies to the saved authored size, not the current one, so repeated calls do not
    // add up: large stays at 1.3 times and never becomes 1.69.
    t->unitsPerPixel = _authoredUnits * SizeScale(size);
    _backdropDirty = true;
}

void DialogueManager::FitBackdrop() {
    _backdropDirty = false;
    Image* b = _backdrop.get();
    Text* t = SubtitlesTextUI.get();
    if (!b) return;
    const bool wanted = PlayerPrefs::GetInt(BackgroundPrefsKey, 1) == 1;
    // An absent or empty text gives a zero size, which hides the backdrop whatever the preference
    // says.
    const Vector2 laid = t && !t->text().empty() ? t->LaidOutSize() : Vector2();
    const bool show = wanted && laid.x > 0 && laid.y > 0;
    if (show) {
        // A margin of a third of a line round the text, so the letters never touch the edge.
        const float margin = laid.y / float(std::max(1, t->LineCount())) * 0.35f;
        // Two lines laid out 0.3 high give a margin of 0.15 × 0.35 = 0.0525 on each side, so the
        // backdrop is 0.405 high.
        b->size = Vector2(laid.x + 2 * margin, laid.y + 2 * margin);
    }
    if (b->gameObject().activeSelf() != show) b->gameObject().SetActive(show);
}

// ---------------------------------------------------------------- scene events

void SceneEventTrigger::OnTriggerEnter(Collider& other) {
    if (!enabled() || !_layers.Contains(other.gameObject().layer())) return;
    // Switched off before the event is raised, so another entry during the listeners' work is
    // turned away by the enabled test above.
    if (_once) SetEnabled(false);
    _onEnter.Invoke();
}

// ---------------------------------------------------------------- cut scenes

void CutsceneBase::PlayCutscene() {
    if (VRController* vr = VRController::InstanceExists() ? VRController::Instance() : nullptr) vr->BlockMovement();
    // Set before the hook, so an OnCutsceneBegin that calls StopCutscene at once leaves the
    // sequence stopped.
    _isPlaying = true;
    OnCutsceneBegin();
}

void CutsceneBase::StopCutscene() {
    if (VRController* vr = VRController::InstanceExists() ? VRController::Instance() : nullptr) vr->UnblockMovement();
    // Cleared before the hook, so OnCutsceneStop may start the sequence again and the flag stays
    // set.
    _isPlaying = false;
    OnCutsceneStop();
}

void CutsceneBase::Update() {
    // Derived sequences do their frame work in OnCutsceneUpdate; one that overrides Update itself
    // must call this version or the hook is not reached.
    if (_isPlaying) OnCutsceneUpdate();
}

void CutsceneBase::OnDestroy() {
    // A sequence cut off by its zone unloading must not leave the player frozen.
    if (_isPlaying)
        if (VRController* vr = VRController::InstanceExists() ? VRController::Instance() : nullptr) vr->UnblockMovement();
    // The OnCutsceneStop hook is not called on this path, so a derived class must release what it
    // holds in its own OnDestroy and call this one too.
    _isPlaying = false;
}

}  // namespace bw
