// The game's own scenario steps: checks of the play-through state, log marks and counts, waits for the fader.
#pragma once
#include <cstddef>
#include <string>

namespace bw {

class GameObject;

// check continue|started|fading|dead yes|no | check player X Y Z [TOL] | check facing YAW [TOL] | check met ID | check not-met ID
// check gameplay SECONDS [TOL] | check hand right|left | check timescale VALUE [TOL]
// check gameplay-gain SECONDS [TOL]   gameplay time gained since the mark
// seed N                         reseed the shared random generator (what follows repeats whatever came before)
// mark                           forget the log lines so far (for the counts and orders below)
// order A | B                    A's first line since the mark comes before B's
// sameframe A | B                both first lines were logged in one frame
// gap SECONDS TOL A | B          game time from A's first line to B's
// count N TEXT...                exactly N log lines since the mark contain TEXT
// await log TEXT...              wait (up to 60 s of game time) for a log line since the mark
// await clear [SECONDS]          wait until the screen is clear and no fade runs
// store int|float|string KEY VALUE... | store delete KEY    arrange the preference store (an earlier install)
// store show KEY                 write what the store holds under KEY to the log
// `scenarioRuns`: whether this run plays a scenario; only then are log lines kept for the steps.
void RegisterScenarioVerbs(bool scenarioRuns);
// Lines kept for the steps now (at most 50,000).
size_t ScenarioLogLineCount();
// The object the steps mean by `name` ("look at", "check active", "teleport" ...): the first of the loaded
// scenes' objects by that name, active or not, or "A/B/C" for the object at path B/C below the first A.
GameObject* FindScenarioObject(const std::string& name);

}  // namespace bw
