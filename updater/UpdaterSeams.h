#pragma once
#include <windows.h>
#include <wininet.h>

#include "updater/Http.h"
#include "updater/Signature.h"

// What the updater's build decides: the program's own values in ProductionSeams.cpp; the test build of the
// updater (tests/TestSeams.cpp) points them at the tests' local server, answers the questions, notes the pages
// it would open and pins the certificate made for the tests.

// The maker's update server.
void GetUpdateServer(char* host, int size, INTERNET_PORT* port);
// The thumbprint of the certificate that must have signed every module.
const BYTE* GetMakerThumbprint();
// A message box with the caption "Quorvane Update"; MessageBox's answer.
int ShowUpdaterMessage(const char* text, UINT type);
// Opens the product's page: "iexplore.exe" through the shell with the (quoted) address as its parameters.
void OpenProductPage(const char* parameters);
// The limits a request is made with: the program's own as they are.
DownloadLimits LimitDownload(const DownloadLimits& limits);
// Copies the download over the module; false with the system's error code left as the last error.
bool CopyModuleFile(const char* download, const char* target);
