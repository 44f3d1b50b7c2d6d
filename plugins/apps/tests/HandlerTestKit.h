#pragma once
// What the plug-in's tests share: a scratch folder of their own, files in it, and the handlers' time limits
// shortened for the scope of a test.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "plugins/apps/HandlerBase.h"

class ScratchFolder {
public:
    explicit ScratchFolder(const char* name);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "\\" + name; }
    // Writes a file below the folder (making its folder); its full path.
    std::string Write(const std::string& name, const std::string& content) const;

private:
    std::string path_;
};

bool WriteBytesTo(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadBytesFrom(const std::string& path);
std::string ReadTextFrom(const std::string& path);
bool Exists(const std::string& path);
void RemoveTree(const std::string& folder);

// The handlers' waits for the scope: short limits, the rest as the running system's.
class ShortLimits {
public:
    ShortLimits();
    ~ShortLimits() { Platform() = saved_; }

private:
    HandlerPlatform saved_;
};

// A handler's text, freed as the handler frees it.
std::string TextOf(IAppHandler* handler, char* text, bool* wasNull = nullptr);
