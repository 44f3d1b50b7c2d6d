#include <windows.h>

#include "CommandQueue.h"
#include "common/Messages.h"
#include "common/Raii.h"

#include <new>

namespace {

const char kWindowClass[] = "MWCommandQueue";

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

// Linked list of open queues, under QueuesLock.
static CommandQueue* g_queues = nullptr;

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
// A waiter that gave up has withdrawn its record already, so every executed record still here belongs to a
// frame that is still waiting.
void CommandQueue::AbandonRecords()
{
    for (CommandRecord* r = head_; r;) {
        CommandRecord* next = r->next;
        if (r->replyEvent) {
            r->result = -1;
            SetEvent(r->replyEvent);
        } else {
            delete r;
        }
        r = next;
    }
    head_ = tail_ = nullptr;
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
    HWND window = CreateWindowExA(0, kWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    if (!window) {
        return nullptr;
    }
    CommandQueue* queue = new (std::nothrow) CommandQueue(self, window);
    if (!queue) {
        DestroyWindow(window);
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
    const DWORD self = GetCurrentThreadId();
    Lock lock(QueuesLock());
    for (CommandQueue* q = g_queues; q; q = q->nextQueue_) {
        if (q->threadId_ == self) {
            return true;
        }
    }
    return false;
}

bool CommandQueue::Deliver(DWORD threadId, CommandRecord* record)
{
    Lock lock(QueuesLock());
    for (CommandQueue* q = g_queues; q; q = q->nextQueue_) {
        if (q->threadId_ != threadId) {
            continue;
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
        record->next = nullptr;
        if (q->tail_) {
            q->tail_->next = record;
        } else {
            q->head_ = record;
        }
        q->tail_ = record;
        return true;
    }
    return false;
}

bool CommandQueue::Withdraw(DWORD threadId, CommandRecord* record)
{
    Lock lock(QueuesLock());
    for (CommandQueue* q = g_queues; q; q = q->nextQueue_) {
        if (q->threadId_ != threadId) {
            continue;
        }
        CommandRecord* prev = nullptr;
        for (CommandRecord* r = q->head_; r; prev = r, r = r->next) {
            if (r == record) {
                (prev ? prev->next : q->head_) = r->next;
                if (q->tail_ == r) {
                    q->tail_ = prev;
                }
                return true;
            }
        }
    }
    return false;
}

int CommandQueue::RunPending()
{
    const DWORD self = GetCurrentThreadId();
    int ran = 0;
    for (;;) {
        CommandRecord* record = nullptr;
        {
            Lock lock(QueuesLock());
            for (CommandQueue* q = g_queues; q; q = q->nextQueue_) {
                if (q->threadId_ == self) {
                    record = q->head_;
                    if (record) {
                        q->head_ = record->next;
                        if (!q->head_) {
                            q->tail_ = nullptr;
                        } else if (!q->wakePending_ && PostMessageA(q->window_, WM_MW_COMMAND, 0, 0)) {
                            // Records wait behind this one: should its handler run a modal loop, that loop
                            // runs them through this wake-up.
                            q->wakePending_ = true;
                        }
                    }
                    break;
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
    if (record->replyEvent) {
        record->result = result;
        SetEvent(record->replyEvent);  // the record belongs to the waiter from here on
    } else {
        delete record;
    }
}

HWND CommandQueue::WindowOf(DWORD threadId)
{
    Lock lock(QueuesLock());
    for (CommandQueue* q = g_queues; q; q = q->nextQueue_) {
        if (q->threadId_ == threadId) {
            return q->window_;
        }
    }
    return nullptr;
}

bool CommandQueue::IsWakeUp(const MSG* msg)
{
    if (!msg || msg->message != WM_MW_COMMAND || !msg->hwnd) {
        return false;
    }
    const DWORD self = GetCurrentThreadId();
    Lock lock(QueuesLock());
    for (CommandQueue* q = g_queues; q; q = q->nextQueue_) {
        if (q->threadId_ == self) {
            return q->window_ == msg->hwnd;
        }
    }
    return false;
}

LRESULT CALLBACK CommandQueue::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_MW_COMMAND) {
        // Whatever the parameters say (anybody can post to this window), only our own queue is run. From here
        // on a new record needs a new wake-up.
        {
            Lock lock(QueuesLock());
            for (CommandQueue* q = g_queues; q; q = q->nextQueue_) {
                if (q->window_ == hwnd) {
                    q->wakePending_ = false;
                    break;
                }
            }
        }
        RunPending();
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}
