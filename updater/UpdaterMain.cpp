// QuorvaneUpdate.exe: one updater at a time, in the multithreaded COM apartment.
#include <windows.h>
#include <objbase.h>

#include <cstdlib>
#include <new>

#include "common/Raii.h"
#include "updater/UpdateRunner.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    UniqueHandle mutex(CreateMutexA(nullptr, FALSE, "QuorvaneUpdate_Mutex"));
    if (!mutex || GetLastError() == ERROR_ALREADY_EXISTS) {
        return -1;  // another updater runs
    }
    ComInit com(COINIT_MULTITHREADED);
    UpdateRunner* runner = new (std::nothrow) UpdateRunner;
    if (runner) {
        try {
            runner->RunUpdate(__argc, __argv);
        } catch (...) {
        }
        delete runner;
    }
    return 0;
}
