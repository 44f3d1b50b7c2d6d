#pragma once
#include <windows.h>

#include <cstdint>

// What runs a record on the receiving thread: the dispatcher whose handler the command names.
struct ICommandRunner {
    virtual int RunCommand(int cmd, intptr_t arg) = 0;

protected:
    ~ICommandRunner() = default;
};

// The unit that carries a command to another thread, always on the heap. A posted record (no reply event)
// belongs to the receiving thread, which frees it. An executed record is held by the waiter and by the receiver
// (`refs`), so that a waiter that stops waiting (its target ended, the host shuts down) can leave while the
// receiver still runs the command: the answer then goes nowhere, and the last holder frees the record.
struct CommandRecord {
    int cmd;
    intptr_t arg;
    int result;
    HANDLE replyEvent;
    ICommandRunner* target;  // the dispatcher whose handler runs it
    CommandRecord* next;     // link in the receiving thread's queue
    DWORD sender;            // the thread that delivered it
    LONG refs;               // executed: the waiter's and the receiver's; posted: the receiver's
    bool answered;           // the result is written and the event set (under the queues' lock)
    bool abandoned;          // the waiter left: the event is the record's to close (under the queues' lock)
};

// Makes a record with its holders: two for an executed one (an event given), one for a posted one.
CommandRecord* NewCommandRecord(int cmd, intptr_t arg, HANDLE replyEvent, ICommandRunner* target);
// Drops one holder; the last one frees the record (and the event of a record whose waiter left).
void ReleaseCommandRecord(CommandRecord* record);

// Each thread that receives commands owns one CommandQueue: a process-local list of pending records and a
// message-only window. Delivering a record appends it and posts WM_MW_COMMAND to that window as a mere
// wake-up; the window procedure runs the queued records. Nothing in a message's parameters is trusted, and
// because the wake-up is a window message, modal loops (message boxes, menus, window moves) deliver it too.
//
// The window takes wake-ups only as this process posts them: a wake-up sent from anywhere, or one dispatched
// while its thread waits (a modal loop inside a wait), runs nothing then; the records wait for the thread's
// loop. Nobody but its thread can close the window (WM_CLOSE is refused).
//
// No two threads can wait on each other for ever: a thread waiting in Execute keeps a note of whom it waits
// for, and runs, in their order, the records of the threads that wait for it in turn, directly or through
// others (RunWaitersRecords). Nothing else runs inside a wait.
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
    // queued). The record's sender is the calling thread.
    static bool Deliver(DWORD threadId, CommandRecord* record);

    // The waiting side of Execute, on the calling thread. BeginWait notes that this thread now waits for
    // `threadId` (the previous note is returned, for a wait inside another) and gives the event that tells the
    // wait that a record of a waiter may have to run here (null for a thread without a queue). EndWait puts the
    // previous note back.
    static HANDLE BeginWait(DWORD threadId, DWORD* previous);
    static void EndWait(DWORD previous);
    // Runs, in queue order, every record of the calling thread's queue whose sender waits for this thread
    // while this thread waits for it, directly or through other waiting threads; the number run.
    static int RunWaitersRecords();
    // After a wait that did not get its answer: takes the record back if it is still queued for `threadId`
    // (it is then freed), or leaves it to the receiver that is running it (which frees it, and the event). When
    // the answer came after all, the result is in the record and the event consumed; the caller still releases
    // it then.
    enum GiveUpResult { GiveUpWithdrawn, GiveUpAnswered, GiveUpAbandoned };
    static GiveUpResult GiveUp(DWORD threadId, CommandRecord* record);

    // The calling thread enters (true) or leaves a wait of its own: no wake-up runs the queue meanwhile.
    static void MarkWait(bool entering);
    // Runs every record queued for the calling thread; the number run.
    static int RunPending();
    // True when the message is a wake-up of the calling thread's queue. Dispatching it runs the queue.
    static bool IsWakeUp(const MSG* msg);

    // The wake-up window of a thread's queue, or null.
    static HWND WindowOf(DWORD threadId);

    // Runs one record on its target and completes it (result and event, or free).
    static void Complete(CommandRecord* record);

private:
    CommandQueue(DWORD threadId, HWND window, HANDLE arrival)
        : threadId_(threadId), window_(window), arrival_(arrival)
    {
    }
    ~CommandQueue();
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    static CommandQueue* Unlink(DWORD threadId);
    static CommandQueue* Find(DWORD threadId);
    void AbandonRecords();
    void Append(CommandRecord* record);
    bool Remove(CommandRecord* record);
    void Wake();
    bool WaitsFor(DWORD threadId) const;


    DWORD threadId_;
    HWND window_;
    HANDLE arrival_;  // set when an executed record arrives while the thread waits
    CommandRecord* head_ = nullptr;
    CommandRecord* tail_ = nullptr;
    // A wake-up is posted and not yet dispatched: records delivered meanwhile need none of their own.
    bool wakePending_ = false;
    DWORD waitingFor_ = 0;  // the thread this one waits for in Execute, 0 when none
    int waits_ = 0;         // how deep the thread is in waits of its own
    CommandQueue* nextQueue_ = nullptr;
};
