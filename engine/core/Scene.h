// Scene: a small value handle onto a loaded (or loading) scene.
#pragma once
#include <string>
#include <vector>

namespace bw {

class GameObject;

enum class LoadSceneMode { Single, Additive };

class Scene {
public:
    Scene() = default;
    explicit Scene(int handle) : _handle(handle) {}

    // A scene that is neither loaded nor loading has no valid handle; once a load has begun it is valid.
    bool IsValid() const;
    const std::string& name() const;
    int buildIndex() const;
    bool isLoaded() const;
    int rootCount() const;
    void GetRootGameObjects(std::vector<GameObject*>& out) const;
    int handle() const { return _handle; }

    bool operator==(const Scene& o) const { return _handle == o._handle; }
    bool operator!=(const Scene& o) const { return _handle != o._handle; }

private:
    int _handle = 0;
};

}  // namespace bw
