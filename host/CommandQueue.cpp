#include <windows.h>

#include "CommandQueue.h"
#include "common/Messages.h"
#include "common/Raii.h"

#include <new>

namespace {

const char kWindowClass[] = "MWCommandQueue";

// How many waiting threads a chain of waits is followed through; the process has far fewer threads with queues.
const int kMaxWaitChain = 64;

// Every open queue of the process, and every queue's records, are guarded by one lock: it is held only to link
// and unlink records and to post the wake-up, never while a command runs.
CriticalSection& QueuesLock()
{
    static CriticalSection lock;
    return lock;
}

ATOM RegisterQueueClass(WNDPROC proc)
{
    static ATOM atom = 0;
    static LONG once = 0;
    if (InterlockedCompareExchange(&once, 1, 0) == 0) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = kWindowClass;
        atom = RegisterClassA(&wc);
        InterlockedExchange(&once, 2);
    }
    while (once != 2) {
        Sleep(0);
    }
    return atom;
}

}  // namespace

CommandRecord* NewCommandRecord(int cmd, intptr_t arg, HANDLE replyEvent, ICommandRunner* target)
{
    return new (std::nothrow) CommandRecord{cmd,   arg, -1, replyEvent, target, nullptr, GetCurrentThreadId(),
                                            replyEvent ? 2 : 1, false, false};
}

void ReleaseCommandRecord(CommandRecord* record)
{
    if (InterlockedDecrement(&record->refs) != 0) {
        return;
    }
    if (record->abandoned && record->replyEvent) {
        CloseHandle(record->replyEvent);  // its waiter left it behind
    }
    delete record;
}

// Linked list of open queues, under QueuesLock.
static CommandQueue* g_queues = nullptr;

CommandQueue::~CommandQueue()
{
    if (arrival_) {
        CloseHandle(arrival_);
    }
}

// Under QueuesLock.
CommandQueue* CommandQueue::Find(DWORD threadId)
{
    for (CommandQueue* q = g_queues; q; q = q->nextQueue_) {
        if (q->threadId_ == threadId) {
            return q;
        }
    }
    return nullptr;
}

// Takes a thread's queue out of the process's list; under QueuesLock.
CommandQueue* CommandQueue::Unlink(DWORD threadId)
{
    for (CommandQueue** link = &g_queues; *link; link = &(*link)->nextQueue_) {
        if ((*link)->threadId_ == threadId) {
            CommandQueue* queue = *link;
            *link = queue->nextQueue_;
            return queue;
        }
    }
    return nullptr;
}

// Frees the posted records still queued, unrun, and answers the executed ones with -1; under QueuesLock.
// A waiter that gave up has taken its record back already, so every executed record still here belongs to a
// waiter that is still waiting.
void CommandQueue::AbandonRecords()
{
    for (CommandRecord* r = head_; r;) {
        CommandRecord* next = r->next;
        if (r->replyEvent) {
            r->result = -1;
            r->answered = true;
            SetEvent(r->replyEvent);
            ReleaseCommandRecord(r);
        } else {
            delete r;
        }
        r = next;
    }
    head_ = tail_ = nullptr;
}

// Under QueuesLock.
void CommandQueue::Append(CommandRecord* record)
{
    record->next = nullptr;
    if (tail_) {
        tail_->next = record;
    } else {
        head_ = record;
    }
    tail_ = record;
}

// Under QueuesLock; true when the record was queued here.
bool CommandQueue::Remove(CommandRecord* record)
{
    CommandRecord* prev = nullptr;
    for (CommandRecord* r = head_; r; prev = r, r = r->next) {
        if (r == record) {
            (prev ? prev->next : head_) = r->next;
            if (tail_ == r) {
                tail_ = prev;
            }
            return true;
        }
    }
    return false;
}

// Under QueuesLock.
void CommandQueue::Wake()
{
    if (PostMessageA(window_, WM_MW_COMMAND, 0, 0)) {
        wakePending_ = true;
    }
}

// This queue's thread waits, directly or through other waiting threads, for `threadId`; under QueuesLock.
bool CommandQueue::WaitsFor(DWORD threadId) const
{
    DWORD at = waitingFor_;
    for (int i = 0; at != 0 && i < kMaxWaitChain; ++i) {
        if (at == threadId) {
            return true;
        }
        const CommandQueue* next = Find(at);
        if (!next) {
            return false;  // a thread without a queue waits for nobody that could wait for it
        }
        at = next->waitingFor_;
    }
    return false;
}

CommandQueue* CommandQueue::Open()
{
    const DWORD self = GetCurrentThreadId();
    {
        Lock lock(QueuesLock());
        for (CommandQueue* q = g_queues; q; q = q->nextQueue_) {
            if (q->threadId_ == self && IsWindow(q->window_)) {
                return q;
            }
        }
        // A queue left by an ended thread whose id this thread now has.
        if (CommandQueue* stale = Unlink(self)) {
            stale->AbandonRecords();
            delete stale;
        }
    }
    if (!RegisterQueueClass(WindowProc)) {
        return nullptr;
    }
    HANDLE arrival = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!arrival) {
        return nullptr;
    }
    HWND window = CreateWindowExA(0, kWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    if (!window) {
        CloseHandle(arrival);
        return nullptr;
    }
    CommandQueue* queue = new (std::nothrow) CommandQueue(self, window, arrival);
    if (!queue) {
        DestroyWindow(window);
        CloseHandle(arrival);
        return nullptr;
    }
    Lock lock(QueuesLock());
    queue->nextQueue_ = g_queues;
    g_queues = queue;
    return queue;
}

void CommandQueue::Close()
{
    CommandQueue* queue = nullptr;
    {
        Lock lock(QueuesLock());
        queue = Unlink(GetCurrentThreadId());
        if (!queue) {
            return;
        }
        queue->AbandonRecords();
    }
    DestroyWindow(queue->window_);
    delete queue;
}

bool CommandQueue::IsOpen()
{
    Lock lock(QueuesLock());
    return Find(GetCurrentThreadId()) != nullptr;
}

bool CommandQueue::Deliver(DWORD threadId, CommandRecord* record)
{
    Lock lock(QueuesLock());
    CommandQueue* q = Find(threadId);
    if (!q) {
        return false;
    }
    // A wake-up that is still queued will run this record too, so none is posted then. It is posted under
    // the lock, so the receiver cannot look at the queue before the record is in it.
    // A thread that ended without closing its queue took its window along: the post then tells.
    if (!q->wakePending_ || !IsWindow(q->window_)) {
        if (!PostMessageA(q->window_, WM_MW_COMMAND, 0, 0)) {
            if (!IsWindow(q->window_)) {
                // The thread ended without closing its queue: nobody will ever run what waits in it.
                Unlink(threadId);
                q->AbandonRecords();
                delete q;
            }
            return false;
        }
        q->wakePending_ = true;
    }
    record->sender = GetCurrentThreadId();
    q->Append(record);
    // A receiver that waits itself may be the one this sender's wait closes a circle with.
    if (record->replyEvent && q->waitingFor_ != 0) {
        SetEvent(q->arrival_);
    }
    return true;
}

HANDLE CommandQueue::BeginWait(DWORD threadId, DWORD* previous)
{
    *previous = 0;
    Lock lock(QueuesLock());
    CommandQueue* self = Find(GetCurrentThreadId());
    if (!self) {
        return nullptr;
    }
    *previous = self->waitingFor_;
    self->waitingFor_ = threadId;
    return self->arrival_;
}

void CommandQueue::EndWait(DWORD previous)
{
    Lock lock(QueuesLock());
    CommandQueue* self = Find(GetCurrentThreadId());
    if (!self) {
        return;
    }
    self->waitingFor_ = previous;
    if (previous != 0) {
        // The outer wait looks again: a record that could not run for the inner one may have to run for it.
        SetEvent(self->arrival_);
    }
}

int CommandQueue::RunWaitersRecords()
{
    const DWORD self = GetCurrentThreadId();
    int ran = 0;
    for (;;) {
        CommandRecord* record = nullptr;
        {
            Lock lock(QueuesLock());
            CommandQueue* q = Find(self);
            if (!q || q->waitingFor_ == 0) {
                return ran;
            }
            for (CommandRecord* r = q->head_; r; r = r->next) {
                const CommandQueue* sender = Find(r->sender);
                if (sender && sender->waitingFor_ == self && q->WaitsFor(r->sender)) {
                    record = r;
                    break;
                }
            }
            if (record) {
                q->Remove(record);
            }
        }
        if (!record) {
            return ran;
        }
        Complete(record);
        ++ran;
    }
}

CommandQueue::GiveUpResult CommandQueue::GiveUp(DWORD threadId, CommandRecord* record)
{
    Lock lock(QueuesLock());
    if (record->answered) {
        WaitForSingleObject(record->replyEvent, 0);  // the answer came in the same moment as the end
        return GiveUpAnswered;
    }
    if (CommandQueue* q = Find(threadId)) {
        if (q->Remove(record)) {
            delete record;  // never seen by the receiver: both holders are here
            return GiveUpWithdrawn;
        }
    }
    // Taken by the receiver and not answered: it runs on without anyone waiting, and frees the record.
    record->abandoned = true;
    ReleaseCommandRecord(record);
    return GiveUpAbandoned;
}

void CommandQueue::MarkWait(bool entering)
{
    Lock lock(QueuesLock());
    CommandQueue* q = Find(GetCurrentThreadId());
    if (!q) {
        return;
    }
    if (entering) {
        ++q->waits_;
    } else if (q->waits_ > 0 && --q->waits_ == 0 && q->head_ && !q->wakePending_) {
        q->Wake();  // a wake-up taken inside the wait ran nothing: the loop gets a new one
    }
}

int CommandQueue::RunPending()
{
    const DWORD self = GetCurrentThreadId();
    int ran = 0;
    for (;;) {
        CommandRecord* record = nullptr;
        {
            Lock lock(QueuesLock());
            if (CommandQueue* q = Find(self)) {
                record = q->head_;
                if (record) {
                    q->head_ = record->next;
                    if (!q->head_) {
                        q->tail_ = nullptr;
                    } else if (!q->wakePending_) {
                        // Records wait behind this one: should its handler run a modal loop, that loop runs
                        // them through this wake-up.
                        q->Wake();
                    }
                }
            }
        }
        if (!record) {
            return ran;
        }
        Complete(record);
        ++ran;
    }
}

void CommandQueue::Complete(CommandRecord* record)
{
    int result = -1;
    if (record->target) {
        result = record->target->RunCommand(record->cmd, record->arg);
    }
    if (!record->replyEvent) {
        delete record;
        return;
    }
    {
        Lock lock(QueuesLock());
        if (!record->abandoned) {
            record->result = result;
            record->answered = true;
            SetEvent(record->replyEvent);
        }
    }
    ReleaseCommandRecord(record);
}

HWND CommandQueue::WindowOf(DWORD threadId)
{
    Lock lock(QueuesLock());
    CommandQueue* q = Find(threadId);
    return q ? q->window_ : nullptr;
}

bool CommandQueue::IsWakeUp(const MSG* msg)
{
    if (!msg || msg->message != WM_MW_COMMAND || !msg->hwnd) {
        return false;
    }
    Lock lock(QueuesLock());
    CommandQueue* q = Find(GetCurrentThreadId());
    return q && q->window_ == msg->hwnd;
}

LRESULT CALLBACK CommandQueue::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_MW_COMMAND) {
        // Whatever the parameters say (anybody can post to this window), only our own queue is run, and only
        // from a posted wake-up: one sent from elsewhere would run it wherever this thread happens to take
        // sent messages, inside its waits too.
        if (InSendMessageEx(nullptr) != ISMEX_NOSEND) {
            return 0;
        }
        bool run = false;
        {
            Lock lock(QueuesLock());
            for (CommandQueue* q = g_queues; q; q = q->nextQueue_) {
                if (q->window_ == hwnd) {
                    // From here on a new record needs a new wake-up; inside a wait (a modal loop there) the
                    // records wait for the thread's loop, which the end of the wait wakes again.
                    q->wakePending_ = false;
                    run = q->waits_ == 0 && q->threadId_ == GetCurrentThreadId();
                    break;
                }
            }
        }
        if (run) {
            RunPending();
        }
        return 0;
    }
    if (msg == WM_CLOSE) {
        return 0;  // only its own thread ends a queue, by closing it
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}
