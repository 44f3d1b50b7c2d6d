/*
 * Turns a numeric type id into a new object through a table of maker functions. CreateObject
 * checks the out pointer and the id, calls the maker at that index and reports a null result or an
 * exception as -1. The table's order is therefore the meaning of the ids and must match
 * ObjectType.
 */
#include <windows.h>

#include "DropTargetAdapter.h"
#include "FlashHost.h"
#include "OleControlSite.h"
#include "HtmlDocument.h"
#include "ObjectFactory.h"
#include "IRegistryBinding.h"
#include "IWorkerThread.h"
#include "ObjectList.h"
#include "TrayIcon.h"
#include "Window.h"
#include "LogFile.h"
#include "MemoryPool.h"
#include "ObjectCache.h"
#include "Package.h"
#include "Streams.h"
#include "TcpSocket.h"
#include "XmlDocument.h"
#include "WebBrowserHost.h"

namespace {

typedef IObject* (*ObjectMaker)();

// These wrappers give every maker the same signature. A function that returns a derived interface
// pointer, or takes defaulted arguments as NewLogFile does, cannot be stored as an ObjectMaker,
// while a call inside a wrapper converts the result and fills in the defaults.
IObject* MakeObjectList() { return NewObjectList(); }
IObject* MakeObjectTree() { return NewObjectTree(); }
IObject* MakeWorkerThread() { return NewWorkerThread(); }
IObject* MakeRegistryBinding() { return NewRegistryBinding(); }
IObject* MakeXmlDocument() { return NewXmlDocument(); }
IObject* MakeLogFile() { return NewLogFile(); }
IObject* MakePackage() { return NewPackage(); }
IObject* MakeObjectCache() { return NewObjectCache(); }
IObject* MakeStdioFile() { return NewStdioFile(); }
IObject* MakeMemoryStream() { return NewMemoryStream(); }
IObject* MakeMemoryPool() { return NewMemoryPool(); }

// Indexed by ObjectType. A type whose class this build does not provide has no maker and is refused.
const ObjectMaker kMakers[ObjectTypeCount] = {
    []() -> IObject* { return NewWindow(); },    // 0 Window
    MakeXmlDocument, // 1 XmlDocument
    MakeWebBrowserHost,  // 2 WebBrowserHost
    MakeHtmlDocument,    // 3 HtmlDocument
    MakeLogFile,     // 4 LogFile
    MakeTcpSocket,   // 5 TcpSocket
    []() -> IObject* { return NewTrayIcon(); },  // 6 TrayIcon
    MakeObjectList,  // 7 ObjectList
    MakeObjectTree,  // 8 ObjectTree
    MakePackage,     // 9 Package
    MakeObjectCache, // 10 ObjectCache
    MakeWorkerThread,  // 11 WorkerThread
    MakeRegistryBinding,  // 12 RegistryBinding
    MakeStdioFile,   // 13 StdioFile
    MakeMemoryStream, // 14 MemoryStream
    MakeMemoryPool,  // 15 MemoryPool
    MakeOleControlSite,  // 16 OleControlSite
    MakeFlashHost,   // 17 FlashHost
    MakeFlashPopup,  // 18 FlashPopup
    MakeDropTargetAdapter,  // 19 DropTargetAdapter
};

}  // namespace

extern "C" int WINAPI CreateObject(int type, IObject** out)
{
    if (!out) {
        return -1;
    }
    *out = nullptr;
    // The cast makes one comparison cover both ends: -1 becomes 0xFFFFFFFF and is refused just as
    // 20 is. It must come before the table is read.
    if (static_cast<unsigned>(type) >= ObjectTypeCount || !kMakers[type]) {
        return -1;
    }
    // No C++ exception may leave through the exported C function into the calling module.
    try {
        *out = kMakers[type]();
    } catch (...) {
        *out = nullptr;
    }
    // A maker answers null when memory runs out, which becomes -1 here.
    return *out ? 0 : -1;
}
