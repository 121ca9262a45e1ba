// Recorded motions: the asset reader and the frame-by-frame playback.
#include "game/world/RecordedObject.h"

#include "engine/core/JsonRead.h"

#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "engine/core/Resources.h"
#include "engine/core/Transform.h"
#include "game/presentation/SoundManager.h"

namespace bw {

void RecordedStates::AddState(const TransformState& state) {
    // The list is made on first use, so states can be added without calling StartRecording first.
    if (!_states) StartRecording();
    _states->push_back(state);
}

void RecordedStates::AddState(const Transform& node, bool floorHit) {
    // The scale is the local one because playback writes it back with SetLocalScale.
    AddState(TransformState(node.position(), node.rotation(), node.localScale(), floorHit));
}

std::shared_ptr<RecordedStates> RecordedStates::LoadFromText(const std::string& text, const std::string& name) {
    Json j;
    if (std::string err; !jsonread::Parse(text, j, err)) {
        Debug::LogError("Recorded motion {0}: {1}", name, err);
        return nullptr;
    }
    if (!j.is_object() || !j.contains("_states") || !j["_states"].is_array()) {
        Debug::LogError("Recorded motion {0}: no \"_states\" list", name);
        return nullptr;
    }
    auto asset = std::make_shared<RecordedStates>();
    // Makes the list before any entry is read, so an empty "_states" array gives an asset with an
    // empty list instead of a null one.
    asset->StartRecording();
    FieldReadContext ctx;
    ctx.where = name;
    for (const auto& s : j["_states"]) {
        // A fresh state for each entry, so nothing carries over from the entry before.
        TransformState state;
        FieldCodec<TransformState>::Read(s, state, ctx);
        // Added even when the read reported errors: one entry stays one frame, and the states
        // after it keep their place in time.
        asset->_states->push_back(state);
    }
    for (const auto& e : ctx.errors) Debug::LogError("Recorded motion {0}: {1}", name, e);
    return asset;
}

void RecordedStates::RegisterLoader() {
    Resources::RegisterLoader<RecordedStates>([](const std::string& path) -> std::shared_ptr<RecordedStates> {
        std::string file = path;
        // A path without a dot gets the extension: "motions/fall" is read from
        // "motions/fall.json", while a path that already ends in ".json" is used as it is.
        if (file.find('.') == std::string::npos) file += ".json";
        auto text = Resources::ReadFile(file);
        if (!text) return nullptr;
        return LoadFromText(*text, path);
    });
}

void RecordedObject::StartPlayback() {
    // Shares the asset's list without copying it. Every call starts again at state 0, and an empty
    // list leaves playback off without an error.
    _recordedStates = _states ? _states->GetStates() : nullptr;
    _currentState = 0;
    _playback = _recordedStates && !_recordedStates->empty();
    if (!_states) Debug::LogError("RecordedObject {0}: no recorded motion to play", gameObject().name());
}

void RecordedObject::Update() {
    if (!_playback || !_recordedStates) return;
    if (_currentState >= _recordedStates->size()) {
        _playback = false;
        return;
    }
    const auto& s = (*_recordedStates)[_currentState];
    transform().SetPosition(s.Position);
    transform().SetRotation(s.Rotation);
    transform().SetLocalScale(s.Scale);
    ++_currentState;
    if (s.FloorHit)
        if (SoundManager* sound = SoundManager::Instance()) sound->SpawnEffect(SoundManager::SFX::BrickFloorHit, &transform());
    // Ends playback in the same frame that applies the last state: with 3 states, the third Update
    // applies index 2 and playing() is false right after it.
    if (_currentState >= _recordedStates->size()) _playback = false;
}

}  // namespace bw
