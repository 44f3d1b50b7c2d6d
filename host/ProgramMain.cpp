#include <windows.h>

#include "Entry.h"
#include "ProgramEnvironment.h"
#include "ProgramImports.h"
#include "System.h"

#include <cstdlib>

namespace {

class Program final : public EntryParts {
public:
    void Configure(System& system) override
    {
        system.SetLibraries(BindProgramLibraries());
        environment_.SetSystem(&system);
        system.SetEnvironment(&environment_);
    }

private:
    ProgramEnvironment environment_;
};

}  // namespace

// The command line is read from the runtime's argument vector, not from the entry's own arguments.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    Program program;
    return RunProgram(__argc, __argv, program);
}
