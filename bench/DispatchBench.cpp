// Cross-thread command delivery against the platform's own cross-thread messages, measured in the same run:
// - an Execute round trip from a worker into the main thread against a raw SendMessage round trip;
// - an Execute whose handler sends one message back to the waiting caller against a raw SendMessage whose
//   window procedure does the same;
// - Post throughput into the main thread against raw PostMessage throughput to a window of the main thread, and
//   against the plainest queue that does the same work: items appended to a locked list, one PostMessage per
//   batch (when the list goes from empty to not empty), the window procedure taking the whole list at once.
// Each pair is measured in several batches, the two sides taking turns; the best and the median are printed.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include "BenchClock.h"
#include "testsupport/StandInRoutingHost.h"
#include "host/CommandQueue.h"

namespace {

const int kBatches = 7;
const int kTrips = 200;
const int kPosts = 5000;
const UINT kEchoBack = WM_USER;       // the main thread's raw window sends one message back to the worker
const UINT kCounted = WM_USER + 1;    // the raw post that is counted
const UINT kBatch = WM_USER + 2;      // the plain queue's wake-up: take every item waiting

std::atomic<HWND> g_workerWindow{nullptr};
std::atomic<LONG> g_rawCount{0};

// The plain batched queue: a locked list and one wake-up per batch.
CRITICAL_SECTION g_lock;
std::vector<intptr_t> g_pending;
std::atomic<LONG> g_batchedCount{0};

void PostBatched(HWND target, intptr_t item)
{
    EnterCriticalSection(&g_lock);
    g_pending.push_back(item);
    const bool wake = g_pending.size() == 1;
    LeaveCriticalSection(&g_lock);
    if (wake) {
        while (!PostMessageA(target, kBatch, 0, 0)) {
            Sleep(0);
        }
    }
}

struct Counter : MainThreadComponent {
    int Init() override { return 0; }
    int OnTimer() override { return 0; }
    int Count(intptr_t) { return ++count; }
    int SendBack(intptr_t)
    {
        SendMessageA(g_workerWindow, WM_NULL, 0, 0);
        return 0;
    }
    std::atomic<LONG> count{0};
};

LRESULT CALLBACK MainWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == kEchoBack) {
        return SendMessageA(g_workerWindow, WM_NULL, 0, 0);
    }
    if (msg == kCounted) {
        ++g_rawCount;
        return 0;
    }
    if (msg == kBatch) {
        std::vector<intptr_t> taken;
        EnterCriticalSection(&g_lock);
        taken.swap(g_pending);
        LeaveCriticalSection(&g_lock);
        g_batchedCount += static_cast<LONG>(taken.size());
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

struct Figures {
    std::vector<double> runs;
    double Best() const { return ::Best(runs); }
    double Median() const { return ::Median(runs); }
};

// Seconds per operation of both sides, in batches that take turns; one warm-up batch of each first.
void Compare(const std::function<double()>& ours, const std::function<double()>& raw, Figures* a, Figures* b)
{
    ours();
    raw();
    for (int i = 0; i < kBatches; ++i) {
        if (i % 2 == 0) {
            a->runs.push_back(ours());
            b->runs.push_back(raw());
        } else {
            b->runs.push_back(raw());
            a->runs.push_back(ours());
        }
    }
}

void Print(const char* what, const char* unit, double scale, const Figures& ours, const Figures& raw)
{
    printf("%s\n", what);
    printf("  ours: best %10.3f %s, median %10.3f %s\n", ours.Best() * scale, unit, ours.Median() * scale, unit);
    printf("  raw:  best %10.3f %s, median %10.3f %s\n", raw.Best() * scale, unit, raw.Median() * scale, unit);
    printf("  ours / raw: best %6.2f, median %6.2f\n", raw.Best() > 0 ? ours.Best() / raw.Best() : 0.0,
           raw.Median() > 0 ? ours.Median() / raw.Median() : 0.0);
}

}  // namespace

int main()
{
    StandInRoutingHost host;
    CommandQueue::Open();
    Counter counter;
    IDispatcher* d = host.CreateDispatcher();
    d->SetOwner(&counter);
    d->RegisterCommand(1, CommandHandlerOf<Counter, &Counter::Count>);
    d->RegisterCommand(2, CommandHandlerOf<Counter, &Counter::SendBack>);
    host.Router().Add(d);

    WNDCLASSA wc = {};
    wc.lpfnWndProc = MainWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "DispatchBenchMain";
    RegisterClassA(&wc);
    HWND mainWindow = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                      wc.hInstance, nullptr);
    Figures execute, send, executeBack, sendBack, post, rawPost, post2, batched;
    InitializeCriticalSection(&g_lock);
    std::atomic<bool> done{false};

    std::thread worker([&] {
        g_workerWindow = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        auto trips = [](const std::function<void()>& one) {
            const double start = NowSeconds();
            for (int i = 0; i < kTrips; ++i) {
                one();
            }
            return (NowSeconds() - start) / kTrips;
        };
        Compare([&] { return trips([&] { host.Execute(1, 0); }); },
                [&] { return trips([&] { SendMessageA(mainWindow, WM_NULL, 0, 0); }); }, &execute, &send);
        Compare([&] { return trips([&] { host.Execute(2, 0); }); },
                [&] { return trips([&] { SendMessageA(mainWindow, kEchoBack, 0, 0); }); }, &executeBack,
                &sendBack);
        // Throughput: every command or message sent and handled; the time per item.
        Compare(
            [&] {
                const LONG before = counter.count;
                const double start = NowSeconds();
                for (int i = 0; i < kPosts; ++i) {
                    while (host.Post(1, 0) != 0) {
                        Sleep(0);  // the target's message queue is full: let it drain
                    }
                }
                while (counter.count - before < kPosts) {
                    Sleep(0);
                }
                return (NowSeconds() - start) / kPosts;
            },
            [&] {
                const LONG before = g_rawCount;
                const double start = NowSeconds();
                for (int i = 0; i < kPosts; ++i) {
                    while (!PostMessageA(mainWindow, kCounted, 0, 0)) {
                        Sleep(0);
                    }
                }
                while (g_rawCount - before < kPosts) {
                    Sleep(0);
                }
                return (NowSeconds() - start) / kPosts;
            },
            &post, &rawPost);
        auto ourPosts = [&] {
            const LONG before = counter.count;
            const double start = NowSeconds();
            for (int i = 0; i < kPosts; ++i) {
                while (host.Post(1, 0) != 0) {
                    Sleep(0);
                }
            }
            while (counter.count - before < kPosts) {
                Sleep(0);
            }
            return (NowSeconds() - start) / kPosts;
        };
        Compare(ourPosts,
                [&] {
                    const LONG before = g_batchedCount;
                    const double start = NowSeconds();
                    for (int i = 0; i < kPosts; ++i) {
                        PostBatched(mainWindow, i);
                    }
                    while (g_batchedCount - before < kPosts) {
                        Sleep(0);
                    }
                    return (NowSeconds() - start) / kPosts;
                },
                &post2, &batched);
        DestroyWindow(g_workerWindow);
        done = true;
        PostMessageA(mainWindow, WM_NULL, 0, 0);
    });
    MSG msg;
    while (!done) {
        if (GetMessageA(&msg, nullptr, 0, 0) <= 0) {
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    worker.join();

    printf("Commands across threads, worker -> main thread (%d batches each, after a warm-up)\n", kBatches);
    Print("Execute round trip vs SendMessage round trip", "ms", 1e3, execute, send);
    Print("Execute whose handler sends one message back vs SendMessage doing the same", "ms", 1e3, executeBack,
          sendBack);
    Print("Post vs PostMessage, time per item sent and handled", "us", 1e6, post, rawPost);
    Print("Post vs a locked list with one PostMessage per batch, time per item sent and handled", "us", 1e6, post2,
          batched);
    host.Router().Clear();
    host.DestroyDispatcher(d);
    DestroyWindow(mainWindow);
    CommandQueue::Close();
    DeleteCriticalSection(&g_lock);
    return 0;
}
