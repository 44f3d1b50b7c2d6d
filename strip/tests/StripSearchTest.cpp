// The web search: the history, the page indicator's cells, and the search panel with its workers against a
// local engine and the stand-in browser.
#include <windows.h>
#include <mshtml.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/IObjectList.h"
#include "common/Raii.h"
#include "common/RefCounted.h"
#include "gui/ITextItem.h"
#include "gui/GuiManager.h"
#include "gui/ISkinWindow.h"
#include "host/Commands.h"
#include "strip/SearchPageReader.h"
#include "strip/StripComponent.h"
#include "strip/StripExtras.h"
#include "strip/StripSearch.h"
#include "strip/tests/LocalHttpServer.h"
#include "strip/tests/WebTestSupport.h"
#include "testsupport/StandInMshtml.h"
#include "testsupport/StandInWebBrowser.h"

namespace {

// Holds the loader's lock for its scope: a thread made meanwhile waits at its very start, before any code of ours
// runs on it, until the scope ends.
class LoaderLockHold {
public:
    LoaderLockHold()
    {
        HMODULE ntdll = GetModuleHandleA("ntdll.dll");
        lock_ = reinterpret_cast<LockFn>(GetProcAddress(ntdll, "LdrLockLoaderLock"));
        unlock_ = reinterpret_cast<UnlockFn>(GetProcAddress(ntdll, "LdrUnlockLoaderLock"));
        held_ = lock_ && unlock_ && lock_(0, nullptr, &cookie_) >= 0;
    }
    ~LoaderLockHold() { Release(); }
    LoaderLockHold(const LoaderLockHold&) = delete;
    LoaderLockHold& operator=(const LoaderLockHold&) = delete;
    bool held() const { return held_; }
    void Release()
    {
        if (held_) {
            unlock_(0, cookie_);
            held_ = false;
        }
    }

private:
    typedef LONG(NTAPI* LockFn)(ULONG flags, ULONG* state, ULONG_PTR* cookie);
    typedef LONG(NTAPI* UnlockFn)(ULONG flags, ULONG_PTR cookie);
    LockFn lock_ = nullptr;
    UnlockFn unlock_ = nullptr;
    ULONG_PTR cookie_ = 0;
    bool held_ = false;
};

std::vector<std::string> Texts(SearchHistory& history)
{
    std::vector<std::string> out;
    for (IListNode* n = history.GetList()->First(); n; n = n->Next()) {
        out.push_back(static_cast<ITextItem*>(n->GetItem())->GetText());
    }
    return out;
}

TEST(SearchHistoryTest, AddOrderRegistryRoundTripAndClear)
{
    TestRegistryKey key("history");
    SearchHistory history(key.Path());
    for (const char* text : {"alpha", "Beta", "", "ALPHA", "gamma", "beta"}) {
        history.Add(text);
    }
    // The same text in another case moves to the end with its first spelling.
    const std::vector<std::string> expected = {"alpha", "gamma", "Beta"};
    EXPECT_EQ(expected, Texts(history));

    SearchHistory again(key.Path());
    again.Load();
    EXPECT_EQ(expected, Texts(again));

    // Values as the registry keeps them: without a terminator, read up to the first missing number.
    ASSERT_TRUE(key.Write("Search", "Q3", REG_SZ, "delta!", 5));
    ASSERT_TRUE(key.Write("Search", "Q5", REG_SZ, "after a gap", 11));
    SearchHistory third(key.Path());
    third.Load();
    EXPECT_EQ((std::vector<std::string>{"alpha", "gamma", "Beta", "delta"}), Texts(third));

    third.Clear();
    EXPECT_TRUE(Texts(third).empty());
    HKEY gone = nullptr;
    EXPECT_NE(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, key.Sub("Search").c_str(), 0, KEY_READ, &gone));
    SearchHistory fourth(key.Path());
    fourth.Load();
    EXPECT_TRUE(Texts(fourth).empty());
}

// The history keeps the newest queries up to its bound, in memory and in the registry, however many were stored.
TEST(SearchHistoryTest, KeepsOnlyTheNewestQueries)
{
    TestRegistryKey key("history");
    const int stored = kMaxSearchHistory * 2 + 50;
    for (int i = 0; i < stored; ++i) {
        std::string name = "Q" + std::to_string(i), text = "query " + std::to_string(i);
        ASSERT_TRUE(key.Write("Search", name.c_str(), REG_SZ, text.c_str(), static_cast<DWORD>(text.size())));
    }
    auto expectNewest = [&](SearchHistory& history, int newest, const char* what) {
        std::vector<std::string> texts = Texts(history);
        ASSERT_EQ(static_cast<size_t>(kMaxSearchHistory), texts.size()) << what;
        EXPECT_EQ("query " + std::to_string(newest - kMaxSearchHistory + 1), texts.front()) << what;
        EXPECT_EQ("query " + std::to_string(newest), texts.back()) << what;
    };
    SearchHistory history(key.Path());
    history.Load();
    expectNewest(history, stored - 1, "loaded");
    // What is stored shrank to what is kept.
    SearchHistory reloaded(key.Path());
    reloaded.Load();
    expectNewest(reloaded, stored - 1, "reloaded");
    HKEY search = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, key.Sub("Search").c_str(), 0, KEY_READ, &search));
    DWORD values = 0;
    RegQueryInfoKeyA(search, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                     nullptr);
    RegCloseKey(search);
    EXPECT_EQ(static_cast<DWORD>(kMaxSearchHistory), values);

    // New searches push the oldest out.
    for (int i = stored; i < stored + 30; ++i) {
        history.Add(("query " + std::to_string(i)).c_str());
    }
    expectNewest(history, stored + 29, "added");
    SearchHistory third(key.Path());
    third.Load();
    expectNewest(third, stored + 29, "added and reloaded");
}

TEST(PageIndicatorCells, PagesOfCellsAndClicks)
{
    // (page, x in a 220-pixel content) -> page asked
    const struct {
        int page;
        int x;
        int asked;
    } cases[] = {
        {1, 0, 1},       {1, 19, 1},   {1, 20, 2},   {1, 100, -1},  // cell 5 is the divider
        {1, 120, 6},     {3, 219, 10}, {1, 220, -1}, {1, -1, -1},
        {12, 2 * 19, 5},  // page 12: cell 2 asks for page 5 (cells are (220 - 8) / 11 = 19 wide)
        {12, 10 * 19, 12}, {12, 0, 3},  {12, 6 * 19, 8}, {10, 0, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.asked, PageOfCell(PageCellAt(c.x, 220, c.page), c.page)) << c.page << " " << c.x;
    }
    EXPECT_EQ(20, PageCellWidth(220, 9));
    EXPECT_EQ(19, PageCellWidth(220, 10));
    // Narrower than the cells: one pixel each, never a division by zero.
    EXPECT_EQ(1, PageCellWidth(5, 1));
    EXPECT_EQ(1, PageCellWidth(5, 50));
    EXPECT_EQ(-1, PageOfCell(PageCellAt(20, 5, 50), 50));
}

namespace {

// A GUI manager that has no memory for a control: only what making a page indicator asks of it.
class NoControlsManager : public RefCounted<IGuiManager> {
public:
    int SetResourceProvider(IResourceProvider*) override { return -1; }
    IResourceProvider* GetResourceProvider() override { return nullptr; }
    COLORREF GetColor(int) override { return 0; }
    COLORREF BlendColors(int, int, float) override { return 0; }
    ISkinImage* GetImage(int) override { return nullptr; }
    HFONT GetFont(int) override { return nullptr; }
    HBRUSH GetBrush(int) override { return nullptr; }
    ISkinWindow* CreateWindow(int, const RECT*, ISkinWindow*, IWindowListener*, IWindow*) override { return nullptr; }
    ISkinWindow* ShowPopupMenu(HMENU, ISkinWindow*, IGuiControl*, int, int, MenuStyle*) override { return nullptr; }
    int DestroyWindow(ISkinWindow*) override { return -1; }
    int DrawText(HDC, const char*, int, RECT*, COLORREF, int, unsigned) override { return -1; }
    int DrawBitmap(HDC, int, int, int, int, HBITMAP, int, int, int, int, float, bool) override { return -1; }
    IGuiControl* CreateControl(IWindow*, ISkinWindow*, IControlBehaviour*, int) override { return nullptr; }
    int RegisterControlKind(int, ControlCreator) override { return -1; }
    int UnregisterControlKind(int) override { return -1; }
    int GradientRect(HDC, const RECT*, COLORREF, COLORREF, int) override { return -1; }
    int FillAlpha(HDC, const RECT*, COLORREF, float) override { return -1; }
    int FilterKeyMessage(MSG*) override { return -1; }
    int SetShadowPattern(HBITMAP) override { return -1; }
    ShadowPattern* GetShadowPattern() override { return nullptr; }
    int UpdateLayered(HWND, HBITMAP, float, POINT*, POINT*, SIZE*) override { return -1; }
};

}  // namespace

TEST(PageIndicatorCreation, AnIndicatorWhoseControlCannotBeMadeLeavesNoWindowInItsParent)
{
    GuiManager* gui = GuiManager::Create();
    ASSERT_NE(nullptr, gui);
    RECT rect = {0, 0, 300, 100};
    ISkinWindow* parent = gui->CreateWindow(0, &rect, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, parent);
    HWND parentHwnd = parent->GetQvWnd()->GetHwnd();
    ASSERT_EQ(nullptr, GetWindow(parentHwnd, GW_CHILD));
    NoControlsManager* refusing = new NoControlsManager();
    EXPECT_EQ(nullptr, CreatePageIndicator(refusing, parent));
    EXPECT_EQ(nullptr, GetWindow(parentHwnd, GW_CHILD)) << "the indicator's window stayed";
    refusing->Release();
    gui->DestroyWindow(parent);
    gui->Release();
}

// A search panel over form 309, a local engine, and the stand-in browser for every view and the reader.
class SearchPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(ole_.Result()));
        ASSERT_TRUE(classes_.ok());
        ASSERT_TRUE(server_.ok());
        standin::ResetBrowser();
        oldHost_ = StripHost();
        SetStripHost(&host_);
        StripExtrasInit(&host_);
        savedEngine_ = SearchEngineEndpoint();
        SearchEngineEndpoint() = WebEndpoint{"127.0.0.1", server_.port()};
        history_ = new SearchHistory(host_.Key().Path());
        panel_ = new SearchPanel(history_);
        panel_->window = host_.Resources().BuildLayout(kSearchForm, nullptr, panel_, nullptr);
        ASSERT_NE(nullptr, panel_->window);
        ASSERT_EQ(0, panel_->OnCreate());
    }
    void TearDown() override
    {
        if (panel_) {
            panel_->OnDestroy();
            host_.GetGui()->DestroyWindow(panel_->window);
            delete panel_;
        }
        // A superseded search ends on its own after its fetch and reading, each within its time limit.
        ReapSearchWorkers(30000);
        EXPECT_EQ(0, RetiredSearchWorkers());
        delete history_;
        if (page_) {
            standin::Browser().document = nullptr;
            page_->Release();
        }
        standin::ResetBrowser();
        SearchEngineEndpoint() = savedEngine_;
        SetStripHost(oldHost_);
    }
    void Page(const std::wstring& html)
    {
        if (page_) {
            page_->Release();
        }
        page_ = standin::NewHtmlDocument(html.c_str());
        standin::Browser().document = page_;
    }
    IGuiControl* Find(int id) { return panel_->window->FindControlById(id); }
    bool ResultsShown() { return PumpUntil([this] { return panel_->Worker() == nullptr; }); }
    bool AdsVisible() { return IsWindowVisible(Find(kSearchAdPane)->GetQvWnd()->GetHwnd()) != FALSE; }

    OleInit ole_;
    standin::ClassRegistration classes_;
    LocalHttpServer server_;
    WebTestHost host_;
    IHost* oldHost_ = nullptr;
    WebEndpoint savedEngine_ = {};
    SearchHistory* history_ = nullptr;
    SearchPanel* panel_ = nullptr;
    IUnknown* page_ = nullptr;
};

TEST_F(SearchPanelTest, OnlyTheLastOfTwoQuickSearchesIsShown)
{
    Page(L"<html><body><!-- ADSAVAILABLE --></body></html>");
    ShowWindow(panel_->window->GetQvWnd()->GetHwnd(), SW_SHOWNA);
    panel_->SearchNew("first");
    EXPECT_EQ(217, host_.Resources().shown);  // the fetching page while the worker runs
    ASSERT_NE(nullptr, panel_->Worker());
    const std::string firstPage = panel_->Worker()->PagePath();
    panel_->SearchNew("second C++");
    EXPECT_EQ(2, panel_->Sequence());
    ASSERT_NE(nullptr, panel_->Worker());
    const std::string secondPage = panel_->Worker()->PagePath();
    EXPECT_NE(firstPage, secondPage);
    ASSERT_TRUE(ResultsShown());
    // The view went to the second search's own page; the first's never reached it.
    const std::wstring& shown = standin::BrowserSeen().url;
    const std::string shownText(shown.begin(), shown.end());
    const std::string secondName = secondPage.substr(secondPage.rfind('\\') + 1);
    EXPECT_NE(std::string::npos, shownText.find(secondName)) << shownText;
    EXPECT_FALSE(FileThere(secondPage));
    // The query reached the engine whole (the superseded one may still be on its way: its order is its own).
    const std::vector<std::string> asked = server_.Requests();
    EXPECT_NE(asked.end(), std::find(asked.begin(), asked.end(), "/search?q=second%20C%2B%2B&start=0"));
    // A new query with advertisements opens the pane.
    EXPECT_TRUE(AdsVisible());
    // A late notification of the superseded search is refused.
    EXPECT_EQ(-1, panel_->OnResults(1));
}

// A panel opened again counts its searches from the start, but its pages are not the closed panel's: that
// panel's worker may still be writing or removing its own.
TEST_F(SearchPanelTest, AReopenedPanelWritesPagesOfItsOwn)
{
    Page(L"<html></html>");
    panel_->SearchNew("in the first panel");
    ASSERT_NE(nullptr, panel_->Worker());
    const std::string oldPage = panel_->Worker()->PagePath();
    panel_->OnDestroy();  // closed while its search runs
    host_.GetGui()->DestroyWindow(panel_->window);
    delete panel_;
    panel_ = new SearchPanel(history_);
    panel_->window = host_.Resources().BuildLayout(kSearchForm, nullptr, panel_, nullptr);
    ASSERT_NE(nullptr, panel_->window);
    ASSERT_EQ(0, panel_->OnCreate());
    panel_->SearchNew("in the second panel");
    EXPECT_EQ(1, panel_->Sequence());
    ASSERT_NE(nullptr, panel_->Worker());
    EXPECT_NE(oldPage, panel_->Worker()->PagePath());
    ASSERT_TRUE(ResultsShown());
}

TEST_F(SearchPanelTest, PagingKeepsAClosedAdPaneClosedAndRefusesPageZero)
{
    Page(L"<html><body><!-- ADSAVAILABLE --></body></html>");
    ShowWindow(panel_->window->GetQvWnd()->GetHwnd(), SW_SHOWNA);
    panel_->SearchNew("query");
    ASSERT_TRUE(ResultsShown());
    EXPECT_TRUE(AdsVisible());
    panel_->OnCommand(kSearchAdPane, 0);  // the user closes the pane
    EXPECT_FALSE(AdsVisible());

    panel_->OnCommand(kSearchPrevious, 0);  // page 0 does not exist
    EXPECT_EQ(1, panel_->Sequence());
    panel_->OnCommand(kSearchPages, 1);     // the current page again
    EXPECT_EQ(1, panel_->Sequence());
    panel_->OnCommand(kSearchNext, 0);
    EXPECT_EQ(2, panel_->Sequence());
    EXPECT_EQ(2, panel_->CurrentPage());
    int shownPage = 0;
    Find(kSearchPages)->GetProperty(1, &shownPage);
    EXPECT_EQ(2, shownPage);
    ASSERT_TRUE(ResultsShown());
    EXPECT_FALSE(AdsVisible());
    panel_->OnCommand(kSearchPages, 5);  // a click on the indicator
    EXPECT_EQ(5, panel_->CurrentPage());
    ASSERT_TRUE(ResultsShown());
    const std::vector<std::string> asked = server_.Requests();
    ASSERT_EQ(3u, asked.size());
    EXPECT_EQ("/search?q=query&start=10", asked[1]);
    EXPECT_EQ("/search?q=query&start=40", asked[2]);
}

TEST_F(SearchPanelTest, AClickOnThePageIndicatorAsksForItsPage)
{
    Page(L"<html></html>");
    panel_->SearchNew("indicated");
    ASSERT_TRUE(ResultsShown());
    IGuiControl* pages = Find(kSearchPages);
    RECT content;
    pages->GetContentRect(&content);
    const int cell = PageCellWidth(content.right - content.left, 1);
    auto* indicator = static_cast<PageIndicator*>(pages->GetBehaviour());
    indicator->MouseMove(content.left + 2 * cell + 1, 5);
    EXPECT_EQ(3, indicator->Hover());
    indicator->LButtonUp(content.left + 2 * cell + 1, 5);  // the third cell: page 3
    EXPECT_EQ(2, panel_->Sequence());
    EXPECT_EQ(3, panel_->CurrentPage());
    EXPECT_EQ(3, indicator->Page());
    indicator->LButtonUp(content.left + 5 * cell + 1, 5);  // the divider asks for nothing
    EXPECT_EQ(2, panel_->Sequence());
    indicator->MouseLeave();
    EXPECT_EQ(-1, indicator->Hover());
    ASSERT_TRUE(ResultsShown());
}

TEST_F(SearchPanelTest, WithoutTheMarkerThePaneStaysHidden)
{
    Page(L"<html><body>no advertisements</body></html>");
    ShowWindow(panel_->window->GetQvWnd()->GetHwnd(), SW_SHOWNA);
    panel_->SearchNew("plain");
    ASSERT_TRUE(ResultsShown());
    EXPECT_FALSE(AdsVisible());
}

TEST_F(SearchPanelTest, TickedResultsAreOpenedAndNoneTickedPostsNothing)
{
    Page(L"<input type=hidden id=\"chk1\" value=1><a id=ar1 href=\"http://one.test/\">1</a>"
         L"<input type=hidden id=\"chk2\" value=0><a id=ar2 href=\"http://two.test/\">2</a>"
         L"<input type=hidden id=\"chk3\" value=1><a id=ar3 href=\"javascript:alert(1)\">3</a>"
         L"<input type=hidden id=\"chk4\" value=1><a id=ar4 href=\"https://four.test/\">4</a>");
    // The results view's browser exists once the view has an address.
    Find(kSearchResults)->SetProperty(5, reinterpret_cast<intptr_t>("about:blank"));
    ASSERT_EQ(0, panel_->OpenCheckedLinks());
    ASSERT_EQ(1u, host_.posted.size());
    EXPECT_EQ(CmdOpenLinks, host_.posted[0].first);
    LinkList* links = reinterpret_cast<LinkList*>(host_.posted[0].second);
    ASSERT_EQ(2, links->count);
    EXPECT_STREQ("http://one.test/", links->urls[0]);
    EXPECT_STREQ("https://four.test/", links->urls[1]);
    EXPECT_STREQ("", links->base);
    for (int i = 0; i < links->count; ++i) {
        host_.Free(links->urls[i]);
    }
    host_.Free(links->urls);
    host_.Free(links->base);
    host_.Free(links);
    EXPECT_EQ(0, host_.OpenBlocks());

    Page(L"<input type=hidden id=\"chk1\" value=0><a id=ar1 href=\"http://one.test/\">1</a>");
    host_.posted.clear();
    ASSERT_EQ(0, panel_->OpenCheckedLinks());
    EXPECT_TRUE(host_.posted.empty());
    EXPECT_EQ(0, host_.OpenBlocks());
}

TEST_F(SearchPanelTest, ThePanelsBoxSearchesAndFeedsTheHistory)
{
    Page(L"<html></html>");
    SetWindowTextA(Find(kSearchQueryBox)->GetQvWnd()->GetHwnd(), "from the box");
    panel_->OnCommand(kSearchGo, 0);
    EXPECT_EQ((std::vector<std::string>{"from the box"}), Texts(*history_));
    EXPECT_EQ(1, panel_->Sequence());
    ASSERT_TRUE(ResultsShown());
    // Closing the panel while a search runs leaves the worker to end on its own.
    panel_->SearchNew("left running");
    panel_->OnDestroy();
    host_.GetGui()->DestroyWindow(panel_->window);
    delete panel_;
    panel_ = nullptr;
    ReapSearchWorkers(15000);
    EXPECT_EQ(0, RetiredSearchWorkers());
}

// A search closed before its thread has even begun: that thread runs all the same, so its worker is kept until
// the thread has ended, and only then released.
TEST_F(SearchPanelTest, ASearchClosedBeforeItsThreadBeganIsKeptUntilTheThreadEnds)
{
    Page(L"<html></html>");
    LoaderLockHold hold;
    ASSERT_TRUE(hold.held());
    panel_->SearchNew("closed at once");
    ASSERT_NE(nullptr, panel_->Worker());
    panel_->OnDestroy();
    EXPECT_EQ(1, RetiredSearchWorkers()) << "the worker of a thread not yet begun was taken for ended";
    hold.Release();
    host_.GetGui()->DestroyWindow(panel_->window);
    delete panel_;
    panel_ = nullptr;
    ReapSearchWorkers(30000);
    EXPECT_EQ(0, RetiredSearchWorkers());
}

}  // namespace
