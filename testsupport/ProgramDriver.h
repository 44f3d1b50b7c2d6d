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
// Removes the program's own settings key, so that the next start is a first run.
void ClearProgramSettings();
