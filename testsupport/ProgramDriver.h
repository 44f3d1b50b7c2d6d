// Driving the real Marrowins.exe from outside, as its user does: its message boxes, its quick-save file, its settings.
#pragma once
#include <windows.h>

#include <string>

// The loop file quick save writes, in the user's own loops folder.
std::string QuickSaveFile();
// The text of the program's message box (caption "Marrowins"), empty when none is up.
std::string ProgramBoxText();
// Clicks a button of the program's message box with the real mouse; false when no box came up, it has no such
// button, or it did not close.
bool AnswerProgramBox(int button);
// Removes the program's own settings key with everything below it (the search history too), so that the next
// start is a first run, and the update stamps that the updater it starts writes.
void ClearProgramSettings();
// For a test that starts the real program: its keys are gone when the test starts (a first run) and again when it
// ends, whatever it asserted, so that the test leaves nothing behind.
struct ProgramSettingsCleared {
    ProgramSettingsCleared() { ClearProgramSettings(); }
    ~ProgramSettingsCleared() { ClearProgramSettings(); }
    ProgramSettingsCleared(const ProgramSettingsCleared&) = delete;
    ProgramSettingsCleared& operator=(const ProgramSettingsCleared&) = delete;
};
