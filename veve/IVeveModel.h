#pragma once
#include <windows.h>

#include "common/IObject.h"
#include "veve/IVeveWindow.h"

struct IListNode;

// Iteration state held by the caller: names the list node of the current entry. It stays valid while its
// entry stays in the list; the model holds no reference for it.
struct VeveCursor {
    IListNode* node = nullptr;
};

// A loop: the Veve as data, and the arithmetic of positions on it. Horizontal loop units are screen widths
// along the Veve, vertical ones screen heights from the top of the screen. Used by one thread at a time; only
// the handing out of window ids is locked. The slot order is the contract of every module.
struct IVeveModel : IObject {
    // Length in screen widths, never below 2.5.
    virtual double GetLength() = 0;
    // -1 (unchanged) for a negative length; shorter ones are raised to 2.5.
    virtual int SetLength(double length) = 0;
    // The loop x shown at the screen's left edge, in [-L/2, L/2).
    virtual double GetPosition() = 0;
    virtual int SetPosition(double position) = 0;
    // The model's own copy or null, valid until the name changes.
    virtual const char* GetName() = 0;
    virtual int SetName(const char* name) = 0;
    // First and Last set the cursor when given one and an entry exists.
    virtual IVeveWindow* First(VeveCursor* cursor) = 0;
    virtual IVeveWindow* Last(VeveCursor* cursor) = 0;
    // Next and Prev move the cursor only when they return an entry; past the end null, or with wrap the entry at
    // the other end.
    virtual IVeveWindow* Next(VeveCursor* cursor, bool wrap) = 0;
    virtual IVeveWindow* Prev(VeveCursor* cursor, bool wrap) = 0;
    // The first entry in list order with that window (0 finds the first entry without one).
    virtual IVeveWindow* FindByHwnd(HWND hwnd, VeveCursor* cursor) = 0;
    virtual IVeveWindow* FindById(int id, VeveCursor* cursor) = 0;
    virtual int MoveToTail(IVeveWindow* entry) = 0;
    // Null when a non-zero handle is already on the model; handle 0 always adds.
    virtual IVeveWindow* AddWindow(HWND hwnd) = 0;
    // Deletes the entry; -1 for an entry that is not in this model.
    virtual int RemoveWindow(IVeveWindow* entry) = 0;
    virtual int RemoveAll() = 0;
    virtual int GetCount() = 0;
    // Loop rectangle (x1, y1, x2, y2) to the screen rectangle at the current position, and back.
    virtual int VeveRectToScreen(const double* rect, RECT* out) = 0;
    virtual int ScreenRectToVeve(const RECT* rect, double* out) = 0;
    // Key VeveSortByThumbnailTime or VeveSortByLeft; -1 for any other key.
    virtual int Sort(int key) = 0;
    // x wrapped into [-L/2, L/2).
    virtual double Normalize(double x) = 0;
    // 1 when a lies right of b the shorter way round, -1 left (a tie at half the length counts as left), 0 same.
    virtual int CompareOnVeve(double a, double b) = 0;
    virtual double DistanceOnVeve(double a, double b) = 0;
    // Whether the rectangles overlap with positive width and height, b taken at its copy nearest a's left edge;
    // the overlap goes to out when given.
    virtual bool IntersectOnVeve(double* out, const double* a, const double* b) = 0;
    // Lays the entries end to end from 0 in list order with the padding after each, and sets the length.
    virtual int Pack(double padding) = 0;
};

enum VeveSortKey {
    VeveSortByThumbnailTime = 1,
    VeveSortByLeft = 2,
};

// Export 3 of the Veve library: an empty model (length 2.5, position 0) with one reference; -1 for null out.
typedef int(WINAPI* NewVeveModelFn)(IVeveModel** out);
extern "C" int WINAPI NewVeveModel(IVeveModel** out);
