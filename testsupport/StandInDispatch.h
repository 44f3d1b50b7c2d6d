#pragma once
// A scriptable automation object for the stand-ins of other applications (none of which the test machine has):
// named members answered case-insensitively, gets, puts and method calls, every call written to one log.
#include <windows.h>
#include <oaidl.h>

#include <functional>
#include <string>
#include <vector>

#include "testsupport/StandInCallLog.h"

namespace standin {

class ScriptedObject : public IDispatch {
public:
    // Arguments in source order; the result starts empty.
    using Handler = std::function<HRESULT(const std::vector<VARIANT>& args, VARIANT* result)>;

    // A new object with one reference, named in the log.
    static ScriptedObject* New(const char* name);

    // Members that read as a value; a put replaces the value. Objects are held with a reference of their own.
    ScriptedObject* Text(const char* member, const char* value);
    ScriptedObject* Number(const char* member, long value);
    ScriptedObject* Flag(const char* member, bool value);
    ScriptedObject* Object(const char* member, IDispatch* value);
    // A member answered by the test (a method, or a property computed when read).
    ScriptedObject* On(const char* member, Handler handler);
    // A method that does nothing and succeeds.
    ScriptedObject* Method(const char* member) { return On(member, nullptr); }

    // The member's value as last set or put; VT_EMPTY when it has none.
    VARIANT Value(const char* member);
    const std::string& Name() const { return name_; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO*, UINT*) override;

private:
    struct Member {
        std::string name;
        VARIANT value;
        Handler handler;
        bool isMethod = false;
    };

    explicit ScriptedObject(const char* name);
    virtual ~ScriptedObject();
    Member& Find(const char* member);

    LONG refs_ = 1;
    std::string name_;
    std::vector<Member*> members_;
    CRITICAL_SECTION lock_;
};

// The stand-in name of an object (its ScriptedObject name), or "object".
std::string NameOf(IUnknown* object);

// The object as a member's answer: a VARIANT holding a reference of its own.
VARIANT Dispatch(IDispatch* object);

// A class object that hands out what its maker returns, put in front of a class id for this process. With
// CLSCTX_LOCAL_SERVER in the context it is also offered to every other process of the session, through Wine's
// rpcss: each registration and revoke is then a call into that service, and a process that ends without its revoke
// leaves its entry there. A class only this process asks for is registered in-process alone.
class ClassRegistration {
public:
    ClassRegistration(const CLSID& clsid, std::function<IUnknown*()> make,
                      DWORD context = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER);
    ~ClassRegistration();
    ClassRegistration(const ClassRegistration&) = delete;
    ClassRegistration& operator=(const ClassRegistration&) = delete;
    bool ok() const { return cookie_ != 0; }
    int Made() const;

private:
    DWORD cookie_ = 0;
    IClassFactory* factory_ = nullptr;
};

// An object registered as the running instance of a class id, for the scope (or until Revoke).
class RunningRegistration {
public:
    RunningRegistration(const CLSID& clsid, IUnknown* object);
    ~RunningRegistration() { Revoke(); }
    RunningRegistration(const RunningRegistration&) = delete;
    RunningRegistration& operator=(const RunningRegistration&) = delete;
    bool ok() const { return cookie_ != 0; }
    void Revoke();

private:
    DWORD cookie_ = 0;
};

// A program id leading to a class id, under the machine's classes of the test prefix, removed at the end.
class ProgIdRegistration {
public:
    ProgIdRegistration(const char* progId, const CLSID& clsid);
    ~ProgIdRegistration();
    ProgIdRegistration(const ProgIdRegistration&) = delete;
    ProgIdRegistration& operator=(const ProgIdRegistration&) = delete;
    bool ok() const { return ok_; }

private:
    std::string key_;
    bool ok_ = false;
};

}  // namespace standin
