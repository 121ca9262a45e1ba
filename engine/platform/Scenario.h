// Scenario: a text file of timed steps that drives the game through input and debug commands
// and checks what happened. One step per line; '#' starts a comment.
//   wait frames N | wait seconds S | wait until loaded SCENE [TIMEOUT] | wait until log TEXT...
//   press KEY | release KEY | tap KEY | hold KEY SECONDS | mouse move DX DY | head PITCH YAW ROLL
//   mouse buttons, pad, stick, accel, gyro, remote: see ScenarioInputVerbs.h
//   cmd PATH...            run a debug command
//   expect loaded SCENE | expect not-loaded SCENE | expect log TEXT... | expect no-log TEXT...
//   expect pref int KEY VALUE | expect pref float KEY VALUE | expect pref string KEY TEXT... | expect pref missing KEY
//   quit
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace bw {

class LogCapture;
class Application;

class Scenario {
public:
    enum class StepResult { Done, Wait, Fail };
    // A verb the game adds: gets the words after the verb, may set `error`.
    using Verb = std::function<StepResult(const std::vector<std::string>& args, const std::string& rest, std::string& error)>;

    Scenario();
    ~Scenario();
    bool Load(const std::string& file);
    bool LoadText(const std::string& text, const std::string& name = "scenario");
    static void RegisterVerb(const std::string& name, Verb verb);
    // The text of `line` after its first `n` words, verbatim (blanks around it trimmed).
    static std::string TextAfterWords(const std::string& line, size_t n);

    // Runs the steps due this frame (before the frame's input snapshot).
    void Tick(Application& app);
    bool finished() const { return _finished; }
    bool failed() const { return _failed; }
    const std::string& failure() const { return _failure; }
    const std::string& parseError() const { return _parseError; }

private:
    struct Step {
        int line;
        std::vector<std::string> words;
        std::string rest;  // the text after the verb (and its sub-word)
        std::string raw;   // the whole line
    };
    StepResult Execute(const Step& s, Application& app, std::string& error);

    std::string _name;
    std::vector<Step> _steps;
    size_t _next = 0;
    // State of the current waiting step.
    bool _waiting = false;
    long _waitFrames = 0;
    double _waitUntil = 0;
    double _usualFrameTime = 0;  // the frame time a stepped wait puts back; 0 outside one
    bool _finished = false, _failed = false;
    std::string _failure, _parseError;
    std::unique_ptr<LogCapture> _log;
    static std::map<std::string, Verb>& verbs();
};

}  // namespace bw
