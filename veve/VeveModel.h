#pragma once
#include <windows.h>

#include "common/IObjectList.h"
#include "common/Raii.h"
#include "common/RefCounted.h"
#include "common/StringHolder.h"
#include "veve/IVeveModel.h"
#include "veve/VeveWindow.h"

class ScreenSizeCache;

// Where the conversions between loop units and pixels read the screen size, at every conversion.
struct IScreenMetrics {
    virtual SIZE GetScreenSize() = 0;
};

// The primary screen, the metrics of every model unless a caller gives others: read from the system once and
// kept in the library's cache until the Veve's windows hear that the display or the work area changed.
IScreenMetrics* PrimaryScreenMetrics();
ScreenSizeCache& VeveScreenSizeCache();

class VeveModel final : public RefCounted<IVeveModel> {
public:
    // Ids run 1 .. MaxWindowId, then wrap to 0.
    static const int MaxWindowId = 29999;

    // Null when the model's list cannot be made.
    static VeveModel* Make(IScreenMetrics* metrics = PrimaryScreenMetrics());

    double GetLength() override;
    int SetLength(double length) override;
    double GetPosition() override;
    int SetPosition(double position) override;
    const char* GetName() override;
    int SetName(const char* name) override;
    IVeveWindow* First(VeveCursor* cursor) override;
    IVeveWindow* Last(VeveCursor* cursor) override;
    IVeveWindow* Next(VeveCursor* cursor, bool wrap) override;
    IVeveWindow* Prev(VeveCursor* cursor, bool wrap) override;
    IVeveWindow* FindByHwnd(HWND hwnd, VeveCursor* cursor) override;
    IVeveWindow* FindById(int id, VeveCursor* cursor) override;
    int MoveToTail(IVeveWindow* entry) override;
    IVeveWindow* AddWindow(HWND hwnd) override;
    int RemoveWindow(IVeveWindow* entry) override;
    int RemoveAll() override;
    int GetCount() override;
    int VeveRectToScreen(const double* rect, RECT* out) override;
    int ScreenRectToVeve(const RECT* rect, double* out) override;
    int Sort(int key) override;
    double Normalize(double x) override;
    int CompareOnVeve(double a, double b) override;
    double DistanceOnVeve(double a, double b) override;
    bool IntersectOnVeve(double* out, const double* a, const double* b) override;
    int Pack(double padding) override;

    // The next window id under the id lock, skipping ids still held by entries of this model; -1 when every id
    // is in use.
    int TakeWindowId();
    // Appends an entry with a given id, refusing nothing: the way a copy keeps the ids of its source.
    VeveWindow* AppendEntry(HWND hwnd, int id);
    IScreenMetrics* Metrics() const { return metrics_; }

private:
    VeveModel(IObjectList* list, IScreenMetrics* metrics);
    ~VeveModel() override;

    VeveWindow* EntryAt(IListNode* node, VeveCursor* cursor);
    IListNode* NodeOf(IVeveWindow* entry);

    CriticalSection idLock_;
    IObjectList* list_;
    StringHolder name_;
    IScreenMetrics* metrics_;
    double length_ = 2.5;
    double position_ = 0;
    int idCounter_ = 0;
};

// The copy made for the other threads: name, length, position and, unless bit 0 of flags is set, every entry
// with its window, id, flags, rectangle, thumbnail (a reference of the copy's own) and thumbnail time. 0 and
// the copy (one reference) in out; -1 and null when source or out is null or the copy cannot be made.
int CloneVeve(IVeveModel* source, int flags, IVeveModel** out, IScreenMetrics* metrics = PrimaryScreenMetrics());

enum CloneVeveFlags {
    CloneVeveWithoutWindows = 1,
};
