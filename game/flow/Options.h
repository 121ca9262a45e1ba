// The menu's options board: it slides in from its hidden place when its show button is used, fades its
// options in and the menu's labels out, and slides back on its hide button. Its animations run through a
// queue of small tasks, one at a time. Each option's use runs one of the Change... operations here, which
// flips the setting, stores it and shows the new state.
#pragma once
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
    // The board's two slides are made once and run again on every opening and closing: a task is restarted
    // when it comes to the front of the queue, so it starts from where things stand then.
    class OptionsTask {
    public:
        using Callback = std::function<void()>;
        explicit OptionsTask(Callback onFinish = {}) : _onTaskFinish(std::move(onFinish)) {}
        virtual ~OptionsTask() = default;
        // One step; true once finished (the finish callback has run in that step).
        bool Process();
        // Back to its start, to run again.
        virtual void Restart() {}

    protected:
        virtual bool Step() = 0;

    private:
        Callback _onTaskFinish;
    };
    class MoveTask : public OptionsTask {
    public:
        MoveTask(Transform* transform, Transform* target, float speed, Callback onFinish = {});
        void Restart() override;

    protected:
        bool Step() override;

    private:
        Ref<Transform> _transform, _target;
        Vector3 _initPosition;
        float _speed, _t = 0;
    };
    // A fade of a list of things from clear to shown or back at a speed; the two below differ only in what
    // an alpha does to one of their things.
    template <class T>
    class FadeTask : public OptionsTask {
    public:
        FadeTask(std::vector<Ref<T>> items, float speed, FadeDirection direction, Callback onFinish)
            : OptionsTask(std::move(onFinish)), _items(std::move(items)), _speed(speed), _direction(direction) {
            FadeTask::Restart();
        }
        void Restart() override { _alpha = _direction == FadeDirection::FadeIn ? 0.0f : 1.0f; }
        // The things faded from now on (copied into the list's room, so a warm board allocates nothing).
        template <class List>
        void SetItems(const List& items) {
            _items.clear();
            for (const auto& i : items) _items.push_back(Ref<T>(i));
        }

    protected:
        virtual void Apply(T& item, float alpha) = 0;
        bool Step() override;

    private:
        std::vector<Ref<T>> _items;
        float _speed, _alpha = 0;
        FadeDirection _direction;
    };
    class FadeOptions : public FadeTask<Option> {
    public:
        FadeOptions(std::vector<Ref<Option>> options, float speed, FadeDirection direction, Callback onFinish = {})
            : FadeTask(std::move(options), speed, direction, std::move(onFinish)) {}

    protected:
        void Apply(Option& option, float alpha) override;
    };
    class FadeTexts : public FadeTask<TextMesh> {
    public:
        FadeTexts(std::vector<Ref<TextMesh>> texts, float speed, FadeDirection direction, Callback onFinish = {})
            : FadeTask(std::move(texts), speed, direction, std::move(onFinish)) {}

    protected:
        void Apply(TextMesh& text, float alpha) override;
    };
    class ParallelTask : public OptionsTask {
    public:
        ParallelTask(std::vector<std::unique_ptr<OptionsTask>> tasks, Callback onFinish = {});
        void Restart() override;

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
    void MakeSlides();
    // Queues a slide, unless the same one waits last already (twice in a row ends where once does).
    void Enqueue(ParallelTask* slide);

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
    // The slide in and the slide out, with their fades, refilled with the options and the menu's words each time.
    std::unique_ptr<ParallelTask> _showSlide, _hideSlide;
    FadeOptions* _showOptions = nullptr;
    FadeOptions* _hideOptions = nullptr;
    FadeTexts* _showMenuTexts = nullptr;
    FadeTexts* _hideMenuTexts = nullptr;
    std::vector<TextMesh*> _menuTexts;
    std::vector<OptionsTask*> _tasksQueue;  // the first runs; the slides above own them
    bool _frontStarted = false;
    bool _ready = false;
};

}  // namespace bw
