#pragma once
#include <windows.h>

struct IHost;

// The host the Strip module was given (CreateStrip), which every class of the Strip reaches the system through.
IHost* StripHost();
void SetStripHost(IHost* host);
