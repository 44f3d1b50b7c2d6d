// The main program's start of the updater, alone: run from a folder of the updater tests, it starts the
// QuorvaneUpdate.exe beside it exactly as the program's first turn does, and ends.
#include <windows.h>

#include "host/ProgramEnvironment.h"

int main()
{
    ProgramEnvironment environment;
    environment.StartUpdater();
    return 0;
}
