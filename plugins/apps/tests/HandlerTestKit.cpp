// Scratch folders, files and limits for the plug-in's tests.
#include <windows.h>

#include <cstdio>

#include "HandlerTestKit.h"

ScratchFolder::ScratchFolder(const char* name)
{
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    char path[MAX_PATH];
    static LONG serial = 0;
    snprintf(path, sizeof path, "%shollin-%s-%lu-%ld", temp, name, GetCurrentProcessId(),
             InterlockedIncrement(&serial));
    path_ = path;
    RemoveTree(path_);
    CreateDirectoryA(path_.c_str(), nullptr);
}

ScratchFolder::~ScratchFolder()
{
    RemoveTree(path_);
}

std::string ScratchFolder::Write(const std::string& name, const std::string& content) const
{
    std::string path = *this / name;
    size_t slash = path.rfind('\\');
    CreateDirectoryA(path.substr(0, slash).c_str(), nullptr);
    WriteBytesTo(path, std::vector<uint8_t>(content.begin(), content.end()));
    return path;
}

bool WriteBytesTo(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) {
        return false;
    }
    bool ok = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    fclose(f);
    return ok;
}

std::vector<uint8_t> ReadBytesFrom(const std::string& path)
{
    std::vector<uint8_t> bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) {
        return bytes;
    }
    uint8_t block[4096];
    size_t n;
    while ((n = fread(block, 1, sizeof block, f)) > 0) {
        bytes.insert(bytes.end(), block, block + n);
    }
    fclose(f);
    return bytes;
}

std::string ReadTextFrom(const std::string& path)
{
    std::vector<uint8_t> bytes = ReadBytesFrom(path);
    return std::string(bytes.begin(), bytes.end());
}

bool Exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void RemoveTree(const std::string& folder)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::string name = found.cFileName;
            if (name == "." || name == "..") {
                continue;
            }
            std::string path = folder + "\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(path);
            } else {
                SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(path.c_str());
            }
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    RemoveDirectoryA(folder.c_str());
}

ShortLimits::ShortLimits() : saved_(Platform())
{
    HandlerPlatform& p = Platform();
    p.htmlObjectMs = 300;
    p.firefoxWindowMs = 3000;
    p.pollMs = 10;
    p.explorerWindowMs = 1000;
    p.explorerAnswerMs = 1000;
    p.readerCommandMs = 300;
    p.readerWindowMs = 5000;
    p.outlookWakeMs = 300;
}

std::string TextOf(IAppHandler* handler, char* text, bool* wasNull)
{
    if (wasNull) {
        *wasNull = text == nullptr;
    }
    std::string copy = text ? text : "";
    handler->FreeText(text);
    return copy;
}
