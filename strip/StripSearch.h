#pragma once
#include <windows.h>

#include <cstdint>

#include "common/IWorkerThread.h"
#include "common/RefCounted.h"
#include "common/StringHolder.h"
#include "gui/IControlBehaviour.h"
#include "strip/StripPanels.h"

struct IExtractedFile;
struct IGuiControl;
struct IGuiManager;
struct IObjectList;
struct IResourceManager;

// The control kind of the page indicator and the ids of the search panel.
enum SearchPanelIds : int {
    kPageIndicatorKind = 315,
    kSearchForm = 309,
    kSearchQueryBox = 236,
    kSearchGo = 237,
    kSearchOpenTicked = 310,
    kSearchPrevious = 311,
    kSearchNext = 312,
    kSearchHideStrip = 313,
    kSearchPages = 314,
    kSearchAdPane = 316,
    kSearchBanner = 317,
    kSearchAdEdge = 318,
    kSearchResults = 319,
    kSearchCountLine = 320,
    kSearchAds = 321,
    kSearchResultsReady = 341,
    kSearchIconResource = 197,
};

// The most queries the history keeps: the ones used last. A suggestion list longer than this is not read by
// anyone, and each search rewrites the stored list.
constexpr int kMaxSearchHistory = 100;

// Past queries, most recently used last; kept in the registry under the settings key's subkey "Search".
class SearchHistory {
public:
    // settingsKey: the settings key under HKEY_CURRENT_USER.
    explicit SearchHistory(const char* settingsKey);
    ~SearchHistory();
    SearchHistory(const SearchHistory&) = delete;
    SearchHistory& operator=(const SearchHistory&) = delete;

    void Load();
    void Add(const char* text);
    void Save();
    void Clear();
    // The list the query boxes show (items are ITextItem); borrowed.
    IObjectList* GetList() { return list_; }

private:
    // Without a settings key the history lives only in memory.
    bool HasKey() { return key_.Get() && *key_.Get(); }
    // Removes the oldest queries beyond the bound; whether there were any.
    bool DropOldest();
    StringHolder key_;
    IObjectList* list_;
};

// The cell arithmetic of the page indicator, shared by its painting and its hit test.
int PageCellWidth(int contentWidth, int page);
// The page a cell stands for (cells 0 to 4 and 6 to 10), or -1 for the divider and outside.
int PageOfCell(int cell, int page);
// The cell under x (content coordinates), or -1.
int PageCellAt(int x, int contentWidth, int page);

// The behaviour of the page indicator (kind 315).
class PageIndicator final : public ControlBehaviourBase {
public:
    PageIndicator(IGuiManager* gui, IGuiControl* control);
    void Paint(HDC dc) override;
    void MouseMove(int x, int y) override;
    void MouseLeave() override;
    void LButtonUp(int x, int y) override;
    void HighlightChanged() override;
    int SetProperty(int id, intptr_t value) override;
    int GetProperty(int id, int* out) override;
    int Page() const { return page_; }
    int Hover() const { return hover_; }

private:
    int CellAt(int x);
    IGuiManager* gui_;
    IGuiControl* control_;
    int page_ = 1;
    int hover_ = -1;
};
IGuiControl* CreatePageIndicator(IGuiManager* manager, ISkinWindow* parent);

class SearchPanel;

// One search on a thread of its own. The panel keeps a reference until the results are shown or the search
// is superseded; the thread keeps one while it runs. Released on the strip thread only (RetireSearchWorker).
class SearchWorker final : public RefCounted<IRunnable> {
public:
    // window: the panel's window, posted to when the results page is written.
    int Start(HWND window, const char* query, int page, int sequence);
    void RequestStop();
    const char* PagePath() const { return path_; }
    const char* HeaderText() const { return header_; }
    int Page() const { return page_; }
    int Sequence() const { return sequence_; }

    int Init() override { return 0; }
    void Exit() override {}
    int Run() override;

private:
    friend void ReapSearchWorkers(DWORD waitMs);
    IWorkerThread* thread_ = nullptr;
    HWND window_ = nullptr;
    char path_[MAX_PATH] = {};
    char query_[1024] = {};
    char header_[1024] = {};
    int page_ = 0;
    int sequence_ = 0;
};
// A worker the panel is done with: asked to stop, released once its thread has ended.
void RetireSearchWorker(SearchWorker* worker);
// Releases the retired workers whose thread has ended, waiting at most waitMs for each that runs.
void ReapSearchWorkers(DWORD waitMs);
int RetiredSearchWorkers();

// The search panel (form 309).
class SearchPanel final : public StripPanel {
public:
    explicit SearchPanel(SearchHistory* history) : history_(history) {}
    int OnCreate() override;
    void OnDestroy() override;
    void OnCommand(int id, int code) override;
    void OnCtlColor(HDC dc, int controlId, COLORREF* back, COLORREF* text, HBRUSH* brush) override;

    void SearchNew(const char* query) { Search(query, 1, true); }
    int Search(const char* query, int page, bool isNew);
    int OnResults(int sequence);
    void ShowAds(bool show);
    int OpenCheckedLinks();

    int CurrentPage() const { return currentPage_; }
    int Sequence() const { return sequence_; }
    SearchWorker* Worker() { return worker_; }
    bool AdsPending() const { return adsPending_; }

private:
    bool AdsAvailable();
    HBRUSH boxBrush_ = nullptr;
    IGuiControl* banner_ = nullptr;
    IGuiControl* results_ = nullptr;
    IGuiControl* ads_ = nullptr;
    IGuiControl* queryBox_ = nullptr;
    int currentPage_ = -1;
    SearchWorker* worker_ = nullptr;
    StringHolder query_;
    IExtractedFile* icon_ = nullptr;
    IExtractedFile* pageFiles_[2] = {};  // the banner and the fetching page with their dependencies
    int sequence_ = 0;
    bool adsPending_ = false;
    SearchHistory* history_;
};
