#pragma once
#include <windows.h>
#include <shlobj.h>

// The info-tip handler of loop files ("ShellExt Class"): the shell makes one per request, loads the file's path
// through IPersistFile and asks IQueryInfo for the tip. Apartment-threaded; each live object, class factory
// and server lock holds the module.
class ShellExt : public IPersistFile, public IQueryInfo {
public:
    ShellExt();
    virtual ~ShellExt();

    // IUnknown (both interfaces share one count)
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IPersistFile: only Load does anything.
    STDMETHODIMP GetClassID(CLSID* id) override;
    STDMETHODIMP IsDirty() override;
    STDMETHODIMP Load(LPCOLESTR fileName, DWORD mode) override;
    STDMETHODIMP Save(LPCOLESTR fileName, BOOL remember) override;
    STDMETHODIMP SaveCompleted(LPCOLESTR fileName) override;
    STDMETHODIMP GetCurFile(LPOLESTR* fileName) override;

    // IQueryInfo
    STDMETHODIMP GetInfoTip(DWORD flags, WCHAR** tip) override;
    STDMETHODIMP GetInfoFlags(DWORD* flags) override;

private:
    LONG refs_ = 1;
    char path_[MAX_PATH * 2] = "";  // ANSI; empty until Load
};

// The module's lock count: objects, class factories and IClassFactory::LockServer.
void LockShellExtModule(bool lock);
LONG ShellExtModuleLocks();

// A class factory of ShellExt with one reference, or null.
IClassFactory* NewShellExtFactory();
