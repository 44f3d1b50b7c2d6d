#pragma once
#include <windows.h>

#include "common/IWindowEvents.h"

struct IHtmlDocument;
struct IHtmlElement;
struct IResourceManager;
struct IWebBrowserHost;
struct IWindow;

// Where a web service of the Strip is reached (HTTP). The running system uses the defaults; tests point the
// same code at a server of their own.
struct WebEndpoint {
    char host[128];
    int port;
};
WebEndpoint& SearchEngineEndpoint();   // the web search engine
WebEndpoint& ProductServerEndpoint();  // the maker's server: feedback, support, mail and advertisement pages

// Resources of the results page.
enum SearchPageResources : int {
    kFetchingPage = 217,
    kNoResultsPage = 218,
    kBannerPage = 219,
    kResultsHead = 220,
    kSponsoredHead = 221,
};

// One result of the engine's page; each field is an owned copy (new[]) or null.
struct SearchResult {
    char* title;
    char* text;
    char* displayUrl;
    char* link;
};

constexpr int kMaxSearchResults = 10;

// What one download may take: the most bytes of the body, the longest wait for a further part of it, and the
// whole request's time.
struct DownloadBounds {
    unsigned maxBytes;
    DWORD readMs;
    DWORD deadlineMs;
};
// A results page of the engine is some tens of kilobytes; the search gives up after 20 s.
constexpr DownloadBounds kSearchPageBounds = {4u * 1024 * 1024, 20000, 20000};

// GET of path from host on port 80 (HttpGetAt: from the endpoint) into file, or when file is null into buffer
// (at most *length bytes; *length becomes the number read). Redirects are not followed: only a 200 answer
// that arrives whole within the bounds succeeds; a file of a failed download is removed.
int HttpGet(const char* host, const char* path, const char* file, char* buffer, unsigned* length);
int HttpGetAt(const WebEndpoint& endpoint, const char* path, const char* file, char* buffer, unsigned* length,
              const char* filePrefix = nullptr, const DownloadBounds& bounds = kSearchPageBounds);

// Replaces every occurrence of find, left to right without overlap, within capacity (the result is cut to
// capacity - 1 characters). The number of replacements; -1 for an empty find.
int ReplaceAll(char* text, int capacity, const char* find, const char* replacement);
// & " > < as entities, in that order, within capacity. 0.
int EscapeHtml(char* text, int capacity);
// Every byte outside A-Z a-z 0-9 - . _ ~ as %XX, so that any text reaches a server as one query value
// ("C++" stays "C++", "100%" stays "100%"). -1 (and an empty out) when it does not fit in size.
int EscapeQueryText(const char* text, char* out, int size);

// Splits a result's text into snippet and display URL (see SearchParser); -1 when the last line holds no " - ".
int SplitResultText(const char* text, SearchResult* result);
// Splits a sponsored block's text into up to ten entries (text and display URL); the number of entries made,
// -1 when the block is not one. entries must have room for kMaxSearchResults.
int SplitSponsoredText(const char* text, SearchResult* entries);

// One web search: fetches a page of results, reads it in a hidden browser and writes the local results page.
// Made on the search thread's stack; used only there.
class SearchParser final : public DefaultWindowEvents<> {
public:
    // resources: the temporary folder and the page fragments (borrowed).
    explicit SearchParser(IResourceManager* resources);
    ~SearchParser();
    SearchParser(const SearchParser&) = delete;
    SearchParser& operator=(const SearchParser&) = delete;

    int AddRef() override { return 1; }
    int Release() override { return 1; }
    int GetRefCount() override { return 1; }
    int OnMessage(UINT, WPARAM, LPARAM) override { return -1; }

    int Query(const char* query, int page);
    int ReadPage(const char* file);
    int Walk(IHtmlDocument* document);
    int WritePage(const char* path);
    const char* GetHeaderText() const { return header_; }

    int ResultCount() const { return resultCount_; }
    const SearchResult* Result(int i) const { return results_ && i >= 0 && i < resultCount_ ? &results_[i] : nullptr; }
    int SponsoredCount() const { return sponsoredCount_; }
    const SearchResult* Sponsored(int i) const
    {
        return sponsored_ && i >= 0 && i < sponsoredCount_ ? &sponsored_[i] : nullptr;
    }
    // The request path of a query for a page; -1 when the escaped query does not fit.
    static int BuildRequestPath(const char* query, int page, char* out, int size);
    // An href as the results page may link it: "/..." gets the engine's address in front; only absolute http
    // and https links are kept (a new[] copy), anything else gives null.
    static char* AbsoluteLink(const char* href);

private:
    IWebBrowserHost* OpenHidden(const char* file, int width, int height, IWindow** window);
    int AddResult(IHtmlElement* p);
    int AddHeader(IHtmlElement* table);
    int AddSponsored(IHtmlElement* table);

    IResourceManager* resources_;
    SearchResult* results_ = nullptr;
    int resultCount_ = 0;
    SearchResult* sponsored_ = nullptr;
    int sponsoredCount_ = 0;
    char* header_ = nullptr;
};
