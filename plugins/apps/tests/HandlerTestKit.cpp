// Scratch folders, files and limits for the plug-in's tests.
#include <windows.h>

#include <cstdio>
#include <cstring>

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
    // Process ids come round again, so a folder left by an earlier run may have this name.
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
    // Makes one level only, and a folder that already exists is no problem. The result is not
    // checked.
    CreateDirectoryA(path.substr(0, slash).c_str(), nullptr);
    WriteBytesTo(path, std::vector<uint8_t>(content.begin(), content.end()));
    return path;
}

ShortLimits::ShortLimits() : saved_(Platform())
{
    // The old values are already saved, since the initializer list runs before this body.
    HandlerPlatform& p = Platform();
    p.htmlObjectMs = 300;
    p.accessibleMs = 300;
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

namespace {

struct ForeignWindows {
    const char* windowClass;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectForeign(HWND window, LPARAM param)
{
    ForeignWindows* search = reinterpret_cast<ForeignWindows*>(param);
    DWORD process = 0;
    char name[64];
    GetWindowThreadProcessId(window, &process);
    // The tests make windows of the same class in their own process, and these must not be counted
    // or closed.
    if (process != GetCurrentProcessId() && GetClassNameA(window, name, sizeof name) &&
        strcmp(name, search->windowClass) == 0) {
        search->found.push_back(window);
    }
    return TRUE;
}

}  // namespace

StandInPrograms::StandInPrograms(const char* windowClass, const ScratchFolder& scratch)
    : windowClass_(windowClass), log_(scratch / "starts.log")
{
    char path[32767];
    DWORD n = GetEnvironmentVariableA("PATH", path, sizeof path);
    // The call returns 0 for a missing variable and the needed size for a buffer that is too
    // small; both leave an empty path.
    savedPath_ = n && n < sizeof path ? path : "";
    char program[MAX_PATH];
    GetModuleFileNameA(nullptr, program, sizeof program);
    *strrchr(program, '\\') = '\0';
    std::string folder = std::string(program) + "\\standins";
    SetEnvironmentVariableA("PATH", (folder + ";" + savedPath_).c_str());
    SetEnvironmentVariableA("MW_STANDIN_LOG", log_.c_str());
    DeleteFileA(log_.c_str());
}

StandInPrograms::~StandInPrograms()
{
    CloseAll();
    SetEnvironmentVariableA("PATH", savedPath_.c_str());
    SetEnvironmentVariableA("MW_STANDIN_LOG", nullptr);
    SetEnvironmentVariableA("MW_STANDIN_NO_WINDOW", nullptr);
}

std::vector<std::string> StandInPrograms::Starts() const
{
    std::vector<std::string> lines;
    std::string text = ReadTextFrom(log_), line;
    for (char c : text) {
        if (c == '\n') {
            // A line counts once its line feed is there; a last line still being written is left
            // out.
            lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    }
    return lines;
}

std::vector<HWND> StandInPrograms::Windows() const
{
    ForeignWindows search = {windowClass_.c_str(), {}};
    EnumWindows(CollectForeign, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

void StandInPrograms::CloseAll()
{
    for (HWND window : Windows()) {
        DWORD id = 0;
        GetWindowThreadProcessId(window, &id);
        // Opened before the close message, because afterwards the process may be gone and its id
        // no longer valid.
        HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
        PostMessageA(window, WM_CLOSE, 0, 0);
        if (process) {
            // Waits until the process has ended, so it no longer holds the log when the scratch
            // folder is deleted.
            WaitForSingleObject(process, 10000);
            CloseHandle(process);
        }
    }
}
