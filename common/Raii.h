/*
 * Ties a resource to a C++ scope: the constructor acquires or adopts it and the destructor gives
 * it back, doing nothing when there is nothing to give back. Owners of handles, GDI objects and
 * registry keys can be moved, which empties the source; the others stay in the scope that made
 * them. Locals are destroyed in reverse order, so declare an owner after whatever it depends on: a
 * selection after its DC and its object, a lock after its critical section.
 */
#pragma once
#include <windows.h>
#include <ole2.h>

#include <utility>

// Small owners of Win32 resources: no handle is closed by hand on an error path.

template <class F>
class Deferred {
public:
    explicit Deferred(F f) : f_(std::move(f)) {}
    Deferred(const Deferred&) = delete;
    Deferred& operator=(const Deferred&) = delete;
    ~Deferred()
    {
        if (armed_) {
            f_();
        }
    }
    void Cancel() { armed_ = false; }

private:
    F f_;
    bool armed_ = true;
};

// Two steps, so that __LINE__ is expanded before the pasting; with ## applied directly, each name
// would be deferred___LINE__ and two in one scope would clash.
#define MW_CONCAT2(a, b) a##b
#define MW_CONCAT(a, b) MW_CONCAT2(a, b)
// defer { ... }; runs the block when the enclosing scope ends.
struct DeferHelper {
    // Deferred has neither a copy nor a move constructor, so returning it by value relies on C++17
    // building it directly in the caller's variable.
    template <class F>
    Deferred<F> operator+(F f) { return Deferred<F>(std::move(f)); }
};
// The lambda captures by reference: the block sees the variables as they are when the scope ends,
// not as they were here. Several blocks in a scope run last to first.
#define defer auto MW_CONCAT(deferred_, __LINE__) = DeferHelper() + [&]()

// A kernel handle (event, thread, mutex, file, mapping). Invalid values are kept as null.
class UniqueHandle {
public:
    UniqueHandle() = default;
    // CreateFile reports failure as INVALID_HANDLE_VALUE, CreateEvent as null; folding both into
    // null lets one bool test cover them.
    explicit UniqueHandle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    UniqueHandle(UniqueHandle&& o) noexcept : h_(o.Release()) {}
    UniqueHandle& operator=(UniqueHandle&& o) noexcept
    {
        // The source is emptied before Reset looks at h_, so moving an owner onto itself keeps the
        // handle open.
        Reset(o.Release());
        return *this;
    }
    ~UniqueHandle() { Reset(); }
    // Closes the held handle before storing h, so h must not be the handle already held.
    void Reset(HANDLE h = nullptr)
    {
        if (h_) {
            CloseHandle(h_);
        }
        h_ = (h == INVALID_HANDLE_VALUE) ? nullptr : h;
    }
    HANDLE Release()
    {
        HANDLE h = h_;
        h_ = nullptr;
        return h;
    }
    HANDLE Get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }

private:
    HANDLE h_ = nullptr;
};

// A DC obtained with GetDC, given back with ReleaseDC.
class WindowDc {
public:
    // A null window gives the DC of the whole screen. The window is kept because ReleaseDC needs
    // it again.
    explicit WindowDc(HWND hwnd) : hwnd_(hwnd), dc_(GetDC(hwnd)) {}
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;
    ~WindowDc()
    {
        if (dc_) {
            ReleaseDC(hwnd_, dc_);
        }
    }
    HDC Get() const { return dc_; }
    explicit operator bool() const { return dc_ != nullptr; }

private:
    HWND hwnd_;
    HDC dc_;
};

// A memory DC made with CreateCompatibleDC, deleted with DeleteDC.
class MemoryDc {
public:
    // A null DC gives a memory DC compatible with the screen.
    explicit MemoryDc(HDC compatible) : dc_(CreateCompatibleDC(compatible)) {}
    MemoryDc(const MemoryDc&) = delete;
    MemoryDc& operator=(const MemoryDc&) = delete;
    ~MemoryDc()
    {
        if (dc_) {
            DeleteDC(dc_);
        }
    }
    HDC Get() const { return dc_; }
    explicit operator bool() const { return dc_ != nullptr; }

private:
    HDC dc_;
};

// A GDI object (bitmap, brush, font, pen, region) deleted with DeleteObject.
template <class T>
class GdiObject {
public:
    GdiObject() = default;
    explicit GdiObject(T h) : h_(h) {}
    GdiObject(GdiObject&& o) noexcept : h_(o.Release()) {}
    GdiObject& operator=(GdiObject&& o) noexcept
    {
        Reset(o.Release());
        return *this;
    }
    ~GdiObject() { Reset(); }
    void Reset(T h = nullptr)
    {
        if (h_) {
            // GDI does not delete a pen, brush, font or bitmap while it is selected into a DC, so
            // a SelectedObject using it must end first.
            DeleteObject(h_);
        }
        h_ = h;
    }
    T Release()
    {
        T h = h_;
        h_ = nullptr;
        return h;
    }
    T Get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }

private:
    T h_ = nullptr;
};
using UniqueBitmap = GdiObject<HBITMAP>;
using UniqueBrush = GdiObject<HBRUSH>;
using UniqueFont = GdiObject<HFONT>;
using UniquePen = GdiObject<HPEN>;
using UniqueRegion = GdiObject<HRGN>;

// An object selected into a DC for the scope; the previous one is selected back.
class SelectedObject {
public:
    // A null object selects nothing and leaves old_ null, so the destructor then leaves the DC
    // alone.
    SelectedObject(HDC dc, HGDIOBJ obj) : dc_(dc), old_(obj ? SelectObject(dc, obj) : nullptr) {}
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;
    ~SelectedObject()
    {
        if (old_) {
            SelectObject(dc_, old_);
        }
    }

private:
    HDC dc_;
    HGDIOBJ old_;
};

// Windows lets the owning thread enter again, and each Enter needs its own Leave. The structure
// must not be copied or moved once initialised, hence the deleted copies.
class CriticalSection {
public:
    CriticalSection() { InitializeCriticalSection(&cs_); }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;
    ~CriticalSection() { DeleteCriticalSection(&cs_); }
    void Enter() { EnterCriticalSection(&cs_); }
    void Leave() { LeaveCriticalSection(&cs_); }

private:
    CRITICAL_SECTION cs_;
};

class Lock {
public:
    explicit Lock(CriticalSection& cs) : cs_(cs) { cs_.Enter(); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    ~Lock() { cs_.Leave(); }

private:
    CriticalSection& cs_;
};

// A registry key opened or created for the scope.
class UniqueKey {
public:
    UniqueKey() = default;
    explicit UniqueKey(HKEY k) : k_(k) {}
    UniqueKey(UniqueKey&& o) noexcept : k_(o.Release()) {}
    UniqueKey& operator=(UniqueKey&& o) noexcept
    {
        Reset(o.Release());
        return *this;
    }
    ~UniqueKey() { Reset(); }
    void Reset(HKEY k = nullptr)
    {
        if (k_) {
            RegCloseKey(k_);
        }
        k_ = k;
    }
    HKEY Release()
    {
        HKEY k = k_;
        k_ = nullptr;
        return k;
    }
    HKEY Get() const { return k_; }
    // For RegOpenKeyEx and the like: the held key is closed first, so overwriting the slot cannot
    // leak it.
    HKEY* Out()
    {
        Reset();
        return &k_;
    }
    explicit operator bool() const { return k_ != nullptr; }

private:
    HKEY k_ = nullptr;
};

// COM initialisation of the calling thread for the scope (apartment, multithreaded or OLE).
class ComInit {
public:
    explicit ComInit(DWORD model = COINIT_APARTMENTTHREADED) : hr_(CoInitializeEx(nullptr, model)) {}
    ComInit(const ComInit&) = delete;
    ComInit& operator=(const ComInit&) = delete;
    ~ComInit()
    {
        // S_FALSE, meaning the thread was already initialised, counts as success and must be
        // balanced too; RPC_E_CHANGED_MODE is a failure and must not be. Both calls belong to the
        // same thread.
        if (SUCCEEDED(hr_)) {
            CoUninitialize();
        }
    }
    HRESULT Result() const { return hr_; }

private:
    HRESULT hr_;
};

// OleInitialize makes the thread a single-threaded apartment and adds what the clipboard and drag
// and drop need beyond COM. It is balanced as in ComInit.
class OleInit {
public:
    OleInit() : hr_(OleInitialize(nullptr)) {}
    OleInit(const OleInit&) = delete;
    OleInit& operator=(const OleInit&) = delete;
    ~OleInit()
    {
        if (SUCCEEDED(hr_)) {
            OleUninitialize();
        }
    }
    HRESULT Result() const { return hr_; }

private:
    HRESULT hr_;
};
