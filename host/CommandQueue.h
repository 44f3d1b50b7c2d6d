#pragma once
#include <windows.h>

#include <cstdint>

// What runs a record on the receiving thread: the dispatcher whose handler the command names.
struct ICommandRunner {
    virtual int RunCommand(int cmd, intptr_t arg) = 0;

protected:
    ~ICommandRunner() = default;
};

// The unit that carries a command to another thread. A posted record (no reply event) lives on the heap and
// is freed by the receiving thread; an executed record lives in the waiting caller's frame and the receiver
// only writes the result and sets the event.
struct CommandRecord {
    int cmd;
    intptr_t arg;
    int result;
    HANDLE replyEvent;
    ICommandRunner* target;  // the dispatcher whose handler runs it
    CommandRecord* next;  // link in the receiving thread's queue
};

// Each thread that receives commands owns one CommandQueue: a process-local list of pending records and a
// message-only window. Delivering a record appends it and posts WM_MW_COMMAND to that window as a mere
// wake-up; the window procedure runs the queued records. Nothing in a message's parameters is trusted, and
// because the wake-up is a window message, modal loops (message boxes, menus, window moves) deliver it too.
class CommandQueue {
public:
    // Opens the calling thread's queue (once; later calls return the same queue). Null on failure.
    static CommandQueue* Open();
    // Closes the calling thread's queue: no further record is accepted; posted records still queued are freed
    // unrun and executed ones are answered with -1.
    static void Close();
    // True when the calling thread has an open queue.
    static bool IsOpen();

    // Appends the record to the queue of `threadId` and wakes that thread (no new wake-up while one is still
    // queued); false when the thread has no open queue or the wake-up cannot be posted (the record is then not
    // queued).
    static bool Deliver(DWORD threadId, CommandRecord* record);
    // Takes the record back if it is still queued for `threadId`; true when it was.
    static bool Withdraw(DWORD threadId, CommandRecord* record);
    // Runs every record queued for the calling thread; the number run.
    static int RunPending();
    // True when the message is a wake-up of the calling thread's queue. Dispatching it runs the queue.
    static bool IsWakeUp(const MSG* msg);

    // The wake-up window of a thread's queue, or null.
    static HWND WindowOf(DWORD threadId);

    // Runs one record on its target and completes it (result and event, or free).
    static void Complete(CommandRecord* record);

private:
    CommandQueue(DWORD threadId, HWND window) : threadId_(threadId), window_(window) {}
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    static CommandQueue* Unlink(DWORD threadId);
    void AbandonRecords();

    DWORD threadId_;
    HWND window_;
    CommandRecord* head_ = nullptr;
    CommandRecord* tail_ = nullptr;
    // A wake-up is posted and not yet dispatched: records delivered meanwhile need none of their own.
    bool wakePending_ = false;
    CommandQueue* nextQueue_ = nullptr;
};
