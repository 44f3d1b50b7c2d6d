#pragma once
#include <windows.h>

#include "IObject.h"

// A temporary file extracted from a package and kept in the package's cache. The file stays on disk (and open
// for reading) as long as the object lives; the last release closes and deletes it.
struct IExtractedFile : IObject {
    virtual int GetPath(char* buffer, int size) = 0;
    // -1 for null. `other` is held until this file goes or ClearDependencies: a page keeps its pictures.
    virtual int AddDependency(IExtractedFile* other) = 0;
    virtual int ClearDependencies() = 0;
};
