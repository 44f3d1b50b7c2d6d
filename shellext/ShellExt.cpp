// The loop files' info-tip handler and its class factory.
#include <windows.h>
#include <shlobj.h>

#include <new>

#include "common/Text.h"
#include "shellext/ShellExt.h"
#include "shellext/VeveInfoText.h"

namespace {

// Makes tip objects through a class factory, turns the path each one is given into tip text, and
// counts what must keep the module loaded. Factories and objects add to g_locks when constructed
// and take from it when destroyed, and LockServer changes the same count. An object is created
// with one reference, receives a path through Load, and builds its text in GetInfoTip from the
// ANSI path kept in path_. Without a usable path or readable file the tip still succeeds, with a
// fixed text.
LONG g_locks = 0;

class ShellExtFactory : public IClassFactory {
public:
    ShellExtFactory() { LockShellExtModule(true); }
    virtual ~ShellExtFactory() { LockShellExtModule(false); }

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (!out) {
            return E_POINTER;
        }
        *out = nullptr;
        if (iid != IID_IUnknown && iid != IID_IClassFactory) {
            return E_NOINTERFACE;
        }
        *out = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&refs_); }
    STDMETHODIMP_(ULONG) Release() override
    {
        // The count is kept in a local because refs_ is gone once the object has deleted itself.
        LONG left = InterlockedDecrement(&refs_);
        if (left == 0) {
            delete this;
        }
        return left;
    }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override
    {
        if (!out) {
            return E_POINTER;
        }
        *out = nullptr;
        if (outer) {
            return CLASS_E_NOAGGREGATION;
        }
        // The new object starts with one reference. QueryInterface adds the caller's, and the
        // Release below drops the first, so an interface the object lacks destroys it again
        // without a separate path.
        ShellExt* object = new (std::nothrow) ShellExt;
        if (!object) {
            return E_OUTOFMEMORY;
        }
        HRESULT hr = object->QueryInterface(iid, out);
        object->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL lock) override
    {
        // The lock goes to the module, not to this factory, so it outlasts the factory and may be
        // undone through another one.
        LockShellExtModule(lock != FALSE);
        return S_OK;
    }

private:
    LONG refs_ = 1;
};

}  // namespace

void LockShellExtModule(bool lock)
{
    if (lock) {
        InterlockedIncrement(&g_locks);
    } else {
        InterlockedDecrement(&g_locks);
    }
}

LONG ShellExtModuleLocks()
{
    // Exchanging 0 for 0 changes nothing; it is a way to read the count atomically.
    return InterlockedCompareExchange(&g_locks, 0, 0);
}

IClassFactory* NewShellExtFactory()
{
    return new (std::nothrow) ShellExtFactory;
}

ShellExt::ShellExt()
{
    LockShellExtModule(true);
}

ShellExt::~ShellExt()
{
    LockShellExtModule(false);
}

STDMETHODIMP ShellExt::QueryInterface(REFIID iid, void** out)
{
    if (!out) {
        return E_POINTER;
    }
    *out = nullptr;
    // IUnknown is answered with the IPersistFile base each time: COM compares IUnknown pointers to
    // tell objects apart, and the two bases have different addresses.
    if (iid == IID_IUnknown || iid == IID_IPersistFile || iid == IID_IPersist) {
        *out = static_cast<IPersistFile*>(this);
    } else if (iid == IID_IQueryInfo) {
        *out = static_cast<IQueryInfo*>(this);
    } else {
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) ShellExt::AddRef()
{
    return InterlockedIncrement(&refs_);
}

STDMETHODIMP_(ULONG) ShellExt::Release()
{
    LONG left = InterlockedDecrement(&refs_);
    if (left == 0) {
        delete this;
    }
    return left;
}

STDMETHODIMP ShellExt::GetClassID(CLSID*) { return E_NOTIMPL; }
STDMETHODIMP ShellExt::IsDirty() { return E_NOTIMPL; }
STDMETHODIMP ShellExt::Save(LPCOLESTR, BOOL) { return E_NOTIMPL; }
STDMETHODIMP ShellExt::SaveCompleted(LPCOLESTR) { return E_NOTIMPL; }
STDMETHODIMP ShellExt::GetInfoFlags(DWORD*) { return E_NOTIMPL; }

STDMETHODIMP ShellExt::GetCurFile(LPOLESTR* fileName)
{
    // The pointer is cleared although the call is refused, so the caller is not left with an unset
    // one.
    if (fileName) {
        *fileName = nullptr;
    }
    return E_NOTIMPL;
}

// The wide text in the ANSI code page, character for character; false when a character has no ANSI form.
static bool ToAnsiExactly(const WCHAR* text, char* out, int size)
{
    BOOL lost = FALSE;
    // Without WC_NO_BEST_FIT_CHARS Windows may pick a similar letter, such as c for ć on code page
    // 1252, and not set `lost`. A buffer that is too small also ends here, since the call then
    // returns 0.
    if (!WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, -1, out, size, nullptr, &lost) || lost) {
        out[0] = '\0';
        return false;
    }
    return true;
}

STDMETHODIMP ShellExt::Load(LPCOLESTR fileName, DWORD)
{
    // Cleared first, so that a repeated Load cannot leave the previous file's path in place.
    path_[0] = '\0';
    if (!fileName) {
        return S_OK;
    }
    // The loop store opens ANSI paths. A name the ANSI code page cannot hold exactly (a near letter would name
    // another file) is reached by its short name, which it can hold; a name that has neither stays empty, and its
    // tip then says the file is not a loop file.
    if (ToAnsiExactly(fileName, path_, sizeof path_)) {
        return S_OK;
    }
    WCHAR shortName[MAX_PATH * 2];
    const DWORD n = GetShortPathNameW(fileName, shortName, MAX_PATH * 2);
    // 0 means failure; a buffer that is too small gives the size needed, which is at least
    // MAX_PATH * 2.
    if (n == 0 || n >= MAX_PATH * 2 || !ToAnsiExactly(shortName, path_, sizeof path_)) {
        path_[0] = '\0';
    }
    return S_OK;
}

STDMETHODIMP ShellExt::GetInfoTip(DWORD, WCHAR** tip)
{
    if (!tip) {
        return E_POINTER;
    }
    *tip = nullptr;
    char text[512];
    // `text` is not set beforehand. An empty path skips the builder, and CopyText then fills the
    // buffer in its place.
    if (!path_[0] || BuildVeveInfoText(path_, text, sizeof text) != 0) {
        CopyText(text, sizeof text, "Invalid LP file");
    }
    IMalloc* malloc = nullptr;
    if (FAILED(SHGetMalloc(&malloc)) || !malloc) {
        return E_FAIL;
    }
    // A byte of ANSI text gives at most one wide character, so the byte count with its zero is
    // room enough.
    int chars = static_cast<int>(strlen(text)) + 1;
    WCHAR* block = static_cast<WCHAR*>(malloc->Alloc(chars * sizeof(WCHAR)));
    if (!block) {
        malloc->Release();
        return E_OUTOFMEMORY;
    }
    if (!MultiByteToWideChar(CP_ACP, 0, text, -1, block, chars)) {
        block[0] = L'\0';
    }
    malloc->Release();
    *tip = block;  // the shell frees it with its allocator
    return S_OK;
}
