// Reads every loop file of a folder with the loop store, as a child of the fuzz test: a crash or a hang shows
// in its exit, and it reports whether its memory stayed bounded.
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <string>

#include "StoreTestKit.h"
#include "common/RefCounted.h"

int main(int argc, char** argv)
{
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    if (argc < 3) {
        return 1;
    }
    const std::string folder = argv[1], temp = argv[2];
    StoreTestHost host(true);
    TestStore kit(&host, temp);
    int read = 0, refused = 0;
    for (const std::string& name : ListFolder(folder)) {
        std::string path = folder + "\\" + name;
        VeveFileInfo info;
        kit.store.GetVeveFileInfo(path.c_str(), &info);
        Ref<IVeveModel> model(kit.store.ReadVeveFile(path.c_str()));
        (model ? read : refused)++;
    }
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    printf("read %d refused %d peak %lu KiB\n", read, refused,
           static_cast<unsigned long>(counters.PeakPagefileUsage / 1024));
    // One 10 MiB image and one decoded thumbnail at a time, far below this.
    return counters.PeakPagefileUsage > 256u * 1024 * 1024 ? 2 : 0;
}
