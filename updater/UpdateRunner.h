#pragma once
#include <windows.h>
#include <wininet.h>

#include "common/ILogFile.h"
#include "common/IXmlDocument.h"
#include "updater/UpdateTypes.h"

constexpr int kMaxModuleRecords = 128;

// One check against the version file.
struct UpdateInfo {
    IXmlDocument* document = nullptr;  // null until loaded
    VersionPair installed = {0, 0};
    int downloaded = 0;
    ModuleRecord records[kMaxModuleRecords];
    ILogFile* log = nullptr;  // borrowed
};

// The updater's run: notification, version check, the product proposal and module updates, with its log.
class UpdateRunner {
public:
    UpdateRunner();
    ~UpdateRunner();
    UpdateRunner(const UpdateRunner&) = delete;
    UpdateRunner& operator=(const UpdateRunner&) = delete;

    // argv[1..3]: the program file, the product key and the display name. 0, or -1 when the run could not go on.
    int RunUpdate(int argc, char** argv);

    ILogFile* log_;
    char productKey_[128];
    char displayName_[128];
    char programFile_[260];

private:
    int ParseUpdaterArguments(int argc, char** argv);
    bool IntervalElapsed(const char* name, double days);
    int StampTime(const char* name);
    int ReadRunCount();
    void NotifyServer(int runs);
    int FetchUpdateInfo(UpdateInfo* info);
    bool IsNewerProductVersion(UpdateInfo* info);
    bool ProposeNewVersion(UpdateInfo* info);
    int ProcessModules(UpdateInfo* info, bool dryRun, int* applicable = nullptr, int* waiting = nullptr);
    bool ReadModuleRecord(IXmlElement* module, int position, ModuleRecord* out);
    bool IsModuleApplicable(UpdateInfo* info, const ModuleRecord& module);
    int DownloadModule(UpdateInfo* info, const ModuleRecord& module);
    int InstallModule(const ModuleRecord& module);
    void UpdateModules(UpdateInfo* info);

    char folder_[MAX_PATH] = "";
    char stampKey_[MAX_PATH] = "";
    char host_[256] = "";
    INTERNET_PORT port_ = 80;
};

// The folder of the running program's file; -1 when its path has no separator.
int GetProgramFolder(char* buffer, int size);
