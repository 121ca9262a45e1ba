// Field tables of the audio components, their registration for scene files, and the clip loader.
#include "engine/audio/Register.h"

#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/ClipCache.h"
#include "engine/audio/ReverbZone.h"
#include "engine/audio/Synth.h"
#include "engine/base/Log.h"
#include "engine/core/Reflection.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneLoader.h"
#include "engine/core/SceneManager.h"

namespace bw {

void AudioSource::DescribeFields(FieldTable& t) {
    t.Public("clip", &AudioSource::_clip);
    t.Public("volume", &AudioSource::_volume).Range(0, 1);
    t.Public("pitch", &AudioSource::_pitch);
    t.Public("loop", &AudioSource::_loop);
    t.Public("mute", &AudioSource::_mute);
    t.Public("playOnAwake", &AudioSource::_playOnAwake);
    t.Public("spatialBlend", &AudioSource::_spatialBlend).Range(0, 1);
    t.Public("minDistance", &AudioSource::_minDistance).Range(0, std::numeric_limits<double>::infinity());
    t.Public("maxDistance", &AudioSource::_maxDistance).Range(0, std::numeric_limits<double>::infinity());
    t.Public("rolloffMode", &AudioSource::_rolloffMode);
    t.Public("rolloffCurve", &AudioSource::_rolloffCurve);
    t.Public("group", &AudioSource::_group);
    t.Public("fadeIn", &AudioSource::_fadeIn).Range(0, 600);
    t.Public("fadeOut", &AudioSource::_fadeOut).Range(0, 600);
    t.Method("Play", &AudioSource::Play);
    t.Method("Stop", &AudioSource::Stop);
    t.Method("Pause", &AudioSource::Pause);
    t.Method("UnPause", &AudioSource::UnPause);
}

std::optional<std::filesystem::path> FindAudioClipFile(const std::string& path) {
    // An explicit extension is taken as given; otherwise a recipe wins over a recording of the same name.
    const bool hasExtension = path.ends_with(".json") || path.ends_with(".wav") || path.ends_with(".WAV");
    for (const std::string& candidate : hasExtension ? std::vector<std::string>{path}
                                                     : std::vector<std::string>{path + ".json", path + ".wav"}) {
        auto file = Resources::Resolve(candidate);
        if (file && std::filesystem::is_regular_file(*file)) return file;
    }
    return std::nullopt;
}

std::shared_ptr<AudioClip> ClipFromFile(const std::filesystem::path& file) {
    ClipResult r = LoadClipFile(file);
    if (!r) {
        Debug::LogError("audio: {0}", r.error);
        return nullptr;
    }
    // Named after the file, so a clip's name matches what scenes and logs call it.
    return r.clip;
}

std::shared_ptr<AudioClip> MakeAudioClip(const std::string& path) {
    auto file = FindAudioClipFile(path);
    return file ? ClipFromFile(*file) : nullptr;
}

std::shared_ptr<AudioClip> LoadAudioClipAsset(const std::string& path) {
    bool found = false;
    if (auto clip = ClipCache::Take(path, found); found) return clip;
    return MakeAudioClip(path);
}

namespace {
// Every "audio/..." asset a scene or template names, as {"asset": "audio/x"} or a plain "audio/x".
void CollectAudioPaths(const Json& j, std::vector<std::string>& out) {
    if (j.is_string()) {
        const std::string& s = j.get_ref<const std::string&>();
        if (s.rfind("audio/", 0) == 0) out.push_back(s);
    } else if (j.is_object() || j.is_array()) {
        for (const auto& v : j) CollectAudioPaths(v, out);
    }
}
}  // namespace

void RegisterAudioComponents() {
    ComponentRegistry::Register<AudioSource>();
    ComponentRegistry::Register<AudioListener>();
    ComponentRegistry::Register<ReverbZone>();
    Resources::RegisterLoader<AudioClip>(&LoadAudioClipAsset);
    // A streamed zone's clips are made on its parse worker, before the build reads them.
    static bool hooked = false;
    if (!hooked) {
        hooked = true;
        SceneManager::AddSceneParsedListener([](const ParsedScene& parsed) {
            std::vector<std::string> paths;
            CollectAudioPaths(parsed.root, paths);
            for (const auto& [path, json] : parsed.prefabs) CollectAudioPaths(json, paths);
            ClipCache::MakeNow(paths);
        });
    }
}

} // namespace bw
