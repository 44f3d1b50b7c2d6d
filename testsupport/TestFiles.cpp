// Whole files and folder trees for tests.
#include <windows.h>

#include "TestFiles.h"

#include <cstdio>

// Replaces a file that exists already. The folder must be there, since fopen makes none.
bool WriteBytesTo(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) {
        return false;
    }
    const bool ok = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first so that the file is closed after a short write too. Its result counts
    // because buffered bytes may fail to reach the disk only then.
    return fclose(f) == 0 && ok;
}

std::vector<uint8_t> ReadBytesFrom(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        uint8_t block[4096];
        size_t n;
        // The last block may be short: 5000 bytes arrive as 4096 and then 904.
        while ((n = fread(block, 1, sizeof block, f)) > 0) {
            bytes.insert(bytes.end(), block, block + n);
        }
        fclose(f);
    }
    return bytes;
}

// The bytes are taken unchanged, so "\r\n" stays two characters. A file that cannot be opened
// gives an empty string.
std::string ReadTextFrom(const std::string& path)
{
    std::vector<uint8_t> bytes = ReadBytesFrom(path);
    return std::string(bytes.begin(), bytes.end());
}

// True for folders as well as files.
bool Exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A folder that is missing gives an empty list, the same as an empty one.
std::vector<std::string> ListFolder(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::string name = found.cFileName;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    return names;
}

// Works depth first, because RemoveDirectoryA takes only empty folders. ListFolder has closed its
// search before anything is deleted.
void RemoveTree(const std::string& folder)
{
    for (const std::string& name : ListFolder(folder)) {
        const std::string path = folder + "\\" + name;
        const DWORD attributes = GetFileAttributesA(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            RemoveTree(path);
        } else {
            // DeleteFileA refuses read-only files, so the attribute goes first.
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileA(path.c_str());
        }
    }
    RemoveDirectoryA(folder.c_str());
}
