// Late-bound automation calls.
#include <windows.h>
#include <oleauto.h>

#include <vector>

#include "Automation.h"
#include "common/Text.h"

// Calls COM objects by member name, with AutoInvoke as the one place that talks to IDispatch. It
// looks up the name's id, turns the arguments round and invokes. The getters and setters above it
// choose the call flags, and the typed getters then convert the result to the type asked for. The
// Variant builders make argument values that own nothing, which fits AutoInvoke, as it does not
// clear its arguments.
HRESULT AutoInvoke(IDispatch* object, const char* name, WORD flags, VARIANT* result, int count, const VARIANT* args)
{
    // Emptied before any check, so the caller may clear it even after a failure. VariantInit frees
    // nothing, so a value still held here would leak.
    if (result) {
        VariantInit(result);
    }
    if (!object || !name || count < 0) {
        return E_INVALIDARG;
    }
    UniqueBstr wide(AnsiToBstr(name));
    if (!wide.Get()) {
        return E_OUTOFMEMORY;
    }
    LPOLESTR names[1] = {wide.Get()};
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) {
        return hr;
    }
    // The call takes its arguments last first.
    std::vector<VARIANT> reversed(args ? args : nullptr, args ? args + count : nullptr);
    // Arguments a, b, c become c, b, a. These are plain copies of the structures, so strings and
    // objects still belong to the caller.
    std::vector<VARIANT> backwards(reversed.rbegin(), reversed.rend());
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params = {};
    params.cArgs = static_cast<UINT>(count);
    params.rgvarg = count ? backwards.data() : nullptr;
    // Automation wants the new value of a property put as a named argument. Named arguments come
    // first in the array, and after the reversal that is the last source argument.
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        params.cNamedArgs = 1;
        params.rgdispidNamedArgs = &putId;
    }
    // Takes a return value the caller did not ask for, so that its string or object is released
    // below.
    VARIANT ignored;
    VariantInit(&ignored);
    hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result ? result : &ignored, nullptr,
                        nullptr);
    VariantClear(&ignored);
    return hr;
}

// Both flags are passed because a late-bound caller cannot tell whether the name is a property or
// a method.
HRESULT AutoGet(IDispatch* object, const char* name, VARIANT* result)
{
    return AutoInvoke(object, name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, result, 0, nullptr);
}

bool AutoGetObject(IDispatch* object, const char* name, IDispatch** out, const VARIANT* arg)
{
    *out = nullptr;
    UniqueVariant value;
    if (FAILED(AutoInvoke(object, name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, value.Get(), arg ? 1 : 0, arg))) {
        return false;
    }
    // The caller gets a reference of its own, apart from the one held in the variant.
    if (value->vt == VT_DISPATCH && value->pdispVal) {
        *out = value->pdispVal;
        (*out)->AddRef();
        return true;
    }
    // QueryInterface already adds the caller's reference, so there is no AddRef here.
    if (value->vt == VT_UNKNOWN && value->punkVal) {
        return SUCCEEDED(value->punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(out))) && *out;
    }
    return false;
}

// The conversion happens in place, so a numeric property works too: 12 is returned as "12".
char* AutoGetText(IDispatch* object, const char* name)
{
    UniqueVariant value;
    if (FAILED(AutoGet(object, name, value.Get())) ||
        FAILED(VariantChangeType(value.Get(), value.Get(), 0, VT_BSTR))) {
        return nullptr;
    }
    return BstrToAnsi(value->bstrVal);
}

// The output is written only on success. A number outside the 32-bit range fails the conversion.
bool AutoGetLong(IDispatch* object, const char* name, long* out)
{
    UniqueVariant value;
    if (FAILED(AutoGet(object, name, value.Get())) || FAILED(VariantChangeType(value.Get(), value.Get(), 0, VT_I4))) {
        return false;
    }
    *out = value->lVal;
    return true;
}

bool AutoGetBool(IDispatch* object, const char* name, bool* out)
{
    UniqueVariant value;
    if (FAILED(AutoGet(object, name, value.Get())) ||
        FAILED(VariantChangeType(value.Get(), value.Get(), 0, VT_BOOL))) {
        return false;
    }
    *out = value->boolVal != VARIANT_FALSE;
    return true;
}

bool AutoPut(IDispatch* object, const char* name, const VARIANT& value)
{
    return SUCCEEDED(AutoInvoke(object, name, DISPATCH_PROPERTYPUT, nullptr, 1, &value));
}

bool AutoPutDouble(IDispatch* object, const char* name, double value)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_R8;
    v.dblVal = value;
    return AutoPut(object, name, v);
}

bool AutoPutBool(IDispatch* object, const char* name, bool value)
{
    return AutoPut(object, name, VariantBool(value));
}

bool AutoCall(IDispatch* object, const char* name, int count, const VARIANT* args, VARIANT* result)
{
    return SUCCEEDED(AutoInvoke(object, name, DISPATCH_METHOD, result, count, args));
}

VARIANT VariantLong(long value)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

// VARIANT_TRUE is -1, not 1, so a C++ bool must be mapped and not just copied.
VARIANT VariantBool(bool value)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BOOL;
    v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

// Marks an optional parameter as left out, so that a later one can still be given by position.
VARIANT VariantOmitted()
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ERROR;
    v.scode = DISP_E_PARAMNOTFOUND;
    return v;
}

VARIANT VariantText(BSTR text)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = text;
    return v;
}

VARIANT VariantObject(IDispatch* object)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_DISPATCH;
    v.pdispVal = object;
    return v;
}
