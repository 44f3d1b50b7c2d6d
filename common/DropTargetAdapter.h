#pragma once
#include <windows.h>
#include <ole2.h>

#include "IDropTargetAdapter.h"

IDropTargetAdapter* NewDropTargetAdapter();
IObject* MakeDropTargetAdapter();

// The adapter's own OLE drop target (borrowed), for tests that call it as OLE would.
IDropTarget* InnerDropTargetOf(IDropTargetAdapter* adapter);
