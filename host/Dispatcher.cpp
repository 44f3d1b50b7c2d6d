#include <windows.h>

#include "CommandQueue.h"
#include "Dispatcher.h"
#include "MessageWait.h"
#include "common/ObjectFactory.h"
#include "common/RefCounted.h"

#include <new>

namespace {

// One registered command: an id and its handler. Entries are equal when their ids are.
class CommandEntry final : public RefCounted<IListItem> {
public:
    CommandEntry(int cmd, CommandHandler handler) : cmd_(cmd), handler_(handler) {}
    int Compare(IListItem*) override { return 1; }
    bool Equals(ListKey key) override { return key == cmd_; }
    CommandHandler handler() const { return handler_; }

private:
    int cmd_;
    CommandHandler handler_;
};

}  // namespace

Dispatcher::Dispatcher(IHost* host) : host_(host), commands_(NewObject<IObjectList>(ObjectTypeObjectList)) {}

Dispatcher::~Dispatcher()
{
    if (commands_) {
        commands_->RemoveAll();  // each entry dies with its node
        commands_->Release();
    }
}

int Dispatcher::SetName(const char* name)
{
    name_.Set(name);
    return 0;
}

const char* Dispatcher::GetName()
{
    return name_.Get();
}

int Dispatcher::SetOwner(IComponent* owner)
{
    owner_ = owner;
    return 0;
}

IComponent* Dispatcher::GetOwner()
{
    return owner_;
}

DWORD Dispatcher::TargetThread()
{
    return host_ ? host_->GetMainThreadId() : static_cast<DWORD>(-1);
}

HANDLE Dispatcher::SecondWaitHandle()
{
    return host_ ? host_->GetShutdownEvent() : nullptr;
}

int Dispatcher::Execute(int cmd, intptr_t arg)
{
    const DWORD target = TargetThread();
    if (target == GetCurrentThreadId()) {
        return RunCommand(cmd, arg);
    }
    HANDLE second = SecondWaitHandle();
    HANDLE reply = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!reply) {
        return -1;
    }
    CommandRecord record = {cmd, arg, -1, reply, this, nullptr};
    if (!CommandQueue::Deliver(target, &record)) {
        CloseHandle(reply);
        return -1;
    }
    HANDLE handles[2] = {reply, second};
    DWORD wait = WaitWithMessages(second ? 2 : 1, handles, FALSE, INFINITE);
    int result = -1;
    if (wait == WAIT_OBJECT_0) {
        result = record.result;
    } else if (!CommandQueue::Withdraw(target, &record) && WaitForSingleObject(reply, 0) == WAIT_OBJECT_0) {
        // The target answered in the same moment as it ended.
        result = record.result;
    }
    CloseHandle(reply);
    return result;
}

int Dispatcher::Post(int cmd, intptr_t arg)
{
    const DWORD target = TargetThread();
    CommandRecord* record = new (std::nothrow) CommandRecord{cmd, arg, -1, nullptr, this, nullptr};
    if (!record) {
        return -1;
    }
    if (!CommandQueue::Deliver(target, record)) {
        delete record;
        return -1;
    }
    return 0;
}

bool Dispatcher::HasCommand(int cmd)
{
    return commands_ && commands_->Find(cmd) != nullptr;
}

bool Dispatcher::IsThreaded()
{
    return false;
}

int Dispatcher::RegisterCommand(int cmd, CommandHandler handler)
{
    if (!handler || !commands_ || HasCommand(cmd)) {
        return -1;
    }
    CommandEntry* entry = new (std::nothrow) CommandEntry(cmd, handler);
    if (!entry) {
        return -1;
    }
    IListNode* node = commands_->Insert(entry, false);
    entry->Release();  // the list holds the only reference
    return node ? 0 : -1;
}

int Dispatcher::ProcessMessage(MSG* msg)
{
    if (!CommandQueue::IsWakeUp(msg)) {
        return -1;
    }
    CommandQueue::RunPending();
    return 0;
}

int Dispatcher::RunMessageVeve()
{
    return -1;
}

bool Dispatcher::IsStopRequested()
{
    return false;
}

int Dispatcher::RunCommand(int cmd, intptr_t arg)
{
    if (!owner_ || !commands_) {
        return -1;
    }
    IListItem* entry = commands_->Find(cmd);
    if (!entry) {
        return -1;
    }
    return static_cast<CommandEntry*>(entry)->handler()(owner_, arg);
}
