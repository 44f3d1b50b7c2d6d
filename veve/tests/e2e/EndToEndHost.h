#pragma once
#include <windows.h>

#include <string>

#include "host/HostLibraries.h"
#include "host/System.h"
#include "testsupport/ProcessWindow.h"

// The real Veve, managers, hook and video libraries inside a host built from System, with stand-ins only for the
// modules that are not built yet (the Strip and the loop store) and no GUI or resource library.
class EndToEndHost {
public:
    EndToEndHost();
    ~EndToEndHost();

    // Binds Veve.dll, Managers.dll and qvvideo.dll by ordinal; false with the reason when a library or export is missing.
    bool Bind(std::string* why);
    System& Host() { return system_; }

private:
    HMODULE veve_ = nullptr;
    HMODULE managers_ = nullptr;
    HMODULE video_ = nullptr;
    System system_;
};


// A screenshot of the whole screen into the build tree (build/screenshots/NAME.bmp).
void SaveScreenshot(const char* name);
