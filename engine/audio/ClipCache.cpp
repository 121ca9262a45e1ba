// Clips made ahead of their first play, on worker threads; handed to the clip loader once.
#include "engine/audio/ClipCache.h"

#include <algorithm>
#include <future>
#include <map>
#include <mutex>

#include "engine/base/Threads.h"
#include "engine/audio/Register.h"

namespace bw::ClipCache {

namespace {
// The future is shared because Take and WaitAll copy it under the lock and then wait on their own
// copy after releasing it.
struct Entry {
    std::shared_future<std::shared_ptr<AudioClip>> clip;
};
// One mutex guards both containers. A path stays in entries from the moment it is claimed until
// Take removes it, after which it can be claimed again.
struct State {
    std::mutex mutex;
    std::map<std::string, Entry, std::less<>> entries;
    // A future from std::async blocks in its destructor until the task ends, so Prepare parks it
    // here to return at once.
    std::vector<std::future<void>> batches;
};
State& S() {
    static State s;
    return s;
}

// Registers the paths not yet known; returns the promises the caller must fulfil.
std::vector<std::pair<std::string, std::promise<std::shared_ptr<AudioClip>>>> Claim(const std::vector<std::string>& paths) {
    std::vector<std::pair<std::string, std::promise<std::shared_ptr<AudioClip>>>> mine;
    std::lock_guard lock(S().mutex);
    for (const std::string& p : paths) {
        // The entry is added inside this loop, so a path listed twice in one call is claimed once.
        // Checking and inserting under one lock gives each path a single maker.
        if (S().entries.count(p)) continue;
        std::promise<std::shared_ptr<AudioClip>> promise;
        S().entries[p].clip = promise.get_future().share();
        mine.emplace_back(p, std::move(promise));
    }
    return mine;
}

using Work = std::vector<std::pair<std::string, std::promise<std::shared_ptr<AudioClip>>>>;

void Fulfil(Work& work) {
    for (auto& [path, promise] : work) promise.set_value(MakeAudioClip(path));
}
}  // namespace

void Prepare(std::vector<std::string> paths) {
    auto work = Claim(paths);
    if (work.empty()) return;
    // Files are looked up here, so the worker never reads the content root (tests and tools change it).
    std::vector<std::optional<std::filesystem::path>> files;
    for (auto& [path, promise] : work) files.push_back(FindAudioClipFile(path));
    auto task = std::async(std::launch::async, [w = std::move(work), f = std::move(files)]() mutable {
        SetBackgroundPriority();
        // A missing file still fulfils its promise, with null, so nobody waiting on that path
        // hangs.
        for (size_t i = 0; i < w.size(); ++i) w[i].second.set_value(f[i] ? ClipFromFile(*f[i]) : nullptr);
    });
    std::lock_guard lock(S().mutex);
    auto& b = S().batches;
    // Drops the batches that have finished, which keeps the list from growing; destroying a ready
    // future does not block.
    b.erase(std::remove_if(b.begin(), b.end(),
                           [](auto& f) { return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }),
            b.end());
    b.push_back(std::move(task));
}

void MakeNow(const std::vector<std::string>& paths) {
    auto work = Claim(paths);
    Fulfil(work);
}

void WaitAll() {
    std::vector<std::shared_future<std::shared_ptr<AudioClip>>> all;
    {
        // The lock covers only the copying. Waiting under it would stall Prepare, Take and IsReady
        // until the slowest clip was done.
        std::lock_guard lock(S().mutex);
        for (auto& [p, e] : S().entries) all.push_back(e.clip);
    }
    for (auto& f : all) f.wait();
}

bool IsReady(const std::string& path) {
    std::lock_guard lock(S().mutex);
    auto it = S().entries.find(path);
    return it != S().entries.end() && it->second.clip.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

std::shared_ptr<AudioClip> Take(const std::string& path, bool& found) {
    std::shared_future<std::shared_ptr<AudioClip>> f;
    {
        std::lock_guard lock(S().mutex);
        auto it = S().entries.find(path);
        found = it != S().entries.end();
        if (!found) return nullptr;
        f = it->second.clip;
        // Erased before the wait, so a second Take of this path reports not found even while the
        // first is still waiting.
        S().entries.erase(it);
    }
    return f.get();
}

}  // namespace bw::ClipCache
