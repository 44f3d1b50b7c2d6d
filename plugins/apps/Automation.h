#pragma once
// Late-bound automation: every property and method reached through IDispatch by name.
#include <windows.h>
#include <oaidl.h>

#include "common/ComValues.h"
#include "common/RefCounted.h"

// COM pointers are held with the project's Ref<T>; this gives its slot to a call that fills a void**.
template <class T>
void** OutVoid(Ref<T>& held)
{
    return reinterpret_cast<void**>(held.Out());
}

// Arguments in source order (the first is the method's first parameter).
HRESULT AutoInvoke(IDispatch* object, const char* name, WORD flags, VARIANT* result, int count,
                   const VARIANT* args);

// The value of a property (or of a method without arguments).
HRESULT AutoGet(IDispatch* object, const char* name, VARIANT* result);
// A property or method result that is an object, with up to one argument (null: none). False: no object.
bool AutoGetObject(IDispatch* object, const char* name, IDispatch** out, const VARIANT* arg = nullptr);
// A text property as a new ANSI string (delete[]), or null.
char* AutoGetText(IDispatch* object, const char* name);
bool AutoGetLong(IDispatch* object, const char* name, long* out);
bool AutoGetBool(IDispatch* object, const char* name, bool* out);
bool AutoPut(IDispatch* object, const char* name, const VARIANT& value);
bool AutoPutDouble(IDispatch* object, const char* name, double value);
bool AutoPutBool(IDispatch* object, const char* name, bool value);
// A method call with arguments in source order; its result goes to result when given.
bool AutoCall(IDispatch* object, const char* name, int count = 0, const VARIANT* args = nullptr,
              VARIANT* result = nullptr);

VARIANT VariantLong(long value);
VARIANT VariantBool(bool value);
VARIANT VariantOmitted();
// A borrowed pointer inside the VARIANT: the caller keeps the text or object alive and does not clear it.
VARIANT VariantText(BSTR text);
VARIANT VariantObject(IDispatch* object);
