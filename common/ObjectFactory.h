#pragma once
#include <windows.h>

#include "IObject.h"

// The type ids of CreateObject. They are the library's contract with every other deliverable: never renumber.
enum ObjectType {
    ObjectTypeWindow = 0,
    ObjectTypeXmlDocument = 1,
    ObjectTypeWebBrowserHost = 2,
    ObjectTypeHtmlDocument = 3,
    ObjectTypeLogFile = 4,
    ObjectTypeTcpSocket = 5,
    ObjectTypeTrayIcon = 6,
    ObjectTypeObjectList = 7,
    ObjectTypeObjectTree = 8,
    ObjectTypePackage = 9,
    ObjectTypeObjectCache = 10,
    ObjectTypeWorkerThread = 11,
    ObjectTypeRegistryBinding = 12,
    ObjectTypeStdioFile = 13,
    ObjectTypeMemoryStream = 14,
    ObjectTypeMemoryPool = 15,
    ObjectTypeOleControlSite = 16,
    ObjectTypeFlashHost = 17,
    ObjectTypeFlashPopup = 18,
    ObjectTypeDropTargetAdapter = 19,
    ObjectTypeCount = 20
};

// The common library's only export (ordinal 1): 0 and a new object with one reference in *out, or -1 with *out
// null (a null out writes nothing).
extern "C" int WINAPI CreateObject(int type, IObject** out);

// The type of qvlib's export 1, for modules that bind it by ordinal.
typedef int(WINAPI* CreateObjectFn)(int type, IObject** out);

// Typed convenience for code linked with the library itself.
template <class T>
T* NewObject(ObjectType type)
{
    IObject* object = nullptr;
    if (CreateObject(type, &object) != 0) {
        return nullptr;
    }
    return static_cast<T*>(object);
}
