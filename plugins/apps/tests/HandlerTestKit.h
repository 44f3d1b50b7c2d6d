#pragma once
// What the plug-in's tests share: a scratch folder of their own, files in it, and the handlers' time limits
// shortened for the scope of a test.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "plugins/apps/HandlerBase.h"
#include "testsupport/TestFiles.h"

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

// The stand-in programs (firefox.exe, AcroRd32.exe) found by name for the scope, their starts noted in a log.
// At the end every window of the class shown by another process is closed, and that process waited for.
class StandInPrograms {
public:
    StandInPrograms(const char* windowClass, const ScratchFolder& scratch);
    ~StandInPrograms();
    StandInPrograms(const StandInPrograms&) = delete;
    StandInPrograms& operator=(const StandInPrograms&) = delete;
    // The parameters of each start so far.
    std::vector<std::string> Starts() const;
    // The windows of the class that other processes show.
    std::vector<HWND> Windows() const;
    void CloseAll();

private:
    std::string windowClass_;
    std::string log_;
    std::string savedPath_;
};
