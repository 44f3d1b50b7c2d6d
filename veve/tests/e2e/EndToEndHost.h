#pragma once
#include <windows.h>

#include <string>

#include "host/HostLibraries.h"
#include "host/System.h"
#include "testsupport/ProcessWindow.h"

// The real Veve, managers, hook library and loop store inside a host built from System, with a stand-in only
// for the Strip, which is not built yet, and no GUI or resource library.
class EndToEndHost {
public:
    EndToEndHost();
    ~EndToEndHost();

    // Binds Veve.dll, Managers.dll and Pellam.dll by ordinal; false with the reason when a library or export is missing.
    bool Bind(std::string* why);
    System& Host() { return system_; }

private:
    HMODULE veve_ = nullptr;
    HMODULE managers_ = nullptr;
    HMODULE pellam_ = nullptr;
    System system_;
};


// A screenshot of the whole screen into the build tree (build/screenshots/NAME.bmp).
void SaveScreenshot(const char* name);
