#pragma once
#include <windows.h>

#include <cstring>
#include <new>

// Small GDI helpers shared by the GUI library and its clients (header only, so every module compiles its own).

// A GDI object made on first use and deleted when the holder goes away.
template <class Handle>
class LazyGdiObject {
public:
    LazyGdiObject() = default;
    LazyGdiObject(const LazyGdiObject&) = delete;
    LazyGdiObject& operator=(const LazyGdiObject&) = delete;
    ~LazyGdiObject() { Delete(); }
    void Delete()
    {
        if (handle_) {
            DeleteObject(handle_);
            handle_ = nullptr;
        }
    }

protected:
    Handle handle_ = nullptr;
};

class LazyBrush : public LazyGdiObject<HBRUSH> {
public:
    explicit LazyBrush(COLORREF color) : color_(color) {}
    HBRUSH Get()
    {
        if (!handle_) {
            handle_ = CreateSolidBrush(color_);
        }
        return handle_;
    }

private:
    COLORREF color_;
};

class LazyPen : public LazyGdiObject<HPEN> {
public:
    LazyPen(int style, int width, COLORREF color) : style_(style), width_(width), color_(color) {}
    HPEN Get()
    {
        if (!handle_) {
            handle_ = CreatePen(style_, width_, color_);
        }
        return handle_;
    }

private:
    int style_;
    int width_;
    COLORREF color_;
};

// A new heap copy (delete[]) of a C string; null for null.
inline char* DupString(const char* text)
{
    if (!text) {
        return nullptr;
    }
    size_t length = strlen(text);
    char* copy = new (std::nothrow) char[length + 1];
    if (copy) {
        memcpy(copy, text, length + 1);
    }
    return copy;
}

// Places `window` directly above `below` in the z-order, without moving, sizing or activating it.
inline void PlaceWindowAbove(HWND window, HWND below)
{
    HWND above = GetWindow(below, GW_HWNDPREV);
    SetWindowPos(window, above ? above : HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}
