/*
 * Declares the two functions that create an ActiveX control's container.
 */
#pragma once
#include <windows.h>

#include "IFlashHost.h"

IControlSite* NewOleControlSite();
IObject* MakeOleControlSite();
