/*
 * Looks up command names in a switch built from MW_COMMANDS, where a repeated id fails to compile.
 */
#include <windows.h>

#include "Commands.h"

const char* CommandName(int id)
{
    switch (id) {
#define MW_COMMAND_NAME(id, name) \
    case id:                      \
        return #name;
        MW_COMMANDS(MW_COMMAND_NAME)
#undef MW_COMMAND_NAME
    default:
        return nullptr;
    }
}
