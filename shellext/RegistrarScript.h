#pragma once
#include <windows.h>

// Runs a registration script of the registrar format over a registry root:
//   HKCR { [NoRemove|ForceRemove] name [= s 'text' | = d number] [{ ... }]   val name = s 'text' ... }
// Registering creates every key and value (a ForceRemove key is deleted first, so it is rebuilt whole).
// Unregistering deletes every key that is not NoRemove with everything below it, and walks into NoRemove keys.
// Every %MODULE% in a value is replaced by `module`. The root name of the script is not examined: the keys go
// under `root`. Returns S_OK, E_INVALIDARG for a malformed script, or the first registry failure as an HRESULT.
HRESULT RunRegistrarScript(const char* script, HKEY root, const char* module, bool registering);
