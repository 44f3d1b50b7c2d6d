#pragma once
#include <windows.h>
#include <oleauto.h>

#include <cstddef>

// Converts a wide string to a new ANSI string (system ANSI code page, NUL included); delete[] it. Null gives null,
// and so does a conversion that fails.
char* BstrToAnsi(BSTR text);

// Converts an ANSI string (system ANSI code page) to a new BSTR; SysFreeString it. Null gives null.
BSTR AnsiToBstr(const char* text);

// The one way text is copied into a caller's (buffer, size): at most size - 1 characters and always the
// terminating NUL. Returns the number of characters copied; 0 and nothing written for a null buffer or size < 1.
int CopyText(char* buffer, int size, const char* text);

// Bounded formatting into a fixed buffer; the result is always terminated (and cut when it does not fit).
int FormatText(char* buffer, int size, const char* format, ...) __attribute__((format(printf, 3, 4)));
