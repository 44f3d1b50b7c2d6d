// A thread-local storage slot made on its first use, safe when several threads ask for it at once.
#pragma once
#include <windows.h>

class LazyThreadSlot {
public:
    constexpr LazyThreadSlot() = default;
    LazyThreadSlot(const LazyThreadSlot&) = delete;
    LazyThreadSlot& operator=(const LazyThreadSlot&) = delete;

    // The slot's index; TLS_OUT_OF_INDEXES when the process has none left.
    DWORD Get()
    {
        if (InterlockedCompareExchange(&state_, 1, 0) == 0) {
            index_ = TlsAlloc();
            InterlockedExchange(&state_, 2);
        }
        while (InterlockedCompareExchange(&state_, 2, 2) != 2) {
            Sleep(0);
        }
        return index_;
    }

private:
    DWORD index_ = TLS_OUT_OF_INDEXES;
    LONG state_ = 0;  // 0 not made, 1 being made, 2 made
};
