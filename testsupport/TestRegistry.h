#pragma once
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Deletes a key with everything below it (XP has no RegDeleteTree).
inline void DeleteKeyTree(HKEY base, const char* path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(base, path, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
        return;
    }
    char name[256];
    for (;;) {
        DWORD size = sizeof name;
        if (RegEnumKeyExA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
            break;
        }
        std::string sub = std::string(path) + "\\" + name;
        DeleteKeyTree(base, sub.c_str());
    }
    RegCloseKey(key);
    RegDeleteKeyA(base, path);
}

// A registry key of its own for one test under HKCU, removed with everything below it when the test ends.
// Tests never touch the program's real settings key.
class TestRegistryKey {
public:
    explicit TestRegistryKey(const char* name)
    {
        char path[200];
        snprintf(path, sizeof path, "Software\\Quorvane\\MarrowinsTests\\%s-%lu-%lu", name, GetCurrentProcessId(),
                 GetTickCount());
        path_ = path;
        DeleteKeyTree(HKEY_CURRENT_USER, path_.c_str());
    }
    ~TestRegistryKey() { DeleteKeyTree(HKEY_CURRENT_USER, path_.c_str()); }
    const char* Path() const { return path_.c_str(); }
    std::string Sub(const char* sub) const { return path_ + "\\" + sub; }

    // Writes one value below the key, making the subkey; false on failure.
    bool Write(const char* sub, const char* name, DWORD type, const void* data, DWORD size) const
    {
        std::string p = sub && *sub ? Sub(sub) : path_;
        HKEY key = nullptr;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, p.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr)) {
            return false;
        }
        LONG rc = RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size);
        RegCloseKey(key);
        return rc == ERROR_SUCCESS;
    }
    bool WriteDword(const char* sub, const char* name, DWORD value) const
    {
        return Write(sub, name, REG_DWORD, &value, sizeof value);
    }
    // Reads a value's raw bytes; false when missing.
    bool Read(const char* sub, const char* name, DWORD* type, void* data, DWORD* size) const
    {
        std::string p = sub && *sub ? Sub(sub) : path_;
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, p.c_str(), 0, KEY_READ, &key)) {
            return false;
        }
        LONG rc = RegQueryValueExA(key, name, nullptr, type, static_cast<BYTE*>(data), size);
        RegCloseKey(key);
        return rc == ERROR_SUCCESS;
    }
    bool Exists(const char* sub) const
    {
        HKEY key = nullptr;
        std::string p = sub && *sub ? Sub(sub) : path_;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, p.c_str(), 0, KEY_READ, &key)) {
            return false;
        }
        RegCloseKey(key);
        return true;
    }

private:
    std::string path_;
};

// Removes the keys that TestRegistryKey made for this process ("<name>-<process id>-<tick>"), for a test program
// that ends without running its destructors.
inline void RemoveThisProcessTestKeys()
{
    const char root[] = "Software\\Quorvane\\MarrowinsTests";
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, root, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return;
    }
    char own[32];
    snprintf(own, sizeof own, "-%lu-", static_cast<unsigned long>(GetCurrentProcessId()));
    std::vector<std::string> mine;
    char name[256];
    for (DWORD i = 0;; ++i) {
        DWORD size = sizeof name;
        if (RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
            break;
        }
        if (strstr(name, own)) {
            mine.push_back(std::string(root) + "\\" + name);
        }
    }
    RegCloseKey(key);
    for (const std::string& path : mine) {
        DeleteKeyTree(HKEY_CURRENT_USER, path.c_str());
    }
}
