// Hints: short texts that rise into view around the centre of the view, stay a few seconds and drift up as they
// fade, spread round a circle so several can show at once. Game code asks by key; the key's texts come from
// the hint files, one alternative per line.
#pragma once
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "engine/math/AnimationCurve.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/render/Renderers.h"
#include "game/core/SaveItem.h"
#include "game/core/Singleton.h"

namespace bw {

class Collider;

// One floating hint on a text mesh.
class Hint : public Behaviour {
    BW_COMPONENT(Hint, Behaviour)
public:
    enum class HintState { FadeIn = 0, FadeOut = 1, Show = 2 };
    static constexpr float _hintCircleRadius = 1.3f;
    static constexpr float _hintMoveSpeed = 2.0f;

    // Starts the hint: `initialPosition` is where it rises from, `distanceFromCamera` how far ahead it floats.
    void ShowHint(const std::string& text, const Vector3& initialPosition, float distanceFromCamera);
    // The hint's place on the circle round the view centre; each call takes the next fifth.
    Vector3 CalculateOffset(const Vector3& right, const Vector3& up, const Vector3& forward);

    HintState state() const { return _currentState; }
    float stateTimer() const { return _stateTimer; }
    const std::string& text() const { return _text; }
    float alpha() const;
    const Vector3& offset() const { return _offset; }
    TextMesh* textMesh() const { return _textMesh.get(); }
    static int hintsShown() { return _hintsShown; }
    static void ResetHintsShown() { _hintsShown = 0; }

    static void DescribeFields(FieldTable& t);

protected:
    void Awake() override;
    void LateUpdate() override;
    void OnDisable() override;
    void OnApplicationQuit() override { _applicationQuitting = true; }

private:
    void SetAlpha(float a);
    void Place(const Vector3& position, const Vector3& camera);

    static inline int _hintsShown = 0;
    Ref<TextMesh> _textMesh;
    std::string _text;
    HintState _currentState = HintState::FadeIn;
    float _stateTimer = 0;
    bool _applicationQuitting = false;
    float _fadeInTime = 2;
    float _fadeOutTime = 2;
    float _showTime = 4;
    Vector3 _currentPosition;
    Vector3 _offset;
    float _distanceFromCamera = 2.5f;
    AnimationCurve _fadeInAnimationCurve = AnimationCurve::EaseInOut(0, -1, 1, 0);
    AnimationCurve _fadeOutAnimationCurve = AnimationCurve::EaseInOut(0, 0, 1, 1);
};

class HintSystem : public Singleton<HintSystem> {
    BW_COMPONENT(HintSystem, Singleton<HintSystem>)
public:
    static constexpr const char* _hintsPlayerPrefsHeader = "Hints";
    static constexpr int InitialHints = 5;
    // Redraws of an alternative that is on screen already, before giving up.
    static constexpr int MaxRedraws = 10;

    using HintTable = std::unordered_map<std::string, std::vector<std::string>>;
    // One file's lines into the table: key, then the text (runs of blanks and tabs become one space).
    static void ReadHintFile(std::string_view text, HintTable& table);
    // The file of the player's language ("Language", default "en") where `path` names the English one and a
    // translation exists; else `path`.
    static std::string LocalisedPath(const std::string& path);

    // Shows one text of `id`, drawn at random and never one already on screen; held back while the equipment
    // is open when `waitToCloseEquipment`.
    void ShowHint(const std::string& id, bool waitToCloseEquipment);
    // The form scene events call (a button's use, a trigger): not waiting for the equipment to close.
    void ShowHint(std::string id) { ShowHint(id, false); }
    void StopUsingHint(const std::string& text);
    // Shows the last hint's text once more (R, "Hints/Show last again").
    void ShowLastAgain();

    bool HintsOn() const { return _hintsOn; }
    void SetHintsOn(bool on);

    // Whether the equipment is open; the player's folder fills it (this folder cannot see the equipment).
    using EquipmentShownQuery = bool (*)();
    static void SetEquipmentShownQuery(EquipmentShownQuery q) { _equipmentShown = q; }

    const HintTable& hintsTexts() const { return _hintsTexts; }
    bool InUse(const std::string& text) const;
    int inUseCount() const;
    const std::vector<Ref<Hint>>& spawnedHintObjects() const { return _spawnedHintObjects; }
    // Every ShowHint call's key, shown or not, in order.
    const std::vector<std::string>& requestedKeys() const { return _requested; }
    // The hints on screen now.
    std::vector<Hint*> VisibleHints() const;
    // Whether a text of `key` is on screen now, and its opacity (0 when none).
    float VisibleAlpha(const std::string& key) const;
    int heldCount() const { return int(_held.size()); }

    static void DescribeFields(FieldTable& t);

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    struct Held {
        std::string text;
        int generation;
    };
    Hint* TakeHintObject();
    void Present(const std::string& text);
    Routine WaitForEquipment(std::string text, int generation);
    void LoadTexts();
    bool EquipmentShown() const { return _equipmentShown && _equipmentShown(); }
    void EnsurePool();

    static inline EquipmentShownQuery _equipmentShown = nullptr;
    bool _hintsOn = true;
    std::vector<std::string> _hintsFiles;
    Ref<Hint> _hintObject;
    float _hintInitialOffset = 2.5f;
    std::vector<Ref<Hint>> _spawnedHintObjects;
    std::unordered_map<std::string, bool> _hintsInUse;
    HintTable _hintsTexts;
    std::unordered_map<std::string, std::string> _keyOfText;
    std::vector<Held> _held;
    int _generation = 0;
    bool _poolMade = false;
    std::string _lastKey, _lastText;
    std::vector<std::string> _requested;
};

// Asks for a hint when the player enters, leaves or lingers in its trigger.
class HintTrigger : public SaveItem {
    BW_COMPONENT(HintTrigger, SaveItem)
public:
    enum class HintTriggerType { OnEnter = 0, OnExit = 1, OnStay = 2 };

    float stayTime() const { return _stayTime; }
    float currentCooldown() const { return _currentCooldown; }

    static void DescribeFields(FieldTable& t);

protected:
    void Awake() override;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerStay(Collider& other) override;
    void OnTriggerExit(Collider& other) override;

private:
    bool IsPlayer(const Collider& other) const;
    void Fire();
    void DrawCooldown();

    std::string _hintKey;
    bool _once = false;
    HintTriggerType _type = HintTriggerType::OnEnter;
    Vector2 _cooldownRange{5, 10};
    float _stayTime = 0;
    float _currentCooldown = 0;
};
BW_ENUM_NAMES(HintTrigger::HintTriggerType, "OnEnter", "OnExit", "OnStay")

}  // namespace bw
