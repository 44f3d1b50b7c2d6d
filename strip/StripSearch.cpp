// The strip's web search: the history of queries, the page indicator, the search panel and its workers.
#include <windows.h>

#include "strip/StripSearch.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/IExtractedFile.h"
#include "common/IHtmlDocument.h"
#include "common/IObjectList.h"
#include "common/IWebBrowserHost.h"
#include "common/IWindow.h"
#include "common/ObjectFactory.h"
#include "common/Text.h"
#include "gui/ControlKinds.h"
#include "gui/IGuiControl.h"
#include "gui/IGuiManager.h"
#include "gui/ISkinWindow.h"
#include "gui/ITextItem.h"
#include "host/Commands.h"
#include "host/IHost.h"
#include "resources/IResourceManager.h"
#include "strip/SearchPageReader.h"
#include "strip/IStripSite.h"
#include "strip/StripHost.h"
#include "strip/StripWebPages.h"

// ---- history ----

namespace {

// One remembered query as a reference-counted list item. Equals answers false for every key, so a
// keyed lookup does not find a query; SearchHistory::Add walks the list and compares the texts
// itself.
class HistoryItem final : public RefCounted<ITextItem> {
public:
    explicit HistoryItem(const char* text) { text_.Set(text); }
    // Every insertion goes to the end: the list is in the order of last use.
    int Compare(IListItem*) override { return 1; }
    bool Equals(ListKey) override { return false; }
    // Never null, so that the callers can hand the result straight to _stricmp and strlen.
    const char* GetText() override { return text_.Get() ? text_.Get() : ""; }

private:
    StringHolder text_;
};

// Settings key "A" gives "A\Search". A null key would give "\Search", so Load and Save test HasKey
// before they call this.
std::string SearchKeyOf(const char* settingsKey)
{
    return std::string(settingsKey ? settingsKey : "") + "\\Search";
}

}  // namespace

SearchHistory::SearchHistory(const char* settingsKey) : list_(NewObject<IObjectList>(ObjectTypeObjectList))
{
    key_.Set(settingsKey);
}

// Nothing is written here: Add has already stored each change. The list goes away with the
// history, so the boxes that borrow it must be done with it by then.
SearchHistory::~SearchHistory()
{
    if (list_) {
        list_->RemoveAll();
        list_->Release();
    }
}

// Appends the stored queries, oldest first, without emptying the list before: a second call would
// add them all again. Without a settings key or a stored subkey the list stays as it is.
void SearchHistory::Load()
{
    HKEY key = nullptr;
    if (!HasKey() || !list_ || RegOpenKeyExA(HKEY_CURRENT_USER, SearchKeyOf(key_.Get()).c_str(), 0, KEY_ALL_ACCESS, &key) !=
                      ERROR_SUCCESS) {
        return;
    }
    // Only the newest are read: the values are numbered from the oldest, so the last ones are the newest.
    DWORD values = 0;
    int first = 0;
    if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                         nullptr) == ERROR_SUCCESS &&
        values > static_cast<DWORD>(kMaxSearchHistory)) {
        char last[16];
        FormatText(last, sizeof last, "Q%lu", static_cast<unsigned long>(values - 1));
        // The count alone does not prove that the numbering is unbroken, so the last name is
        // probed. With 130 values and Q129 present, first becomes 30 and Q0 to Q29 are passed
        // over; without Q129 reading starts at Q0.
        if (RegQueryValueExA(key, last, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
            first = static_cast<int>(values) - kMaxSearchHistory;
        }
    }
    // The first number without a readable value ends the list, so the values have to be numbered
    // without gaps. Save keeps to that by counting up from Q0.
    for (int i = first;; ++i) {
        char name[16];
        FormatText(name, sizeof name, "Q%d", i);
        char text[1025];
        DWORD size = 1024;
        DWORD type = 0;
        if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) != ERROR_SUCCESS) {
            break;
        }
        // Stored without a terminator: the text ends where the value does.
        text[size <= 1024 ? size : 1024] = '\0';
        // A value of another type is passed over but still uses up its number, so the strings
        // after it are read.
        if (type != REG_SZ) {
            continue;
        }
        HistoryItem* item = new HistoryItem(text);
        list_->Insert(item, false);
        item->Release();
    }
    RegCloseKey(key);
    // Save renumbers from Q0. When reading began at Q30, that query is stored as Q0, and the
    // values left over at the end are deleted.
    if (first > 0 || DropOldest()) {
        Save();  // the stored list shrinks to what is kept
    }
}

// The front of the list is the oldest query because insertions go to the end. The callers have
// checked list_ before; the test of First stops the loop should the list have no node to give.
bool SearchHistory::DropOldest()
{
    bool dropped = false;
    while (list_->Count() > kMaxSearchHistory && list_->First()) {
        list_->Remove(list_->First()->GetItem());
        dropped = true;
    }
    return dropped;
}

void SearchHistory::Add(const char* text)
{
    if (!list_ || !text || !*text) {
        return;
    }
    for (IListNode* node = list_->First(); node; node = node->Next()) {
        ITextItem* item = static_cast<ITextItem*>(node->GetItem());
        // The comparison ignores case and the old item stays: after "Jazz", a search for "jazz"
        // moves "Jazz" to the newest place and keeps its spelling.
        if (_stricmp(item->GetText(), text) == 0) {
            list_->Reposition(item);
            Save();
            return;
        }
    }
    HistoryItem* item = new HistoryItem(text);
    list_->Insert(item, false);
    // Gives back the reference from new; from here on the list's own reference is what keeps the
    // item.
    item->Release();
    DropOldest();
    Save();
}

// Rewrites the whole list, since one reused query shifts the numbers of those after it. It runs
// after every Add and needs the list in order of use, because the position becomes the value's
// number.
void SearchHistory::Save()
{
    HKEY key = nullptr;
    if (!HasKey() || !list_ || RegCreateKeyExA(HKEY_CURRENT_USER, SearchKeyOf(key_.Get()).c_str(), 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return;
    }
    int i = 0;
    for (IListNode* node = list_->First(); node; node = node->Next(), ++i) {
        const char* text = static_cast<ITextItem*>(node->GetItem())->GetText();
        char name[16];
        FormatText(name, sizeof name, "Q%d", i);
        // The size leaves out the terminating zero: "abc" is stored as 3 bytes. Load relies on the
        // returned size to put the terminator back.
        RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), static_cast<DWORD>(strlen(text)));
    }
    // Values after the list's end are from a longer list before: they would come back at the next start.
    for (;; ++i) {
        char name[16];
        FormatText(name, sizeof name, "Q%d", i);
        if (RegDeleteValueA(key, name) != ERROR_SUCCESS) {
            break;
        }
    }
    RegCloseKey(key);
}

// The parent key is opened because RegDeleteKeyA takes the name of a subkey. The list is emptied
// but not replaced, so the pointer that GetList gave to the query boxes stays valid.
void SearchHistory::Clear()
{
    HKEY key = nullptr;
    if (HasKey() && RegOpenKeyExA(HKEY_CURRENT_USER, key_.Get(), 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
        RegDeleteKeyA(key, "Search");
        RegCloseKey(key);
    }
    if (list_) {
        list_->RemoveAll();
    }
}

// ---- the page indicator ----

int PageCellWidth(int contentWidth, int page)
{
    // Eleven cells: ten pages and the divider. From page 10 on, 8 pixels are kept back for the
    // second digit of the number in the last cell: a width of 118 then gives (118 - 8) / 11 = 10.
    // The minimum of 1 keeps PageCellAt from dividing by zero.
    const int width = (contentWidth - (page >= 10 ? 8 : 0)) / 11;
    return width < 1 ? 1 : width;
}

int PageOfCell(int cell, int page)
{
    if (cell < 0 || cell > 10 || cell == 5) {
        return -1;
    }
    // Cell 5 is the divider, so the cells before it count from 1 and those after it already equal
    // their number. Beyond page 10 the window slides so that the current page stays last: on page
    // 12, cell 0 is page 3 and cell 10 is page 12.
    const int number = cell < 5 ? cell + 1 : cell;
    return page < 10 ? number : number + (page - 10);
}

int PageCellAt(int x, int contentWidth, int page)
{
    // Tested before the division, which rounds toward zero: x = -3 with a cell width of 10 would
    // otherwise land in cell 0.
    if (x < 0) {
        return -1;
    }
    const int cell = x / PageCellWidth(contentWidth, page);
    return cell > 10 ? -1 : cell;
}

// Both pointers are kept as they are, with no reference taken here, so the manager and the control
// must outlive the behaviour.
PageIndicator::PageIndicator(IGuiManager* gui, IGuiControl* control) : gui_(gui), control_(control)
{
    control_->SetCursor(LoadCursor(nullptr, IDC_HAND));
}

int PageIndicator::CellAt(int x)
{
    RECT content;
    control_->GetContentRect(&content);
    return PageCellAt(x - content.left, content.right - content.left, page_);
}

void PageIndicator::Paint(HDC dc)
{
    RECT content;
    control_->GetContentRect(&content);
    const COLORREF c1 = gui_->GetColor(1);
    const COLORREF hoverColor = gui_->BlendColors(1, 4, control_->GetHoverAmount());
    const COLORREF textColor = gui_->GetColor(4);
    HBRUSH normal = CreateSolidBrush(c1);
    HBRUSH hover = CreateSolidBrush(hoverColor);
    HPEN pen = CreatePen(PS_SOLID, 1, c1);
    if (!(control_->GetStyle() & ControlStyle::ParentBackground)) {
        FillRect(dc, &content, gui_->GetBrush(0));
    }
    const int cell = PageCellWidth(content.right - content.left, page_);
    const int m = (content.top + content.bottom) / 2;
    HGDIOBJ oldPen = SelectObject(dc, pen);
    // u numbers the ten page positions from 1 and is not advanced at the divider, so it matches
    // hover_. It is a position, not a page: on page 12, u = 10 is where the 12 is drawn.
    int u = 1;
    for (int i = 0; i <= 10; ++i) {
        const int left = content.left + i * cell;
        const int x = left + cell / 2;
        if (i == 5) {
            MoveToEx(dc, x, content.top + 3, nullptr);
            LineTo(dc, x, content.bottom - 3);
            continue;
        }
        if (u == page_ || (u == 10 && page_ >= 10)) {
            char number[8];
            FormatText(number, sizeof number, "%d", page_);
            // The rectangle runs to the right edge of the content rather than the cell's, so that
            // a two-digit number in the last cell can use the spare pixels.
            RECT r = {left, content.top, content.right, content.bottom};
            gui_->DrawText(dc, number, -1, &r, textColor, control_->GetFontId(), DT_VCENTER | DT_SINGLELINE);
        } else {
            HBRUSH brush = u == hover_ ? hover : normal;
            // FillRect leaves out the right and bottom edges, so the two bars of 4 by 2 and 2 by 4
            // pixels together make a 4 by 4 dot without its corners.
            RECT wide = {x - 2, m - 1, x + 2, m + 1};
            RECT tall = {x - 1, m - 2, x + 1, m + 2};
            FillRect(dc, &wide, brush);
            FillRect(dc, &tall, brush);
        }
        ++u;
    }
    // The old pen goes back first, as a GDI pen must not be deleted while it is selected into a
    // device context.
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    DeleteObject(hover);
    DeleteObject(normal);
}

void PageIndicator::MouseMove(int x, int)
{
    const int cell = CellAt(x);
    // Same numbering as u in Paint: 1 to 10, with -1 for the divider and outside. Repainting only
    // when the number changes avoids a redraw for each mouse move within one cell.
    const int number = cell < 0 || cell == 5 ? -1 : (cell < 5 ? cell + 1 : cell);
    if (number != hover_) {
        hover_ = number;
        control_->Invalidate(nullptr);
    }
}

void PageIndicator::MouseLeave()
{
    if (hover_ != -1) {
        hover_ = -1;
        control_->Invalidate(nullptr);
    }
}

void PageIndicator::HighlightChanged()
{
    control_->Invalidate(nullptr);
}

// Only reports the click: the page travels in the high word of WM_COMMAND, and
// SearchPanel::OnCommand takes it as code. page_ changes later, when Search sets property 1.
void PageIndicator::LButtonUp(int x, int)
{
    const int page = PageOfCell(CellAt(x), page_);
    if (page < 1) {
        return;
    }
    HWND window = control_->GetQvWnd()->GetHwnd();
    SendMessageA(GetParent(window), WM_COMMAND, MAKEWPARAM(control_->GetId(), page), 0);
}

// Property 1 is the current page. Values outside 1 to 99 are refused and leave the page as it was.
// Setting it sends no command, so Search can call this without starting another search.
int PageIndicator::SetProperty(int id, intptr_t value)
{
    if (id != 1 || value < 1 || value > 99) {
        return -1;
    }
    if (page_ != static_cast<int>(value)) {
        page_ = static_cast<int>(value);
        control_->Invalidate(nullptr);
    }
    return 0;
}

int PageIndicator::GetProperty(int id, int* out)
{
    if (id != 1 || !out) {
        return -1;
    }
    *out = page_;
    return 0;
}

IGuiControl* CreatePageIndicator(IGuiManager* manager, ISkinWindow* parent)
{
    if (!manager || !parent || !parent->GetQvWnd()) {
        return nullptr;
    }
    IWindow* window = NewObject<IWindow>(ObjectTypeWindow);
    if (!window) {
        return nullptr;
    }
    if (window->Create("", WS_CHILD, 0, 0, 0, 0, 0, parent->GetQvWnd()->GetHwnd(), nullptr, GetModuleHandleA(nullptr),
                       nullptr) != 0) {
        window->Release();
        return nullptr;
    }
    IGuiControl* control = manager->CreateControl(window, parent, nullptr, kPageIndicatorKind);
    if (!control) {
        window->Release();
        return nullptr;
    }
    PageIndicator* behaviour = new PageIndicator(manager, control);
    control->SetBehaviour(behaviour);
    window->SetHandler(control);
    // The local references are dropped once everything is connected; after this, nothing in this
    // function keeps the behaviour or the window alive.
    behaviour->Release();
    window->Release();
    return control;
}

// ---- workers ----

namespace {
constexpr DWORD kWorkerLingerMs = 60000;
// Workers waiting for their thread to end. There is no lock, so retiring and reaping must stay on
// one thread.
std::vector<SearchWorker*> g_retired;
}  // namespace

// A worker serves one search; a second Start is refused while it has a thread. Run reads the
// fields on the other thread, so all of them, thread_ included, are set before the thread starts.
int SearchWorker::Start(HWND window, const char* query, int page, int sequence)
{
    if (thread_) {
        return -1;
    }
    IHost* host = StripHost();
    IResourceManager* resources = host ? host->GetResources() : nullptr;
    char folder[MAX_PATH];
    if (!resources || resources->GetTempFolder(folder, sizeof folder) != 0) {
        return -1;
    }
    window_ = window;
    page_ = page;
    sequence_ = sequence;
    CopyText(query_, sizeof query_, query);
    // A page per search: a superseded search still running writes its own file. The number is the process's,
    // not the panel's: a worker of a panel closed before may still be writing when another panel searches.
    static volatile LONG pages = 0;
    FormatText(path_, sizeof path_, "%s\\Google_Search%ld.html", folder, InterlockedIncrement(&pages));
    header_[0] = '\0';
    thread_ = NewObject<IWorkerThread>(ObjectTypeWorkerThread);
    if (!thread_) {
        return -1;
    }
    thread_->SetRunnable(this);
    if (thread_->Start() != 0) {
        // The thread object is detached from this worker before it is released, and thread_ is
        // cleared so that a later RequestStop or reap finds no thread.
        thread_->SetRunnable(nullptr);
        thread_->Release();
        thread_ = nullptr;
        return -1;
    }
    return 0;
}

void SearchWorker::RequestStop()
{
    if (thread_) {
        thread_->RequestStop();
    }
}

int SearchWorker::Run()
{
    const bool ole = SUCCEEDED(OleInitialize(nullptr));
    {
        IHost* host = StripHost();
        SearchParser parser(host ? host->GetResources() : nullptr);
        parser.Query(query_, page_);
        parser.WritePage(path_);
        CopyText(header_, sizeof header_, parser.GetHeaderText() ? parser.GetHeaderText() : "");
    }
    if (window_ && !thread_->IsStopRequested()) {
        // The high word has room for 16 bits of the sequence: search 65537 is announced as 1. The
        // page and the header are complete before the post, so the panel can read them once the
        // message arrives.
        PostMessageA(window_, WM_COMMAND, (static_cast<WPARAM>(sequence_ & 0xFFFF) << 16) + kSearchResultsReady, 0);
        // The panel reads the page path and the header only after the notification; it lets the thread go then.
        const DWORD start = GetTickCount();
        // Normally RetireSearchWorker ends this wait through the stop request; the limit lets the
        // thread finish if the panel never answers. The unsigned subtraction stays right when
        // GetTickCount wraps around.
        while (!thread_->IsStopRequested() && GetTickCount() - start < kWorkerLingerMs) {
            Sleep(30);
        }
    }
    if (ole) {
        OleUninitialize();
    }
    return 0;
}

void RetireSearchWorker(SearchWorker* worker)
{
    if (!worker) {
        return;
    }
    // Takes over the caller's reference, so the caller must clear its pointer. The wait of 0 means
    // that a thread still running holds nobody up; its worker stays in the list for a later reap.
    worker->RequestStop();
    g_retired.push_back(worker);
    ReapSearchWorkers(0);
}

void ReapSearchWorkers(DWORD waitMs)
{
    for (size_t i = 0; i < g_retired.size();) {
        SearchWorker* worker = g_retired[i];
        IWorkerThread* thread = worker->thread_;
        HANDLE handle = thread ? thread->GetHandle() : nullptr;
        // Only the end of the thread itself counts: a thread made but not yet begun runs all the same, and
        // releasing its worker would kill it while it starts up, in the middle of the loader's work.
        const bool ended = !thread || !handle || WaitForSingleObject(handle, waitMs) == WAIT_OBJECT_0;
        if (!ended) {
            ++i;
            continue;
        }
        if (thread) {
            thread->SetRunnable(nullptr);
            thread->Release();
            worker->thread_ = nullptr;
        }
        worker->Release();
        // Erasing moves the next worker to index i, so i advances only past workers that are kept.
        g_retired.erase(g_retired.begin() + i);
    }
}

int RetiredSearchWorkers()
{
    return static_cast<int>(g_retired.size());
}

// ---- the panel ----

int SearchPanel::OnCreate()
{
    IHost* host = StripHost();
    IResourceManager* resources = host->GetResources();
    boxBrush_ = CreateSolidBrush(host->GetGui()->GetColor(131));
    banner_ = Control(kSearchBanner);
    results_ = Control(kSearchResults);
    ads_ = Control(kSearchAds);
    queryBox_ = Control(kSearchQueryBox);
    // The panel's own pages come with their stylesheet and pictures, kept beside them while it is open.
    for (int i = 0; i < 2; ++i) {
        pageFiles_[i] = resources->GetFile(i == 0 ? kBannerPage : kFetchingPage, 0, nullptr, kFileWithDependencies);
    }
    if (banner_) {
        resources->ShowInHtmlView(kBannerPage, banner_);
    }
    // No search yet. Next then asks for page 0 and Previous for page -2, and Search refuses both.
    currentPage_ = -1;
    icon_ = resources->GetFile(kSearchIconResource, 0, "google_icon.gif", kFileWithDependencies);
    sequence_ = 0;
    worker_ = nullptr;
    if (queryBox_ && history_) {
        // The box gets the history's own list, not a copy made here, so the history has to outlive
        // the panel's box.
        queryBox_->SetProperty(17, reinterpret_cast<intptr_t>(history_->GetList()));
    }
    ShowAds(false);
    if (results_) {
        ::SetFocus(results_->GetQvWnd()->GetHwnd());
    }
    return 0;
}

void SearchPanel::OnDestroy()
{
    if (boxBrush_) {
        DeleteObject(boxBrush_);
        boxBrush_ = nullptr;
    }
    if (icon_) {
        icon_->Release();
        icon_ = nullptr;
    }
    for (IExtractedFile*& file : pageFiles_) {
        if (file) {
            file->Release();
            file = nullptr;
        }
    }
    if (worker_) {
        RetireSearchWorker(worker_);
        // With worker_ null, OnResults turns away a notification that still arrives.
        worker_ = nullptr;
    }
}

int SearchPanel::Search(const char* query, int page, bool isNew)
{
    if (!query || !*query || page < 1) {
        return -1;
    }
    // Counted up before the old worker is retired, so a notification it has already posted no
    // longer matches in OnResults.
    ++sequence_;
    if (worker_) {
        RetireSearchWorker(worker_);
        worker_ = nullptr;
    }
    SearchWorker* worker = new SearchWorker;
    if (worker->Start(window->GetQvWnd()->GetHwnd(), query, page, sequence_) != 0) {
        worker->Release();
    } else {
        worker_ = worker;
    }
    IHost* host = StripHost();
    // A new query resets the whole panel: search boxes, ads, count line and results. Turning a
    // page leaves the old results in view until the new ones arrive, and does not ask about ads
    // again.
    if (isNew) {
        if (owner && owner->GetStripWindow()) {
            if (IGuiControl* box = owner->GetStripWindow()->FindControlById(kSearchBoxId)) {
                box->SetText(query);
            }
        }
        char escaped[2084];
        if (ads_ && EscapeQueryText(query, escaped, sizeof escaped) == 0) {
            const std::string url = ProductPageUrl("/miva.php?query=") + escaped;
            ads_->SetProperty(ControlProperty::Address, reinterpret_cast<intptr_t>(url.c_str()));
        }
        if (IGuiControl* count = Control(kSearchCountLine)) {
            count->SetText("");
        }
        ShowAds(false);
        if (results_) {
            host->GetResources()->ShowInHtmlView(kFetchingPage, results_);
        }
        if (queryBox_) {
            queryBox_->SetText(query);
        }
        adsPending_ = true;
    } else {
        adsPending_ = false;
    }
    query_.Set(query);
    if (IGuiControl* pages = Control(kSearchPages)) {
        pages->SetProperty(1, page);
    }
    // Set without waiting for the results, so pressing Next twice on page 1 leads to page 3.
    currentPage_ = page;
    return 0;
}

// Any failure counts as no ads: no browser, a page not complete in the given wait, or HTML that
// cannot be read. Otherwise the marker comment in the page decides.
bool SearchPanel::AdsAvailable()
{
    IWebBrowserHost* browser =
        ads_ ? reinterpret_cast<IWebBrowserHost*>(ads_->Command(HtmlViewCommand::GetBrowser, 0, 0)) : nullptr;
    if (!browser || browser->WaitComplete(5000) != 0) {
        return false;
    }
    char html[4096];
    if (browser->GetHtml(html, sizeof html) != 0) {
        return false;
    }
    return std::strstr(html, "<!-- ADSAVAILABLE -->") != nullptr;
}

// Shows the page of the current search only. The low bits are compared first, then the worker's
// full sequence; -1 means that the notification was stale and nothing was changed.
int SearchPanel::OnResults(int sequence)
{
    // The notification carries the low 16 bits of the sequence.
    if (!worker_ || (sequence & 0xFFFF) != (sequence_ & 0xFFFF) || worker_->Sequence() != sequence_) {
        return -1;
    }
    IWebBrowserHost* browser =
        results_ ? reinterpret_cast<IWebBrowserHost*>(results_->Command(HtmlViewCommand::GetBrowser, 0, 0)) : nullptr;
    if (browser) {
        browser->Navigate(worker_->PagePath());
    }
    if (IGuiControl* count = Control(kSearchCountLine)) {
        count->SetText(worker_->HeaderText());
    }
    if (adsPending_ && AdsAvailable()) {
        ShowAds(true);
    }
    if (browser) {
        // The browser loads from the worker's file, so it is given time to finish before the file
        // is deleted below.
        browser->WaitComplete(10000);
    }
    DeleteFileA(worker_->PagePath());
    RetireSearchWorker(worker_);
    worker_ = nullptr;
    return 0;
}

void SearchPanel::ShowAds(bool show)
{
    if (IGuiControl* edge = Control(kSearchAdEdge)) {
        RECT r;
        edge->GetRect(&r);
        // Both positions keep the edge 15 pixels wide; showing the ads moves it 277 pixels to the
        // left. Top and bottom stay as read from the control.
        r.left = show ? 707 : 984;
        r.right = show ? 722 : 999;
        edge->SetRect(&r);
    }
    if (IGuiControl* pane = Control(kSearchAdPane)) {
        ShowWindow(pane->GetQvWnd()->GetHwnd(), show ? SW_SHOW : SW_HIDE);
    }
}

// Collects the ticked results of the page, where box chk1 belongs to link ar1 and so on up to 10,
// and posts them as one command. Returns 0 even when nothing was ticked, and -1 without a document
// or memory.
int SearchPanel::OpenCheckedLinks()
{
    IWebBrowserHost* browser =
        results_ ? reinterpret_cast<IWebBrowserHost*>(results_->Command(HtmlViewCommand::GetBrowser, 0, 0)) : nullptr;
    IHtmlDocument* document = browser ? browser->GetDocument() : nullptr;
    IHtmlCollection* all = document ? document->GetAll() : nullptr;
    if (!all) {
        if (document) {
            document->Release();
        }
        return -1;
    }
    IHost* host = StripHost();
    LinkList* links = static_cast<LinkList*>(host->Alloc(sizeof(LinkList)));
    char** urls = static_cast<char**>(host->Alloc(10 * sizeof(char*)));
    if (!links || !urls) {
        host->Free(links);
        host->Free(urls);
        all->Release();
        document->Release();
        return -1;
    }
    links->count = 0;
    links->urls = urls;
    for (int n = 1; n <= 10; ++n) {
        wchar_t id[16];
        _snwprintf(id, 16, L"chk%d", n);
        IHtmlElement* box = all->Find(L"INPUT", L"id", id);
        if (!box) {
            continue;
        }
        BSTR value = box->GetAttribute(L"value", true);
        // The page marks a ticked box with the value "1"; a missing value counts as not ticked.
        const bool ticked = value && wcscmp(value, L"1") == 0;
        SysFreeString(value);
        box->Release();
        if (!ticked) {
            continue;
        }
        _snwprintf(id, 16, L"ar%d", n);
        IHtmlElement* link = all->Find(L"A", L"id", id);
        if (!link) {
            break;
        }
        BSTR href = link->GetAttribute(L"href", true);
        link->Release();
        char* ansi = BstrToAnsi(href);
        SysFreeString(href);
        // The page came from the web: only web addresses leave it for the browser.
        if (ansi && (_strnicmp(ansi, "http://", 7) == 0 || _strnicmp(ansi, "https://", 8) == 0)) {
            urls[links->count++] = host->StrDup(ansi);
        }
        delete[] ansi;
    }
    links->base = host->StrDup("");
    all->Release();
    document->Release();
    // A list with links leaves with the posted command and must not be touched here afterwards. An
    // empty one is not posted, so its three blocks are freed here.
    if (links->count > 0) {
        host->Post(CmdOpenLinks, reinterpret_cast<intptr_t>(links));
    } else {
        host->Free(links->base);
        host->Free(urls);
        host->Free(links);
    }
    return 0;
}

void SearchPanel::OnCommand(int id, int code)
{
    switch (id) {
    case kSearchQueryBox:
    case kSearchGo: {
        char text[1024] = {};
        if (queryBox_) {
            GetWindowTextA(queryBox_->GetQvWnd()->GetHwnd(), text, sizeof text);
        }
        if (history_) {
            // An empty text is ignored by Add and refused by Search, so the button does nothing
            // with an empty box.
            history_->Add(text);
        }
        Search(text, 1, true);
        break;
    }
    case kSearchOpenTicked:
        OpenCheckedLinks();
        break;
    case kSearchPrevious:
        // On page 1 this asks for page 0, which Search refuses, so the panel stays where it is.
        Search(query_.Get(), currentPage_ - 1, false);
        break;
    case kSearchNext:
        Search(query_.Get(), currentPage_ + 1, false);
        break;
    case kSearchHideStrip:
        StripHost()->Post(CmdHideStrip, 0);
        break;
    case kSearchPages:
        if (code != currentPage_) {
            Search(query_.Get(), code, false);
        }
        break;
    case kSearchAdPane:
        ShowAds(false);
        break;
    case kSearchResultsReady:
        // code is the high word that the worker posted, the low 16 bits of its sequence.
        OnResults(code);
        break;
    default:
        HideOnCloseButton(id);
        break;
    }
}

void SearchPanel::OnCtlColor(HDC, int controlId, COLORREF* back, COLORREF*, HBRUSH* brush)
{
    // The background colour and the brush use the same colour number, so the area behind the text
    // matches the rest of the box. The text colour is left alone, and after OnDestroy the box gets
    // no colours from here.
    if (controlId == kSearchQueryBox && boxBrush_) {
        *back = StripHost()->GetGui()->GetColor(131);
        *brush = boxBrush_;
    }
}
