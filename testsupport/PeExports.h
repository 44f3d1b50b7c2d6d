#pragma once
#include <windows.h>

#include <string>
#include <vector>

// What a built module exports, read from its PE export directory without running the module.
struct PeExports {
    bool ok = false;                 // the file was read and is a PE image with an export directory
    std::vector<WORD> ordinals;      // every exported ordinal
    std::vector<std::string> names;  // every exported name
};

PeExports ReadPeExports(const char* path);

// The full path of a file beside the running test program (the build's bin folder).
std::string BesideProgram(const char* fileName);
