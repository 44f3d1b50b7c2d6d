// The updater's run at a program start when no interval has elapsed (it runs at every start, so it should end
// within 100 ms), against starting and ending an empty Windows program, both measured in the same run.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

double Now()
{
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) * 1000.0 / double(f.QuadPart);
}

std::string Beside(const char* name)
{
    char path[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, path, MAX_PATH - 1);
    char* slash = strrchr(path, '\\');
    return std::string(path, slash ? slash + 1 : path) + name;
}

// Milliseconds from CreateProcess to the process's end; -1 when it did not start or end within 30 s.
double RunOnce(const std::string& line, const std::string& folder)
{
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    std::string copy = line;
    double start = Now();
    if (!CreateProcessA(nullptr, &copy[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &pi)) {
        return -1;
    }
    bool ended = WaitForSingleObject(pi.hProcess, 30000) == WAIT_OBJECT_0;
    double ms = Now() - start;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return ended ? ms : -1;
}

// The best of three batches (the least disturbed by the rest of the machine).
double BestMs(int repeats, const std::string& line, const std::string& folder)
{
    double best = 1e30;
    for (int batch = 0; batch < 3; ++batch) {
        double total = 0;
        for (int i = 0; i < repeats; ++i) {
            double ms = RunOnce(line, folder);
            if (ms < 0) {
                return -1;
            }
            total += ms;
        }
        best = total / repeats < best ? total / repeats : best;
    }
    return best;
}

void DeleteKey(const char* path)
{
    RegDeleteKeyA(HKEY_CURRENT_USER, path);
}

}  // namespace

int main()
{
    // The updater in a folder of its own (its log goes there), with every interval stamped just now.
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    std::string key = "MwUpdBench" + std::to_string(GetCurrentProcessId());
    std::string folder = std::string(temp) + key;
    CreateDirectoryA(folder.c_str(), nullptr);
    std::string updater = folder + "\\QuorvaneUpdate.exe";
    if (!CopyFileA(Beside("QuorvaneUpdate.exe").c_str(), updater.c_str(), FALSE)) {
        printf("QuorvaneUpdate.exe is not beside the benchmark\n");
        return 1;
    }
    std::string stamps = "Software\\Quorvane\\QuorvaneUpdate\\" + key;
    HKEY k = nullptr;
    RegCreateKeyA(HKEY_CURRENT_USER, stamps.c_str(), &k);
    SYSTEMTIME utc;
    GetSystemTime(&utc);
    FILETIME ft;
    SystemTimeToFileTime(&utc, &ft);
    ULARGE_INTEGER t;
    t.LowPart = ft.dwLowDateTime;
    t.HighPart = ft.dwHighDateTime;
    // An OLE date: days since 30 December 1899, which lies 109205 days before the FILETIME epoch.
    double now = double(t.QuadPart) / (864000000000.0) - 109205.0;
    for (const char* name : {"LastNotifyQuorvane", "LastCheckUpdates", "LastProposeNewVersion"}) {
        RegSetValueExA(k, name, 0, REG_QWORD, reinterpret_cast<const BYTE*>(&now), sizeof now);
    }
    RegCloseKey(k);

    const int repeats = 10;
    double empty = BestMs(repeats, "\"" + Beside("bench_empty_process.exe") + "\"", folder);
    double update = BestMs(repeats, "\"" + updater + "\" Marrowins.exe " + key + " Marrowins", folder);
    printf("start and end of an empty program:           %8.2f ms\n", empty);
    printf("updater run with no interval elapsed:        %8.2f ms  (%.2f x the empty program; goal: under 100 ms)\n",
           update, empty > 0 ? update / empty : 0.0);

    DeleteKey(stamps.c_str());
    DeleteFileA(updater.c_str());
    DeleteFileA((folder + "\\update.log").c_str());
    RemoveDirectoryA(folder.c_str());
    return 0;
}
