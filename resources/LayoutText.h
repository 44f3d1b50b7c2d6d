#pragma once
#include <windows.h>

// The number lists of layouts: "{%d, %d, ...}".
namespace layout {

// Reads "{a, b, ...}" (blanks allowed around the numbers) into at most `max` numbers. The count of numbers
// given, or -1 when the text is not such a list or holds more than `max`.
int ParseNumbers(const char* text, int* out, int max);

}  // namespace layout
