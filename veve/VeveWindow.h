#pragma once
#include <windows.h>

#include "common/IObjectList.h"
#include "common/RefCounted.h"
#include "common/StringHolder.h"
#include "veve/IVeveWindow.h"
#include "veve/IWindowMover.h"

// An entry of a loop model, and the item of the model's object list. The list neither keeps nor frees it (its
// IObject operations do nothing); the model deletes its entries itself.
class VeveWindow final : public IVeveWindow, public NotCounted<IListItem> {
public:
    VeveWindow(int id, HWND hwnd);
    ~VeveWindow();
    VeveWindow(const VeveWindow&) = delete;
    VeveWindow& operator=(const VeveWindow&) = delete;

    int GetId() override;
    HWND GetHwnd() override;
    int GetFlags() override;
    int SetFlags(int flags) override;
    int GetRect(double* out) override;
    int SetRect(const double* rect) override;
    IVideoSurface* GetThumbnail() override;
    int SetThumbnail(IVideoSurface* surface) override;
    unsigned GetThumbnailTime() override;
    int SetThumbnailTime(unsigned tick) override;
    int GetHandlerClass(char* buffer, int size) override;
    int SetHandlerClass(const char* text) override;
    int GetDataFile(char* buffer, int size) override;
    int SetDataFile(const char* path) override;
    const char* GetStateText() override;
    int SetStateText(const char* text) override;
    int GetTitle(char* buffer, int size) override;
    int SetTitle(const char* text) override;
    bool HasHandlerClass() override;
    unsigned GetMissingSince() override;
    int SetMissingSince(unsigned tick) override;
    bool IsPresent() override;
    bool IsPresentUnpinned() override;
    bool IsUnpinned() override;
    bool IsPresentOpaque() override;
    bool IsOrdinary() override;
    double GetCenterX() override;
    double GetWidth() override;
    double GetHeight() override;
    double GetLeft() override;
    double GetRight() override;

    int Compare(IListItem* other) override;
    bool Equals(ListKey key) override;

    // The animated shift in progress; the entry keeps one reference, the mover already held changes nothing.
    int SetMover(IWindowMover* mover);
    IWindowMover* GetMover();

    // The entry whose list item this is (every item of a model's list is an entry).
    static VeveWindow* FromItem(IListItem* item) { return static_cast<VeveWindow*>(item); }

private:
    const int id_;
    const HWND hwnd_;
    int flags_ = 0;
    double rect_[4] = {0, 0, 0, 0};
    IVideoSurface* thumbnail_ = nullptr;
    unsigned thumbnailTime_ = 0;
    unsigned missingSince_ = 0;
    StringHolder handlerClass_;
    StringHolder dataFile_;
    StringHolder stateText_;
    StringHolder title_;
    IWindowMover* mover_ = nullptr;
};
