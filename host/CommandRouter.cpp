/*
 * Wraps borrowed dispatcher pointers in list entries and walks them in order to route commands.
 * Add fills the list that Execute and Post then search through HasCommand. If the list could not
 * be created, adding and routing return -1 and Count returns 0.
 */
#include <windows.h>

#include "CommandRouter.h"
#include "common/ObjectFactory.h"
#include "common/RefCounted.h"

#include <new>

namespace {

// One dispatcher of the host's list (not owned); equal when the pointers are.
class ComponentEntry final : public RefCounted<IListItem> {
public:
    explicit ComponentEntry(IDispatcher* dispatcher) : dispatcher_(dispatcher) {}
    int Compare(IListItem*) override { return 1; }
    bool Equals(ListKey key) override { return key == reinterpret_cast<ListKey>(dispatcher_); }
    IDispatcher* dispatcher() const { return dispatcher_; }

private:
    IDispatcher* dispatcher_;
};

// The cast holds because Add alone fills the private list, and only with ComponentEntry objects.
IDispatcher* DispatcherOf(IListNode* node)
{
    return static_cast<ComponentEntry*>(node->GetItem())->dispatcher();
}

}  // namespace

CommandRouter::CommandRouter() : list_(NewObject<IObjectList>(ObjectTypeObjectList)) {}

CommandRouter::~CommandRouter()
{
    Clear();
    if (list_) {
        list_->Release();
    }
}

int CommandRouter::Add(IDispatcher* dispatcher)
{
    if (!dispatcher || !list_) {
        return -1;
    }
    ComponentEntry* entry = new (std::nothrow) ComponentEntry(dispatcher);
    if (!entry) {
        return -1;
    }
    IListNode* node = list_->Insert(entry, false);
    // Gives up the creating reference: after a successful insert the node keeps the entry alive,
    // after a failed one nothing here still holds it.
    entry->Release();
    return node ? 0 : -1;
}

void CommandRouter::Clear()
{
    if (list_) {
        list_->RemoveAll();  // each entry dies with its node
    }
}

int CommandRouter::Count()
{
    return list_ ? list_->Count() : 0;
}

IDispatcher* CommandRouter::At(int index)
{
    IListNode* node = (list_ && index >= 0) ? list_->NodeAt(index) : nullptr;
    return node ? DispatcherOf(node) : nullptr;
}

int CommandRouter::Execute(int cmd, intptr_t arg)
{
    if (!list_) {
        return -1;
    }
    for (IListNode* n = list_->First(); n; n = n->Next()) {
        IDispatcher* d = DispatcherOf(n);
        if (d->HasCommand(cmd)) {
            // The search ends here even if this returns -1; a later dispatcher with the same
            // command is not tried.
            return d->Execute(cmd, arg);
        }
    }
    return -1;
}

int CommandRouter::Post(int cmd, intptr_t arg)
{
    if (!list_) {
        return -1;
    }
    bool delivered = false;
    for (IListNode* n = list_->First(); n; n = n->Next()) {
        IDispatcher* d = DispatcherOf(n);
        // A failed post does not stop the walk: with two takers, one of them failing, both are
        // tried and the result is 0.
        if (d->HasCommand(cmd) && d->Post(cmd, arg) == 0) {
            delivered = true;
        }
    }
    return delivered ? 0 : -1;
}
