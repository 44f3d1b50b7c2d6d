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

// What a built module imports, read from its PE import directory: one entry per imported function.
struct PeImport {
    std::string module;    // the DLL's name as the import table spells it
    std::string function;  // the function's name; empty for an import by ordinal
    WORD ordinal = 0;      // the ordinal of an import by ordinal
};
struct PeImports {
    bool ok = false;  // the file was read and is a PE image
    std::vector<PeImport> functions;
    // The oldest system version the image says it runs on; a loader refuses an image that asks for a newer one.
    WORD subsystemMajor = 0, subsystemMinor = 0;
};

PeImports ReadPeImports(const char* path);

// The full path of a file beside the running test program (the build's bin folder).
std::string BesideProgram(const char* fileName);
