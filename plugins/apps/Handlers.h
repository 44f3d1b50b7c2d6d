#pragma once
// The plug-in's handler table: the nine handlers in the order zpl_Register lists them.
#include "loopfiles/IAppHandler.h"

const unsigned kHandlerCount = 9;

// Fills the list with new handlers (a handler that cannot be made leaves a null slot); -1 when the list is
// null or its array cannot be allocated.
int RegisterHandlers(AppHandlerList* list);
// Deletes the handlers and the array; -1 when the list or its array is null.
int FreeHandlers(AppHandlerList* list);
