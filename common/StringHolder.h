#pragma once
#include <windows.h>

// A small owned copy of a NUL-terminated ANSI string, held by value. Its table (Set, then Get) is called by the
// registry binding for every bound string value, so the order of the two operations must never change.
class StringHolder {
public:
    StringHolder() = default;
    explicit StringHolder(const char* text) { Set(text); }
    StringHolder(const StringHolder&) = delete;
    StringHolder& operator=(const StringHolder&) = delete;
    ~StringHolder();  // not in the table: slot 0 is Set, slot 1 is Get

    // Replaces the held copy; the pointer already held changes nothing; null holds nothing. Always 0.
    virtual int Set(const char* text);
    // The held text, or null.
    virtual const char* Get();

private:
    char* text_ = nullptr;
};
