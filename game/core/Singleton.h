// Singleton<T> and SaveableSingleton<T>: one registered instance per component type, found by a scene search when none is.
#pragma once
#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "game/core/SaveItem.h"

namespace bw {

// The one registered instance of T, shared by both singleton bases.
template <class T>
class SingletonInstance {
public:
    // The registered instance; when none is, the first live T of the loaded scenes (registered on the way).
    static T* Instance() {
        if (T* t = _instance.get()) return t;
        T* found = Object::FindObjectOfType<T>();
        _instance = found;
        return found;
    }
    // Never searches.
    static bool InstanceExists() { return _instance.get() != nullptr; }

protected:
    static void Register(T* t) { _instance = t; }
    static void Unregister() { _instance.Reset(); }

private:
    static inline Ref<T> _instance;
};

// Managers derive from this: class Fader : public Singleton<Fader> { BW_COMPONENT(Fader, Singleton<Fader>) ... };
// The newest registration wins; callers test InstanceExists() or compare Instance() with null, so a scene
// without a given manager still runs. Derived classes that override Awake/OnApplicationQuit/OnDestroy call ours.
template <class T>
class Singleton : public Behaviour, public SingletonInstance<T> {
    BW_COMPONENT(Singleton, Behaviour)
public:
    using SingletonInstance<T>::Instance;
    using SingletonInstance<T>::InstanceExists;

protected:
    void Awake() override { SingletonInstance<T>::Register(static_cast<T*>(this)); }
    void OnApplicationQuit() override { SingletonInstance<T>::Unregister(); }
    // Clears whichever instance was registered: a destroyed duplicate leaves the type unregistered until
    // the next Instance() search finds the survivor.
    void OnDestroy() override { SingletonInstance<T>::Unregister(); }
};

// The player, the equipment and the torch: save items that the game controller loads, saves and clears
// itself, so their start step does nothing and their destruction saves nothing.
template <class T>
class SaveableSingleton : public SaveItem, public SingletonInstance<T> {
    BW_COMPONENT(SaveableSingleton, SaveItem)
public:
    using SingletonInstance<T>::Instance;
    using SingletonInstance<T>::InstanceExists;

protected:
    void Awake() override { SingletonInstance<T>::Register(static_cast<T*>(this)); }
    void Start() override {}
    void OnApplicationQuit() override {
        SaveItem::OnApplicationQuit();
        SingletonInstance<T>::Unregister();
    }
    void OnDestroy() override { SingletonInstance<T>::Unregister(); }
};

}  // namespace bw
