#pragma once
#include <windows.h>
#include <ole2.h>

#include <string>
#include <vector>

#include "common/IDropTargetAdapter.h"
#include "common/RefCounted.h"

struct IHost;
struct IGuiControl;
struct IDropTargetAdapter;

// The links of an "HTML Format" block: the page it came from and the address of each anchor in document order
// (an anchor without an address keeps its place, marked absent).
struct HtmlFormatLinks {
    std::string source;
    std::vector<std::string> links;
    std::vector<bool> present;
};

// At most this many anchors of one block are opened.
constexpr int kMaxDroppedLinks = 1024;
// The longest address kept (the browser's limit, without its NUL).
constexpr size_t kMaxDroppedUrl = 2083;

// Reads the block as the clipboard format defines it (header lines with byte offsets, then UTF-8 HTML) within
// `size` bytes, whether or not it is NUL-terminated. The fragment is scanned for anchors without being run or
// loaded. Addresses come back in the system's ANSI code page. False when the header is missing or inconsistent.
bool ParseHtmlFormat(const char* block, size_t size, HtmlFormatLinks* out);

// The map's OLE drop target: data dropped onto a thumbnail goes into that window; links dropped onto the
// background are opened. Owned by the mini-map; not reference counted.
class MapDropTarget final : public NotCounted<IDropHandler> {
public:
    MapDropTarget(IHost* host, IGuiControl* mapControl);
    ~MapDropTarget();
    MapDropTarget(const MapDropTarget&) = delete;
    MapDropTarget& operator=(const MapDropTarget&) = delete;

    // Registers the map control's window; -1 when OLE refuses.
    int Register();
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    bool IsEnabled() const { return enabled_; }
    bool IsBusy() const { return busy_; }

    HRESULT DragEnter(IDataObject* data, DWORD keyState, LONG x, LONG y, DWORD* effect) override;
    HRESULT DragOver(DWORD keyState, LONG x, LONG y, DWORD* effect) override;
    HRESULT DragLeave() override;
    HRESULT Drop(IDataObject* data, DWORD keyState, LONG x, LONG y, DWORD* effect) override;

    // The point inside a window of the given client origin for a drop at c on the thumbnail m (map client
    // pixels); thumbnails keep the window's aspect, so both axes scale by the height ratio.
    static POINT MapToWindow(POINT c, const RECT& thumbnail, const RECT& windowRect, POINT clientOrigin);

private:
    void* ItemAt(LONG x, LONG y);
    bool HasLinkFormat(IDataObject* data);
    void DropOnWindow(void* item, IDataObject* data);
    void DropOnBackground(IDataObject* data);
    // Hands the links to the Strip after the drop has returned to its source.
    void SendLinks(const HtmlFormatLinks& links);

    IHost* host_;
    IGuiControl* control_;
    IDropTargetAdapter* adapter_ = nullptr;
    bool enabled_ = true;
    bool busy_ = false;
    CLIPFORMAT htmlFormat_;
    CLIPFORMAT urlFormat_;
    IDataObject* data_ = nullptr;
};

// One effect for the source: the hand-over into the target happens later and may fail, so the source must
// never take the drop for a move and delete its original.
DWORD ChooseDropEffect(DWORD allowed);
