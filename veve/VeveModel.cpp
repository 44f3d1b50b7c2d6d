/*
 * Models the Veve as a list of windows on a closed loop, with x measured in screen widths and y in
 * screen heights. Normalize carries the geometry: it brings an x to within half a length of 0, so
 * comparison, distance, intersection and conversion to pixels take the short way round. The model
 * owns its entries: AppendEntry puts them in the list, and RemoveWindow takes them out and deletes
 * them. CloneVeve builds a second model that keeps the ids of the first, which lets entries be
 * matched between copies.
 */
#include <windows.h>

#include "veve/VeveModel.h"

#include <climits>
#include <cmath>
#include <new>

#include "common/ObjectFactory.h"
#include "common/ObjectList.h"
#include "common/ScreenSizeCache.h"

namespace {

// In screen widths. SetLength raises anything smaller to this, so length_ is never 0 and Normalize
// can divide by it.
const double MinLength = 2.5;

class PrimaryScreen : public IScreenMetrics {
public:
    SIZE GetScreenSize() override { return VeveScreenSizeCache().Get(); }
};

// Half away from zero, then truncated. Values outside the int range (a loop file may hold any doubles) are
// held at its ends rather than converted with an undefined result.
int RoundToPixel(double v)
{
    // 2.5 becomes 3.0 and gives 3, 2.4 becomes 2.9 and gives 2, and -2.5 becomes -3.0 and gives
    // -3.
    v = v >= 0 ? v + 0.5 : v - 0.5;
    // Written as a negation so that a NaN, which fails every ordering comparison, also lands here
    // and gives 0.
    if (!(v > INT_MIN)) {
        return v != v ? 0 : INT_MIN;
    }
    if (v >= static_cast<double>(INT_MAX)) {
        return INT_MAX;
    }
    return static_cast<int>(v);
}

// Returns 1 only when the first item belongs after the second, so the order is ascending, oldest
// time first; equal times give 0.
int CompareThumbnailTimes(IListItem* first, IListItem* second, void*)
{
    unsigned a = VeveWindow::FromItem(first)->GetThumbnailTime();
    unsigned b = VeveWindow::FromItem(second)->GetThumbnailTime();
    return a > b ? 1 : 0;
}

int CompareLeftEdges(IListItem* first, IListItem* second, void*)
{
    return VeveWindow::FromItem(first)->GetLeft() > VeveWindow::FromItem(second)->GetLeft() ? 1 : 0;
}

}  // namespace

// One cache shared by all models that use the primary screen's metrics, so a change to it reaches
// them together.
ScreenSizeCache& VeveScreenSizeCache()
{
    static ScreenSizeCache cache;
    return cache;
}

IScreenMetrics* PrimaryScreenMetrics()
{
    static PrimaryScreen screen;
    return &screen;
}

// The list passes to the model once that is constructed; if the model cannot be allocated, the
// list is released here. Null metrics mean the primary screen.
VeveModel* VeveModel::Make(IScreenMetrics* metrics)
{
    IObjectList* list = NewObject<IObjectList>(ObjectTypeObjectList);
    if (!list) {
        return nullptr;
    }
    VeveModel* model = new (std::nothrow) VeveModel(list, metrics ? metrics : PrimaryScreenMetrics());
    if (!model) {
        list->Release();
    }
    return model;
}

VeveModel::VeveModel(IObjectList* list, IScreenMetrics* metrics) : list_(list), metrics_(metrics) {}

VeveModel::~VeveModel()
{
    // The entries are deleted while the list still exists, since RemoveAll walks it.
    RemoveAll();
    name_.Set(nullptr);
    list_->Release();
}

double VeveModel::GetLength() { return length_; }

int VeveModel::SetLength(double length)
{
    // Negative lengths are refused and leave the old one in place, while 0 or 1.0 is accepted and
    // stored as 2.5.
    if (length < 0) {
        return -1;
    }
    length_ = length > MinLength ? length : MinLength;
    return 0;
}

// Normalized against the length as it is now: a Veve that shrank (a gap closing) may have left the stored
// position outside its half-lengths.
double VeveModel::GetPosition() { return Normalize(position_); }

int VeveModel::SetPosition(double position)
{
    position_ = Normalize(position);
    return 0;
}

const char* VeveModel::GetName() { return name_.Get(); }
int VeveModel::SetName(const char* name) { return name_.Set(name); }

// The cursor is written only when there is a node, so stepping past the end returns null and
// leaves the cursor on the last entry reached.
VeveWindow* VeveModel::EntryAt(IListNode* node, VeveCursor* cursor)
{
    if (!node) {
        return nullptr;
    }
    if (cursor) {
        cursor->node = node;
    }
    return VeveWindow::FromItem(node->GetItem());
}

IVeveWindow* VeveModel::First(VeveCursor* cursor) { return EntryAt(list_->First(), cursor); }
IVeveWindow* VeveModel::Last(VeveCursor* cursor) { return EntryAt(list_->Last(), cursor); }

// With wrap the last entry is followed by the first, so a wrapping walk over a list with entries
// never returns null and the caller must decide where to stop.
IVeveWindow* VeveModel::Next(VeveCursor* cursor, bool wrap)
{
    if (!cursor || !cursor->node) {
        return nullptr;
    }
    IListNode* next = cursor->node->Next();
    return EntryAt(next || !wrap ? next : list_->First(), cursor);
}

IVeveWindow* VeveModel::Prev(VeveCursor* cursor, bool wrap)
{
    if (!cursor || !cursor->node) {
        return nullptr;
    }
    IListNode* prev = cursor->node->Prev();
    return EntryAt(prev || !wrap ? prev : list_->Last(), cursor);
}

IVeveWindow* VeveModel::FindByHwnd(HWND hwnd, VeveCursor* cursor)
{
    for (IListNode* n = list_->First(); n; n = n->Next()) {
        if (VeveWindow::FromItem(n->GetItem())->GetHwnd() == hwnd) {
            return EntryAt(n, cursor);
        }
    }
    return nullptr;
}

IVeveWindow* VeveModel::FindById(int id, VeveCursor* cursor)
{
    for (IListNode* n = list_->First(); n; n = n->Next()) {
        if (VeveWindow::FromItem(n->GetItem())->GetId() == id) {
            return EntryAt(n, cursor);
        }
    }
    return nullptr;
}

// The node of an entry of this model, found by comparing pointers, so that an entry of another model (or any
// other pointer) is never taken for one of ours.
IListNode* VeveModel::NodeOf(IVeveWindow* entry)
{
    if (!entry) {
        return nullptr;
    }
    for (IListNode* n = list_->First(); n; n = n->Next()) {
        if (static_cast<IVeveWindow*>(VeveWindow::FromItem(n->GetItem())) == entry) {
            return n;
        }
    }
    return nullptr;
}

int VeveModel::MoveToTail(IVeveWindow* entry)
{
    // Appending an entry of another model would give it two owners.
    IListNode* node = NodeOf(entry);
    if (!node) {
        return -1;
    }
    IListItem* item = node->GetItem();
    // Removing only unlinks the item, so the entry keeps its address and its data and just changes
    // its place in the order.
    list_->Remove(item);
    return list_->Insert(item, false) ? 0 : -1;
}

int VeveModel::TakeWindowId()
{
    Lock lock(idLock_);
    // A long-lived entry may still hold an id when the counter comes round again (and a copy holds its source's
    // ids while its counter starts at 0): ids are matched across copies, so an id is never handed out twice.
    for (int tries = 0; tries <= MaxWindowId; ++tries) {
        if (++idCounter_ > MaxWindowId) {
            idCounter_ = 0;
        }
        if (!FindById(idCounter_, nullptr)) {
            return idCounter_;
        }
    }
    return -1;
}

VeveWindow* VeveModel::AppendEntry(HWND hwnd, int id)
{
    VeveWindow* entry = new (std::nothrow) VeveWindow(id, hwnd);
    if (!entry) {
        return nullptr;
    }
    if (!list_->Insert(entry, false)) {
        // The list did not take the entry, so nothing else would free it.
        delete entry;
        return nullptr;
    }
    return entry;
}

IVeveWindow* VeveModel::AddWindow(HWND hwnd)
{
    // A window may have one entry only. Entries without a window are exempt, so there can be
    // several with a null handle.
    if (hwnd && FindByHwnd(hwnd, nullptr)) {
        return nullptr;
    }
    int id = TakeWindowId();
    if (id < 0) {
        return nullptr;
    }
    return AppendEntry(hwnd, id);
}

// Deletes the entry, so the caller's pointer is dead after a 0. On -1 nothing has been deleted.
int VeveModel::RemoveWindow(IVeveWindow* entry)
{
    IListNode* node = NodeOf(entry);
    if (!node) {
        return -1;
    }
    VeveWindow* window = VeveWindow::FromItem(node->GetItem());
    if (list_->Remove(window) != 0) {
        return -1;
    }
    delete window;
    return 0;
}

int VeveModel::RemoveAll()
{
    // Starts from the head each time, as the previous head is gone. A failed removal has to end
    // the loop, or it would meet the same entry for ever.
    while (IVeveWindow* entry = First(nullptr)) {
        if (RemoveWindow(entry) != 0) {
            return -1;
        }
    }
    return 0;
}

int VeveModel::GetCount() { return list_->Count(); }

int VeveModel::VeveRectToScreen(const double* rect, RECT* out)
{
    if (!rect || !out) {
        return -1;
    }
    SIZE screen = metrics_->GetScreenSize();
    double cx = screen.cx;
    double cy = screen.cy;
    // Width and height are rounded on their own, so a window keeps its pixel size wherever it lies.
    int width = RoundToPixel(cx * (rect[2] - rect[0]));
    int height = RoundToPixel(cy * (rect[3] - rect[1]));
    // With length 4, position 1 and a 1920 by 1080 screen, the rectangle {1.5, 0.25, 2.0, 0.75}
    // becomes left 960, top 270, right 1920, bottom 810. An entry at x 3.5 is nearer the other way
    // round: 2.5 normalizes to -1.5, so its left is -2880.
    out->left = RoundToPixel(Normalize(rect[0] - position_) * cx);
    out->top = RoundToPixel(cy * rect[1]);
    out->right = out->left + width;
    out->bottom = out->top + height;
    return 0;
}

int VeveModel::ScreenRectToVeve(const RECT* rect, double* out)
{
    if (!rect || !out) {
        return -1;
    }
    SIZE screen = metrics_->GetScreenSize();
    double cx = screen.cx;
    double cy = screen.cy;
    // Left 960 on a screen 1920 wide, at position 1, gives 1.5. The result is not normalized and
    // may lie beyond half the length.
    out[0] = rect->left / cx + GetPosition();
    out[1] = rect->top / cy;
    // Subtracted as doubles, since the difference of two extreme coordinates could overflow an
    // integer.
    out[2] = (static_cast<double>(rect->right) - rect->left) / cx + out[0];
    out[3] = (static_cast<double>(rect->bottom) - rect->top) / cy + out[1];
    return 0;
}

int VeveModel::Sort(int key)
{
    switch (key) {
    case VeveSortByThumbnailTime:
        return list_->Sort(CompareThumbnailTimes, nullptr);
    case VeveSortByLeft:
        return list_->Sort(CompareLeftEdges, nullptr);
    default:
        return -1;
    }
}

// The result is at least -length/2 and less than +length/2. With length 4, 3 gives t = 1.25 and so
// -1, while 2 and -2 are the same point and both give -2.
double VeveModel::Normalize(double x)
{
    double t = x / length_ + 0.5;
    return (t - std::floor(t) - 0.5) * length_;
}

// Tells on which side of b the point a lies, by the shorter way. With length 4, a = -1.5 is to the
// right of b = 1.5, because -3 normalizes to 1. Round a loop this is no consistent order, so it
// cannot serve as a sort key.
int VeveModel::CompareOnVeve(double a, double b)
{
    double d = Normalize(a - b);
    return d > 0 ? 1 : d < 0 ? -1 : 0;
}

// Never more than half the length.
double VeveModel::DistanceOnVeve(double a, double b)
{
    return std::fabs(Normalize(a - b));
}

bool VeveModel::IntersectOnVeve(double* out, const double* a, const double* b)
{
    if (!a || !b) {
        return false;
    }
    // Measured from a's left edge, with b at its copy nearest that edge.
    double origin = a[0];
    double aRight = a[2] - a[0];
    // With length 4, a over 1.5 to 2.5 and b over -1.75 to -1.25 meet across the seam: s is 0.75,
    // b ends at 1.25 and a at 1, so they share 0.75 to 1. Moved back by the origin, that is -1.75
    // to -1.5.
    double s = Normalize(b[0] - origin);
    double bRight = s + (b[2] - b[0]);
    double left = s > 0 ? s : 0;
    double right = aRight < bRight ? aRight : bRight;
    double top = a[1] > b[1] ? a[1] : b[1];
    double bottom = a[3] < b[3] ? a[3] : b[3];
    // Rectangles that do not meet give an empty overlap rather than one of negative size. It is
    // still written to out, and the strict test at the end returns false.
    if (right < left) {
        right = left;
    }
    if (bottom < top) {
        bottom = top;
    }
    if (out) {
        out[0] = Normalize(left + origin);
        out[2] = out[0] + (right - left);
        out[1] = top;
        out[3] = bottom;
    }
    return right > left && bottom > top;
}

// Lays the entries out from 0 in list order, so any sorting must come first; widths, tops and
// bottoms are kept. Three entries of width 1 with padding 0.1 start at 0, 1.1 and 2.2, and the
// length becomes 3.3. The padding after the last one separates it from the first round the loop.
// An empty list ends with the minimum length.
int VeveModel::Pack(double padding)
{
    double cursor = 0.0;
    for (IListNode* n = list_->First(); n; n = n->Next()) {
        VeveWindow* entry = VeveWindow::FromItem(n->GetItem());
        double rect[4];
        entry->GetRect(rect);
        double width = rect[2] - rect[0];
        rect[0] = cursor;
        rect[2] = cursor + width;
        entry->SetRect(rect);
        cursor = rect[2] + padding;
    }
    SetLength(cursor);
    return 0;
}

int CloneVeve(IVeveModel* source, int flags, IVeveModel** out, IScreenMetrics* metrics)
{
    if (!out) {
        return -1;
    }
    *out = nullptr;
    if (!source) {
        return -1;
    }
    VeveModel* copy = VeveModel::Make(metrics);
    if (!copy) {
        return -1;
    }
    copy->SetName(source->GetName());
    // The length must be set before the position, which is normalized against it.
    copy->SetLength(source->GetLength());
    copy->SetPosition(source->GetPosition());
    if (!(flags & CloneVeveWithoutWindows)) {
        VeveCursor cursor;
        for (IVeveWindow* from = source->First(&cursor); from; from = source->Next(&cursor, false)) {
            // AddWindow would hand out a new id and refuse a window already held; this keeps the
            // source's id.
            VeveWindow* entry = copy->AppendEntry(from->GetHwnd(), from->GetId());
            if (!entry) {
                // Dropping the only reference also deletes the entries copied so far.
                copy->Release();
                return -1;
            }
            double rect[4];
            from->GetRect(rect);
            entry->SetFlags(from->GetFlags());
            entry->SetRect(rect);
            entry->SetThumbnail(from->GetThumbnail());
            entry->SetThumbnailTime(from->GetThumbnailTime());
        }
    }
    *out = copy;
    return 0;
}

extern "C" int WINAPI NewVeveModel(IVeveModel** out)
{
    if (!out) {
        return -1;
    }
    *out = nullptr;
    // No exception may leave through this C interface. If one is thrown, out still holds the null
    // set above.
    try {
        *out = VeveModel::Make();
    } catch (...) {
        return -1;
    }
    return *out ? 0 : -1;
}
