#pragma once

namespace owl {

// The main window's commands, by the ids its menu, keys, buttons and other windows use.
enum class Command : int {
    SplashShown = 1000, // posted at creation when a splash box exists
    RunEnded = 1001,    // posted by the end of a run
    RefreshResults = 1005,
    TestButton = 1105,
    PracticeButton = 1106,
    StartTest = 4001,
    Exit = 4009,
    Help = 4040,
    About = 4042,
    Press = 4301,  // Space
    EndRun = 4303, // Esc
    SupportPage = 4407,
    Delete = 4411,
    Insert = 4412,
    PageUp = 4417,
    PageDown = 4418,
    StartPractice = 4421,
    CompareRuns = 4450,    // the last result beside an earlier run of the same subject
    ReferenceGroup = 4451, // the last result in the site's reference group
};

} // namespace owl
