#include <windows.h>

#include "ObjectFactory.h"
#include "IRegistryBinding.h"
#include "IWorkerThread.h"
#include "ObjectList.h"
#include "TrayIcon.h"
#include "Window.h"

namespace {

typedef IObject* (*ObjectMaker)();

IObject* MakeObjectList() { return NewObjectList(); }
IObject* MakeObjectTree() { return NewObjectTree(); }
IObject* MakeWorkerThread() { return NewWorkerThread(); }
IObject* MakeRegistryBinding() { return NewRegistryBinding(); }

// Indexed by ObjectType. A type whose class this build does not provide has no maker and is refused.
const ObjectMaker kMakers[ObjectTypeCount] = {
    []() -> IObject* { return NewWindow(); },    // 0 Window
    nullptr,         // 1 XmlDocument
    nullptr,         // 2 WebBrowserHost
    nullptr,         // 3 HtmlDocument
    nullptr,         // 4 LogFile
    nullptr,         // 5 TcpSocket
    []() -> IObject* { return NewTrayIcon(); },  // 6 TrayIcon
    MakeObjectList,  // 7 ObjectList
    MakeObjectTree,  // 8 ObjectTree
    nullptr,         // 9 Package
    nullptr,         // 10 ObjectCache
    MakeWorkerThread,  // 11 WorkerThread
    MakeRegistryBinding,  // 12 RegistryBinding
    nullptr,         // 13 StdioFile
    nullptr,         // 14 MemoryStream
    nullptr,         // 15 MemoryPool
    nullptr,         // 16 OleControlSite
    nullptr,         // 17 FlashHost
    nullptr,         // 18 FlashPopup
    nullptr,         // 19 DropTargetAdapter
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
