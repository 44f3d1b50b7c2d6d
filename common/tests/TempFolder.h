/*
 * Gives a test a private folder on disk and a way to read files back. The constructor makes the
 * folder and fixes its path, from which the other methods build full names. The destructor lists
 * what the test left there and deletes it, since Windows removes only empty folders.
 */
#pragma once
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

// A fresh folder under the user's temporary folder for one test, removed with its files (one level deep)
// when the test ends.
class TempFolder {
public:
    TempFolder()
    {
        // Counts folders within the process, while the process id keeps test programs that run
        // side by side apart: the first folder of process 1234 ends in mwtest-1234-1.
        // GetTempPathA's result already ends in a backslash.
        static LONG serial = 0;
        char base[MAX_PATH];
        GetTempPathA(sizeof base, base);
        char name[MAX_PATH];
        snprintf(name, sizeof name, "%smwtest-%lu-%ld", base, GetCurrentProcessId(), InterlockedIncrement(&serial));
        path_ = name;
        CreateDirectoryA(path_.c_str(), nullptr);
    }
    // A copy would delete the folder while the first object still uses it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder()
    {
        for (const std::string& sub : Names()) {
            std::string full = Path(sub);
            if (GetFileAttributesA(full.c_str()) & FILE_ATTRIBUTE_DIRECTORY) {
                TempFolderClear(full);
                RemoveDirectoryA(full.c_str());
            } else {
                // DeleteFileA refuses a read-only file, so the attribute goes first.
                SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(full.c_str());
            }
        }
        RemoveDirectoryA(path_.c_str());
    }

    const char* Get() const { return path_.c_str(); }
    std::string Path(const std::string& name) const { return path_ + "\\" + name; }

    // The names of the folder's items, without "." and "..".
    std::vector<std::string> Names() const { return List(path_); }

    void Write(const std::string& name, const std::string& bytes) const
    {
        FILE* f = fopen(Path(name).c_str(), "wb");
        if (f) {
            fwrite(bytes.data(), 1, bytes.size(), f);
            fclose(f);
        }
    }

private:
    static std::vector<std::string> List(const std::string& folder)
    {
        std::vector<std::string> names;
        WIN32_FIND_DATAA item;
        HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &item);
        if (h == INVALID_HANDLE_VALUE) {
            return names;
        }
        // FindFirstFileA has already filled in the first item, hence the test at the end.
        do {
            std::string n = item.cFileName;
            if (n != "." && n != "..") {
                names.push_back(n);
            }
        } while (FindNextFileA(h, &item));
        FindClose(h);
        return names;
    }
    static void TempFolderClear(const std::string& folder)
    {
        for (const std::string& n : List(folder)) {
            DeleteFileA((folder + "\\" + n).c_str());
        }
    }

    std::string path_;
};

// The whole content of a file (binary), or "<missing>".
inline std::string ReadWholeFile(const std::string& path, const char* mode = "rb")
{
    // An empty file gives an empty string, so it can be told from one that can't be opened.
    FILE* f = fopen(path.c_str(), mode);
    if (!f) {
        return "<missing>";
    }
    std::string bytes;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) {
        bytes.append(buffer, n);
    }
    fclose(f);
    return bytes;
}
