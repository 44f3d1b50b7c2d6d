#include <windows.h>

#include "DropTargetAdapter.h"
#include "HtmlDocument.h"
#include "ObjectFactory.h"
#include "ObjectList.h"
#include "WebBrowserHost.h"

namespace {

typedef IObject* (*ObjectMaker)();

IObject* MakeObjectList() { return NewObjectList(); }
IObject* MakeObjectTree() { return NewObjectTree(); }

// Indexed by ObjectType. A type whose class this build does not provide has no maker and is refused.
const ObjectMaker kMakers[ObjectTypeCount] = {
    nullptr,         // 0 Window
    nullptr,         // 1 XmlDocument
    MakeWebBrowserHost,  // 2 WebBrowserHost
    MakeHtmlDocument,    // 3 HtmlDocument
    nullptr,         // 4 LogFile
    nullptr,         // 5 TcpSocket
    nullptr,         // 6 TrayIcon
    MakeObjectList,  // 7 ObjectList
    MakeObjectTree,  // 8 ObjectTree
    nullptr,         // 9 Package
    nullptr,         // 10 ObjectCache
    nullptr,         // 11 WorkerThread
    nullptr,         // 12 RegistryBinding
    nullptr,         // 13 StdioFile
    nullptr,         // 14 MemoryStream
    nullptr,         // 15 MemoryPool
    nullptr,         // 16 OleControlSite
    nullptr,         // 17 FlashHost
    nullptr,         // 18 FlashPopup
    MakeDropTargetAdapter,  // 19 DropTargetAdapter
};

}  // namespace

extern "C" int WINAPI CreateObject(int type, IObject** out)
{
    if (!out) {
        return -1;
    }
    *out = nullptr;
    if (static_cast<unsigned>(type) >= ObjectTypeCount || !kMakers[type]) {
        return -1;
    }
    try {
        *out = kMakers[type]();
    } catch (...) {
        *out = nullptr;
    }
    return *out ? 0 : -1;
}
