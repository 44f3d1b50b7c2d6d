#pragma once
#include <windows.h>

#include "IByteStream.h"
#include "IExtractedFile.h"

// The resource package archive (see PackageFormat.h for the file layout). Open reads the entry table; the
// package file itself is opened again for every extraction. Extractions and SetCacheLimit need an open
// package; Build and the temporary folder work in either state. Not locked: one thread at a time.
struct IPackage : IObject {
    // -1 when a package is open already, or the file cannot be read or is damaged (the package is then closed).
    virtual int Open(const char* path) = 0;
    // -1 when nothing is open; otherwise drops the entries and the cache of extracted files.
    virtual int Close() = 0;
    // Writes a package of the plain files of `folder` (no subfolders, no hidden files).
    virtual int Build(const char* folder, const char* packagePath) = 0;
    // Creates (or truncates) the file at `path`, then extracts the entry into it. -1 when the file cannot be
    // created, the entry is not found (the created file then stays, empty) or the entry cannot be read.
    virtual int ExtractToFile(const char* name, const char* path) = 0;
    // -1 for a null stream, a name that is not in the package, a package file that cannot be read, a damaged
    // entry, or a stream that does not take the data.
    virtual int ExtractToStream(const char* name, IByteStream* stream) = 0;
    virtual int SetTempDir(const char* folder) = 0;
    // -1 for a null buffer.
    virtual int GetTempDir(char* buffer, int size) = 0;
    // -1 without an open package (there is no cache then).
    virtual int SetCacheLimit(unsigned bytes) = 0;
    // The entry as a cached temporary file, with a reference for the caller: the cached one when there is one
    // (ttl and fileName are then not used), otherwise a new extraction into the temporary folder under fileName
    // or, for null, under a unique name made there. Null on failure, leaving no file behind.
    virtual IExtractedFile* GetExtracted(const char* name, int ttl, const char* fileName) = 0;
};
