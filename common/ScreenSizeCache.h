// The primary screen's size, kept until the display or the work area changes.
#pragma once
#include <windows.h>

#include <atomic>

// Code that runs on every tick (the Veve's conversions, the input manager's edge test, the full-screen test)
// asks for the screen's size far more often than it changes, and each question is a round trip to the window
// server on some systems. A cache keeps the answer; a top-level window of the module renews it when told that
// the display or the work area changed (RenewOn in its window procedure). Any thread may read it.
class ScreenSizeCache {
public:
    using Reader = SIZE (*)();

    static SIZE ReadSystem() { return SIZE{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

    explicit ScreenSizeCache(Reader reader = ReadSystem) : reader_(reader) {}
    ScreenSizeCache(const ScreenSizeCache&) = delete;
    ScreenSizeCache& operator=(const ScreenSizeCache&) = delete;

    SIZE Get()
    {
        const unsigned long packed = packed_.load(std::memory_order_acquire);
        if (packed != 0) {
            return SIZE{static_cast<LONG>(packed & 0xFFFF), static_cast<LONG>(packed >> 16)};
        }
        // A renewal while the system is asked makes this answer possibly old: it is returned, not kept.
        const unsigned generation = generation_.load(std::memory_order_acquire);
        const SIZE size = reader_();
        reads_.fetch_add(1, std::memory_order_relaxed);
        if (size.cx > 0 && size.cy > 0 && size.cx <= 0xFFFF && size.cy <= 0xFFFF) {
            unsigned long expected = 0;
            const unsigned long fresh = static_cast<unsigned long>(size.cx) | (static_cast<unsigned long>(size.cy) << 16);
            if (generation_.load(std::memory_order_acquire) == generation) {
                packed_.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel);
            }
        }
        return size;
    }

    void Renew()
    {
        generation_.fetch_add(1, std::memory_order_acq_rel);
        packed_.store(0, std::memory_order_release);
    }

    // The messages after which the screen may have another size: a new display mode, or a changed work area
    // (which the system also reports when the screen's size changed under it).
    static bool IsScreenChange(UINT message, WPARAM wParam)
    {
        return message == WM_DISPLAYCHANGE || (message == WM_SETTINGCHANGE && wParam == SPI_SETWORKAREA);
    }

    bool RenewOn(UINT message, WPARAM wParam)
    {
        if (!IsScreenChange(message, wParam)) {
            return false;
        }
        Renew();
        return true;
    }

    // How often the system was asked: for the tests.
    unsigned Reads() const { return reads_.load(std::memory_order_relaxed); }

private:
    const Reader reader_;
    std::atomic<unsigned long> packed_{0};  // width in the low 16 bits, height in the high; 0 unknown
    std::atomic<unsigned> generation_{0};
    std::atomic<unsigned> reads_{0};
};
