/*
 * Creates Flash hosts and popups, also as plain IObject pointers.
 */
#pragma once
#include <windows.h>

#include "IFlashHost.h"

IFlashHost* NewFlashHost();
IFlashPopup* NewFlashPopup();
IObject* MakeFlashHost();
IObject* MakeFlashPopup();
