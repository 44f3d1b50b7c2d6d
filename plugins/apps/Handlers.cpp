// The handler table of the plug-in.
#include <windows.h>

#include <new>

#include "BrowserHandlers.h"
#include "Handlers.h"
#include "OfficeHandlers.h"
#include "ShellHandlers.h"

namespace {

template <class H>
IAppHandler* Make()
{
    return new (std::nothrow) H;
}

template <class H>
void Destroy(IAppHandler* handler)
{
    delete static_cast<H*>(handler);
}

struct HandlerKind {
    IAppHandler* (*make)();
    void (*destroy)(IAppHandler*);
};

template <class H>
constexpr HandlerKind Kind()
{
    return {&Make<H>, &Destroy<H>};
}

// The order is the plug-in's: the loop store asks the handlers in it.
const HandlerKind kHandlers[kHandlerCount] = {
    Kind<IeHandler>(),           Kind<WordHandler>(),         Kind<ExcelHandler>(),
    Kind<OutlookHandler>(),      Kind<PowerPoint10Handler>(), Kind<PowerPoint11Handler>(),
    Kind<ExplorerHandler>(),     Kind<FirefoxHandler>(),      Kind<AcrobatHandler>(),
};

}  // namespace

int RegisterHandlers(AppHandlerList* list)
{
    if (!list) {
        return -1;
    }
    IAppHandler** items = new (std::nothrow) IAppHandler*[kHandlerCount];
    if (!items) {
        return -1;
    }
    for (unsigned i = 0; i < kHandlerCount; ++i) {
        items[i] = kHandlers[i].make();
    }
    list->count = kHandlerCount;
    list->items = items;
    return 0;
}

int FreeHandlers(AppHandlerList* list)
{
    if (!list || !list->items) {
        return -1;
    }
    // Only the handlers this plug-in made are in its array, in its order.
    unsigned count = list->count < kHandlerCount ? list->count : kHandlerCount;
    for (unsigned i = 0; i < count; ++i) {
        if (list->items[i]) {
            kHandlers[i].destroy(list->items[i]);
            list->items[i] = nullptr;
        }
    }
    delete[] list->items;
    list->items = nullptr;
    return 0;
}
