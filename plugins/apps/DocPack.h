#pragma once
// The document pack: the documents of one window in one data file (a header, then one entry per file).
#include <windows.h>

#include <cstdint>

const int32_t kDocPackVersion = 1;
const int kDocPackNameSize = 260;
const int kDocPackEntryFixedSize = 288;  // name, size and three file times

// An open pack, for writing or reading. Closing it (DocPackClose) closes its file; a pack being written gets
// the number of entries actually added as its count, so a document that could not be read leaves no gap.
struct DocPack;

DocPack* DocPackCreate(const char* path, int count);
int DocPackAddFile(DocPack* pack, const char* sourcePath);
DocPack* DocPackOpen(const char* path, int* count);
int DocPackExtractEntry(DocPack* pack, const char* folder, bool overwrite);
int DocPackExtractAll(const char* path, const char* folder, bool overwrite);
void DocPackClose(DocPack* pack);

// Whether an entry's name may become a file in the unpacking folder: a plain name, none of the device names,
// and no trailing dot or space (which the file system would drop, naming another file).
bool IsSafePackName(const char* name);
