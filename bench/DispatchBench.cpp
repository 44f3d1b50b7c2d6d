// Cross-thread command delivery against the platform's own cross-thread SendMessage, in the same run:
// - IHost::Execute round trip from a worker thread into the main thread's queue;
// - IHost::Post throughput into the main thread's queue;
// - a raw SendMessage round trip from the worker to a window of the main thread.
#include <windows.h>

#include <cstdio>
#include <thread>

#include "TestHost.h"
#include "host/CommandQueue.h"

namespace {

struct Counter : MainThreadComponent {
    int Init() override { return 0; }
    int OnTimer() override { return 0; }
    int Count(intptr_t) { return ++count; }
    volatile LONG count = 0;
};

double Seconds(LARGE_INTEGER a, LARGE_INTEGER b)
{
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return double(b.QuadPart - a.QuadPart) / double(f.QuadPart);
}

void Pump(volatile bool& done)
{
    MSG msg;
    while (!done) {
        if (MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT) == WAIT_OBJECT_0) {
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                DispatchMessageA(&msg);
            }
        }
    }
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageA(&msg);
    }
}

}  // namespace

int main()
{
    TestHost host;
    CommandQueue::Open();
    Counter counter;
    IDispatcher* d = host.CreateDispatcher();
    d->SetOwner(&counter);
    d->RegisterCommand(1, CommandHandlerOf<Counter, &Counter::Count>);
    host.Router().Add(d);

    HWND target = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    const int trips = 300, posts = 20000;
    double execute = 0, send = 0, post = 0;
    volatile bool done = false;

    std::thread worker([&] {
        LARGE_INTEGER a, b;
        QueryPerformanceCounter(&a);
        for (int i = 0; i < trips; ++i) {
            host.Execute(1, 0);
        }
        QueryPerformanceCounter(&b);
        execute = Seconds(a, b) / trips;

        QueryPerformanceCounter(&a);
        for (int i = 0; i < trips; ++i) {
            SendMessageA(target, WM_NULL, 0, 0);
        }
        QueryPerformanceCounter(&b);
        send = Seconds(a, b) / trips;

        LONG before = counter.count;
        QueryPerformanceCounter(&a);
        for (int i = 0; i < posts; ++i) {
            while (host.Post(1, 0) != 0) {
                Sleep(0);  // the target's message queue is full: let it drain
            }
        }
        while (counter.count - before < posts) {
            Sleep(0);
        }
        QueryPerformanceCounter(&b);
        post = posts / Seconds(a, b);
        done = true;
    });
    Pump(done);
    worker.join();

    printf("Execute round trip (worker -> main): %8.3f ms\n", execute * 1e3);
    printf("SendMessage round trip (same threads): %8.3f ms\n", send * 1e3);
    printf("Execute / SendMessage ratio:           %8.1f\n", send > 0 ? execute / send : 0.0);
    printf("Post throughput (worker -> main):      %8.0f commands/s\n", post);
    printf("Post time / SendMessage round trip:    %8.2f\n", send > 0 ? (1.0 / post) / send : 0.0);
    host.Router().Clear();
    host.DestroyDispatcher(d);
    DestroyWindow(target);
    CommandQueue::Close();
    return 0;
}
