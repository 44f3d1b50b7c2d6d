#include <windows.h>

// The updater comes in a later step. Until then the program that the main program starts at every run does
// nothing and reports success.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    return 0;
}
