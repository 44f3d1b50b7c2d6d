// The scriptable automation object of the application stand-ins, its class object and registrations.
#include <windows.h>
#include <oleauto.h>

#include <cstdio>
#include <mutex>

#include "StandInDispatch.h"

namespace standin {

namespace {

// Asked of an object to learn whether it is one of ours (no real object answers it).
const IID IID_StandInScripted = {0x5f1c7a10, 0x2b6e, 0x4d3a, {0x9e, 0x11, 0x7a, 0x0c, 0x42, 0x8d, 0x6b, 0x01}};

// Guards the calls of every CallLog. It is a plain mutex that its holder must not take again,
// which is why Clear goes through Take without locking first.
std::mutex g_logLock;

// Converts to the ANSI code page in two passes, the first only measuring. The measured length
// counts the terminator: L"abc" gives n = 4 and a string of 3, and the second pass writes its
// terminator over the string's own. Null and failed conversions give an empty string.
std::string Narrow(const wchar_t* text)
{
    if (!text) {
        return std::string();
    }
    int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) {
        WideCharToMultiByte(CP_ACP, 0, text, -1, &out[0], n, nullptr, nullptr);
    }
    return out;
}

// The class object behind ClassRegistration. It starts with one reference, which belongs to its
// creator, and can only be destroyed through Release because the destructor is private.
class Factory : public IClassFactory {
public:
    explicit Factory(std::function<IUnknown*()> make) : make_(std::move(make)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refs_); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The count is returned from the local copy, since refs_ is gone once the object has
        // deleted itself.
        LONG left = InterlockedDecrement(&refs_);
        if (!left) {
            delete this;
        }
        return left;
    }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override
    {
        *out = nullptr;
        if (outer) {
            return CLASS_E_NOAGGREGATION;
        }
        // The maker hands over one reference. An empty maker or a null result becomes E_FAIL and
        // is not counted.
        IUnknown* made = make_ ? make_() : nullptr;
        if (!made) {
            return E_FAIL;
        }
        // Counted before the interface is asked for, so an object that refuses iid still shows in
        // Made().
        InterlockedIncrement(&made_);
        HRESULT hr = made->QueryInterface(iid, out);
        // Drops the maker's reference. After a successful QueryInterface the caller's reference
        // remains; after a refused one this release frees an object nobody else holds.
        made->Release();
        return hr;
    }
    // Locks are not counted: the factory lives by its references alone.
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
    LONG made_ = 0;

private:
    virtual ~Factory() = default;
    LONG refs_ = 1;
    std::function<IUnknown*()> make_;
};

}  // namespace

void CallLog::Add(const std::string& call)
{
    std::lock_guard<std::mutex> hold(g_logLock);
    calls_.push_back(call);
}

// Swaps the list out under the lock, so a call added from another thread lands either in the
// returned list or in the next one, and none is lost between reading and emptying.
std::vector<std::string> CallLog::Take()
{
    std::lock_guard<std::mutex> hold(g_logLock);
    std::vector<std::string> calls;
    calls.swap(calls_);
    return calls;
}

void CallLog::Clear()
{
    Take();
}

CallLog& Calls()
{
    static CallLog log;
    return log;
}

std::string NameOf(IUnknown* object)
{
    void* ours = nullptr;
    if (object && SUCCEEDED(object->QueryInterface(IID_StandInScripted, &ours)) && ours) {
        return static_cast<ScriptedObject*>(ours)->Name();
    }
    return "object";
}

VARIANT Dispatch(IDispatch* object)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_DISPATCH;
    v.pdispVal = object;
    object->AddRef();
    return v;
}

// Renders a value for the call log. The text 'abc' keeps its quotes, so the string '7' and the
// number 7 read differently.
std::string DescribeVariant(const VARIANT& value)
{
    char text[64];
    switch (value.vt) {
    case VT_EMPTY:
        return "empty";
    case VT_BSTR:
        return "'" + Narrow(value.bstrVal) + "'";
    case VT_I4:
        snprintf(text, sizeof text, "%ld", static_cast<long>(value.lVal));
        return text;
    case VT_I2:
        snprintf(text, sizeof text, "%d", value.iVal);
        return text;
    case VT_R8:
        snprintf(text, sizeof text, "%g", value.dblVal);
        return text;
    case VT_BOOL:
        return value.boolVal ? "true" : "false";
    // An optional argument left out by the caller arrives as VT_ERROR with DISP_E_PARAMNOTFOUND
    // and is logged as a dash.
    case VT_ERROR:
        return value.scode == DISP_E_PARAMNOTFOUND ? "-" : "error";
    case VT_DISPATCH:
        return NameOf(value.pdispVal);
    default:
        // Other types show their number, flags included: a VT_I4 passed by reference is 0x4003 and
        // reads vt16387.
        snprintf(text, sizeof text, "vt%d", value.vt);
        return text;
    }
}

ScriptedObject* ScriptedObject::New(const char* name)
{
    return new ScriptedObject(name);
}

ScriptedObject::ScriptedObject(const char* name) : name_(name)
{
    InitializeCriticalSection(&lock_);
}

// Members are owned through plain pointers; clearing each value frees its string or releases its
// object before the member goes.
ScriptedObject::~ScriptedObject()
{
    for (Member* m : members_) {
        VariantClear(&m->value);
        delete m;
    }
    DeleteCriticalSection(&lock_);
}

// Finds a member without regard to case, or appends an empty one. Callers hold lock_. Members are
// never removed or reordered, so a position in members_ can serve as a lasting id, and each sits
// in its own allocation, so the returned reference survives growth of the list.
ScriptedObject::Member& ScriptedObject::Find(const char* member)
{
    for (Member* m : members_) {
        if (lstrcmpiA(m->name.c_str(), member) == 0) {
            return *m;
        }
    }
    Member* m = new Member;
    m->name = member;
    VariantInit(&m->value);
    members_.push_back(m);
    return *m;
}

ScriptedObject* ScriptedObject::Text(const char* member, const char* value)
{
    EnterCriticalSection(&lock_);
    Member& m = Find(member);
    m.handler = nullptr;  // a value replaces what answered before
    m.isMethod = false;
    VariantClear(&m.value);
    // The length includes the terminator, so the buffer holds it too; SysAllocString then copies
    // up to it.
    int n = MultiByteToWideChar(CP_ACP, 0, value, -1, nullptr, 0);
    std::wstring wide(n, L'\0');
    MultiByteToWideChar(CP_ACP, 0, value, -1, &wide[0], n);
    m.value.vt = VT_BSTR;
    m.value.bstrVal = SysAllocString(wide.c_str());
    LeaveCriticalSection(&lock_);
    return this;
}

ScriptedObject* ScriptedObject::Number(const char* member, long value)
{
    EnterCriticalSection(&lock_);
    Member& m = Find(member);
    m.handler = nullptr;  // a value replaces what answered before
    m.isMethod = false;
    VariantClear(&m.value);
    m.value.vt = VT_I4;
    m.value.lVal = value;
    LeaveCriticalSection(&lock_);
    return this;
}

ScriptedObject* ScriptedObject::Flag(const char* member, bool value)
{
    EnterCriticalSection(&lock_);
    Member& m = Find(member);
    m.handler = nullptr;  // a value replaces what answered before
    m.isMethod = false;
    VariantClear(&m.value);
    m.value.vt = VT_BOOL;
    m.value.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    LeaveCriticalSection(&lock_);
    return this;
}

// Stores the object with an added reference that VariantClear later releases. A null is kept as
// VT_DISPATCH, so reading the member succeeds with a null object instead of failing as a member
// without a value.
ScriptedObject* ScriptedObject::Object(const char* member, IDispatch* value)
{
    EnterCriticalSection(&lock_);
    Member& m = Find(member);
    m.handler = nullptr;  // a value replaces what answered before
    m.isMethod = false;
    VariantClear(&m.value);
    m.value.vt = VT_DISPATCH;
    m.value.pdispVal = value;
    if (value) {
        value->AddRef();
    }
    LeaveCriticalSection(&lock_);
    return this;
}

// Sets only the handler and the method mark; the stored value stays but no longer answers. An
// empty handler is allowed and makes Invoke succeed with an empty result.
ScriptedObject* ScriptedObject::On(const char* member, Handler handler)
{
    EnterCriticalSection(&lock_);
    Member& m = Find(member);
    m.handler = std::move(handler);
    m.isMethod = true;
    LeaveCriticalSection(&lock_);
    return this;
}

// Returns a deep copy that the caller must clear. Asking for an unknown member adds it with an
// empty value.
VARIANT ScriptedObject::Value(const char* member)
{
    VARIANT copy;
    VariantInit(&copy);
    EnterCriticalSection(&lock_);
    VariantCopy(&copy, &Find(member).value);
    LeaveCriticalSection(&lock_);
    return copy;
}

HRESULT STDMETHODCALLTYPE ScriptedObject::QueryInterface(REFIID iid, void** out)
{
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_StandInScripted) {
        *out = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE ScriptedObject::AddRef()
{
    return InterlockedIncrement(&refs_);
}

ULONG STDMETHODCALLTYPE ScriptedObject::Release()
{
    LONG left = InterlockedDecrement(&refs_);
    if (!left) {
        delete this;
    }
    return left;
}

HRESULT STDMETHODCALLTYPE ScriptedObject::GetTypeInfoCount(UINT* count)
{
    *count = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ScriptedObject::GetTypeInfo(UINT, LCID, ITypeInfo** info)
{
    *info = nullptr;
    return E_NOTIMPL;
}

// Resolves one name at a time, so named arguments are not supported. Find adds a name not seen
// before, so every single name gets an id and the attempt to use it reaches Invoke and the log.
HRESULT STDMETHODCALLTYPE ScriptedObject::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids)
{
    if (count != 1) {
        return DISP_E_UNKNOWNNAME;
    }
    std::string name = Narrow(names[0]);
    EnterCriticalSection(&lock_);
    Find(name.c_str());
    DISPID id = DISPID_UNKNOWN;
    for (size_t i = 0; i < members_.size(); ++i) {
        if (lstrcmpiA(members_[i]->name.c_str(), name.c_str()) == 0) {
            // Ids are positions plus one: the first member is 1, which keeps clear of 0
            // (DISPID_VALUE) and -1 (DISPID_UNKNOWN).
            id = static_cast<DISPID>(i + 1);
        }
    }
    LeaveCriticalSection(&lock_);
    ids[0] = id;
    return S_OK;
}

// Turns the id back into a member, logs the call, then stores a put, runs a handler or returns the
// stored value. The member is read under lock_, while a handler runs outside it.
HRESULT STDMETHODCALLTYPE ScriptedObject::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                                 VARIANT* result, EXCEPINFO*, UINT*)
{
    EnterCriticalSection(&lock_);
    if (id < 1 || static_cast<size_t>(id) > members_.size()) {
        LeaveCriticalSection(&lock_);
        return DISP_E_MEMBERNOTFOUND;
    }
    Member& m = *members_[id - 1];
    std::vector<VARIANT> args;
    // Automation passes arguments last first: for f(a, b) rgvarg[0] is b, so counting down from 2
    // yields a, then b. The copies are shallow and still belong to the caller, so they are not
    // cleared here.
    for (UINT i = params ? params->cArgs : 0; i > 0; --i) {
        args.push_back(params->rgvarg[i - 1]);
    }
    std::string call = name_ + "." + m.name;
    if (flags & DISPATCH_PROPERTYPUT) {
        // A property put carries exactly one argument, named DISPID_PROPERTYPUT. The size test
        // comes first because it also proves that params is not null.
        if (args.size() != 1 || params->cNamedArgs != 1 || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT) {
            LeaveCriticalSection(&lock_);
            Calls().Add(call + "=(bad put)");
            return DISP_E_BADPARAMCOUNT;
        }
        Calls().Add(call + "=" + DescribeVariant(args[0]));
        VariantClear(&m.value);
        VariantCopy(&m.value, &args[0]);
        LeaveCriticalSection(&lock_);
        return S_OK;
    }
    // Parentheses mark methods and reads with arguments: a method without arguments logs as
    // doc.Close(), a plain read as doc.Name, an indexed read as doc.Item(1).
    if (m.isMethod || !args.empty()) {
        call += "(";
        for (size_t i = 0; i < args.size(); ++i) {
            call += (i ? ", " : "") + DescribeVariant(args[i]);
        }
        call += ")";
    }
    // Logged before the handler runs, so calls the handler makes appear after this one.
    Calls().Add(call);
    // Everything needed later is copied before the lock is left, so the handler can script this
    // object anew, even replace itself, without pulling its own function away.
    Handler handler = m.handler;
    bool isMethod = m.isMethod;
    VARIANT value;
    VariantInit(&value);
    VariantCopy(&value, &m.value);
    LeaveCriticalSection(&lock_);
    if (isMethod) {
        VARIANT answer;
        VariantInit(&answer);
        HRESULT hr = handler ? handler(args, &answer) : S_OK;
        // The answer passes to the caller without a copy, whatever the handler returned; with no
        // place for it, it is cleared here so that its string or object does not leak.
        if (result) {
            *result = answer;
        } else {
            VariantClear(&answer);
        }
        return hr;
    }
    // A member that was only named, never given a value, fails here, after its read has been
    // logged.
    if (value.vt == VT_EMPTY) {
        return DISP_E_MEMBERNOTFOUND;
    }
    if (result) {
        *result = value;
    } else {
        VariantClear(&value);
    }
    return S_OK;
}

// Keeps the creator's reference to the factory besides the one COM takes, so that Made() can still
// read the count. A failed registration leaves the cookie at 0, which ok() reports.
ClassRegistration::ClassRegistration(const CLSID& clsid, std::function<IUnknown*()> make, DWORD context)
{
    Factory* factory = new Factory(std::move(make));
    factory_ = factory;
    if (FAILED(CoRegisterClassObject(clsid, factory_, context, REGCLS_MULTIPLEUSE, &cookie_))) {
        cookie_ = 0;
    }
}

// Revokes first, so COM stops handing out the factory before this object's reference is dropped.
ClassRegistration::~ClassRegistration()
{
    if (cookie_) {
        CoRevokeClassObject(cookie_);
    }
    factory_->Release();
}

int ClassRegistration::Made() const
{
    // The cast holds because the constructor stores nothing but a Factory in factory_.
    return static_cast<Factory*>(factory_)->made_;
}

RunningRegistration::RunningRegistration(const CLSID& clsid, IUnknown* object)
{
    // A strong registration holds its own reference, so the object stays alive until it is
    // revoked.
    if (FAILED(RegisterActiveObject(object, clsid, ACTIVEOBJECT_STRONG, &cookie_))) {
        cookie_ = 0;
    }
}

// Zeroing the cookie makes a second call harmless, which the destructor relies on after an early
// Revoke.
void RunningRegistration::Revoke()
{
    if (cookie_) {
        RevokeActiveObject(cookie_, nullptr);
        cookie_ = 0;
    }
}

// Writes the class id in its braced text form as the default value of the program id's CLSID
// subkey, where COM looks it up. The text takes 39 characters with its terminator and so fits both
// buffers.
ProgIdRegistration::ProgIdRegistration(const char* progId, const CLSID& clsid)
{
    key_ = std::string("Software\\Classes\\") + progId;
    wchar_t wide[64];
    char text[64];
    StringFromGUID2(clsid, wide, 64);
    WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof text, nullptr, nullptr);
    HKEY key = nullptr;
    std::string sub = key_ + "\\CLSID";
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, sub.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) ==
        ERROR_SUCCESS) {
        // The size of a REG_SZ value includes its terminator, hence the plus one.
        ok_ = RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                             static_cast<DWORD>(strlen(text) + 1)) == ERROR_SUCCESS;
        RegCloseKey(key);
    }
}

ProgIdRegistration::~ProgIdRegistration()
{
    // The subkey goes first, because RegDeleteKeyA refuses a key that still has subkeys.
    std::string sub = key_ + "\\CLSID";
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, sub.c_str());
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, key_.c_str());
}

}  // namespace standin
