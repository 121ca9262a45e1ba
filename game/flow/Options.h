// The menu's options board: it slides in from its hidden place when its show button is used, fades its
// options in and the menu's labels out, and slides back on its hide button. Its animations run through a
// queue of small tasks, one at a time. Each option's use runs one of the Change... operations here, which
// flips the setting, stores it and shows the new state.
#pragma once
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/Ref.h"
#include "game/player/InteractionButton.h"
#include "game/player/InteractionPoint.h"
#include "engine/render/Renderers.h"
#include "game/core/Singleton.h"
#include "game/flow/NewMainMenu.h"
#include "game/flow/Option.h"

namespace bw {

class ContentCheck;

class Options : public Behaviour {
    BW_COMPONENT(Options, Behaviour)
public:
    enum class FadeDirection { FadeIn = 1, FadeOut = -1 };

    struct OptionInfo {
        Ref<Option> option;
        bool show = true;
        int priority = 0;  // lower first
        static void DescribeFields(FieldTable& t) {
            t.Public("option", &OptionInfo::option);
            t.Public("show", &OptionInfo::show);
            t.Public("priority", &OptionInfo::priority);
        }
    };
    static bool SortMethod(const OptionInfo& x, const OptionInfo& y) { return x.priority < y.priority; }

    // ---- the board's tasks ----
    class OptionsTask {
    public:
        using Callback = std::function<void()>;
        explicit OptionsTask(Callback onFinish = {}) : _onTaskFinish(std::move(onFinish)) {}
        virtual ~OptionsTask() = default;
        // One step; true once finished (the finish callback has run in that step).
        bool Process();

    protected:
        virtual bool Step() = 0;

    private:
        Callback _onTaskFinish;
    };
    class MoveTask : public OptionsTask {
    public:
        MoveTask(Transform* transform, Transform* target, float speed, Callback onFinish = {});

    protected:
        bool Step() override;

    private:
        Ref<Transform> _transform, _target;
        Vector3 _initPosition;
        float _speed, _t = 0;
    };
    class FadeOptions : public OptionsTask {
    public:
        FadeOptions(std::vector<Ref<Option>> options, float speed, FadeDirection direction, Callback onFinish = {});

    protected:
        bool Step() override;

    private:
        std::vector<Ref<Option>> _options;
        float _speed, _alpha;
        FadeDirection _direction;
    };
    class FadeTexts : public OptionsTask {
    public:
        FadeTexts(std::vector<Ref<TextMesh>> texts, float speed, FadeDirection direction, Callback onFinish = {});

    protected:
        bool Step() override;

    private:
        std::vector<Ref<TextMesh>> _texts;
        float _speed, _alpha;
        FadeDirection _direction;
    };
    class ParallelTask : public OptionsTask {
    public:
        ParallelTask(std::vector<std::unique_ptr<OptionsTask>> tasks, Callback onFinish = {});

    protected:
        bool Step() override;

    private:
        std::vector<std::unique_ptr<OptionsTask>> _tasks;
        std::vector<bool> _ended;
    };

    void Show();
    void Hide();
    void ChangeMainHand();
    void ChangeControls();
    void ChangeVRMode();
    void ChangeAccelerationType();
    void ChangeSubtitles();
    void ChangeHints();
    void ChangeAudio();
    // Run by the volume and subtitle-size steps once they have stored their value: the game hears and
    // shows the new value at once.
    void ApplyVolumes();
    void ApplySubtitleSize();

    // Two columns, rows going up; a lone last option centred. Inactive options are skipped.
    void PlaceOptions(const std::vector<Ref<Option>>& options) const;

    // Read by tests.
    const std::vector<Ref<Option>>& activeOptions() const { return _activeOptions; }
    size_t queuedTasks() const { return _tasksQueue.size(); }
    bool ready() const { return _ready; }

    static void CheckContent(const Options& self, ContentCheck& check);
    static void DescribeFields(FieldTable& t);

protected:
    void Start() override;
    void Update() override;

private:
    Routine Setup();
    void OnShown();
    void OnHidden();
    void SetOnOff(OptionInfo& info, bool on);
    std::vector<Ref<TextMesh>> MenuTexts() const;

    Ref<Transform> _plane;
    Ref<Transform> _planeShownTransform;
    Ref<Transform> _planeHiddenTransform;
    float _planeSpeed = 1;
    Ref<InteractionPoint> _showInteractionPoint;
    Ref<InteractionPoint> _hideInteractionPoint;
    Ref<InteractionButton> _useInteractionButton;
    Ref<InteractionButton> _hideInteractionButton;
    float _interactionButtonScale = 0.5f;
    float _hideInteractionButtonScale = 0.5f;  // the board is nearer than the menu's words
    Ref<NewMainMenu> _mainMenuScript;
    float _optionWidth = 1, _optionHeight = 0.3f, _optionHeightOffset = 0, _optionZOffset = 0;
    OptionInfo _controlsOptionInfo, _mainHandOptionInfo, _vrModeOptionInfo, _accelerationTypeOptionInfo;
    OptionInfo _subtitlesOptionInfo, _hintsOptionInfo, _audioOptionInfo;
    std::vector<OptionInfo> _steppedOptionInfos;  // brightness, volumes, subtitle size; each stores itself
    std::vector<Ref<Option>> _activeOptions;
    std::deque<std::unique_ptr<OptionsTask>> _tasksQueue;
    bool _ready = false;
};

}  // namespace bw
