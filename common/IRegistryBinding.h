#pragma once
#include <windows.h>

#include "IObjectList.h"

// A key of a registry binding: a list item with its name, its bound values and its subkeys, in the order they
// were added.
struct IRegistryKey : IListItem {
    // Copies the name, always terminated; 0.
    virtual int GetName(char* buffer, int size) = 0;
    // Appends a subkey and returns it, borrowed; null for a null name or a name already present.
    virtual IRegistryKey* AddSubKey(const char* name) = 0;
    virtual int RemoveSubKeys() = 0;
    // Binds a variable of the caller (which must outlive the binding's loads and saves): REG_SZ and
    // REG_EXPAND_SZ bind a StringHolder, REG_DWORD 4 bytes, REG_QWORD 8 bytes. -1 for a null name or variable
    // or a name already present in this key.
    virtual int AddValue(const char* name, int type, void* variable) = 0;
    virtual int RemoveValues() = 0;
};

// Binds variables to registry values: a tree of keys described once, loaded into the variables or saved from
// them with one call. Not locked: built, loaded and saved on one thread.
struct IRegistryBinding : IObject {
    // 0, or -1 when base\path cannot be opened (nothing is read then).
    virtual int Load(HKEY base, const char* path) = 0;
    // 0, or -1 when base\path cannot be created or opened.
    virtual int Save(HKEY base, const char* path) = 0;
    // The root key, standing for the path given to Load and Save; borrowed.
    virtual IRegistryKey* GetRoot() = 0;
};

IRegistryBinding* NewRegistryBinding();
