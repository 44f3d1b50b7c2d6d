#include <windows.h>

#include "CommandQueue.h"
#include "Dispatcher.h"
#include "MessageWait.h"
#include "common/ObjectFactory.h"
#include "common/RefCounted.h"
#include "common/ThreadSlot.h"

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

// Each thread keeps one reply event for its cross-thread Executes instead of making one per call. An Execute
// that runs while another waits on the same thread (a window procedure pumped by that wait) makes its own, and
// an event whose answer may still come is never used again.
struct ReplyEventSlot {
    HANDLE event;
    bool inUse;
};

DWORD ReplySlotIndex()
{
    static LazyThreadSlot slot;
    return slot.Get();
}

class ReplyEvent {
public:
    ReplyEvent()
    {
        const DWORD index = ReplySlotIndex();
        if (index != TLS_OUT_OF_INDEXES) {
            slot_ = static_cast<ReplyEventSlot*>(TlsGetValue(index));
            if (!slot_) {
                slot_ = new (std::nothrow) ReplyEventSlot{nullptr, false};
                if (slot_ && !TlsSetValue(index, slot_)) {
                    delete slot_;
                    slot_ = nullptr;
                }
            }
        }
        if (slot_ && !slot_->inUse) {
            if (!slot_->event) {
                slot_->event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
            }
            if (slot_->event) {
                slot_->inUse = true;
                event_ = slot_->event;
                return;
            }
        }
        slot_ = nullptr;
        event_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    }
    ~ReplyEvent()
    {
        if (!slot_) {
            if (event_ && !abandoned_) {
                CloseHandle(event_);
            }
            return;
        }
        slot_->inUse = false;
        if (abandoned_) {
            slot_->event = nullptr;  // left open for the late answer; the next Execute makes a new one
        }
    }
    ReplyEvent(const ReplyEvent&) = delete;
    ReplyEvent& operator=(const ReplyEvent&) = delete;

    HANDLE Get() const { return event_; }
    // The record may still be answered later: the event must neither be closed nor waited on again.
    void Abandon() { abandoned_ = true; }

private:
    ReplyEventSlot* slot_ = nullptr;
    HANDLE event_ = nullptr;
    bool abandoned_ = false;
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
    ReplyEvent reply;
    if (!reply.Get()) {
        return -1;
    }
    CommandRecord* record = NewCommandRecord(cmd, arg, reply.Get(), this);
    if (!record) {
        return -1;
    }
    // Noted as waiting before the record can be seen, so that a target that turns to wait for this thread
    // finds the circle.
    DWORD previous = 0;
    HANDLE arrival = CommandQueue::BeginWait(target, &previous);
    if (!CommandQueue::Deliver(target, record)) {
        CommandQueue::EndWait(previous);
        delete record;
        return -1;
    }
    HANDLE handles[3] = {reply.Get()};
    DWORD count = 1;
    if (second) {
        handles[count++] = second;
    }
    const DWORD arrivalIndex = count;
    if (arrival) {
        handles[count++] = arrival;
    }
    // A thread that waits for this one in turn would otherwise wait for ever, and this one for it: its records
    // run here, and nothing else does.
    CommandQueue::RunWaitersRecords();
    DWORD wait;
    for (;;) {
        wait = WaitWithMessages(static_cast<int>(count), handles, FALSE, INFINITE);
        if (arrival && wait == WAIT_OBJECT_0 + arrivalIndex) {
            CommandQueue::RunWaitersRecords();
            continue;
        }
        break;
    }
    CommandQueue::EndWait(previous);
    int result = -1;
    if (wait == WAIT_OBJECT_0) {
        result = record->result;
        ReleaseCommandRecord(record);
        return result;
    }
    switch (CommandQueue::GiveUp(target, record)) {
    case CommandQueue::GiveUpAnswered:
        result = record->result;  // the target answered in the same moment as it ended
        ReleaseCommandRecord(record);
        break;
    case CommandQueue::GiveUpAbandoned:
        // Taken by the target but not answered: should an answer still come, it must not reach a later Execute
        // of this thread, and the record closes the event.
        reply.Abandon();
        break;
    case CommandQueue::GiveUpWithdrawn:
        break;
    }
    return result;
}

int Dispatcher::Post(int cmd, intptr_t arg)
{
    const DWORD target = TargetThread();
    CommandRecord* record = NewCommandRecord(cmd, arg, nullptr, this);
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

// The wake-up's dispatch, which every loop does first, has already run the queue: a wake-up runs it once.
int Dispatcher::ProcessMessage(MSG* msg)
{
    return CommandQueue::IsWakeUp(msg) ? 0 : -1;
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
